// String list: growth of the item array, duplicate checks, and the quote-aware
// tokenizer. Lists that refuse duplicates are small (addresses, printer names), so the
// linear search is the intended cost; large lists (object offsets) grow in bounded steps.
#include "common/strlist.h"

#include <stdlib.h>
#include <string.h>

#include <string>

#include "common/strings.h"

namespace {

constexpr int kFirstGrowStep = 16;
constexpr int kMaxGrowStep = 8192;

// Equality of two items under the list's comparison (see StrListContains).
int StrListItemsEqual(const StrList* list, const char* a, const char* b) {
  if (list->owns == 0) return a == b;
  if (list->owns != 1) return 0;
  if (list->flags & StrListNoCase) return strlen(a) == strlen(b) && StrStartsWithNoCase(a, b);
  return strcmp(a, b) == 0;
}

// Makes room for one more item; 0 (list unchanged) when the array cannot grow.
int StrListReserveOne(StrList* list) {
  if (list->count < list->capacity) return 1;
  size_t newCapacity = static_cast<size_t>(list->capacity) + static_cast<size_t>(list->growStep);
  void* grown = realloc(list->items, newCapacity * sizeof(*list->items));
  if (!grown) return 0;
  list->items = static_cast<const char**>(grown);
  list->capacity = static_cast<int>(newCapacity);
  list->growStep = list->growStep * 2 > kMaxGrowStep ? kMaxGrowStep : list->growStep * 2;
  return 1;
}

}  // namespace

void StrListInit(StrList* list, int owns, int flags) {
  if (!list) return;
  list->owns = owns;
  list->flags = flags;
  list->count = 0;
  list->capacity = 0;
  list->growStep = kFirstGrowStep;
  list->items = nullptr;
}

void StrListFree(StrList* list) {
  if (!list) return;
  if (list->owns == 1) {
    for (int i = 0; i < list->count; ++i) free(const_cast<char*>(list->items[i]));
  }
  free(list->items);
  list->items = nullptr;
  list->count = 0;
  list->capacity = 0;
  list->growStep = kFirstGrowStep;
}

int StrListAdd(StrList* list, const char* item) {
  if (!list || !item) return 0;
  if ((list->flags & StrListUnique) && StrListContains(list, item)) return 0;
  const char* stored = item;
  if (list->owns == 1) {
    stored = strdup(item);
    if (!stored) return 0;
  }
  if (!StrListReserveOne(list)) {
    if (stored != item) free(const_cast<char*>(stored));
    return 0;
  }
  list->items[list->count++] = stored;
  return 1;
}

int StrListCount(const StrList* list) { return list ? list->count : 0; }

int StrListOwns(const StrList* list) { return list ? list->owns : -1; }

const char* StrListGet(const StrList* list, int index) {
  if (!list || index < 0 || index >= list->count) return nullptr;
  return list->items[index];
}

int StrListContains(const StrList* list, const char* item) {
  if (!list || !item) return 0;
  for (int i = 0; i < list->count; ++i) {
    if (StrListItemsEqual(list, list->items[i], item)) return 1;
  }
  return 0;
}

int SplitTokens(StrList* list, const char* text, const char* delimiters) {
  if (!list) return 0;
  StrListInit(list, 1, 0);
  if (!text) return 0;
  auto isDelimiter = [delimiters](char ch) { return delimiters && strchr(delimiters, ch) != nullptr; };

  const char* start = nullptr;  // first byte of the open token, null when none is open
  char quote = 0;               // the quote byte that opened the token, 0 for unquoted
  const char* p = text;
  for (; *p; ++p) {
    char ch = *p;
    if (!start) {
      if (isDelimiter(ch)) continue;
      quote = (ch == '"' || ch == '\'') ? ch : 0;
      start = quote ? p + 1 : p;
    } else if (quote ? ch == quote : isDelimiter(ch)) {
      StrListAdd(list, std::string(start, p).c_str());
      start = nullptr;
    }
  }
  if (start) StrListAdd(list, std::string(start, p).c_str());
  return list->count;
}
