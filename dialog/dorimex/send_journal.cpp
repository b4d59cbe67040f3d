// The send journal and the result mails of the fax-send module: spool files and report
// through the host's fax slots, the journal row, the job notification, and the mails
// built by the framework's notification routine.
#include "dialog/dorimex/send_journal.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>

#include "common/log.h"
#include "common/strings.h"
#include "common/times.h"
#include "dialog/dorimex/dorimex_constants.h"
#include "dialog/dorimex/request_text.h"
#include "dialog/framework/config_tables.h"
#include "dialog/framework/contacts.h"
#include "dialog/framework/http_notify.h"
#include "dialog/framework/notify_mail.h"
#include "dialog/framework/sort_key.h"
#include "dialog/framework/spool_name.h"
#include "dialog/framework/sql_literal.h"
#include "platform/folders.h"

namespace {

// The three files of a document and the warning for each that the host did not write.
struct SpoolFormat {
  FaxFormatMask bit;
  const char* warning;
};
const SpoolFormat kSpoolFormats[] = {
    {FaxFormatPDF, "%s: warning: can't convert data to PDF file"},
    {FaxFormatTIFF, "%s: warning: can't convert data to TIFF file"},
    {FaxFormatPNG, "%s: warning: can't convert data to PNG file"},
};

// The time and name of one journal row.
struct JournalStamp {
  Time32 now;
  char datetime[32];
  char name[DorimexDocNameSize];
};

void JournalStampMake(const JobRequest* request, const char* name, JournalStamp* stamp) {
  stamp->now = TimeNow();
  TimeFormatNumeric(stamp->now, stamp->datetime, sizeof stamp->datetime);
  if (name) {
    StrLCopy(stamp->name, name, sizeof stamp->name);
  } else {
    char target[DorimexTargetSize];
    CopyField(target, sizeof target, request->targetId, sizeof request->targetId);
    FaxDocumentNameReserved(target, stamp->now, stamp->name, sizeof stamp->name);
  }
}

// Asks the host for the wanted files of the request's document next to basePath and
// logs a warning for each of PDF, TIFF and PNG that was wanted but not written.
// Returns the set written.
FaxFormatMask WriteDocumentFiles(DialogContext* ctx, const JobRequest* request, const char* basePath,
                                 FaxFormatMask wanted) {
  FaxFormatMask written = ctx->FaxDataToFiles(request->data, request->contentSize, basePath, wanted, nullptr);
  for (const SpoolFormat& format : kSpoolFormats) {
    if ((wanted & format.bit) && !(written & format.bit)) LogPrintf(format.warning, ctx->LineName);
  }
  return written & wanted;
}

// The spool files of a journal row; when the host wrote none of them, an SFF file.
FaxFormatMask WriteSpoolFiles(DialogContext* ctx, JobRequest* request, const char* basePath) {
  ++request->progress;
  FaxFormatMask written = WriteDocumentFiles(ctx, request, basePath, DorimexSpoolFormats);
  if (!written) ctx->FaxDataToFiles(request->data, request->contentSize, basePath, FaxFormatSFF, nullptr);
  // The empty file that reserved the name goes when the host wrote no PDF over it.
  if (!(written & FaxFormatPDF)) SpoolNameDropEmpty(basePath);
  return written;
}

// Inserts the journal row under a key no other row holds (the complement of the
// stamp's time, or the next free one); status < 0 leaves the status column out. A
// failed statement is logged with its text. Returns the key, 0 when nothing was inserted.
uint32_t JournalInsert(DialogContext* ctx, const AccountRecord* account, const JournalStamp& stamp,
                       const char* record, JobStatus status) {
  const JobRequest* request = ctx->Request;
  std::string failed;
  uint32_t key = SortKeyInsert(
      ctx, "dorimex", stamp.now,
      [&](const std::string& keyText) {
        std::string sql = "INSERT INTO [dorimex] ([userid], [sortid], [datetime], [client], [account], [clip], "
                          "[tsid], [phone_remote], [record]";
        if (status >= 0) sql += ", [status]";
        sql += ") SELECT " + SqlText(account->userid) + ", " + SqlText(keyText.c_str()) + ", " +
               SqlText(stamp.datetime) + ", " + SqlText(ORVA_FIELD_TEXT(ctx, CallerNumber).c_str()) + ", " +
               SqlText(account->account) + ", " + SqlText(ORVA_FIELD_TEXT(request, clip).c_str()) + ", " +
               SqlText(ORVA_FIELD_TEXT(request, tsid).c_str()) + ", " +
               SqlText(ORVA_FIELD_TEXT(request, targetId).c_str()) + ", " + SqlText(record);
        if (status >= 0) sql += ", " + SqlNumber(status);
        return sql;
      },
      &failed);
  if (!key) LogPrintf("%s: ODBC error: %s", ctx->LineName, failed.c_str());
  return key;
}

// 1 when the request asks for a mail with this option bit: it has an address, and a
// request of version 18 and above with options of the client asks for it by the bit.
// The bits this module sets itself (will be repeated, finished) are no client's
// choice: a client without options gets its mails on the last failure too.
bool MailWanted(const JobRequest* request, JobOptions bits) {
  if (!request->email[0]) return false;
  JobOptions clientOptions = request->options & ~(JobOptionWillRetry | JobOptionFinishedFailed);
  if (request->version < JobVersionOptions || clientOptions == 0) return true;
  return (request->options & bits) != 0;
}

// The one pseudo contact of a result mail: the request's address, and the user's name
// with the client address in brackets as the internal number.
void ResultContact(const DialogContext* ctx, const AccountRecord* account, ContactRecord* contact) {
  const JobRequest* request = ctx->Request;
  memset(contact, 0, sizeof *contact);
  CopyField(contact->email, sizeof contact->email, request->email, sizeof request->email);
  std::string user = request->version >= JobVersionQueue ? FieldText(account->account, sizeof account->account)
                                                         : ORVA_FIELD_TEXT(request, user);
  char address[DorimexAddressSize];
  RequestClientAddress(request, address, sizeof address);
  snprintf(contact->phone_int, sizeof contact->phone_int, "%s (%s)", user.c_str(), address);
}

// Sends the result mail to the pseudo contact; the mail names the target as the caller.
void SendResultMail(DialogContext* ctx, const AccountRecord* account, const char* const* attachments,
                    const char* preview, NotifyKind kind, int32_t value) {
  ContactRecord contact;
  ResultContact(ctx, account, &contact);
  CopyField(ctx->CallerNumber, sizeof ctx->CallerNumber, ctx->Request->targetId, sizeof ctx->Request->targetId);
  SendNotificationMail(ctx, &contact, 1, attachments, 3, preview, kind, value);
}

// The wanted set without the formats whose boolNo*Mail setting is set.
FaxFormatMask MailFormats(DialogContext* ctx, FaxFormatMask set) {
  if (ConfigGetBool(ctx, DorimexNoPdfMailLabel)) set &= ~FaxFormatPDF;
  if (ConfigGetBool(ctx, DorimexNoTiffMailLabel)) set &= ~FaxFormatTIFF;
  if (ConfigGetBool(ctx, DorimexNoPngMailLabel)) set &= ~FaxFormatPNG;
  return set;
}

}  // namespace

void RecordFaxSent(DialogContext* ctx, const AccountRecord* account, const char* name) {
  JobRequest* request = ctx->Request;
  JournalStamp stamp;
  JournalStampMake(request, name, &stamp);
  char basePath[DorimexPathSize];
  if (!SpoolPath(stamp.name, ".pdf", basePath, sizeof basePath)) {
    JournalInsert(ctx, account, stamp, "", -1);
    return;
  }
  FaxFormatMask files = WriteSpoolFiles(ctx, request, basePath);

  ++request->progress;
  FaxReport report;
  memset(&report, 0, sizeof report);
  report.startTime = ctx->StartTime;
  report.endTime = TimeNow();
  CopyField(report.sender, sizeof report.sender, request->sourceId, sizeof request->sourceId);
  CopyField(report.number, sizeof report.number, request->targetId, sizeof request->targetId);
  report.cause = ctx->EndCause;
  if (ctx->RemoteStationId[0]) {
    CopyField(report.remoteStationId, sizeof report.remoteStationId, ctx->RemoteStationId,
              sizeof ctx->RemoteStationId);
  }
  report.rate = ctx->FaxRate;
  report.options = ctx->FaxOptions;
  report.format = ctx->FaxFormat;
  report.pagesSent = ctx->FaxPages;
  CopyField(report.clip, sizeof report.clip, request->clip, sizeof request->clip);
  bool withReport = ctx->FaxReportPdf(&report, request->data, request->contentSize, basePath) != 0;

  ++request->progress;
  uint32_t key = JournalInsert(ctx, account, stamp, stamp.name, -1);
  JobNotify(ctx, static_cast<int32_t>(key), account->userid);

  if (!MailWanted(request, JobOptionMailOnSuccess)) return;
  ++request->progress;
  files = MailFormats(ctx, files);
  if (ConfigGetBool(ctx, DorimexNoReportMailLabel)) withReport = false;
  std::string pdf = PathWithExtension(basePath, ".pdf");
  std::string tif = PathWithExtension(basePath, ".tif");
  std::string reportPdf = PathWithExtension(basePath, ".report.pdf");
  std::string png = PathWithExtension(basePath, ".png");
  const char* attachments[3] = {
      (files & FaxFormatPDF) ? pdf.c_str() : nullptr,
      (files & FaxFormatTIFF) ? tif.c_str() : nullptr,
      withReport ? reportPdf.c_str() : nullptr,
  };
  SendResultMail(ctx, account, attachments, (files & FaxFormatPNG) ? png.c_str() : nullptr, NotifyFaxSent, 0);
}

void RecordFaxFailed(DialogContext* ctx, const AccountRecord* account, JobStatus status, const char* name) {
  JobRequest* request = ctx->Request;
  JournalStamp stamp;
  JournalStampMake(request, name, &stamp);
  char basePath[DorimexPathSize];
  if (!SpoolPath(stamp.name, ".pdf", basePath, sizeof basePath)) {
    JournalInsert(ctx, account, stamp, "", status);
    return;
  }
  WriteSpoolFiles(ctx, request, basePath);
  ++request->progress;
  uint32_t key = JournalInsert(ctx, account, stamp, stamp.name, status);
  JobNotify(ctx, static_cast<int32_t>(key), account->userid);
}

void MailFaxNotSent(DialogContext* ctx, const AccountRecord* account, JobStatus status, const char* name) {
  JobRequest* request = ctx->Request;
  if (request->options & JobOptionFinishedFailed) RecordFaxFailed(ctx, account, status, name);
  // 0x40 holds every failure mail back until the job is finished.
  if (!MailWanted(request, JobOptionMailOnFailure | JobOptionMailFinalFailureOnly)) return;
  if (request->version >= JobVersionOptions && (request->options & JobOptionMailFinalFailureOnly) &&
      !(request->options & JobOptionFinishedFailed)) {
    return;
  }

  char target[DorimexTargetSize];
  CopyField(target, sizeof target, request->targetId, sizeof request->targetId);
  char mailName[DorimexDocNameSize];
  FaxDocumentName(target, TimeNow(), mailName, sizeof mailName);
  // The files keep the document name (the mail shows it) in a folder of their own, so
  // that two failures of the same target in the same second do not meet.
  char temp[DorimexPathSize];
  if (!PlatformTempFolder(temp, sizeof temp)) StrLCopy(temp, "/tmp", sizeof temp);
  std::string folderTemplate = std::string(temp) + "/orvamailXXXXXX";
  // Without a folder of their own the files go to the user's private folder, never
  // under guessable names into the shared one.
  char privateFolder[DorimexPathSize] = "";
  std::string folder = mkdtemp(folderTemplate.data())                                ? folderTemplate
                       : PlatformPrivateTempFolder(privateFolder, sizeof privateFolder) ? std::string(privateFolder)
                                                                                        : std::string();
  std::string base = folder.empty() ? std::string() : folder + "/" + mailName + ".pdf";
  FaxFormatMask wanted = MailFormats(ctx, DorimexSpoolFormats);

  ++request->progress;
  FaxFormatMask files = WriteDocumentFiles(ctx, request, base.c_str(), wanted);
  ++request->progress;
  std::string pdf = PathWithExtension(base.c_str(), ".pdf");
  std::string tif = PathWithExtension(base.c_str(), ".tif");
  std::string png = PathWithExtension(base.c_str(), ".png");
  const char* attachments[3] = {
      (files & FaxFormatPDF) ? pdf.c_str() : nullptr,
      (files & FaxFormatTIFF) ? tif.c_str() : nullptr,
      nullptr,
  };
  SendResultMail(ctx, account, attachments, (files & FaxFormatPNG) ? png.c_str() : nullptr, NotifyFaxNotSent,
                 status);
  // The host has taken the files into the mail by now.
  if (!folder.empty()) {
    for (const std::string& file : {pdf, tif, png}) unlink(file.c_str());
  }
  if (folder == folderTemplate) rmdir(folder.c_str());
}
