// Reading the numbers of scenario files, script lines and options with their ranges.
#include "standins/host/host_number.h"

#include <ctype.h>
#include <errno.h>
#include <stdlib.h>

namespace {

// The base (10 or 16) of text written as a number, whatever its size; 0 when it is none.
// The base is chosen here, never by strtoll: a leading zero stays decimal ("010" is ten,
// "09" is nine), as a phone number or a count of seconds is written.
int NumberBase(const std::string& text) {
  size_t digits = (!text.empty() && (text[0] == '-' || text[0] == '+')) ? 1 : 0;
  int base = 10;
  if (text.size() > digits + 1 && text[digits] == '0' && (text[digits + 1] == 'x' || text[digits + 1] == 'X')) {
    base = 16;
    digits += 2;
  }
  if (digits >= text.size()) return 0;
  for (size_t i = digits; i < text.size(); ++i) {
    bool digit = base == 16 ? isxdigit(static_cast<unsigned char>(text[i])) != 0 : (text[i] >= '0' && text[i] <= '9');
    if (!digit) return 0;
  }
  return base;
}

}  // namespace

long long HostParseNumber(const std::string& text, bool* ok) {
  int base = NumberBase(text);
  *ok = base != 0;
  if (!*ok) return 0;
  errno = 0;
  long long value = strtoll(text.c_str(), nullptr, base);
  *ok = errno == 0;
  return *ok ? value : 0;
}

int HostReadNumber(const std::string& text, const std::string& what, long long min, long long max,
                   long long* value, std::string* error) {
  if (NumberBase(text) == 0) {
    *error = "not a number: " + text + " (" + what + ")";
    return 0;
  }
  bool ok;
  long long number = HostParseNumber(text, &ok);
  if (!ok || number < min || number > max) {
    *error = what + " needs a number from " + std::to_string(min) + " to " + std::to_string(max) + ", not " + text;
    return 0;
  }
  *value = number;
  return 1;
}

int HostReadInt(const std::string& text, const std::string& what, int min, int max, int* value,
                std::string* error) {
  long long number;
  if (!HostReadNumber(text, what, min, max, &number, error)) return 0;
  *value = static_cast<int>(number);
  return 1;
}
