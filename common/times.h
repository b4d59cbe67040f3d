// Time routines of the common library: the clock, the offset between local time and
// UTC, times made from calendar fields, one getter per calendar field and the fixed
// German (and one English) text forms. Texts are Latin-1 bytes.
//
// Time32 counts seconds since 1970-01-01 00:00:00 UTC in 32 signed bits (1970 to
// 2038-01-19). Every routine that takes a Time32 reads 0 as "now" (TimeNow) first,
// except TimeUtcToLocal, TimeLocalToUtc and the when argument of TimeFormatRelative.
// Calendar fields and texts are those of the process's local time zone (TZ), except
// TimeFormatGmt, which writes UTC. Negative times convert like any other (as dates
// before 1970); the name lookups stay inside their tables for every value.
//
// Buffers: TimeFormatShort and TimeFormatDate always write into a 128-byte buffer of
// their own; TimeFormatLong, TimeFormatGmt, TimeFormatNumeric and TimeStrftime do so
// when given a null buffer or size 0. Each of these six routines has its own buffer
// per thread: a returned text stays valid until the same routine is called again on
// the same thread. A text longer than the buffer is cut at size-1 bytes and ends
// with a NUL.
#pragma once
#include <stddef.h>
#include <stdint.h>

typedef int32_t Time32;

// Calendar fields as the Windows record carries them (local time when read by
// TimeFromSystemTime).
struct SYSTEMTIME {
  uint16_t wYear;
  uint16_t wMonth;  // 1 to 12
  uint16_t wDayOfWeek;
  uint16_t wDay;
  uint16_t wHour;
  uint16_t wMinute;
  uint16_t wSecond;
  uint16_t wMilliseconds;
};

// Size of the buffer each text routine owns per thread.
constexpr size_t kTimeTextBufferSize = 128;

// ---- clock and offsets --------------------------------------------------------

// The current time from the platform clock; -1 when the clock cannot be read or the
// time lies outside the Time32 range.
Time32 TimeNow();
// Seconds by which local time is ahead of UTC now (3600 in Central European winter
// time, 7200 in summer time), taken from one reading of the clock.
int32_t TimeLocalOffset();
// t plus TimeLocalOffset() ("local seconds"); 0 is not read as now. -1 when the sum
// leaves the 32-bit range.
Time32 TimeUtcToLocal(Time32 t);
// Local seconds t minus TimeLocalOffset(); 0 is not read as now. -1 when the
// difference leaves the 32-bit range.
Time32 TimeLocalToUtc(Time32 localSeconds);
// 00:00:00 local standard time of the date (daylight saving not applied: in summer
// time this is 01:00 on the clock). day is held to 1..31, month to 1..12, year to
// 1900 and up; a day beyond the month's end rolls over into the next month. -1 when
// the result lies outside the Time32 range.
Time32 TimeMakeDate(int day, int month, int year);
// Year, month, day, hour, minute and second of the record read as local standard
// time (day of week and milliseconds are ignored); out-of-range fields roll over.
// -1 for a null record or a result outside the Time32 range.
Time32 TimeFromSystemTime(const SYSTEMTIME* systemTime);

// ---- calendar fields (local time; 0 = now) ------------------------------------

int TimeGetSecondsOfDay(Time32 t);  // hour*3600 + minute*60 + second, 0..86399
int TimeGetWeekday(Time32 t);       // 0 = Sunday .. 6 = Saturday
const char* TimeGetWeekdayName(Time32 t);  // "Sonntag" .. "Samstag" (constant text)
int TimeGetHour(Time32 t);                 // 0..23
int TimeGetMinute(Time32 t);               // 0..59
int TimeGetSecond(Time32 t);               // 0..59
int TimeGetDay(Time32 t);                  // 1..31
int TimeGetMonth(Time32 t);                // 1..12
const char* TimeGetMonthName(Time32 t);    // "Januar" .. "Dezember" (constant text)
int TimeGetYear(Time32 t);                 // four-digit year
int TimeGetMillisecond(Time32 t);          // always 0: a Time32 has no fraction

// ---- text forms (0 = now) ------------------------------------------------------

// Own buffer: "14:05 Uhr" when t lies on today's date, else "1.3., 14:05 Uhr".
char* TimeFormatShort(Time32 t);
// Own buffer: "1. M\xE4rz 2021".
char* TimeFormatDate(Time32 t);
// "1. M\xE4rz 2021, 14:05:09 Uhr".
char* TimeFormatLong(Time32 t, char* buffer, size_t size);
// "Mon, 01. Mar 2021 13:05:09 GMT" with every field in UTC.
char* TimeFormatGmt(Time32 t, char* buffer, size_t size);
// "01.03.2021 14:05:09".
char* TimeFormatNumeric(Time32 t, char* buffer, size_t size);
// strftime of pattern over the local fields. The text is cut to the buffer like the
// others; a null pattern gives the empty text.
char* TimeStrftime(Time32 t, char* buffer, size_t size, const char* pattern);
// German text of when seen from now (now 0 = TimeNow(); when 0 = "nie"): under a
// day "vor 5 Minuten" / "in 1 Stunde"; beyond, "gestern, 14:05 Uhr",
// "morgen, 14:05 Uhr" (same year only), "01.03., 14:05 Uhr" in the same year, else
// "01.03.2021, 14:05 Uhr". No own buffer: writes nothing and returns buffer when the
// buffer is null or size is 0.
char* TimeFormatRelative(char* buffer, size_t size, Time32 when, Time32 now);
