// Keys of the time-ordered tables (call log, send journal): the bitwise complement of
// a Time32 as eight lower-case hex digits, so that ascending order lists the newest row
// first, and the insert that takes a key no other row of the table holds.
#pragma once
#include <stdint.h>

#include <functional>
#include <string>

#include "common/times.h"
#include "dialog/framework/dialog_context.h"

// The key as the sortid column holds it ("%08x").
std::string SortKeyText(uint32_t key);

// Builds "INSERT INTO [table] ... SELECT <values>" for the key text given.
using SortKeyInsertBuilder = std::function<std::string(const std::string& keyText)>;

// Inserts one row under the complement of now, or, when another row holds that key,
// under the next free key below it (the complement of a later second, so the row
// still sorts before every row inserted earlier). The statement itself adds the
// condition that no row holds the key, so two dialogs inserting at the same moment,
// in this module or another, never share a key. Returns the key taken; 0 when a
// statement failed (*failedSql then holds it, for the caller's log line).
uint32_t SortKeyInsert(DialogContext* ctx, const char* table, Time32 now, const SortKeyInsertBuilder& build,
                       std::string* failedSql);
