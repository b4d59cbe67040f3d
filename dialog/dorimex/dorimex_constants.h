// The fax-send module's fixed values in one place: sizes of its texts, the settings it
// reads, the spool paths and the bits and limits of its requests.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include "fax/fax_format_mask.h"

// Texts of one request, terminator included.
constexpr size_t DorimexTargetSize = 128;     // the target number copied at entry
constexpr size_t DorimexDocNameSize = 128;    // a document's file name in the spool
constexpr size_t DorimexPathSize = 260;       // paths of spool and temporary files
constexpr size_t DorimexAddressSize = 64;     // the client address as text
constexpr size_t DorimexIpv4TextSize = 16;    // the IPv4 text of the request dump
constexpr size_t DorimexSettingSize = 256;    // per-user settings of fax-to-mail
constexpr size_t DorimexQueueFileSize = 260;  // a queue row's file name (259 characters)
constexpr size_t DorimexJsonSize = 1024;      // the status text of a queued job
constexpr size_t DorimexSqlTextSize = 1024;   // a statement as it is logged

// Pauses of Start and of the simulated transfer, in milliseconds.
constexpr uint32_t DorimexEndPauseMs = 1000;
constexpr uint32_t DorimexSimulatedSetupMs = 2000;
constexpr uint32_t DorimexSimulatedStepMs = 1000;

// The files the host keeps of a sent, queued or failed document.
constexpr FaxFormatMask DorimexSpoolFormats = FaxFormatPDF | FaxFormatTIFF | FaxFormatPNG;

// Virtual folder of the outgoing fax spool.
constexpr const char* DorimexFaxOutFolder = "/fax.out/";

// Global settings (table config).
constexpr const char* DorimexUseAdLabel = "boolUseAD";
constexpr const char* DorimexNoPdfMailLabel = "boolNoPDFMail";
constexpr const char* DorimexNoTiffMailLabel = "boolNoTIFFMail";
constexpr const char* DorimexNoPngMailLabel = "boolNoPNGMail";
constexpr const char* DorimexNoReportMailLabel = "boolNoReportMail";

// Per-user settings of fax-to-mail (table config_local, falling back to config).
constexpr const char* DorimexF2mEnabledLabel = "f2mEnabled";
constexpr const char* DorimexF2mTsidLabel = "f2mTSID";
constexpr const char* DorimexF2mDomainLabel = "f2mDomain";
constexpr const char* DorimexF2mFromLabel = "f2mFrom";
constexpr const char* DorimexF2mSubjectLabel = "f2mSubject";

// Target prefixes (letters in any case) of the test mode and of the request dump.
constexpr const char* DorimexTestPrefixes[] = {"test", "00000"};
constexpr const char* DorimexDumpPrefixes[] = {"info", "99999"};

// Content type of the status text of a queued job.
constexpr const char* DorimexJsonType = "application/json";
