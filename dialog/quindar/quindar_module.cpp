// The request callback module's exports and its dialog: check the requester's account
// and the target, call the source, announce the connection and connect the target to
// the same call, reporting progress and result in the request's status.
#include <string.h>

#include <string>

#include "common/log.h"
#include "common/strings.h"
#include "dialog/framework/account_records.h"
#include "dialog/framework/config_tables.h"
#include "dialog/framework/module_frame.h"
#include "dialog/framework/number_permission.h"
#include "dialog/framework/prompts.h"
#include "dialog/quindar/quindar.h"
#include "platform/clock.h"

ORVA_DIALOG_MODULE_INFO("TELMORA Quindar", 0x0010061B)

int32_t StartRequest(DialogContext*) { return StartRequestTake; }

namespace {

// A text field of the request, read no further than the field's end.
template <size_t N>
std::string RequestText(const char (&field)[N]) {
  return std::string(field, strnlen(field, N));
}

// A setting from table config, or the default when it is missing or negative.
int32_t SettingOrDefault(DialogContext* ctx, const char* label, int32_t fallback) {
  int32_t value = ConfigGetInt(ctx, label);
  return value < 0 ? fallback : value;
}

// The end of every dialog that got past the start: let the output play out, pause.
void FinishDialog(DialogContext* ctx) {
  ctx->WaitPlayed(ctx);
  PlatformSleepMs(QuindarEndPauseMs);
}

}  // namespace

int32_t Start(DialogContext* ctx) {
  DialogDeclareInterface(ctx);
  JobRequest* request = ctx->Request;
  if (!request) return 0;
  std::string target = RequestText(request->targetId);
  std::string source = RequestText(request->sourceId);
  if (target.empty() || source.empty()) {
    LogPrintf(target.empty() ? "%s: destination number missing" : "%s: originating number missing",
              ctx->LineName);
    request->status = JobStatusBadRequest;
    FinishDialog(ctx);
    return 0;
  }

  ContactRecord contact = {};
  StrLCopy(contact.phone_int, target.c_str(), sizeof contact.phone_int);
  StrLCopy(ctx->CallerNumber, source.c_str(), sizeof ctx->CallerNumber);
  int32_t sortid = CallbackLog(ctx, &contact, 0, nullptr);
  int32_t volume = SettingOrDefault(ctx, QuindarVolumeLabel, QuindarDefaultVolume);
  int32_t setupTimeout = SettingOrDefault(ctx, QuindarSetupTimeoutLabel, QuindarDefaultSetupTimeout);
  NumberPrefixesReload(ctx);
  ctx->SetVolume(ctx, volume);

  std::string user = RequestText(request->user);
  AccountRecord account;
  if (!AccountLookup(ctx, &account, AccountByDbusername, user.c_str())) {
    CallbackLog(ctx, &contact, sortid, QuindarRowUnknownUser, user.c_str());
    request->status = JobStatusForbidden;
    LogPrintf("%s: user <%s> not found", ctx->LineName, user.c_str());
    return 0;
  }
  StrLCopy(contact.lastname1, account.account, sizeof contact.lastname1);
  if (!QuindarPasswordMatches(request->pass, sizeof request->pass, account.dbpassword, sizeof account.dbpassword)) {
    CallbackLog(ctx, &contact, sortid, "%s", QuindarRowWrongPassword);
    request->status = JobStatusForbidden;
    LogPrintf("%s: wrong password", ctx->LineName);
    FinishDialog(ctx);
    return 0;
  }
  if (!NumberAllowed(ctx, target.c_str(), &account.allow)) {
    CallbackLog(ctx, &contact, sortid, "%s", QuindarRowForbiddenTarget);
    request->status = JobStatusForbidden;
    LogPrintf("%s: target number <%s> is forbidden", ctx->LineName, target.c_str());
    FinishDialog(ctx);
    return 0;
  }
  // The source is dialled first, on the account's behalf: the same rights apply to it.
  if (!NumberAllowed(ctx, source.c_str(), &account.allow)) {
    CallbackLog(ctx, &contact, sortid, "%s", QuindarRowForbiddenSource);
    request->status = JobStatusForbidden;
    LogPrintf("%s: source number <%s> is forbidden", ctx->LineName, source.c_str());
    FinishDialog(ctx);
    return 0;
  }

  request->status = JobStatusDialing;
  LogPrintf("%s: connect from %s to %s", ctx->LineName, source.c_str(), target.c_str());
  if (!ctx->Dial(ctx, 0, source.c_str(), 0)) {
    CallbackLog(ctx, &contact, sortid, "%s", QuindarRowCallbackFailed);
    request->status = QuindarSourceFailed(ctx, source.c_str(), ctx->EndCause);
    FinishDialog(ctx);
    return 0;
  }

  request->progress++;
  ctx->Play(ctx, QuindarLeadPause);
  PlayPrompt(ctx, QuindarPromptConnecting, QuindarPromptPauseMs);
  ctx->WaitPlayed(ctx);
  request->progress++;
  if (ctx->Connect(ctx, target.c_str(), 0, setupTimeout)) {
    request->status = JobStatusOk;
    PlatformSleepMs(QuindarConnectedPauseMs);
    return 0;
  }
  if (ctx->ConnectState == -1) {
    // The source hung up while the target was being reached.
    LogPrintf("%s: %s: user abort", ctx->LineName, target.c_str());
    CallbackLog(ctx, &contact, sortid, "%s", QuindarRowUserAbort);
    request->status = request->version >= QuindarVersionUserAbortStatus ? JobStatusUserAbort : JobStatusOk;
    PlatformSleepMs(QuindarConnectedPauseMs);
    return 0;
  }
  PlatformSleepMs(QuindarFailurePauseMs);
  PlayPrompt(ctx, QuindarPromptCallFailed, QuindarPromptPauseMs);
  request->status = QuindarTargetFailed(ctx, &contact, sortid, target.c_str(), ctx->ConnectCause);
  PlayPrompt(ctx, QuindarPromptBye, QuindarPromptPauseMs);
  FinishDialog(ctx);
  return 0;
}
