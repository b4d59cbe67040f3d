// The dialling rules of a number plan with the trunk digit 0: after the outside-line
// prefix, 0 starts a national number, the international prefix an international one,
// 015-017 a mobile one, 110 and 112 are emergency numbers.
#include "dialog/framework/number_permission.h"

#include <string.h>

#include <mutex>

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

}  // namespace

int32_t NumberAllowed(DialogContext* ctx, const char* number, const AllowFlags* flags) {
  if (!number || !flags) return 0;
  char prefixes[2][NumberPrefixSize];
  CurrentPrefixes(ctx, prefixes);
  const char* outside = prefixes[NumberPrefixOutsideLine];
  if (outside[0] && !StrStartsWithNoCase(number, outside)) return 1;  // internal
  if (!flags->allow_ext) return 0;
  return RemainderAllowed(number + strlen(outside), prefixes[NumberPrefixInternational], flags);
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
