// The login of a fax-send request: the account looked up by login name, by userid for
// a relayed queued job, or through the directory for a Windows login.
#include "dialog/dorimex/login.h"

#include <string.h>

#include <string>

#include "common/log.h"
#include "dialog/dorimex/dorimex_constants.h"
#include "dialog/dorimex/request_text.h"
#include "dialog/framework/config_tables.h"

namespace {

// AdProfileState answers: below 0 no profile, 0 the server could not be read.
constexpr int32_t kAdProfileReadFailed = 0;

JobStatus PasswordLogin(DialogContext* ctx, const JobRequest* request, AccountRecord* account) {
  std::string user = ORVA_FIELD_TEXT(request, user);
  if (!AccountLookup(ctx, account, AccountByDbusername, user.c_str())) {
    LogPrintf("%s: user <%s> not found", ctx->LineName, user.c_str());
    return JobStatusUnauthorized;
  }
  if (!PasswordEqual(request->pass, sizeof request->pass, account->dbpassword, sizeof account->dbpassword)) {
    LogPrintf("%s: wrong password", ctx->LineName);
    return JobStatusUnauthorized;
  }
  return 0;
}

// A queued job that the host relays from the dispatcher: the user is the job's userid.
JobStatus RelayedLogin(DialogContext* ctx, const JobRequest* request, AccountRecord* account) {
  std::string userid = ORVA_FIELD_TEXT(request, user);
  if (!AccountLookup(ctx, account, AccountByUserid, userid.c_str())) {
    LogPrintf("%s: userid <%s> not found", ctx->LineName, userid.c_str());
    return JobStatusForbidden;
  }
  return 0;
}

JobStatus WindowsLogin(DialogContext* ctx, const JobRequest* request, AccountRecord* account) {
  if (!ConfigGetBool(ctx, DorimexUseAdLabel)) {
    LogPrintf("%s: IWA login not possible, enable AD", ctx->LineName);
    return JobStatusForbidden;
  }
  std::string sid = ORVA_FIELD_TEXT(request, iwa_sid);
  if (sid.empty()) {
    LogPrintf("%s: windows authentication failed", ctx->LineName);
    return JobStatusUnauthorized;
  }
  int32_t profile = ctx->AdProfileState(ctx);
  if (profile < kAdProfileReadFailed) {
    LogPrintf("%s: AD profile not configured", ctx->LineName);
    return JobStatusForbidden;
  }
  if (profile == kAdProfileReadFailed) {
    LogPrintf("%s: error retrieving AD information from server", ctx->LineName);
    return JobStatusForbidden;
  }
  if (!AccountLookup(ctx, account, AccountBySid, sid.c_str())) {
    LogPrintf("%s: no AD entry for user %s/%s", ctx->LineName, ORVA_FIELD_TEXT(request, iwa_domain).c_str(),
              ORVA_FIELD_TEXT(request, iwa_name).c_str());
    return JobStatusForbidden;
  }
  return 0;
}

}  // namespace

int32_t PasswordEqual(const char* given, size_t givenSize, const char* stored, size_t storedSize) {
  size_t givenLength = strnlen(given, givenSize);
  size_t storedLength = strnlen(stored, storedSize);
  size_t span = givenSize > storedSize ? givenSize : storedSize;
  // Every byte of both arrays is looked at, whatever the texts hold.
  volatile unsigned char difference = givenLength != storedLength;
  for (size_t i = 0; i < span; ++i) {
    unsigned char a = i < givenLength ? static_cast<unsigned char>(given[i]) : 0;
    unsigned char b = i < storedLength ? static_cast<unsigned char>(stored[i]) : 0;
    difference = difference | static_cast<unsigned char>(a ^ b);
  }
  return difference == 0;
}

JobStatus LoginRequestUser(DialogContext* ctx, const JobRequest* request, AccountRecord* account) {
  if (request->version < JobVersionQueue) return PasswordLogin(ctx, request, account);
  if (request->authType == JobAuthPassword) {
    if (request->options & JobOptionSendQueuedNow) return RelayedLogin(ctx, request, account);
    return PasswordLogin(ctx, request, account);
  }
  if (request->authType == JobAuthWindows) return WindowsLogin(ctx, request, account);
  LogPrintf("%s: authentication type not understood", ctx->LineName);
  return JobStatusForbidden;
}
