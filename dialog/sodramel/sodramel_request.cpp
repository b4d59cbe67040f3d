// One due queue row becomes one job request for the fax-send module: the row's texts
// and numbers go into the request's fields, nothing of the document itself (the
// send-module reads the stored fax).
#include <string.h>

#include "common/strings.h"
#include "dialog/sodramel/sodramel.h"

namespace {

// Field sizes the row's login texts are bounded to.
constexpr size_t kLoginFieldSize = 64;

// Copies the column into the field when the column is not NULL.
void CopyColumn(DialogContext* ctx, DbCursor cursor, const char* column, char* field, size_t size) {
  const char* text = ctx->DbGetString(cursor, column);
  if (text) StrLCopy(field, text, size);
}

// A Windows login: "domain/name" (split at the first '/'), or a bare name.
void SplitAccount(const char* account, JobRequest* request) {
  const char* slash = strchr(account, '/');
  if (!slash) {
    StrLCopy(request->iwa_name, account, kLoginFieldSize);
    return;
  }
  size_t domainLength = static_cast<size_t>(slash - account);
  size_t domainSize = domainLength + 1 < kLoginFieldSize ? domainLength + 1 : kLoginFieldSize;
  StrLCopy(request->iwa_domain, account, domainSize);
  StrLCopy(request->iwa_name, slash + 1, kLoginFieldSize);
}

}  // namespace

void SodramelFillRequest(DialogContext* ctx, DbCursor cursor, JobRequest* request) {
  request->version = JobVersionQueue;
  CopyColumn(ctx, cursor, "source", request->sourceId, sizeof request->sourceId);
  CopyColumn(ctx, cursor, "clip", request->clip, sizeof request->clip);
  CopyColumn(ctx, cursor, "target", request->targetId, sizeof request->targetId);
  CopyColumn(ctx, cursor, "email", request->email, sizeof request->email);
  CopyColumn(ctx, cursor, "useragent", request->client, sizeof request->client);
  CopyColumn(ctx, cursor, "clientid", request->clientId, sizeof request->clientId);
  CopyColumn(ctx, cursor, "sourcename", request->sourceName, sizeof request->sourceName);
  CopyColumn(ctx, cursor, "targetname", request->targetName, sizeof request->targetName);
  CopyColumn(ctx, cursor, "guid", request->guid, sizeof request->guid);
  CopyColumn(ctx, cursor, "tsid", request->tsid, sizeof request->tsid);

  request->options = static_cast<uint32_t>(ctx->DbGetInt(cursor, "options")) & ~JobOptionClientCarried;
  request->RepeatAfter = ctx->DbGetInt(cursor, "repeat_timeout");
  request->RepeatMax = ctx->DbGetInt(cursor, "repeat_max");
  request->RepeatCount = static_cast<uint32_t>(ctx->DbGetInt(cursor, "repeat_count"));
  request->authType = ctx->DbGetInt(cursor, "auth_type");

  if (request->authType == JobAuthWindows) {
    CopyColumn(ctx, cursor, "userid", request->iwa_sid, kLoginFieldSize);
    const char* account = ctx->DbGetString(cursor, "account");
    if (account) SplitAccount(account, request);
  } else if (request->authType == JobAuthPassword) {
    CopyColumn(ctx, cursor, "userid", request->user, sizeof request->user);
  }
}
