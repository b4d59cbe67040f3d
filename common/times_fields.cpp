// Calendar fields of a Time32 in local time, one getter per field, and the German
// weekday and month names.
#include <string.h>
#include <time.h>

#include "common/times.h"
#include "common/times_internal.h"
#include "platform/local_time.h"

namespace {

const char* const kGermanWeekdays[7] = {"Sonntag",    "Montag",  "Dienstag", "Mittwoch",
                                        "Donnerstag", "Freitag", "Samstag"};
const char* const kGermanMonths[12] = {"Januar", "Februar", "M\xE4rz",     "April",
                                       "Mai",    "Juni",    "Juli",        "August",
                                       "September", "Oktober", "November", "Dezember"};

}  // namespace

void TimeLocalFields(Time32 t, struct tm* fields) {
  if (t == 0) t = TimeNow();
  time_t wide = static_cast<time_t>(t);
  if (!PlatformLocalTime(wide, fields)) {
    // Not reachable for 32-bit times; keep the fields valid all the same.
    memset(fields, 0, sizeof *fields);
    fields->tm_mday = 1;
    fields->tm_year = 70;
    fields->tm_wday = 4;
  }
}

const char* TimeGermanWeekdayName(int weekday) {
  return weekday >= 0 && weekday < 7 ? kGermanWeekdays[weekday] : "";
}

const char* TimeGermanMonthName(int monthIndex) {
  return monthIndex >= 0 && monthIndex < 12 ? kGermanMonths[monthIndex] : "";
}

namespace {

// Local fields of t (0 = now) as a value, for the one-field getters.
struct tm LocalFieldsOf(Time32 t) {
  struct tm fields;
  TimeLocalFields(t, &fields);
  return fields;
}

}  // namespace

int TimeGetSecondsOfDay(Time32 t) {
  struct tm f = LocalFieldsOf(t);
  return f.tm_hour * 3600 + f.tm_min * 60 + f.tm_sec;
}

int TimeGetWeekday(Time32 t) { return LocalFieldsOf(t).tm_wday; }
const char* TimeGetWeekdayName(Time32 t) { return TimeGermanWeekdayName(TimeGetWeekday(t)); }
int TimeGetHour(Time32 t) { return LocalFieldsOf(t).tm_hour; }
int TimeGetMinute(Time32 t) { return LocalFieldsOf(t).tm_min; }
int TimeGetSecond(Time32 t) { return LocalFieldsOf(t).tm_sec; }
int TimeGetDay(Time32 t) { return LocalFieldsOf(t).tm_mday; }
int TimeGetMonth(Time32 t) { return LocalFieldsOf(t).tm_mon + 1; }
const char* TimeGetMonthName(Time32 t) { return TimeGermanMonthName(TimeGetMonth(t) - 1); }
int TimeGetYear(Time32 t) { return LocalFieldsOf(t).tm_year + 1900; }
int TimeGetMillisecond(Time32) { return 0; }
