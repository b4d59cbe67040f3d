// fuzz-libs: orva_dialog
// The dialling permission of arbitrary number texts under the prefixes 0 and 00: the
// first byte picks the rights and where a separator is put in. Separators never change
// a decision, more rights never refuse what fewer allowed, an emergency number is
// never allowed and a text with any other character is always refused. A '*' or '#'
// that can close no service code (one at the end, or an open one right behind the
// outside-line prefix) makes any number refused.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "dialog/framework/number_permission.h"

namespace {

bool OnlyNumberCharacters(const std::string& text) {
  for (char c : text) {
    if (!strchr("0123456789*#+ \t-/().", c)) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  static DialogContext ctx;  // the prefixes are cached: no database is asked
  NumberPrefixStore(NumberPrefixOutsideLine, "0");
  NumberPrefixStore(NumberPrefixInternational, "00");
  const uint8_t control = data[0];
  // c_str() stops the number at its first zero byte, as a caller's text would.
  std::string number(reinterpret_cast<const char*>(data + 1), size - 1);
  number = number.c_str();

  AllowFlags flags = {control & 1, (control >> 1) & 1, (control >> 2) & 1, (control >> 3) & 1};
  int32_t allowed = NumberAllowed(&ctx, number.c_str(), &flags);
  if (allowed != 0 && allowed != 1) abort();
  if (allowed && !OnlyNumberCharacters(number)) abort();

  static const char kSeparators[] = " \t-/().";
  std::string separated = number;
  separated.insert(number.empty() ? 0 : (control >> 4) % (number.size() + 1), 1, kSeparators[control % 7]);
  if (NumberAllowed(&ctx, separated.c_str(), &flags) != allowed) abort();

  const AllowFlags all = {1, 1, 1, 1};
  if (allowed && !NumberAllowed(&ctx, number.c_str(), &all)) abort();
  for (const char* emergency : {"0112", "0110"}) {
    if (NumberAllowed(&ctx, (emergency + number).c_str(), &all)) abort();
  }
  // No '#' follows to close a code that a trailing '*' would open.
  if (NumberAllowed(&ctx, (number + "*").c_str(), &all)) abort();
  if (number.find('#') == std::string::npos) {
    for (const char* open : {"0*", "0#", "*", "#"}) {
      if (NumberAllowed(&ctx, (open + number).c_str(), &all)) abort();
    }
  }
  return 0;
}
