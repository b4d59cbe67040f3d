// The fixed text forms of a Time32: German date and time texts, the English GMT
// form, the numeric form, strftime patterns and the relative German form. Routines
// without a caller's buffer write into one buffer of their own per thread.
#include <stdio.h>
#include <string.h>
#include <time.h>

#include <string>

#include "common/strings.h"
#include "common/times.h"
#include "common/times_internal.h"
#include "platform/local_time.h"

namespace {

const char* const kEnglishWeekdays[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char* const kEnglishMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// The caller's buffer, or ownBuffer (and its size) when the caller gave none.
char* TimeTextTarget(char* buffer, size_t* size, char* ownBuffer) {
  if (buffer == nullptr || *size == 0) {
    *size = kTimeTextBufferSize;
    return ownBuffer;
  }
  return buffer;
}

// Same calendar date (year and day of the year).
bool TimeSameDate(const struct tm& a, const struct tm& b) {
  return a.tm_year == b.tm_year && a.tm_yday == b.tm_yday;
}

}  // namespace

char* TimeFormatShort(Time32 t) {
  static thread_local char ownBuffer[kTimeTextBufferSize];
  struct tm when, today;
  TimeLocalFields(t, &when);
  TimeLocalFields(0, &today);
  if (TimeSameDate(when, today)) {
    snprintf(ownBuffer, sizeof ownBuffer, "%02d:%02d Uhr", when.tm_hour, when.tm_min);
  } else {
    snprintf(ownBuffer, sizeof ownBuffer, "%d.%d., %02d:%02d Uhr", when.tm_mday, when.tm_mon + 1,
             when.tm_hour, when.tm_min);
  }
  return ownBuffer;
}

char* TimeFormatDate(Time32 t) {
  static thread_local char ownBuffer[kTimeTextBufferSize];
  struct tm f;
  TimeLocalFields(t, &f);
  snprintf(ownBuffer, sizeof ownBuffer, "%d. %s %d", f.tm_mday, TimeGermanMonthName(f.tm_mon),
           f.tm_year + 1900);
  return ownBuffer;
}

char* TimeFormatLong(Time32 t, char* buffer, size_t size) {
  static thread_local char ownBuffer[kTimeTextBufferSize];
  char* out = TimeTextTarget(buffer, &size, ownBuffer);
  struct tm f;
  TimeLocalFields(t, &f);
  snprintf(out, size, "%d. %s %d, %02d:%02d:%02d Uhr", f.tm_mday, TimeGermanMonthName(f.tm_mon),
           f.tm_year + 1900, f.tm_hour, f.tm_min, f.tm_sec);
  return out;
}

char* TimeFormatGmt(Time32 t, char* buffer, size_t size) {
  static thread_local char ownBuffer[kTimeTextBufferSize];
  char* out = TimeTextTarget(buffer, &size, ownBuffer);
  if (t == 0) t = TimeNow();
  time_t wide = static_cast<time_t>(t);
  struct tm f;
  if (!PlatformUtcTime(wide, &f)) {
    out[0] = '\0';
    return out;
  }
  const char* weekday = f.tm_wday >= 0 && f.tm_wday < 7 ? kEnglishWeekdays[f.tm_wday] : "";
  const char* month = f.tm_mon >= 0 && f.tm_mon < 12 ? kEnglishMonths[f.tm_mon] : "";
  snprintf(out, size, "%s, %02d. %s %d %02d:%02d:%02d GMT", weekday, f.tm_mday, month,
           f.tm_year + 1900, f.tm_hour, f.tm_min, f.tm_sec);
  return out;
}

char* TimeFormatNumeric(Time32 t, char* buffer, size_t size) {
  static thread_local char ownBuffer[kTimeTextBufferSize];
  char* out = TimeTextTarget(buffer, &size, ownBuffer);
  struct tm f;
  TimeLocalFields(t, &f);
  snprintf(out, size, "%02d.%02d.%04d %02d:%02d:%02d", f.tm_mday, f.tm_mon + 1, f.tm_year + 1900,
           f.tm_hour, f.tm_min, f.tm_sec);
  return out;
}

char* TimeStrftime(Time32 t, char* buffer, size_t size, const char* pattern) {
  static thread_local char ownBuffer[kTimeTextBufferSize];
  char* out = TimeTextTarget(buffer, &size, ownBuffer);
  out[0] = '\0';
  if (pattern == nullptr || pattern[0] == '\0') return out;
  struct tm f;
  TimeLocalFields(t, &f);
  // strftime gives 0 both for "does not fit" and for an empty result, so the text is
  // made in a growing scratch buffer first and then cut to the caller's size.
  constexpr size_t kLongestText = 65536;
  std::string text(256, '\0');
  for (;;) {
    size_t length = PlatformFormatTime(text.data(), text.size(), pattern, &f);
    if (length > 0 || text.size() >= kLongestText) {
      text.resize(length);
      break;
    }
    text.assign(text.size() * 2, '\0');
  }
  StrLCopy(out, text.c_str(), size);
  return out;
}

char* TimeFormatRelative(char* buffer, size_t size, Time32 when, Time32 now) {
  if (buffer == nullptr || size == 0) return buffer;
  if (now == 0) now = TimeNow();
  if (when == 0) {
    StrLCopy(buffer, "nie", size);
    return buffer;
  }
  // Compared as unsigned 32-bit counts; equal times read as "vor 0 Sekunden".
  uint32_t whenBits = static_cast<uint32_t>(when);
  uint32_t nowBits = static_cast<uint32_t>(now);
  const char* word = whenBits > nowBits ? "in" : "vor";
  uint32_t difference = whenBits > nowBits ? whenBits - nowBits : nowBits - whenBits;
  if (difference < 60) {
    snprintf(buffer, size, "%s %u Sekunde%s", word, difference, difference == 1 ? "" : "n");
    return buffer;
  }
  if (difference < 3600) {
    uint32_t minutes = difference / 60;
    snprintf(buffer, size, "%s %u Minute%s", word, minutes, minutes == 1 ? "" : "n");
    return buffer;
  }
  if (difference < 86400) {
    uint32_t hours = difference / 3600;
    snprintf(buffer, size, "%s %u Stunde%s", word, hours, hours == 1 ? "" : "n");
    return buffer;
  }
  struct tm whenFields, nowFields;
  TimeLocalFields(when, &whenFields);
  TimeLocalFields(now, &nowFields);
  // "gestern" and "morgen" stay within one calendar year: 31 December seen from
  // 1 January is written as a full date.
  bool sameYear = whenFields.tm_year == nowFields.tm_year;
  if (sameYear && whenFields.tm_yday + 1 == nowFields.tm_yday) {
    snprintf(buffer, size, "gestern, %02d:%02d Uhr", whenFields.tm_hour, whenFields.tm_min);
  } else if (sameYear && nowFields.tm_yday + 1 == whenFields.tm_yday) {
    snprintf(buffer, size, "morgen, %02d:%02d Uhr", whenFields.tm_hour, whenFields.tm_min);
  } else if (sameYear) {
    snprintf(buffer, size, "%02d.%02d., %02d:%02d Uhr", whenFields.tm_mday, whenFields.tm_mon + 1,
             whenFields.tm_hour, whenFields.tm_min);
  } else {
    snprintf(buffer, size, "%02d.%02d.%04d, %02d:%02d Uhr", whenFields.tm_mday,
             whenFields.tm_mon + 1, whenFields.tm_year + 1900, whenFields.tm_hour,
             whenFields.tm_min);
  }
  return buffer;
}
