// The dialling rules of a number plan with the trunk digit 0: after the outside-line
// prefix, 0 starts a national number, the international prefix an international one,
// 015-017 a mobile one, 110 and 112 are emergency numbers. A number is judged on what
// the exchange dials: its digits, without the separators people write and without a
// leading service code such as "*31#".
#include "dialog/framework/number_permission.h"

#include <string.h>

#include <mutex>
#include <string>

#include "common/strings.h"
#include "dialog/framework/config_tables.h"

namespace {

struct PrefixCache {
  std::mutex lock;
  char text[2][NumberPrefixSize] = {};
};

PrefixCache& Cache() {
  static PrefixCache cache;
  return cache;
}

const char* PrefixLabel(int32_t which) {
  return which == NumberPrefixOutsideLine ? NumberPrefixLabel : NumberCcPrefixLabel;
}

// Copies both prefixes; an empty one is read from table config and stored unless a
// refresh stored one meanwhile.
void CurrentPrefixes(DialogContext* ctx, char (*out)[NumberPrefixSize]) {
  PrefixCache& cache = Cache();
  {
    std::lock_guard<std::mutex> hold(cache.lock);
    for (int i = 0; i < 2; ++i) StrLCopy(out[i], cache.text[i], NumberPrefixSize);
  }
  for (int32_t which : {NumberPrefixOutsideLine, NumberPrefixInternational}) {
    if (out[which][0]) continue;
    ConfigGetString(ctx, out[which], NumberPrefixSize, PrefixLabel(which));
    if (!out[which][0]) continue;
    std::lock_guard<std::mutex> hold(cache.lock);
    if (!cache.text[which][0]) StrLCopy(cache.text[which], out[which], NumberPrefixSize);
  }
}

// Which permission decides a number behind the outside-line prefix: the flag's value,
// or 1 when no rule restricts it.
int32_t RemainderAllowed(const char* rest, const char* international, const AllowFlags* flags) {
  if (StrStartsWithNoCase(rest, "110") || StrStartsWithNoCase(rest, "112")) return 0;
  if (StrStartsWithNoCase(rest, "118")) return flags->allow_special;  // directory enquiries
  if (StrStartsWithNoCase(rest, international)) return flags->allow_abroad;
  if (StrStartsWithNoCase(rest, "01")) {
    char third = rest[2];
    if (third >= '1' && third <= '4') return flags->allow_special;
    if (third >= '5' && third <= '7') return flags->allow_mobile;
    if (third == '8' || third == '9') return flags->allow_special;
  }
  if (StrStartsWithNoCase(rest, "090")) return flags->allow_special;  // premium rate
  return 1;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Past the service codes at the start of text: groups of '*' or '#', digits and a
// closing '#' ("*31#", "#31#", "*#06#", "*31#*43#"), which the exchange acts on and
// does not dial. A group that does not close is not skipped.
const char* SkipServiceCodes(const char* text) {
  for (;;) {
    const char* p = text;
    while (*p == '*' || *p == '#') ++p;
    if (p == text) return text;
    while (IsDigit(*p)) ++p;
    if (*p != '#') return text;
    text = p + 1;
  }
}

// 1 when a '*' or '#' is left in text: one that closes no service code, which the
// rules would otherwise read past although the exchange dials it.
bool HasCodeCharacter(const char* text) { return strpbrk(text, "*#") != nullptr; }

// The dialled characters of a number: blanks and the separators "-/()." dropped. 0
// when anything but digits, '*', '#' and one '+' in front remains.
int DialledCharacters(const char* number, std::string* out) {
  for (const char* p = number; *p; ++p) {
    if (strchr(" \t-/().", *p)) continue;
    if (!IsDigit(*p) && *p != '*' && *p != '#' && *p != '+') return 0;
    out->push_back(*p);
  }
  return 1;
}

}  // namespace

int32_t NumberAllowed(DialogContext* ctx, const char* number, const AllowFlags* flags) {
  if (!number || !flags) return 0;
  std::string dialled;
  if (!DialledCharacters(number, &dialled)) return 0;
  const char* judged = SkipServiceCodes(dialled.c_str());
  bool international = *judged == '+';
  if (international) ++judged;
  if (!*judged || strchr(judged, '+')) return 0;  // nothing to dial, or a '+' inside
  // An international number in the "+" form leaves the private network and the country.
  if (international) return !HasCodeCharacter(judged) && flags->allow_ext && flags->allow_abroad;

  char prefixes[2][NumberPrefixSize];
  CurrentPrefixes(ctx, prefixes);
  const char* outside = prefixes[NumberPrefixOutsideLine];
  if (outside[0] && !StrStartsWithNoCase(judged, outside)) return !HasCodeCharacter(judged);  // internal
  if (!flags->allow_ext) return 0;
  // A service code behind the outside-line prefix goes to the public exchange.
  const char* rest = SkipServiceCodes(judged + strlen(outside));
  if (HasCodeCharacter(rest)) return 0;
  return RemainderAllowed(rest, prefixes[NumberPrefixInternational], flags);
}

void NumberPrefixStore(int32_t which, const char* prefix) {
  if (which != NumberPrefixOutsideLine && which != NumberPrefixInternational) return;
  char text[NumberPrefixSize];
  StrLCopy(text, prefix ? prefix : "", sizeof text);
  PrefixCache& cache = Cache();
  std::lock_guard<std::mutex> hold(cache.lock);
  StrLCopy(cache.text[which], text, NumberPrefixSize);
}

void NumberPrefixesReload(DialogContext* ctx) {
  for (int32_t which : {NumberPrefixOutsideLine, NumberPrefixInternational}) {
    char text[NumberPrefixSize];
    ConfigGetString(ctx, text, sizeof text, PrefixLabel(which));
    NumberPrefixStore(which, text);
  }
}
