// Fax to e-mail: the headline TIFF made from the request's document through two
// temporary files, and the mail to the gateway built through the host's mail slots.
#include "dialog/dorimex/fax_to_mail.h"

#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <string>

#include "common/log.h"
#include "common/strings.h"
#include "dialog/dorimex/dorimex_constants.h"
#include "dialog/dorimex/request_text.h"
#include "dialog/framework/config_tables.h"
#include "dialog/framework/mail_header.h"
#include "fax/fax_convert.h"
#include "fax/headline.h"
#include "platform/temp_file.h"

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
  if (!*target) return 0;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(target); *p; ++p) {
    if (*p < 0x20 || *p == 0x7F || strchr(kAddressBreakers, *p)) return 0;
  }
  return 1;
}

// Removes the temporary file (when one was made), logs the failure line (the line
// name and the target as its values) and gives the result of a failure.
int32_t GiveUp(DialogContext* ctx, const char* tempFile, const char* line, const char* target = nullptr) {
  if (tempFile[0]) unlink(tempFile);
  LogPrintf(line, ctx->LineName, target);
  return 0;
}

// The user's setting into out; 1 when it is not empty.
int SettingGiven(DialogContext* ctx, const char* userid, const char* label, char* out, size_t size) {
  ConfigLocalGetString(ctx, out, size, userid, nullptr, label);
  return out[0] != 0;
}

// A new empty temporary file "<prefix>XXXXXX.tif"; its path goes into path. 1, or 0.
int NewTempFile(char* path, size_t size, const char* prefix) {
  return PlatformCreateTempFile(path, size, prefix, kTiffExtension);
}

}  // namespace

int32_t FaxToMail(DialogContext* ctx, const char* userid, const char* target, const JobRequest* request) {
  if (!TargetFitsAddress(target)) return GiveUp(ctx, "", kBadTargetLine, target);
  char plainTiff[DorimexPathSize] = "";
  if (!NewTempFile(plainTiff, sizeof plainTiff, "faxTmp") ||
      !(FaxConvert(static_cast<const uint8_t*>(request->data), request->contentSize, plainTiff, FaxFormatTIFF,
                   nullptr) &
        FaxFormatTIFF)) {
    return GiveUp(ctx, plainTiff, "%s: error: can't create temporary tiff file");
  }

  char headlineTiff[DorimexPathSize] = "";
  char stationId[DorimexSettingSize];
  CopyField(stationId, sizeof stationId, request->tsid, sizeof request->tsid);
  if (!stationId[0]) SettingGiven(ctx, userid, DorimexF2mTsidLabel, stationId, sizeof stationId);
  std::string sourceName = ORVA_FIELD_TEXT(request, sourceName);
  int copied = NewTempFile(headlineTiff, sizeof headlineTiff, "fax") &&
               CopyTIFFWithHeadline(headlineTiff, plainTiff, sourceName.c_str(), stationId);
  unlink(plainTiff);
  if (!copied) return GiveUp(ctx, headlineTiff, "%s: error: can't copy temporary tiff file");

  char domain[DorimexSettingSize];
  if (!SettingGiven(ctx, userid, DorimexF2mDomainLabel, domain, sizeof domain)) {
    return GiveUp(ctx, headlineTiff, "%s: error: receiving domain for fax2mail not set");
  }
  if (!MailAddressIsPlain(domain)) {
    return GiveUp(ctx, headlineTiff, "%s: error: receiving domain for fax2mail not usable");
  }
  char from[DorimexSettingSize];
  if (!SettingGiven(ctx, userid, DorimexF2mFromLabel, from, sizeof from)) {
    return GiveUp(ctx, headlineTiff, "%s: error: sender for fax2mail not set");
  }
  if (!MailHeaderTextIsClean(from)) return GiveUp(ctx, headlineTiff, "%s: error: sender for fax2mail not usable");
  // A recipient cut to its field would name another domain: refused like a bad target.
  std::string recipient = std::string(target) + "@" + domain;
  if (recipient.size() >= DorimexSettingSize) return GiveUp(ctx, headlineTiff, kBadTargetLine, target);
  char subject[DorimexSettingSize];
  if (!SettingGiven(ctx, userid, DorimexF2mSubjectLabel, subject, sizeof subject)) {
    std::string text = "Internet-Fax " + sourceName + " " + ORVA_FIELD_TEXT(request, tsid);
    StrLCopy(subject, text.c_str(), sizeof subject);
  }
  // The sender's name and station id come from the client: none ends the header.
  MailHeaderTextClean(subject);

  MailMessage* mail = ctx->MailCreate(from, recipient.c_str(), subject);
  if (!mail) return GiveUp(ctx, headlineTiff, "%s: error: can't create mail for fax2mail");
  ctx->MailAddPart(mail, 0, kContainerType, nullptr, MailPartText);
  ctx->MailAddPart(mail, 0, kTextType, kText, MailPartText);
  ctx->MailAddPart(mail, 0, kTiffType, headlineTiff, MailPartAttachFile);
  int32_t sent = ctx->MailSend(mail, 0, 0);
  ctx->MailFree(mail);
  // The host has read the attachment by the time MailSend returns.
  unlink(headlineTiff);
  if (!sent) return GiveUp(ctx, "", "%s: error: fax2mail message not sent");
  return 1;
}
