// Compile-time proof of the host records' layout. The 64-bit build checks the widened
// layout; a test compiles this same file for a 32-bit target (freestanding, syntax only)
// to check every offset the host relies on.
#include "dialog/framework/dialog_context.h"

// Stops the build when a checked field of a host record moves; nothing here runs. ORVA_AT compares
// one field's offset with a number, Slot converts a callback's 32-bit offset for the current
// build, and ORVA_JOB chooses between two written-out columns. ORVA_RECORDS_ILP32 steers both
// choices, so one compilation proves one layout only, and a change to a record has to pass in
// both.
#define ORVA_AT(Type, field, offset) \
  static_assert(offsetof(Type, field) == (offset), #Type "." #field " offset")

namespace {

// A callback slot's place: 4 bytes apart from 2168 in the 32-bit layout, 8 in the 64-bit.
constexpr size_t Slot(size_t offset32) {
  // The doubling holds while the stretch from 2168 on consists of pointer-sized places. Two
  // adjacent 4-byte integers there would take 8 bytes in both builds and put the slots behind them
  // off the rule. DbQuery, 8 bytes in at 2176, is expected at 2168 + 2 * 8 = 2184 in the 64-bit
  // build.
  return ORVA_RECORDS_ILP32 ? offset32 : 2168 + 2 * (offset32 - 2168);
}

}  // namespace

// ---- DialogContext: data fields keep their offsets in both layouts ----
ORVA_AT(DialogContext, DeclareInterface, 8);
ORVA_AT(DialogContext, AbortFlag, 16);
ORVA_AT(DialogContext, StartTime, 24);
ORVA_AT(DialogContext, AliveTime, 28);
ORVA_AT(DialogContext, LineName, 304);
ORVA_AT(DialogContext, FaxHandle, 696);
ORVA_AT(DialogContext, Flags, 708);
ORVA_AT(DialogContext, RecordPath, 852);
ORVA_AT(DialogContext, ConnectState, 1112);
ORVA_AT(DialogContext, EndCause, 1120);
ORVA_AT(DialogContext, CallType, 1124);
ORVA_AT(DialogContext, FaxRate, 1132);
ORVA_AT(DialogContext, FaxOptions, 1134);
ORVA_AT(DialogContext, FaxFormat, 1136);
ORVA_AT(DialogContext, FaxPages, 1138);
ORVA_AT(DialogContext, ConnectCause, 1148);
ORVA_AT(DialogContext, SilenceMs, 1228);
ORVA_AT(DialogContext, Incoming, 1240);
ORVA_AT(DialogContext, CalledNumber, 1248);
ORVA_AT(DialogContext, CallerNumber, 1376);
ORVA_AT(DialogContext, PresentedNumber, 1504);
ORVA_AT(DialogContext, RedirectingNumber, 1632);
ORVA_AT(DialogContext, RemoteStationId, 2016);
ORVA_AT(DialogContext, ParamWords, 2144);
ORVA_AT(DialogContext, Request, 2160);
// An offset fixes where a field starts, not how long it is. The size matters most where the next
// checked field lies further on: RemoteStationId ends at 2016 + 32 = 2048, but ParamWords starts
// at 2144.
static_assert(sizeof(DialogContext::RecordPath) == 260);
static_assert(sizeof(DialogContext::CalledNumber) == 128);
static_assert(sizeof(DialogContext::CallerNumber) == 128);
static_assert(sizeof(DialogContext::PresentedNumber) == 128);
static_assert(sizeof(DialogContext::RedirectingNumber) == 128);
static_assert(sizeof(DialogContext::RemoteStationId) == 32);

// ---- DialogContext: callback slots ----
ORVA_AT(DialogContext, HangUp, Slot(2168));
// Jumps in the numbers are places that no line checks by name. HangUp fills 2168 to 2171 in the
// 32-bit layout, so one more slot lies before DbQuery; removing it would move the callbacks behind
// it.
ORVA_AT(DialogContext, DbQuery, Slot(2176));
ORVA_AT(DialogContext, DbExec, Slot(2180));
ORVA_AT(DialogContext, DbClose, Slot(2184));
ORVA_AT(DialogContext, DbGetText, Slot(2188));
ORVA_AT(DialogContext, DbGetString, Slot(2192));
ORVA_AT(DialogContext, DbGetInt, Slot(2196));
ORVA_AT(DialogContext, DbGetTime, Slot(2204));
ORVA_AT(DialogContext, DbFetch, Slot(2212));
ORVA_AT(DialogContext, Play, Slot(2216));
ORVA_AT(DialogContext, SetVolume, Slot(2220));
ORVA_AT(DialogContext, WaitPlayed, Slot(2224));
ORVA_AT(DialogContext, RecordStart, Slot(2232));
ORVA_AT(DialogContext, RecordStop, Slot(2236));
ORVA_AT(DialogContext, GetKey, Slot(2276));
ORVA_AT(DialogContext, ClearKeys, Slot(2284));
ORVA_AT(DialogContext, Dial, Slot(2288));
ORVA_AT(DialogContext, Connect, Slot(2300));
ORVA_AT(DialogContext, RejectCall, Slot(2308));
ORVA_AT(DialogContext, MailCreate, Slot(2320));
ORVA_AT(DialogContext, MailSend, Slot(2324));
ORVA_AT(DialogContext, MailAddPart, Slot(2328));
ORVA_AT(DialogContext, MailFree, Slot(2332));
ORVA_AT(DialogContext, FaxRxToFiles, Slot(2344));
ORVA_AT(DialogContext, FaxDataToFiles, Slot(2348));
ORVA_AT(DialogContext, FaxReportPdf, Slot(2352));
ORVA_AT(DialogContext, FaxRxPrint, Slot(2356));
ORVA_AT(DialogContext, SendFax, Slot(2360));
ORVA_AT(DialogContext, Alloc, Slot(2364));
ORVA_AT(DialogContext, StrDup, Slot(2368));
ORVA_AT(DialogContext, StartModule, Slot(2376));
ORVA_AT(DialogContext, AdGetAttribute, Slot(2380));
ORVA_AT(DialogContext, AdSearch, Slot(2384));
ORVA_AT(DialogContext, AdProfileState, Slot(2388));
// A member added behind AdProfileState, the last slot checked by offset, would show up only in
// this total.
static_assert(sizeof(DialogContext) == Slot(DialogContextSize32), "DialogContext size");

// ---- MailMessage: To and Subject follow one pointer-sized host field ----
ORVA_AT(MailMessage, To, sizeof(void*));
// Counted in pointers, so one line serves both builds: 8 in the 32-bit layout, 16 in the 64-bit
// one.
ORVA_AT(MailMessage, Subject, 2 * sizeof(void*));

// ---- JobRequest: field order kept, natural alignment in the 64-bit build ----
#if ORVA_RECORDS_ILP32
#define ORVA_JOB(field, offset32, offset64) ORVA_AT(JobRequest, field, offset32)
#else
// Slot's doubling cannot serve here, because pointer-sized members stand between integers and
// character arrays that keep their width.
#define ORVA_JOB(field, offset32, offset64) ORVA_AT(JobRequest, field, offset64)
#endif
ORVA_JOB(version, 0, 0);
ORVA_JOB(progress, 4, 4);
ORVA_JOB(status, 8, 8);
// Three 4-byte fields end at 12; the 64-bit build pads to 16 to align this member to 8.
ORVA_JOB(data, 12, 16);
// From here to iwa_sid the 64-bit offset is the 32-bit one plus 8: 4 bytes of padding before data
// and 4 for its greater width.
ORVA_JOB(contentSize, 16, 24);
ORVA_JOB(contentType, 20, 28);
ORVA_JOB(sourceId, 148, 156);
ORVA_JOB(targetId, 276, 284);
ORVA_JOB(user, 404, 412);
ORVA_JOB(pass, 468, 476);
ORVA_JOB(email, 532, 540);
ORVA_JOB(client, 660, 668);
ORVA_JOB(clientId, 788, 796);
ORVA_JOB(ip, 916, 924);
ORVA_JOB(sourceName, 920, 928);
ORVA_JOB(targetName, 1048, 1056);
ORVA_JOB(guid, 1176, 1184);
ORVA_JOB(options, 1216, 1224);
ORVA_JOB(RepeatAfter, 1220, 1228);
ORVA_JOB(RepeatMax, 1224, 1232);
ORVA_JOB(RepeatCount, 1228, 1236);
ORVA_JOB(tsid, 1232, 1240);
ORVA_JOB(clip, 1360, 1368);
ORVA_JOB(address, 1488, 1496);
ORVA_JOB(authType, 1512, 1520);
ORVA_JOB(iwa_name, 1516, 1524);
ORVA_JOB(iwa_domain, 1580, 1588);
ORVA_JOB(iwa_sid, 1644, 1652);
// 1652 + 192 = 1844 is no multiple of 8, so 4 bytes of padding lead to 1848. The 32-bit layout
// needs none: 1644 + 192 = 1836.
ORVA_JOB(responseBody, 1836, 1652 + 192 + 4);  // end of iwa_sid, aligned to 8
ORVA_JOB(responseLength, 1840, 1856);
ORVA_JOB(responseType, 1844, 1864);
#undef ORVA_JOB
// In the 64-bit build responseType starts at 1864 and takes the last 8 bytes, up to 1872.
static_assert(sizeof(JobRequest) == (ORVA_RECORDS_ILP32 ? JobRequestSize32 : 1872), "JobRequest size");
static_assert(sizeof(JobRequest::guid) == 40);
static_assert(sizeof(JobRequest::iwa_sid) == 192);

// ---- FaxReport and IpAddress: the same in both layouts ----
ORVA_AT(FaxReport, startTime, 0);
ORVA_AT(FaxReport, endTime, 4);
ORVA_AT(FaxReport, sender, 8);
ORVA_AT(FaxReport, number, 136);
ORVA_AT(FaxReport, cause, 264);
ORVA_AT(FaxReport, remoteStationId, 268);
ORVA_AT(FaxReport, rate, 300);
ORVA_AT(FaxReport, options, 302);
ORVA_AT(FaxReport, format, 304);
ORVA_AT(FaxReport, pagesSent, 306);
ORVA_AT(FaxReport, clip, 308);
static_assert(sizeof(FaxReport) == FaxReportSize);
ORVA_AT(IpAddress, family, 0);
ORVA_AT(IpAddress, address, 4);
ORVA_AT(IpAddress, scope, 20);
static_assert(sizeof(IpAddress) == IpAddressSize);

#undef ORVA_AT
