// pirsak's run: the request values, the lock of the destination, the job for the fax
// service, the wait for the rendered TIFF, the job's end on every path, the conversion
// into the four fax formats and their put at the destination as one set.
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include "common/files.h"
#include "common/strings.h"
#include "fax/fax_convert.h"
#include "fax/fax_format_mask.h"
#include "platform/clock.h"
#include "platform/last_error.h"
#include "standins/faxservice/fax_service.h"
#include "tools/cgiapps/common/cgi_io.h"
#include "tools/cgiapps/common/cgi_path.h"
#include "tools/cgiapps/pirsak/pirsak.h"
#include "tools/cgiapps/pirsak/pirsak_dest_lock.h"
#include "tools/cgiapps/pirsak/pirsak_internal.h"
#include "tools/cgiapps/pirsak/pirsak_names.h"
#include "tools/cgiapps/pirsak/pirsak_put.h"
#include "tools/cgiapps/pirsak/pirsak_sweep.h"
#include "tools/cgiapps/pirsak/pirsak_termination.h"

namespace {

constexpr uint32_t kRenderTimeoutSeconds = 60;
constexpr uint32_t kPollIntervalMs = 1000;
// How soon a termination asked for during the wait is taken up.
constexpr uint32_t kTerminationCheckMs = 100;
// A file written up to this many seconds before the request started still counts as
// its own (file times and the clock may differ by that much).
constexpr Time32 kWriteTimeSlack = 2;

// The message for the first format missing from what the conversion wrote; PNG is
// reported before TIFF.
const char* MissingFormatMessage(FaxFormatMask written) {
  static const struct {
    FaxFormatMask bit;
    const char* message;
  } kOrder[] = {
      {FaxFormatSFF, "Faxumwandlung fehlgeschlagen: SFF-Schreibfehler"},
      {FaxFormatPDF, "Faxumwandlung fehlgeschlagen: PDF-Schreibfehler"},
      {FaxFormatPNG, "Faxumwandlung fehlgeschlagen: PNG-Schreibfehler"},
      {FaxFormatTIFF, "Faxumwandlung fehlgeschlagen: TIFF-Schreibfehler"},
  };
  for (const auto& entry : kOrder) {
    if (!(written & entry.bit)) return entry.message;
  }
  return nullptr;
}

// A value that goes into an answer header: one with a control byte (a line break
// would add header lines of its own; the others have no place in a header either)
// counts as missing.
void ReadHeaderVariable(const char* name, char* buf, size_t size) {
  if (CgiReadVariable(name, buf, size) && CgiHasControlByte(buf)) buf[0] = '\0';
}

// 1 when a regular file written by this request stands at path (see WaitForRenderedFile).
// The service puts its file in place by a rename, so a link found there is someone
// else's and is waited past, and so is the file that stood there before the job.
bool RenderedFileIsThere(const char* path, Time32 start, const FileStamp& before) {
  struct stat st;
  return lstat(path, &st) == 0 && S_ISREG(st.st_mode) && st.st_mtime >= start - kWriteTimeSlack &&
         !(before.present && st.st_dev == before.device && st.st_ino == before.inode &&
           st.st_ctim.tv_sec == before.changed.tv_sec && st.st_ctim.tv_nsec == before.changed.tv_nsec);
}

// Converts the rendered TIFF at render (in the job folder) into the four formats
// beside it, puts the whole set at dest and answers. Nothing reaches dest unless every
// file was written and can take its place there. A termination asked for meanwhile
// ends the tool after the set was put whole, or before anything was put.
void ConvertPutAndAnswer(const char* dest, const std::string& folder, const char* render, const char* redir,
                         const char* query) {
  int32_t size = 0;
  int32_t pages = 0;
  auto* sff = TIFFToSFF(render, &size, &pages);
  if (!sff) {
    PirsakRemoveJobFolder(folder);
    if (PirsakTerminationRequested()) PirsakEndByTermination();
    ErrorPage("Faxumwandlung fehlgeschlagen: TIFF-Lesefehler");
    return;
  }
  FaxFormatMask written = FaxConvert(sff, size, render, FaxFormatAll, nullptr);
  free(sff);
  if (PirsakTerminationRequested()) {
    PirsakRemoveJobFolder(folder);
    PirsakEndByTermination();
  }
  if (const char* message = MissingFormatMessage(written & ~PirsakBlockedAtDest(dest))) {
    PirsakRemoveJobFolder(folder);
    ErrorPage(message);
    return;
  }
  const int put = PirsakPutSet(dest, folder);
  if (PirsakTerminationRequested()) PirsakEndByTermination();
  if (!put) {
    ErrorPage("Faxumwandlung fehlgeschlagen");
  } else if (redir[0]) {
    RedirectWithPages(redir, query, pages);
  } else {
    SuccessPage();
  }
}

// With dest locked: submits the job with a target in a job folder of its own, waits
// for its file, ends the job (on every path, before anything else: nothing lands
// anywhere after the answer), converts, puts the set at dest and answers. From the
// submission until the set is put, a termination is only noted and taken up here.
void RenderAndAnswer(const char* dest, const char* file, const char* redir, const char* query) {
  std::string folder;
  PirsakNoteJobInFlight(1);
  if (!PirsakMakeJobFolder(dest, &folder)) {
    PirsakNoteJobInFlight(0);
    if (PirsakTerminationRequested()) PirsakEndByTermination();
    ErrorPage("Faxumwandlung fehlgeschlagen");
    return;
  }
  const std::string render = PirsakRenderPath(folder, dest);
  // The folder is new: whatever stands at render later is this job's.
  const FileStamp before;
  uint32_t jobId = 0;
  if (!SubmitToFaxService(render.c_str(), file, &jobId)) {
    PirsakRemoveJobFolder(folder);
    PirsakNoteJobInFlight(0);
    if (PirsakTerminationRequested()) PirsakEndByTermination();
    return;
  }
  const Time32 start = TimeNow();
  int waited = WaitForRenderedFile(render.c_str(), start, before, RenderTimeoutMs());
  // The job ends here whether its file came or not.
  CancelFaxJob(jobId);
  if (waited < 0 || PirsakTerminationRequested()) {
    PirsakRemoveJobFolder(folder);
    PirsakEndByTermination();
  }
  // One that finished just before the cancel is taken after all.
  if (!RenderedFileIsThere(render.c_str(), start, before)) {
    PirsakRemoveJobFolder(folder);
    PirsakNoteJobInFlight(0);
    ErrorPage("Faxumwandlung fehlgeschlagen: Timeout \xFC" "berschritten");
    return;
  }
  ConvertPutAndAnswer(dest, folder, render.c_str(), redir, query);
  PirsakNoteJobInFlight(0);
}

}  // namespace

int SubmitToFaxService(const char* targetPath, const char* documentPath, uint32_t* jobId) {
  FaxServerHandle server = 0;
  if (!FaxServiceConnect(nullptr, &server)) {
    ErrorPage("Verbindung zu Faxdienst fehlgeschlagen");
    return 0;
  }
  FaxJobParams* params = nullptr;
  FaxCoverPageInfo* cover = nullptr;
  int accepted = 0;
  if (!FaxServiceCompleteJobParams(&params, &cover)) {
    ErrorPage("Faxparameterabfrage fehlgeschlagen");
  } else {
    // PirsakNamesFit made sure that the path fits whole.
    StrLCopy(params->recipientNumber, targetPath, sizeof params->recipientNumber);
    params->scheduleAction = kFaxScheduleNow;
    accepted = FaxServiceSendDocument(server, documentPath, params, nullptr, jobId);
    if (!accepted) {
      ErrorPage(PlatformGetLastError() == kFaxErrorNoRenderer
                    ? "Faxumwandlung fehlgeschlagen: F\xFCr den angegebenen Dokumententyp ist kein geeignetes "
                      "Programm installiert"
                    : "Faxumwandlung fehlgeschlagen");
    }
  }
  if (params) FaxServiceFreeBuffer(params);
  if (cover) FaxServiceFreeBuffer(cover);
  FaxServiceClose(server);
  return accepted;
}

void CancelFaxJob(uint32_t jobId) {
  FaxServerHandle server = 0;
  if (!FaxServiceConnect(nullptr, &server)) return;
  FaxServiceAbort(server, jobId);
  FaxServiceClose(server);
}

FileStamp StampOfFile(const char* path) {
  FileStamp stamp;
  struct stat st;
  if (lstat(path, &st) != 0) return stamp;
  stamp.present = true;
  stamp.device = st.st_dev;
  stamp.inode = st.st_ino;
  stamp.changed = st.st_ctim;
  return stamp;
}

int WaitForRenderedFile(const char* path, Time32 start, const FileStamp& before, uint32_t timeoutMs) {
  // The 64-bit tick count does not wrap, so the deadline never lies "behind" it.
  uint64_t deadline = PlatformTickMs() + timeoutMs;
  for (;;) {
    if (RenderedFileIsThere(path, start, before)) return 1;
    if (PlatformTickMs() > deadline) return 0;
    // The poll interval in slices, so that a termination is taken up at once.
    for (uint32_t slept = 0; slept < kPollIntervalMs; slept += kTerminationCheckMs) {
      if (PirsakTerminationRequested()) return -1;
      PlatformSleepMs(kTerminationCheckMs);
    }
  }
}

uint32_t RenderTimeoutMs() {
  char text[16];
  uint32_t seconds = kRenderTimeoutSeconds;
  if (CgiReadVariable("ORVA_FAX_RENDER_TIMEOUT", text, sizeof text)) {
    char* end = nullptr;
    unsigned long value = strtoul(text, &end, 10);
    if (*end == '\0' && text[0] >= '0' && text[0] <= '9' && value >= 1 && value < kRenderTimeoutSeconds)
      seconds = static_cast<uint32_t>(value);
  }
  return seconds * 1000;
}

int PirsakMain() {
  CgiDiscardInput();
  char query[kQueryValueSize];
  char redir[kRequestValueSize];
  char file[kRequestValueSize];
  char dest[kRequestValueSize];
  ReadHeaderVariable("query_string", query, sizeof query);
  ReadHeaderVariable("redir", redir, sizeof redir);
  if (!CgiReadPathVariable("file", file, sizeof file)) {
    ErrorPage("Systemfehler: Parameter 'file' fehlt");
    return 0;
  }
  if (!CgiReadPathVariable("dest", dest, sizeof dest)) {
    ErrorPage("Systemfehler: Parameter 'dest' fehlt");
    return 0;
  }
  // Every name made from dest must fit on its way before anything is made.
  if (!PirsakNamesFit(dest)) {
    ErrorPage("Systemfehler: Parameter 'dest' zu lang");
    return 0;
  }
  DestLock lock;
  switch (LockDest(dest, RenderTimeoutMs(), &lock)) {
    case kDestLocked:
      PirsakRecoverSets(dest);
      PirsakSweepFolder(dest);
      RenderAndAnswer(dest, file, redir, query);
      UnlockDest(&lock);
      break;
    case kDestLockTimedOut:
      ErrorPage("Faxumwandlung fehlgeschlagen: Timeout \xFC" "berschritten");
      break;
    case kDestLockFailed:
      if (PirsakTerminationRequested()) PirsakEndByTermination();
      ErrorPage("Faxumwandlung fehlgeschlagen");
      break;
  }
  return 0;
}
