// Received faxes: the fax files in the spool folder of received faxes, the call-log
// rows, job notifications and mails of the contacts concerned, and the printers and
// folders that the contacts' email fields name.
#pragma once
#include <stdint.h>

#include "dialog/framework/contacts.h"
#include "dialog/framework/dialog_context.h"
#include "fax/fax_format_mask.h"
#include "platform/print_spooler.h"

// The files the host writes for a received fax.
constexpr FaxFormatMask kReceivedFaxFormats = FaxFormatPDF | FaxFormatTIFF | FaxFormatPNG;

// Has the host write the fax of ctx->FaxHandle as PDF, TIFF and PNG files named
// "fax_<local date>_<time>_(<caller>).pdf" under "/fax.in/" (the temporary folder when
// that is not configured), falling back to an SFF file when none could be written;
// writes one call-log row per contact (logKey updates the first contact's row; 0
// inserts) and a job notification for each; mails the contacts the files that the
// boolNo*Mail settings leave; then prints and copies as PrintOrCopyReceivedFax.
void StoreReceivedFax(DialogContext* ctx, int32_t logKey, const ContactRecord* contacts, int32_t count);

// Sends the fax of ctx->FaxHandle to every printer named in the contacts' email
// fields (each printer once, ignoring case, unless [main] print_duplicates is set)
// and copies its ".pdf" and ".tif" files (as mask selects) into every folder named
// there, never over an existing file. Mail addresses and empty entries are skipped.
// Each copy, failure and print job is logged; nothing stops the work for the other
// targets.
void PrintOrCopyReceivedFax(DialogContext* ctx, const ContactRecord* contacts, int32_t count, const char* basePath,
                            FaxFormatMask mask);

// Copies the fax files of basePath that mask selects (".pdf" for PDF, ".tif" for TIFF)
// into folder under their own names, never over an existing file. 0 when every wanted
// copy was made, else the error code of the copy that failed (the copies after it
// are not tried).
uint32_t CopyFaxToFolder(DialogContext* ctx, const char* basePath, const char* folder, FaxFormatMask mask);

// 0 when the spooler opens a printer of that name (it is closed again at once), else
// the error code of the failed open (which may itself be 0). failure, when given, gets
// the failed open's code and reason (all zero after an open).
uint32_t PrinterTest(const char* printer, PrintError* failure = nullptr);
