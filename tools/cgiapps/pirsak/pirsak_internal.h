// What pirsak's own files share: the sizes of the request values and the answers
// besides the error page.
#pragma once
#include <stddef.h>

constexpr size_t kRequestValueSize = 260;
// The query travels whole into the redirect; a longer one counts as missing, like any
// value that does not fit.
constexpr size_t kQueryValueSize = 8192;

// Writes the success page and flushes.
void SuccessPage();
// Writes the redirect to location with the whole query and "&pages=<pages>" appended
// and flushes.
void RedirectWithPages(const char* location, const char* query, int pages);
