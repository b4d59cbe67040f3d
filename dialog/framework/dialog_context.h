// The records shared with the host program: the dialog context with its callback slots,
// the client's job request, the fax send report and the network address record.
// Their 32-bit layout is a fixed interface; in a 64-bit build data fields keep their
// 32-bit offsets, pointers widen into the host bytes beside them and callback slots sit
// every 8 bytes. Only <stdint.h> and <stddef.h> here, so the file compiles freestanding.
#pragma once
#include <stddef.h>
#include <stdint.h>

#if UINTPTR_MAX == 0xFFFFFFFFu
#define ORVA_RECORDS_ILP32 1
#else
#define ORVA_RECORDS_ILP32 0
#endif

// Interface version and record sizes of the 32-bit layout, as the host knows them.
enum {
  DialogInterfaceVersion = 25,
  DialogContextSize32 = 2392,
  JobRequestSize32 = 1848,
  FaxReportSize = 436,
  IpAddressSize = 24,
};

struct DialogContext;
struct JobRequest;
struct FaxReport;

// ---- host types handed out by the slots --------------------------------------

// Handle of one open query; DbCursorFailed when the query failed.
typedef int32_t DbCursor;
enum { DbCursorFailed = -1 };

// The leading fields of the host's mail message. The host owns the whole record;
// a module may set To (and sets it back to NULL before MailFree) and reads Subject.
struct MailMessage {
  void* hostHeader;
  const char* To;
  const char* Subject;
};

// Last argument of MailAddPart: what the content argument is.
typedef int32_t MailPartKind;
enum {
  MailPartText = 0,        // the part's text; NULL with a multipart type makes a container
  MailPartAttachFile = 5,  // path of a file to attach
  MailPartInlineFile = 13, // path of a file embedded inline, referred to by "cid:<file name>"
};

// ---- network address ----------------------------------------------------------

enum {
  IpFamilyV4 = 1,
  IpFamilyV6 = 2,
};

// A client address of any family. IPv4 uses the first 4 address bytes (first octet
// first); scope is the IPv6 zone index (0 none). Identical in 32- and 64-bit builds.
struct IpAddress {
  int32_t family;
  uint8_t address[16];
  uint32_t scope;
};

// ---- job request ----------------------------------------------------------------

// Bits of JobRequest.options.
typedef uint32_t JobOptions;
enum : uint32_t {
  JobOptionMailOnSuccess = 0x02,          // client: mail the result after a successful send
  JobOptionMailOnFailure = 0x04,          // client: mail after every failed attempt
  JobOptionWillRetry = 0x08,              // fax-send module: this failed attempt is repeated
  JobOptionFinishedFailed = 0x10,         // fax-send module: finished without success
  JobOptionQueue = 0x20,                  // client: put the fax into the send queue
  JobOptionMailFinalFailureOnly = 0x40,   // client: hold back failure mails until the last
  JobOptionClientCarried = 0x80,          // client: carried along, cleared on hand-over
  JobOptionSendQueuedNow = 0x100,         // host: send the queued job named by guid now
  JobOptionCancelQueued = 0x200,          // client: cancel the queued job named by guid
};

// JobRequest.RepeatCount: attempts made so far; this bit marks a finished job.
enum : uint32_t { RepeatCountFinished = 0x10000000 };

// Fields the sender filled depend on version: sourceName, targetName and guid need
// version > 16, options > 17, everything from RepeatAfter on > 31.
enum {
  JobVersionNames = 17,
  JobVersionOptions = 18,
  JobVersionQueue = 32,
};

// Authentication kinds of JobRequest.authType.
enum {
  JobAuthPassword = 1,
  JobAuthWindows = 2,
};

// One client job and its result. Text fields are zero-terminated 8-bit strings in
// fixed arrays; writers copy with the array size as bound.
struct JobRequest {
  int32_t version;
  int32_t progress;
  int32_t status;            // JobStatus written by the module
  const void* data;          // the document bytes
  int32_t contentSize;
  char contentType[128];
  char sourceId[128];
  char targetId[128];
  char user[64];
  char pass[64];
  char email[128];
  char client[128];
  char clientId[128];
  uint32_t ip;               // IPv4, first octet in the lowest byte; 0 = take address
  char sourceName[128];
  char targetName[128];
  char guid[40];
  JobOptions options;
  int32_t RepeatAfter;       // minutes between two attempts
  int32_t RepeatMax;
  uint32_t RepeatCount;
  char tsid[128];
  char clip[128];
  IpAddress address;
  int32_t authType;
  char iwa_name[64];
  char iwa_domain[64];
  char iwa_sid[192];
  const char* responseBody;  // host memory (StrDup) or NULL
  int32_t responseLength;    // with the terminating zero
  const char* responseType;  // a constant text of the module
};

// ---- fax send report --------------------------------------------------------------

// What a transmission report shows about one sent fax. Identical in 32- and 64-bit builds.
struct FaxReport {
  int32_t startTime;         // Time32
  int32_t endTime;           // Time32
  char sender[128];
  char number[128];
  int32_t cause;             // CallCause of the transfer
  char remoteStationId[32];
  uint16_t rate;             // bit/s
  int16_t options;           // non-zero: high resolution
  int16_t format;
  uint16_t pagesSent;
  char clip[128];
};

// ---- dialog context -----------------------------------------------------------------

// Callback slots (the host's functions). Results the callers ignore are still int32.
typedef int32_t (*DeclareInterfaceFn)(DialogContext* ctx, int32_t version, int32_t recordSize);
typedef int32_t (*CtxActionFn)(DialogContext* ctx);
typedef DbCursor (*DbQueryFn)(DialogContext* ctx, const char* sql);
typedef int32_t (*DbExecFn)(DialogContext* ctx, const char* sql);
typedef int32_t (*DbCloseFn)(DbCursor cursor);
typedef const char* (*DbGetTextFn)(DbCursor cursor, const char* column);
typedef int32_t (*DbGetIntFn)(DbCursor cursor, const char* column);
typedef uint32_t (*DbGetTimeFn)(DbCursor cursor, const char* column);
typedef int32_t (*DbFetchFn)(DbCursor cursor);
typedef int32_t (*PlayFn)(DialogContext* ctx, const char* item);
typedef int32_t (*SetVolumeFn)(DialogContext* ctx, int32_t percent);
typedef int32_t (*RecordStartFn)(DialogContext* ctx, const char* path, int32_t zero);
typedef int32_t (*GetKeyFn)(DialogContext* ctx, int32_t timeoutMs);
typedef int32_t (*DialFn)(DialogContext* ctx, int32_t zero, const char* number, int32_t zero2);
typedef int32_t (*ConnectFn)(DialogContext* ctx, const char* number, int32_t zero,
                             int32_t setupTimeoutSeconds);
typedef MailMessage* (*MailCreateFn)(const char* from, const char* to, const char* subject);
typedef int32_t (*MailSendFn)(MailMessage* message, int32_t zero, int32_t zero2);
typedef int32_t (*MailAddPartFn)(MailMessage* message, int32_t parent, const char* contentType,
                                 const char* content, MailPartKind kind);
typedef int32_t (*MailFreeFn)(MailMessage* message);
typedef int32_t (*FaxRxToFilesFn)(int32_t faxHandle, const char* basePath, int32_t wanted,
                                  int32_t* pageCount);
typedef int32_t (*FaxDataToFilesFn)(const void* data, int32_t byteCount, const char* basePath,
                                    int32_t wanted, int32_t* pageCount);
typedef int32_t (*FaxReportPdfFn)(const FaxReport* report, const void* data, int32_t byteCount,
                                  const char* basePath);
typedef int32_t (*FaxRxPrintFn)(int32_t faxHandle, const char* printer, const char* title);
typedef int32_t (*SendFaxFn)(DialogContext* ctx, const char* number, int32_t zero,
                             JobRequest* request);
typedef void* (*AllocFn)(int32_t byteCount);
typedef char* (*StrDupFn)(const char* text);
typedef int32_t (*StartModuleFn)(const char* origin, const char* moduleFile, JobRequest* request);
typedef int32_t (*AdGetAttributeFn)(DialogContext* ctx, const char* who, const char* attribute,
                                    char* out, int32_t outSize);
typedef int32_t (*AdSearchFn)(DialogContext* ctx, char (*sids)[84], int32_t n,
                              const char* attribute, const char* value);
typedef void* HostSlot;  // a slot of the host's that no module calls

// Bit of DialogContext.Flags: the queue dispatcher first makes unfinished jobs due again.
enum : uint32_t { DialogFlagRequeueUnfinished = 0x20000000 };

// DialogContext.CallType values.
enum {
  CallTypeVoice = 1,
  CallTypeFax = 3,
};

// The record of one dialog. hostNNN arrays are the host's bytes at 32-bit offset NNN;
// modules neither read nor write them.
struct DialogContext {
  uint8_t host0[8];
  DeclareInterfaceFn DeclareInterface;
#if ORVA_RECORDS_ILP32
  uint8_t host12[4];
#endif
  int32_t AbortFlag;         // read with an atomic load on every round of a waiting loop
  uint8_t host20[4];
  int32_t StartTime;         // Time32
  int32_t AliveTime;         // Time32, written by the module while it works
  uint8_t host32[272];
  char LineName[128];
  uint8_t host432[264];
  int32_t FaxHandle;
  uint8_t host700[8];
  uint32_t Flags;
  uint8_t host712[140];
  char RecordPath[260];
  int32_t ConnectState;      // -1: the caller hung up during the connect
  uint8_t host1116[4];
  int32_t EndCause;          // CallCause
  int32_t CallType;
  uint8_t host1128[4];
  uint16_t FaxRate;
  int16_t FaxOptions;
  int16_t FaxFormat;
  uint16_t FaxPages;
  uint8_t host1140[8];
  int32_t ConnectCause;      // CallCause
  uint8_t host1152[76];
  int32_t SilenceMs;
  uint8_t host1232[8];
  int32_t Incoming;
  uint8_t host1244[4];
  char CalledNumber[128];
  char CallerNumber[128];
  char PresentedNumber[128];
  char RedirectingNumber[128];
  uint8_t host1760[256];
  char RemoteStationId[32];
  uint8_t host2048[96];
  int16_t ParamWords[4];
  uint8_t host2152[8];
  JobRequest* Request;
#if ORVA_RECORDS_ILP32
  uint8_t host2164[4];
#endif
  // Callback slots from here on: one pointer each, 4 bytes apart in the 32-bit layout.
  CtxActionFn HangUp;             // 2168
  HostSlot host2172;
  DbQueryFn DbQuery;              // 2176
  DbExecFn DbExec;                // 2180
  DbCloseFn DbClose;              // 2184
  DbGetTextFn DbGetText;          // 2188
  DbGetTextFn DbGetString;        // 2192
  DbGetIntFn DbGetInt;            // 2196
  HostSlot host2200;
  DbGetTimeFn DbGetTime;          // 2204
  HostSlot host2208;
  DbFetchFn DbFetch;              // 2212
  PlayFn Play;                    // 2216
  SetVolumeFn SetVolume;          // 2220
  CtxActionFn WaitPlayed;         // 2224
  HostSlot host2228;
  RecordStartFn RecordStart;      // 2232
  CtxActionFn RecordStop;         // 2236
  HostSlot host2240[9];
  GetKeyFn GetKey;                // 2276
  HostSlot host2280;
  CtxActionFn ClearKeys;          // 2284
  DialFn Dial;                    // 2288
  HostSlot host2292[2];
  ConnectFn Connect;              // 2300
  HostSlot host2304;
  CtxActionFn RejectCall;         // 2308
  HostSlot host2312[2];
  MailCreateFn MailCreate;        // 2320
  MailSendFn MailSend;            // 2324
  MailAddPartFn MailAddPart;      // 2328
  MailFreeFn MailFree;            // 2332
  HostSlot host2336[2];
  FaxRxToFilesFn FaxRxToFiles;    // 2344
  FaxDataToFilesFn FaxDataToFiles;  // 2348
  FaxReportPdfFn FaxReportPdf;    // 2352
  FaxRxPrintFn FaxRxPrint;        // 2356
  SendFaxFn SendFax;              // 2360
  AllocFn Alloc;                  // 2364
  StrDupFn StrDup;                // 2368
  HostSlot host2372;
  StartModuleFn StartModule;      // 2376
  AdGetAttributeFn AdGetAttribute;  // 2380
  AdSearchFn AdSearch;            // 2384
  CtxActionFn AdProfileState;     // 2388
};

#if ORVA_RECORDS_ILP32
static_assert(sizeof(DialogContext) == DialogContextSize32, "32-bit DialogContext size");
static_assert(sizeof(JobRequest) == JobRequestSize32, "32-bit JobRequest size");
#endif
static_assert(sizeof(FaxReport) == FaxReportSize, "FaxReport size");
static_assert(sizeof(IpAddress) == IpAddressSize, "IpAddress size");

// Stores the four values in ParamWords in the order given.
void SetParamWords(DialogContext* ctx, int16_t a, int16_t b, int16_t c, int16_t d);
