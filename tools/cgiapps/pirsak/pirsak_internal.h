// What pirsak's own files share: the size of a request value and the answers besides
// the error page.
#pragma once
#include <stddef.h>

constexpr size_t kRequestValueSize = 260;

// Writes the success page and flushes.
void SuccessPage();
// Writes the redirect to location with the query and "&pages=<pages>" appended (the
// query text bounded to a request value) and flushes.
void RedirectWithPages(const char* location, const char* query, int pages);
