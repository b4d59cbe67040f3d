// String list: a growable array of text pointers that either owns private heap copies
// of its items or borrows the caller's pointers, optionally refusing duplicates, and
// the quote-aware tokenizer that fills one from a delimited text.
#pragma once

// Flag bits of StrList::flags.
constexpr int StrListUnique = 1;  // StrListAdd refuses an item equal to one already held
constexpr int StrListNoCase = 2;  // owning lists compare ignoring ASCII case (only with Unique/Contains)

// The record lives with the caller (usually on the stack). Between StrListInit and
// StrListFree: 0 <= count <= capacity, items[0..count) are not null, and in an owning
// list each item is a separate malloc block that the list frees.
struct StrList {
  int owns;      // 1: items are the list's heap copies; 0: the caller's pointers
  int flags;     // StrListUnique | StrListNoCase
  int count;     // items in use
  int capacity;  // slots allocated in items
  int growStep;  // slots the next growth adds (16, doubling up to 8192)
  const char** items;  // malloc'd array of capacity pointers; null while capacity is 0
};

// Makes list an empty list with the given owns and flags (growStep 16). Frees nothing
// that the record held before, so it may be called on an uninitialised record. A null
// list is ignored.
void StrListInit(StrList* list, int owns, int flags);

// Frees the items of an owning list (owns 1) and the item array; the list is then empty
// with growStep 16 and keeps owns and flags. A borrowed list's texts are left alone. A
// null list is ignored.
void StrListFree(StrList* list);

// Appends item: an owning list stores a heap copy, any other list the pointer itself.
// Returns 1 when added; 0 for a null list or item, a duplicate under StrListUnique, or
// when memory runs out (the list is then unchanged and still usable). Growth adds
// growStep slots and then doubles growStep, never beyond 8192: capacities 16, 48, 112,
// ..., 8176, 16368, 24560, ...
int StrListAdd(StrList* list, const char* item);

// The number of items; 0 for a null list.
int StrListCount(const StrList* list);

// The owns field; -1 for a null list.
int StrListOwns(const StrList* list);

// Item index for 0 <= index < count; null otherwise and for a null list.
const char* StrListGet(const StrList* list, int index);

// 1 when the list holds an item equal to item under the comparison StrListUnique uses
// (whether or not that flag is set): the same address in a borrowed list, equal texts in
// an owning list (ignoring ASCII case with StrListNoCase). A list whose owns is neither
// 0 nor 1 holds nothing equal. 0 for a null list or item.
int StrListContains(const StrList* list, const char* item);

// Initialises list as an owning list without flags (freeing nothing it held before) and
// adds each token of text. A delimiter is any byte of delimiters (null: none). Runs of
// delimiters give no empty tokens; a token that starts with '"' or '\'' runs to the next
// same quote byte, delimiters included, and is stored without its quotes ("" gives an
// empty token; an unclosed quote runs to the end); a quote byte inside an unquoted token
// is an ordinary byte. Returns the number of items; a null list gives 0 and is left
// alone; a null or empty text gives 0 with the list initialised and empty.
int SplitTokens(StrList* list, const char* text, const char* delimiters);
