// Service names, quote sanitisers, the "veda.log" request log and the job counter.
#include "dialog/framework/veda_util.h"

#include <fcntl.h>
#include <stdarg.h>
#include <stdio.h>

#include <mutex>

#include "common/locks.h"
#include "common/log.h"
#include "common/times.h"
#include "platform/regular_file.h"

const char* ServiceName(int32_t kind) {
  switch (kind) {
    case 0: return "";
    case 1: return "Statusabfrage";
    case 100: return "Unbekannter Dienst";
    case 101: return "Faxversand";
    case 102: return "Quindar";
    default: return "Unbekannt";
  }
}

char* StrQuoteToBacktick(char* text) {
  for (; *text; ++text) {
    if (*text == '\'') *text = '`';
  }
  return text;
}

namespace {

// StrQuoteToBacktick within a fixed array that may lack its terminator.
template <size_t N>
char* FieldQuoteToBacktick(char (&field)[N]) {
  size_t i = 0;
  for (; i < N - 1 && field[i]; ++i) {
    if (field[i] == '\'') field[i] = '`';
  }
  field[i] = '\0';
  return &field[i];
}

}  // namespace

char* RequestQuoteToBacktick(JobRequest* request) {
  FieldQuoteToBacktick(request->contentType);
  FieldQuoteToBacktick(request->sourceId);
  FieldQuoteToBacktick(request->targetId);
  FieldQuoteToBacktick(request->user);
  FieldQuoteToBacktick(request->pass);
  FieldQuoteToBacktick(request->email);
  FieldQuoteToBacktick(request->client);
  FieldQuoteToBacktick(request->clientId);
  FieldQuoteToBacktick(request->sourceName);
  FieldQuoteToBacktick(request->targetName);
  FieldQuoteToBacktick(request->guid);
  FieldQuoteToBacktick(request->tsid);
  FieldQuoteToBacktick(request->iwa_name);
  FieldQuoteToBacktick(request->iwa_domain);
  return FieldQuoteToBacktick(request->iwa_sid);
}

void VedaLogPrintf(const char* format, ...) {
  char text[1024];
  va_list ap;
  va_start(ap, format);
  vsnprintf(text, sizeof text, format, ap);
  va_end(ap);

  static char path[260];
  static std::once_flag pathOnce;
  // The text log's folder of the current log mode, fixed for the life of the process.
  std::call_once(pathOnce, [] { LogFilePath(path, sizeof path, "veda.log"); });

  char stamp[32];
  TimeFormatNumeric(0, stamp, sizeof stamp);

  // Never through a link planted at the name, never waiting at a FIFO.
  FILE* file = PlatformOpenRegularNoFollowStream(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666, "a");
  if (!file) return;
  fprintf(file, "[%s] %s\n", stamp, text);
  fclose(file);
}

namespace {

constexpr uint32_t kJobCounterFirst = 0x10000;
constexpr uint32_t kJobCounterEnd = 0x20000;
constexpr uint32_t kJobCounterWaitMs = 30000;
const char kLockSite[] = ".\\veda_util";

CriticalSection gJobCounterLock;
std::once_flag gJobCounterLockOnce;
uint32_t gJobCounter = kJobCounterFirst;

}  // namespace

// A wait that runs out is logged by LockEnter and then simply repeated: the caller gets
// a number in every case, and never one that another caller got too.
uint32_t JobCounterNext() {
  std::call_once(gJobCounterLockOnce, [] { LockInit(&gJobCounterLock); });
  while (!LockEnter(&gJobCounterLock, kJobCounterWaitMs, kLockSite, 120)) {
  }
  uint32_t value = gJobCounter;
  gJobCounter = value + 1 >= kJobCounterEnd ? kJobCounterFirst : value + 1;
  LockLeave(&gJobCounterLock, kLockSite, 126);
  return value;
}
