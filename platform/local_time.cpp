// The guards around the C library's local-time and syslog calls. The C library keeps a
// lock of its own while it reads the time zone, and another while it writes to syslog,
// and a forked child does not get them back free. So these calls are made only under
// guards of ours, which the forking thread takes before the fork (after every other
// fork handler of the system, being installed first: whoever holds one of ours takes no
// other lock meanwhile) and lets go of in both processes: at the fork no other thread
// is inside the C library's time-zone or syslog code, and a child's log line gets its
// time stamp.
#include "platform/local_time.h"

#include <pthread.h>
#include <syslog.h>

namespace {

pthread_mutex_t gTimeGuard = PTHREAD_MUTEX_INITIALIZER;
pthread_mutex_t gSyslogGuard = PTHREAD_MUTEX_INITIALIZER;

class Guarded {
 public:
  explicit Guarded(pthread_mutex_t* mutex) : mutex_(mutex) { pthread_mutex_lock(mutex_); }
  ~Guarded() { pthread_mutex_unlock(mutex_); }
  Guarded(const Guarded&) = delete;
  Guarded& operator=(const Guarded&) = delete;

 private:
  pthread_mutex_t* mutex_;
};

void TakeGuards() {
  pthread_mutex_lock(&gSyslogGuard);
  pthread_mutex_lock(&gTimeGuard);
}

void LetGoOfGuards() {
  pthread_mutex_unlock(&gTimeGuard);
  pthread_mutex_unlock(&gSyslogGuard);
}

// A constructor, so that these handlers come before any installed on first use: the
// prepare handlers run in the reverse order, these last.
__attribute__((constructor)) void InstallGuardForkHandlers() {
  pthread_atfork(TakeGuards, LetGoOfGuards, LetGoOfGuards);
}

}  // namespace

int PlatformLocalTime(time_t t, struct tm* fields) {
  struct tm made;
  {
    Guarded guard(&gTimeGuard);
    if (localtime_r(&t, &made) == nullptr) return 0;
  }
  *fields = made;
  return 1;
}

int PlatformUtcTime(time_t t, struct tm* fields) {
  struct tm made;
  {
    Guarded guard(&gTimeGuard);
    if (gmtime_r(&t, &made) == nullptr) return 0;
  }
  *fields = made;
  return 1;
}

time_t PlatformMakeLocalTime(struct tm* fields) {
  Guarded guard(&gTimeGuard);
  return mktime(fields);
}

size_t PlatformFormatTime(char* out, size_t size, const char* pattern, const struct tm* fields) {
  Guarded guard(&gTimeGuard);  // %Z and %z may read the time zone
  return strftime(out, size, pattern, fields);
}

void PlatformSyslog(const char* ident, int option, int facility, int priority, const char* text) {
  Guarded guard(&gSyslogGuard);
  openlog(ident, option, facility);
  syslog(priority, "%s", text);
  closelog();
}
