// The HTTP job notification: settings and request target on the dialog thread, one
// libcurl exchange on a worker thread. Failures keep the log texts and the Windows
// error numbers of the old HTTP client, so that existing log readers still match them.
#include "dialog/framework/http_notify.h"

#include <curl/curl.h>
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>

#include "common/log.h"
#include "common/strings.h"
#include "common/thread_group.h"
#include "common/threads.h"
#include "dialog/framework/config_tables.h"
#include "fax/product_version.h"
#include "platform/last_error.h"

namespace {

constexpr const char* kOperationQuery = "&operation=eFullSyncDataSourceOwnerNoData&owner=";
constexpr const char* kDatasourceQuery = "?datasource=";
constexpr uint32_t kPortMask = 0xFFFF;

// Transport error numbers the log lines carry (the old HTTP client's codes).
enum : uint32_t {
  kErrTimeout = 12002,
  kErrInternal = 12004,
  kErrInvalidUrl = 12005,
  kErrNameNotResolved = 12007,
  kErrOperationCancelled = 12017,
  kErrCannotConnect = 12029,
  kErrConnectionError = 12030,
  kErrHeaderNotFound = 12150,
  kErrInvalidServerResponse = 12152,
};

enum : long {
  kHttpOk = 200,
  kHttpUnauthorized = 401,
};
// A first 401 is answered by sending the same request once more.
constexpr int kMaxSendsOn401 = 2;

// The old client's default time limits: 60 s to connect, 30 s each to send and to
// receive; libcurl has none of its own.
constexpr long kConnectTimeoutMs = 60000;
constexpr long kExchangeTimeoutMs = 60000 + 30000 + 30000;

std::atomic<int32_t> gWorkersRunning{0};
std::once_flag gCurlInitOnce;

// The workers of this copy. A copy that is unloaded (or a process that ends) lets the
// exchanges still running go on for kNotifyUnloadGraceMs, then cancels them, and waits
// for their workers: none may resume in code that is gone.
std::once_flag gWorkersOnce;
ThreadGroup* gWorkers = nullptr;
// Steady-clock milliseconds from which exchanges are cancelled; none while the copy
// is in use.
std::atomic<int64_t> gCancelFromMs{INT64_MAX};

int64_t SteadyMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

ThreadGroup* Workers() {
  std::call_once(gWorkersOnce, [] { gWorkers = ThreadGroupCreate(); });
  return gWorkers;
}

__attribute__((destructor(300))) void CancelAndJoinWorkers() {
  if (!gWorkers || !ThreadInLoadingProcess()) return;
  gCancelFromMs = SteadyMs() + kNotifyUnloadGraceMs;
  ThreadGroupJoinAll(gWorkers);
}

// Called by libcurl while an exchange runs (about once a second while it waits): a
// nonzero answer cancels the exchange, once an unload's grace time is over.
int CancelWhenUnloading(void*, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return SteadyMs() >= gCancelFromMs.load() ? 1 : 0;
}

// libcurl runs threads of its own (a name resolution it gave up on ends on its own
// time), and it is set up once and never cleaned up: it stays loaded for the life of
// the process, whatever happens to the module that brought it in.
void KeepCurlLoaded() {
  Dl_info info;
  if (dladdr(reinterpret_cast<void*>(&curl_easy_init), &info) && info.dli_fname) {
    dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
  }
}

// Bytes kept as they stand in a query value: everything printable except those that
// end, split or re-read the value.
bool QueryByteNeedsEscape(unsigned char byte) {
  if (byte <= ' ' || byte >= 0x7F) return true;
  return strchr("\"#%&+<>\\^`{|}", byte) != nullptr;
}

void AppendEscape(std::string* out, unsigned char byte) {
  static const char kHex[] = "0123456789ABCDEF";
  *out += '%';
  *out += kHex[byte >> 4];
  *out += kHex[byte & 0x0F];
}

// The value as it goes into the query: escapable bytes as %XX, non-ASCII Latin-1
// characters as the %XX of their UTF-8 bytes.
std::string QueryValue(const char* text) {
  std::string out;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
    unsigned char bytes[2] = {*p, 0};
    int count = 1;
    if (*p >= 0x80) {  // Latin-1 to UTF-8: two bytes
      bytes[0] = static_cast<unsigned char>(0xC0 | (*p >> 6));
      bytes[1] = static_cast<unsigned char>(0x80 | (*p & 0x3F));
      count = 2;
    }
    for (int i = 0; i < count; ++i) {
      if (QueryByteNeedsEscape(bytes[i])) {
        AppendEscape(&out, bytes[i]);
      } else {
        out += static_cast<char>(bytes[i]);
      }
    }
  }
  return out;
}

// The request path of the settings: the default when empty, a '/' put in front when
// missing. Blanks and control bytes, which would end or split the request line, are
// percent-encoded; everything else is the administrator's and stays as written.
std::string NotifyPath(DialogContext* ctx) {
  char path[kNotifyTextSize];
  ConfigGetString(ctx, path, sizeof path, "notifyPath");
  if (!*path) return kNotifyDefaultPath;
  std::string out = *path == '/' ? "" : "/";
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(path); *p; ++p) {
    if (*p <= ' ' || *p == 0x7F) {
      AppendEscape(&out, *p);
    } else {
      out += static_cast<char>(*p);
    }
  }
  return out;
}

uint16_t NotifyPort(DialogContext* ctx) {
  int32_t value = ConfigGetInt(ctx, "notifyPort");
  if (value == ConfigMissingInt) return kNotifyDefaultPort;
  uint16_t port = static_cast<uint16_t>(static_cast<uint32_t>(value) & kPortMask);
  return port ? port : kNotifyDefaultPort;
}

size_t DiscardBody(char*, size_t size, size_t count, void*) { return size * count; }

// The transport error number of a failed exchange.
uint32_t TransportError(CURLcode code) {
  switch (code) {
    case CURLE_OUT_OF_MEMORY: return kErrorNotEnoughMemory;
    case CURLE_OPERATION_TIMEDOUT: return kErrTimeout;
    case CURLE_ABORTED_BY_CALLBACK: return kErrOperationCancelled;
    case CURLE_URL_MALFORMAT: return kErrInvalidUrl;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY: return kErrNameNotResolved;
    case CURLE_COULDNT_CONNECT: return kErrCannotConnect;
    case CURLE_GOT_NOTHING:
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_UNSUPPORTED_PROTOCOL: return kErrInvalidServerResponse;
    default: return kErrConnectionError;
  }
}

// One open exchange: the handles of the session, its URL and its header list.
struct Exchange {
  CURL* curl = nullptr;
  CURLU* url = nullptr;
  curl_slist* headers = nullptr;
  ~Exchange() {
    if (curl) curl_easy_cleanup(curl);
    if (url) curl_url_cleanup(url);
    curl_slist_free_all(headers);
  }
};

// Opens the session with the user agent and the system's proxy settings (libcurl
// takes them from the environment). 0 on failure.
int ExchangeOpen(Exchange* x, const char* userAgent) {
  x->curl = curl_easy_init();
  if (!x->curl) return 0;
  // No Accept header: the request carries only what the service needs.
  x->headers = curl_slist_append(nullptr, "Accept:");
  return x->headers && curl_easy_setopt(x->curl, CURLOPT_USERAGENT, userAgent) == CURLE_OK &&
         curl_easy_setopt(x->curl, CURLOPT_NOSIGNAL, 1L) == CURLE_OK &&
         curl_easy_setopt(x->curl, CURLOPT_HTTPHEADER, x->headers) == CURLE_OK &&
         curl_easy_setopt(x->curl, CURLOPT_WRITEFUNCTION, DiscardBody) == CURLE_OK &&
         curl_easy_setopt(x->curl, CURLOPT_XFERINFOFUNCTION, CancelWhenUnloading) == CURLE_OK &&
         curl_easy_setopt(x->curl, CURLOPT_NOPROGRESS, 0L) == CURLE_OK &&
         curl_easy_setopt(x->curl, CURLOPT_CONNECTTIMEOUT_MS, kConnectTimeoutMs) == CURLE_OK &&
         curl_easy_setopt(x->curl, CURLOPT_TIMEOUT_MS, kExchangeTimeoutMs) == CURLE_OK &&
         curl_easy_setopt(x->curl, CURLOPT_PROTOCOLS_STR, "http") == CURLE_OK;
}

// Names the server and port of the exchange (plain HTTP). 0 on failure.
int ExchangeConnect(Exchange* x, const JobNotifyParams* p) {
  x->url = curl_url();
  if (!x->url) return 0;
  // An IPv6 address is written in brackets inside a URL.
  std::string host = p->server;
  if (host.find(':') != std::string::npos && host[0] != '[') host = "[" + host + "]";
  std::string port = std::to_string(p->port);
  return curl_url_set(x->url, CURLUPART_SCHEME, "http", 0) == CURLUE_OK &&
         curl_url_set(x->url, CURLUPART_HOST, host.c_str(), 0) == CURLUE_OK &&
         curl_url_set(x->url, CURLUPART_PORT, port.c_str(), 0) == CURLUE_OK;
}

// Sets the GET request for the target, which goes into the request line exactly as it
// stands (the URL parser would rewrite its escapes). 0 on failure.
int ExchangeOpenRequest(Exchange* x, const JobNotifyParams* p) {
  return curl_url_set(x->url, CURLUPART_PATH, "/", 0) == CURLUE_OK &&
         curl_easy_setopt(x->curl, CURLOPT_CURLU, x->url) == CURLE_OK &&
         curl_easy_setopt(x->curl, CURLOPT_REQUEST_TARGET, p->target) == CURLE_OK &&
         curl_easy_setopt(x->curl, CURLOPT_HTTPGET, 1L) == CURLE_OK;
}

// Sends the request and reads the status; logs every failure. 1 for status 200.
int ExchangeRun(Exchange* x, const JobNotifyParams* p) {
  const char* server = p->server;
  int port = p->port;
  const char* target = p->target;
  for (int send = 1;; ++send) {
    CURLcode code = curl_easy_perform(x->curl);
    if (code != CURLE_OK) {
      // A failure before any request byte went out belongs to sending, else to
      // receiving the response.
      long requestBytes = 0;
      curl_easy_getinfo(x->curl, CURLINFO_REQUEST_SIZE, &requestBytes);
      if (requestBytes == 0) {
        LogPrintf("error: job notification: WinHttpSendRequest(%s:%d%s): %u", server, port, target,
                  TransportError(code));
      } else {
        LogPrintf("error: job notification: WinHttpReceiveResponse: %u", TransportError(code));
      }
      return 0;
    }
    long status = 0;
    if (curl_easy_getinfo(x->curl, CURLINFO_RESPONSE_CODE, &status) != CURLE_OK || status == 0) {
      LogPrintf("error: job notification: WinHttpQueryHeaders: %u", kErrHeaderNotFound);
      return 0;
    }
    if (status == kHttpOk) return 1;
    if (status == kHttpUnauthorized && send < kMaxSendsOn401) continue;
    LogPrintf("error: job notification: response status %u", static_cast<unsigned>(status));
    return 0;
  }
}

}  // namespace

void JobNotify(DialogContext* ctx, int32_t /*logKey*/, const char* ownerUserId) {
  if (!ConfigGetBool(ctx, "notifyEnable")) return;

  char datasource[kNotifyTextSize];
  ConfigGetString(ctx, datasource, sizeof datasource, "notifyDatasource");
  if (!*datasource) StrLCopy(datasource, kNotifyDefaultDatasource, sizeof datasource);
  std::string target = NotifyPath(ctx) + kDatasourceQuery + QueryValue(datasource) +
                       kOperationQuery + QueryValue(ownerUserId ? ownerUserId : "");
  if (target.size() > static_cast<size_t>(kNotifyTargetLimit)) {
    LogPrintf("error: job notification: request target of %u bytes too long, not sent",
              static_cast<unsigned>(target.size()));
    return;
  }

  auto* params = static_cast<JobNotifyParams*>(calloc(1, sizeof(JobNotifyParams)));
  if (!params) return;
  ConfigGetString(ctx, params->server, sizeof params->server, "notifyServer");
  if (!*params->server) StrLCopy(params->server, kNotifyDefaultServer, sizeof params->server);
  params->port = NotifyPort(ctx);
  StrLCopy(params->target, target.c_str(), sizeof params->target);

  // On the dialog's thread, never on a worker: a module is not unloaded while one of its
  // dialogs runs, and the set-up may load libraries, which an unload in progress would
  // not let a worker do while it waits for that worker.
  std::call_once(gCurlInitOnce, [] {
    KeepCurlLoaded();
    curl_global_init(CURL_GLOBAL_DEFAULT);
  });
  gWorkersRunning.fetch_add(1);
  if (!ThreadGroupStart(Workers(), JobNotifyWorker, params)) {
    gWorkersRunning.fetch_sub(1);
    free(params);
  }
}

uint32_t JobNotifyWorker(void* argument) {
  auto* p = static_cast<JobNotifyParams*>(argument);
  char userAgent[kNotifyTextSize];
  snprintf(userAgent, sizeof userAgent, "TELMORA %u.%u.%u", unsigned(ProductVersion[0]),
           unsigned(ProductVersion[1]), unsigned(ProductVersion[2]));
  LogPrintf("job notification: http://%s:%d%s", p->server, int(p->port), p->target);
  {
    Exchange x;
    if (!ExchangeOpen(&x, userAgent)) {
      LogPrintf("error: job notification: WinHttpOpen: %u", x.curl ? uint32_t{kErrInternal} : uint32_t{kErrorNotEnoughMemory});
    } else if (!ExchangeConnect(&x, p)) {
      LogPrintf("error: job notification: WinHttpConnect(%s:%d%s): %u", p->server, int(p->port), p->target,
                kErrInvalidUrl);
    } else if (!ExchangeOpenRequest(&x, p)) {
      LogPrintf("error: job notification: WinHttpOpenRequest(%s:%d%s): %u", p->server, int(p->port),
                p->target, kErrInvalidUrl);
    } else {
      ExchangeRun(&x, p);
    }
  }
  free(p);
  gWorkersRunning.fetch_sub(1);
  return 0;
}

int32_t JobNotifyWorkersRunning() { return gWorkersRunning.load(); }
