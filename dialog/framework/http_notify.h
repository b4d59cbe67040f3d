// The HTTP job notification: tells a web service that a user's call-log or journal
// data changed, by one GET request sent from a short-lived worker thread, so that the
// dialog never waits for the network. Settings come from table config (notify*). When
// the module that sent them is unloaded (or the process ends), notifications still in
// flight are given kNotifyUnloadGraceMs to finish, retries after a 401 included, and
// only then cancelled.
#pragma once
#include <stdint.h>

#include "dialog/framework/dialog_context.h"

// Defaults of the settings and the fixed parts of the request.
constexpr const char* kNotifyDefaultPath = "/cgi-bin/activity";
constexpr const char* kNotifyDefaultServer = "127.0.0.1";
constexpr const char* kNotifyDefaultDatasource = "localdomain";
constexpr uint16_t kNotifyDefaultPort = 80;
// How long an unload waits for notifications in flight before it cancels them: long
// enough for a loopback or LAN service that accepts or answers late, short enough that
// an unreachable one holds the unload only a few seconds.
constexpr int kNotifyUnloadGraceMs = 5000;
// Server text of the worker, with terminator.
enum : int { kNotifyTextSize = 128 };
// The longest request target sent; a longer one is not sent at all, since a cut one
// would name another owner or data source.
enum : int { kNotifyTargetLimit = 2048 };

// What the worker is handed: its own copy of everything it needs. It lives on the
// heap; the worker owns it and frees it.
struct JobNotifyParams {
  char server[kNotifyTextSize];
  uint16_t port;
  char target[kNotifyTargetLimit + 1];
};

// Reads the notify* settings on the calling dialog thread and, when notifyEnable is
// set, starts one worker that requests
//   http://<server>:<port><path>?datasource=<ds>&operation=...&owner=<ownerUserId>
// and returns without waiting for it. logKey is not used. The datasource and owner
// values are percent-encoded where they hold bytes that would change or break the
// query (space, controls, '&', '#', '%', '+', non-ASCII as UTF-8, ...), and so are the
// blanks and control bytes of the path. The target is sent whole: one longer than
// kNotifyTargetLimit is not sent, and a line is logged. Nothing is reported to the
// caller: a thread that cannot start drops the notification silently, and the worker
// logs the outcome of the exchange.
void JobNotify(DialogContext* ctx, int32_t logKey, const char* ownerUserId);

// Thread function: performs the request described by params (a JobNotifyParams it
// frees), logs the URL and any failure, and returns 0. Status 200 is success; a first
// 401 sends the same request once more; any other status is logged as a failure.
uint32_t JobNotifyWorker(void* params);

// Number of workers started that have not finished their exchange yet; tests wait on
// it to know that the network traffic and the log lines are over.
int32_t JobNotifyWorkersRunning();
