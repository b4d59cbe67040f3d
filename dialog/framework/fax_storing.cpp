// Received faxes: naming the fax files, the rows, notifications and mail, and the
// print and copy targets from the contacts' email fields.
#include "dialog/framework/fax_storing.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <string>

#include "common/files.h"
#include "common/log.h"
#include "common/profile.h"
#include "common/strings.h"
#include "common/strlist.h"
#include "common/times.h"
#include "dialog/framework/call_log.h"
#include "dialog/framework/config_tables.h"
#include "dialog/framework/http_notify.h"
#include "dialog/framework/notify_mail.h"
#include "dialog/framework/spool_name.h"
#include "platform/folders.h"
#include "platform/last_error.h"
#include "platform/print_spooler.h"
#include "platform/regular_file.h"

namespace {

constexpr size_t kFaxNameSize = 128;   // the file name, terminator included
constexpr size_t kPathSize = 260;      // paths, terminator included
constexpr const char* kFaxInVirtualFolder = "/fax.in/";
constexpr const char* kTargetDelimiters = ",;";
constexpr const char* kPrintTitle = "Fax";
constexpr size_t kCopyChunk = 65536;

// The base path's file with the extension of one format bit.
std::string FaxFile(const char* basePath, FaxFormatMask bit) {
  char path[kPathSize];
  StrLCopy(path, basePath, sizeof path);
  PathSetExtension(path, sizeof path, FaxFormatExtension(bit));
  return path;
}

// Extension of the received fax's first file, which reserves its name.
constexpr const char* kReceivedFaxExtension = ".pdf";

// The spool path of the name, or, when "/fax.in/" is not set, the user's private
// temporary folder's (never the shared one, where others could guess the names).
std::string ReceivedFaxBasePath(const std::string& name) {
  char path[kPathSize];
  std::string virtualPath = std::string(kFaxInVirtualFolder) + name;
  if (MapVirtualPath(path, sizeof path, virtualPath.c_str())) return path;
  char temp[kPathSize];
  if (!PlatformPrivateTempFolder(temp, sizeof temp)) return std::string();
  std::string fallback = std::string(temp) + "/" + name;
  StrLCopy(path, fallback.c_str(), sizeof path);
  return path;
}

// "fax_YYYYMMDD_hhmmss_(<caller>).pdf" in local time, at most 127 characters (the
// number is shortened, never the extension), made safe as a file name and reserved in
// the spool folder, with "_2", "_3", ... before the extension when the name is taken.
std::string ReceivedFaxName(const DialogContext* ctx) {
  Time32 now = TimeNow();
  char head[32];
  snprintf(head, sizeof head, "fax_%04d%02d%02d_%02d%02d%02d_(", TimeGetYear(now), TimeGetMonth(now),
           TimeGetDay(now), TimeGetHour(now), TimeGetMinute(now), TimeGetSecond(now));
  char number[sizeof ctx->CallerNumber];
  StrLCopy(number, ctx->CallerNumber, sizeof number);
  static const char* const kCompanions[] = {".tif", ".png", ".sff", nullptr};
  SpoolNameForm form = {head, number, ")", kFaxNameSize - 1 - strlen(kReceivedFaxExtension), kReceivedFaxExtension,
                        kCompanions};
  return SpoolNameReserve(form, ReceivedFaxBasePath) + kReceivedFaxExtension;
}

// Copies source to target unless target exists. 0, or the error code of the failure.
uint32_t CopyFileNoOverwrite(const char* source, const char* target) {
  int in = PlatformOpenRegularFile(source, nullptr);
  if (in < 0) return PlatformErrorFromErrno(errno);
  int out = open(target, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (out < 0) {
    // A target that cannot be created for a missing name lies in a missing folder.
    uint32_t error = errno == EEXIST   ? kErrorFileExists
                     : errno == ENOENT ? kErrorPathNotFound
                                       : PlatformErrorFromErrno(errno);
    close(in);
    return error;
  }
  uint32_t error = 0;
  char buffer[kCopyChunk];
  for (;;) {
    ssize_t got = read(in, buffer, sizeof buffer);
    if (got == 0) break;
    if (got < 0 || write(out, buffer, static_cast<size_t>(got)) != got) {
      error = PlatformErrorFromErrno(errno ? errno : EIO);
      break;
    }
  }
  close(in);
  if (close(out) != 0 && !error) error = PlatformErrorFromErrno(errno);
  if (error) unlink(target);
  return error;
}

// The target of one fax file inside folder: folder, '/' unless it ends with one (or
// with '\'), the file's name; bounded to 259 characters.
std::string FolderTarget(const char* folder, const std::string& file) {
  std::string target = folder;
  if (!target.empty() && target.back() != '/' && target.back() != '\\') target += '/';
  target += PathGetFileName(file.c_str());
  if (target.size() > kPathSize - 1) target.resize(kPathSize - 1);
  return target;
}

// The printer test's failure as the log gives it: "error #<code>", then ": " and its
// clear text, the spooler's reason or else the code's own text, when there is one.
std::string PrinterErrorText(const PrintError& error) {
  std::string text = "error #" + std::to_string(error.code);
  const char* clear = error.reason[0] ? error.reason : PlatformErrorText(error.code);
  if (clear && *clear) text += std::string(": ") + clear;
  return text;
}

// Copies the PDF and then the TIFF file as mask selects; stops at the first failure.
// logLine: log each copy and a failure (with the printer test's error).
uint32_t CopyToFolder(DialogContext* ctx, const char* basePath, const char* folder, FaxFormatMask mask,
                      bool logLines, const PrintError& printerError) {
  for (FaxFormatMask bit : {FaxFormatPDF, FaxFormatTIFF}) {
    if (!(mask & bit)) continue;
    std::string file = FaxFile(basePath, bit);
    std::string target = FolderTarget(folder, file);
    uint32_t error = CopyFileNoOverwrite(file.c_str(), target.c_str());
    if (error) {
      if (logLines) {
        LogPrintf("%s: error: '%s': can't print (%s) or copy (error #%u)", ctx->LineName, folder,
                  PrinterErrorText(printerError).c_str(), error);
      }
      return error;
    }
    if (logLines) LogPrintf("%s: file copied to '%s'", ctx->LineName, target.c_str());
  }
  return 0;
}

}  // namespace

uint32_t PrinterTest(const char* printer, PrintError* failure) {
  const PrintSpooler* spooler = PrintSpoolerCurrent();
  PrintError error = {};
  void* opened = spooler->open(printer ? printer : "", &error);
  if (opened) {
    spooler->close(opened);
    error = {};
  }
  if (failure) *failure = error;
  return error.code;
}

uint32_t CopyFaxToFolder(DialogContext* ctx, const char* basePath, const char* folder, FaxFormatMask mask) {
  return CopyToFolder(ctx, basePath, folder, mask, false, PrintError{});
}

void PrintOrCopyReceivedFax(DialogContext* ctx, const ContactRecord* contacts, int32_t count, const char* basePath,
                            FaxFormatMask mask) {
  if (!contacts) return;
  StrList printers;
  StrListInit(&printers, 1, ProfileGetBool("main", "print_duplicates") ? StrListNoCase
                                                                       : StrListUnique | StrListNoCase);
  for (int32_t i = 0; i < count; ++i) {
    if (!*contacts[i].email) continue;
    StrList entries;
    SplitTokens(&entries, contacts[i].email, kTargetDelimiters);
    for (int e = 0; e < StrListCount(&entries); ++e) {
      char entry[sizeof(ContactRecord::email)];
      StrLCopy(entry, StrListGet(&entries, e), sizeof entry);
      StrTrimSpace(entry);
      // An empty entry (a trailing ", ") names nothing: not the working folder.
      if (!entry[0] || IsMailAddress(entry)) continue;
      PrintError printerError = {};
      if (PrinterTest(entry, &printerError) == 0) {
        StrListAdd(&printers, entry);
      } else {
        CopyToFolder(ctx, basePath, entry, mask, true, printerError);
      }
    }
    StrListFree(&entries);
  }
  for (int p = 0; p < StrListCount(&printers); ++p) {
    const char* printer = StrListGet(&printers, p);
    if (ctx->FaxRxPrint(ctx->FaxHandle, printer, kPrintTitle)) {
      LogPrintf("%s: print job created for %s", ctx->LineName, printer);
    } else {
      LogPrintf("%s: print job failed for %s", ctx->LineName, printer);
    }
  }
  StrListFree(&printers);
}

void StoreReceivedFax(DialogContext* ctx, int32_t logKey, const ContactRecord* contacts, int32_t count) {
  std::string name = ReceivedFaxName(ctx);
  std::string basePath = ReceivedFaxBasePath(name);

  int32_t pages = 0;
  FaxFormatMask written = ctx->FaxRxToFiles(ctx->FaxHandle, basePath.c_str(), kReceivedFaxFormats, &pages);
  if (!(written & FaxFormatPDF)) LogPrintf("%s: warning: can't convert data to PDF file", ctx->LineName);
  if (!(written & FaxFormatTIFF)) LogPrintf("%s: warning: can't convert data to TIFF file", ctx->LineName);
  if (!(written & FaxFormatPNG)) LogPrintf("%s: warning: can't convert data to PNG file", ctx->LineName);
  if (written == 0) ctx->FaxRxToFiles(ctx->FaxHandle, basePath.c_str(), FaxFormatSFF, nullptr);
  if (!(written & FaxFormatPDF)) SpoolNameDropEmpty(basePath);

  char result[kFaxNameSize];
  if (pages < 1) {
    StrLCopy(result, "Faxempfang", sizeof result);
  } else {
    snprintf(result, sizeof result, "Faxempfang (%d Seite%s)", pages, pages > 1 ? "n" : "");
  }
  for (int32_t i = 0; contacts && i < count; ++i) {
    int32_t key = LogfileWrite(ctx, i == 0 ? logKey : 0, &contacts[i], result, name.c_str(), 0);
    JobNotify(ctx, key, contacts[i].userid);
  }

  FaxFormatMask mailMask = kReceivedFaxFormats;
  if (ConfigGetBool(ctx, "boolNoPDFMail")) mailMask &= ~FaxFormatPDF;
  if (ConfigGetBool(ctx, "boolNoTIFFMail")) mailMask &= ~FaxFormatTIFF;
  if (ConfigGetBool(ctx, "boolNoPNGMail")) mailMask &= ~FaxFormatPNG;
  std::string pdf = FaxFile(basePath.c_str(), FaxFormatPDF);
  std::string tif = FaxFile(basePath.c_str(), FaxFormatTIFF);
  std::string png = FaxFile(basePath.c_str(), FaxFormatPNG);
  const char* attachments[2] = {
      (mailMask & FaxFormatPDF) ? pdf.c_str() : nullptr,
      (mailMask & FaxFormatTIFF) ? tif.c_str() : nullptr,
  };
  const char* preview = (mailMask & FaxFormatPNG) ? png.c_str() : nullptr;
  SendNotificationMail(ctx, contacts, count, attachments, 2, preview, NotifyFaxReceived, pages);

  PrintOrCopyReceivedFax(ctx, contacts, count, basePath.c_str(), mailMask);
}
