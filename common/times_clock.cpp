// The clock and the offset between local time and UTC, and times made from
// calendar fields. The clock comes through the platform seam so that tests can set
// it; every 64-bit result is checked against the Time32 range.
#include <string.h>
#include <time.h>

#include "common/times.h"
#include "platform/clock.h"
#include "platform/local_time.h"

namespace {

// v as a Time32, or -1 when it does not fit 32 bits.
Time32 TimeFromWide(int64_t v) {
  if (v < INT32_MIN || v > INT32_MAX) return -1;
  return static_cast<Time32>(v);
}

// mktime of the fields read as local standard time (daylight saving flag 0).
Time32 TimeMakeStandard(int year, int month, int day, int hour, int minute, int second) {
  struct tm fields;
  memset(&fields, 0, sizeof fields);
  fields.tm_year = year - 1900;
  fields.tm_mon = month - 1;
  fields.tm_mday = day;
  fields.tm_hour = hour;
  fields.tm_min = minute;
  fields.tm_sec = second;
  fields.tm_isdst = 0;
  time_t made = PlatformMakeLocalTime(&fields);
  if (made == static_cast<time_t>(-1)) return -1;
  return TimeFromWide(static_cast<int64_t>(made));
}

}  // namespace

Time32 TimeNow() {
  int64_t now = PlatformWallSeconds();
  return TimeFromWide(now);
}

int32_t TimeLocalOffset() {
  time_t now = static_cast<time_t>(PlatformWallSeconds());
  struct tm fields;
  if (!PlatformLocalTime(now, &fields)) return 0;
  return static_cast<int32_t>(fields.tm_gmtoff);
}

Time32 TimeUtcToLocal(Time32 t) {
  return TimeFromWide(static_cast<int64_t>(t) + TimeLocalOffset());
}

Time32 TimeLocalToUtc(Time32 localSeconds) {
  return TimeFromWide(static_cast<int64_t>(localSeconds) - TimeLocalOffset());
}

Time32 TimeMakeDate(int day, int month, int year) {
  if (day < 1) day = 1;
  if (day > 31) day = 31;
  if (month < 1) month = 1;
  if (month > 12) month = 12;
  if (year < 1900) year = 1900;
  return TimeMakeStandard(year, month, day, 0, 0, 0);
}

Time32 TimeFromSystemTime(const SYSTEMTIME* systemTime) {
  if (systemTime == nullptr) return -1;
  return TimeMakeStandard(systemTime->wYear, systemTime->wMonth, systemTime->wDay,
                          systemTime->wHour, systemTime->wMinute, systemTime->wSecond);
}
