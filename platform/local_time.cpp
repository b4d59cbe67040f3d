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

// Shared by the callers (the C library lets them in one at a time itself); the fork
// takes it exclusively, and while it waits no new caller comes in, so that callers in
// a tight loop never keep a fork waiting.
pthread_rwlock_t gTimeGuard = PTHREAD_RWLOCK_WRITER_NONRECURSIVE_INITIALIZER_NP;
pthread_mutex_t gSyslogGuard = PTHREAD_MUTEX_INITIALIZER;

class TimeGuarded {
 public:
  TimeGuarded() { pthread_rwlock_rdlock(&gTimeGuard); }
  ~TimeGuarded() { pthread_rwlock_unlock(&gTimeGuard); }
  TimeGuarded(const TimeGuarded&) = delete;
  TimeGuarded& operator=(const TimeGuarded&) = delete;
};

void TakeGuards() {
  pthread_mutex_lock(&gSyslogGuard);
  pthread_rwlock_wrlock(&gTimeGuard);
}

void LetGoOfGuards() {
  pthread_rwlock_unlock(&gTimeGuard);
  pthread_mutex_unlock(&gSyslogGuard);
}

// The child's only thread took the guards, but under another thread id than it has now,
// which the lock that knows its writer would not take as its writer's: made afresh (let
// go of first all the same, for the race detector's sake).
void LetGoOfGuardsInChild() {
  pthread_rwlock_unlock(&gTimeGuard);
  pthread_rwlockattr_t attributes;
  pthread_rwlockattr_init(&attributes);
  pthread_rwlockattr_setkind_np(&attributes, PTHREAD_RWLOCK_PREFER_WRITER_NONRECURSIVE_NP);
  pthread_rwlock_init(&gTimeGuard, &attributes);
  pthread_rwlockattr_destroy(&attributes);
  pthread_mutex_unlock(&gSyslogGuard);
}

// A constructor, so that these handlers come before any installed on first use: the
// prepare handlers run in the reverse order, these last.
__attribute__((constructor)) void InstallGuardForkHandlers() {
  pthread_atfork(TakeGuards, LetGoOfGuards, LetGoOfGuardsInChild);
}

}  // namespace

int PlatformLocalTime(time_t t, struct tm* fields) {
  struct tm made;
  {
    TimeGuarded guard;
    if (localtime_r(&t, &made) == nullptr) return 0;
  }
  *fields = made;
  return 1;
}

int PlatformUtcTime(time_t t, struct tm* fields) {
  struct tm made;
  {
    TimeGuarded guard;
    if (gmtime_r(&t, &made) == nullptr) return 0;
  }
  *fields = made;
  return 1;
}

time_t PlatformMakeLocalTime(struct tm* fields) {
  TimeGuarded guard;
  return mktime(fields);
}

time_t PlatformMakeUtcTime(struct tm* fields) {
  TimeGuarded guard;
  return timegm(fields);
}

size_t PlatformFormatTime(char* out, size_t size, const char* pattern, const struct tm* fields) {
  TimeGuarded guard;  // %Z and %z may read the time zone
  return strftime(out, size, pattern, fields);
}

void PlatformSyslog(const char* ident, int option, int facility, int priority, const char* text) {
  pthread_mutex_lock(&gSyslogGuard);
  openlog(ident, option, facility);
  syslog(priority, "%s", text);
  closelog();
  pthread_mutex_unlock(&gSyslogGuard);
}
