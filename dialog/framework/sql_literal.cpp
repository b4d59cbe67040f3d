// SQL literals for values from callers, requests, rows and settings.
#include "dialog/framework/sql_literal.h"

std::string SqlText(const char* value) {
  std::string literal = "'";
  for (const char* p = value ? value : ""; *p; ++p) {
    literal += *p;
    if (*p == '\'') literal += '\'';
  }
  literal += '\'';
  return literal;
}

std::string SqlNumber(int64_t number) { return std::to_string(number); }

std::string SqlNowPlusSeconds(int64_t seconds) { return "DATEADD(" + SqlText("s") + ", " + SqlNumber(seconds) + ", NOW())"; }
