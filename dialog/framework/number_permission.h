// Whether a user may dial a number: the dialled text, the installation's outside-line
// and international prefixes and the user's AllowFlags decide. The two prefixes are
// process-wide caches that each dialog start refreshes from table config; a cache that
// is still empty is loaded again by every check until a value is configured.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include "dialog/framework/account_records.h"
#include "dialog/framework/dialog_context.h"

// The two cached prefixes and their labels in table config.
enum : int32_t {
  NumberPrefixOutsideLine = 0,    // digits that lead out of the private network
  NumberPrefixInternational = 1,  // after the outside-line prefix: an international number
};
constexpr const char* NumberPrefixLabel = "number_prefix";
constexpr const char* NumberCcPrefixLabel = "number_cc_prefix";
// Size of each cache, terminator included.
constexpr size_t NumberPrefixSize = 16;

// 1 when the number may be dialled with these permissions, 0 when it is refused (also
// for a NULL number or flags). The number is judged on its digits: blanks and the
// separators "-/()." are dropped, service codes ("*31#") in front and right behind the
// outside-line prefix are skipped, a leading '+' makes it international (allow_ext and
// allow_abroad); anything else but digits is refused (a '*' or '#' that closes no such
// service code too), and so is a number that leaves nothing to dial.
// Emergency numbers (110, 112) after the outside-line prefix are always refused. The
// number itself is not changed: the caller dials what it was given. Logs nothing.
int32_t NumberAllowed(DialogContext* ctx, const char* number, const AllowFlags* flags);
// Replaces one cached prefix as a whole (cut to NumberPrefixSize - 1 bytes; NULL
// stores the empty text). Safe against checks running on other threads.
void NumberPrefixStore(int32_t which, const char* prefix);
// The dialog-start refresh: reads number_prefix and number_cc_prefix from table config
// and stores both (a missing value stores the empty text).
void NumberPrefixesReload(DialogContext* ctx);
