// Fax to e-mail: the headline TIFF made from the request's document through two
// temporary files, and the mail to the gateway built through the host's mail slots.
#include "dialog/dorimex/fax_to_mail.h"

#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <string>

#include "common/files.h"
#include "common/log.h"
#include "common/strings.h"
#include "dialog/dorimex/dorimex_constants.h"
#include "dialog/dorimex/request_text.h"
#include "dialog/framework/config_tables.h"
#include "fax/fax_convert.h"
#include "fax/headline.h"

namespace {

constexpr const char* kContainerType = "multipart/mixed";
constexpr const char* kTextType = "text/html; charset=ISO-8859-1";
constexpr const char* kText = "Bilddaten im Anhang\r\n";
constexpr const char* kTiffType = "image/tiff";
constexpr const char* kTiffExtension = "tif";
// Bytes that would turn the target into another address or more than one.
constexpr const char* kAddressBreakers = "@,;<>\"() ";
constexpr const char* kBadTargetLine = "%s: error: target number <%s> not usable as mail address";

// 1 when the target can stand in front of "@<domain>" as it is.
int TargetFitsAddress(const char* target) {
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(target); *p; ++p) {
    if (*p < 0x20 || *p == 0x7F || strchr(kAddressBreakers, *p)) return 0;
  }
  return 1;
}

// A new empty temporary file with the extension; its path goes into path. 1, or 0.
int NewTempFile(char* path, size_t size) {
  FILE* file = FileCreateTemp(path, size, kTiffExtension);
  if (!file) return 0;
  fclose(file);
  return 1;
}

}  // namespace

int32_t FaxToMail(DialogContext* ctx, const char* userid, const char* target, const JobRequest* request) {
  if (!TargetFitsAddress(target)) {
    LogPrintf(kBadTargetLine, ctx->LineName, target);
    return 0;
  }
  char plainTiff[DorimexPathSize] = "";
  if (!NewTempFile(plainTiff, sizeof plainTiff) ||
      !(FaxConvert(static_cast<const uint8_t*>(request->data), request->contentSize, plainTiff, FaxFormatTIFF,
                   nullptr) &
        FaxFormatTIFF)) {
    if (plainTiff[0]) unlink(plainTiff);
    LogPrintf("%s: error: can't create temporary tiff file", ctx->LineName);
    return 0;
  }

  char headlineTiff[DorimexPathSize] = "";
  char stationId[DorimexSettingSize];
  CopyField(stationId, sizeof stationId, request->tsid, sizeof request->tsid);
  if (!stationId[0]) ConfigLocalGetString(ctx, stationId, sizeof stationId, userid, nullptr, DorimexF2mTsidLabel);
  std::string sourceName = ORVA_FIELD_TEXT(request, sourceName);
  int copied = NewTempFile(headlineTiff, sizeof headlineTiff) &&
               CopyTIFFWithHeadline(headlineTiff, plainTiff, sourceName.c_str(), stationId);
  unlink(plainTiff);
  if (!copied) {
    if (headlineTiff[0]) unlink(headlineTiff);
    LogPrintf("%s: error: can't copy temporary tiff file", ctx->LineName);
    return 0;
  }

  char domain[DorimexSettingSize];
  ConfigLocalGetString(ctx, domain, sizeof domain, userid, nullptr, DorimexF2mDomainLabel);
  if (!domain[0]) {
    unlink(headlineTiff);
    LogPrintf("%s: error: receiving domain for fax2mail not set", ctx->LineName);
    return 0;
  }
  char from[DorimexSettingSize];
  ConfigLocalGetString(ctx, from, sizeof from, userid, nullptr, DorimexF2mFromLabel);
  if (!from[0]) {
    unlink(headlineTiff);
    LogPrintf("%s: error: sender for fax2mail not set", ctx->LineName);
    return 0;
  }

  // A recipient cut to its field would name another domain: refused like a bad target.
  std::string recipient = std::string(target) + "@" + domain;
  if (recipient.size() >= DorimexSettingSize) {
    unlink(headlineTiff);
    LogPrintf(kBadTargetLine, ctx->LineName, target);
    return 0;
  }
  char subject[DorimexSettingSize];
  ConfigLocalGetString(ctx, subject, sizeof subject, userid, nullptr, DorimexF2mSubjectLabel);
  if (!subject[0]) {
    std::string text = "Internet-Fax " + sourceName + " " + ORVA_FIELD_TEXT(request, tsid);
    StrLCopy(subject, text.c_str(), sizeof subject);
  }

  MailMessage* mail = ctx->MailCreate(from, recipient.c_str(), subject);
  if (!mail) {
    unlink(headlineTiff);
    LogPrintf("%s: error: can't create mail for fax2mail", ctx->LineName);
    return 0;
  }
  ctx->MailAddPart(mail, 0, kContainerType, nullptr, MailPartText);
  ctx->MailAddPart(mail, 0, kTextType, kText, MailPartText);
  ctx->MailAddPart(mail, 0, kTiffType, headlineTiff, MailPartAttachFile);
  int32_t sent = ctx->MailSend(mail, 0, 0);
  ctx->MailFree(mail);
  unlink(headlineTiff);
  if (!sent) {
    LogPrintf("%s: error: fax2mail message not sent", ctx->LineName);
    return 0;
  }
  return 1;
}
