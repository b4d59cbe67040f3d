// Pieces the time routines' sources share: local calendar fields of a Time32 and
// the German name tables. Not part of the library's interface (times.h is).
#pragma once
#include <time.h>

#include "common/times.h"

// Local calendar fields of t (0 = now). Every field is always within its range, so
// tm_wday and tm_mon can index the name tables.
void TimeLocalFields(Time32 t, struct tm* fields);
// German weekday name, 0 = Sunday; German month name, 0 = January. "" outside.
const char* TimeGermanWeekdayName(int weekday);
const char* TimeGermanMonthName(int monthIndex);
