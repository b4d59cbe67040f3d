// The unique time key of a new row: a conditional insert under the complement of the
// time, and a probe that tells a taken key (step on) from a failed statement.
#include "dialog/framework/sort_key.h"

#include <stdio.h>

#include "dialog/framework/db_cursor.h"
#include "dialog/framework/sql_literal.h"

namespace {

// Keys tried before the insert is given up: far more rows than one second can bring.
constexpr int kMaxKeySteps = 4096;

// 1 when a row of table holds the key; 0 when none does; -1 when the query failed.
int KeyTaken(DialogContext* ctx, const char* table, const std::string& keyText) {
  DbCursorScope rows(ctx, std::string("SELECT [sortid] FROM [") + table + "] WHERE [sortid] = " +
                              SqlText(keyText.c_str()));
  if (!rows.Ok()) return -1;
  return rows.Fetch() ? 1 : 0;
}

}  // namespace

std::string SortKeyText(uint32_t key) {
  char text[16];
  snprintf(text, sizeof text, "%08x", key);
  return text;
}

uint32_t SortKeyInsert(DialogContext* ctx, const char* table, Time32 now, const SortKeyInsertBuilder& build,
                       std::string* failedSql) {
  uint32_t key = ~static_cast<uint32_t>(now);
  for (int step = 0; step < kMaxKeySteps; ++step, --key) {
    if (key == 0) --key;  // 0 stands for "no row"
    std::string keyText = SortKeyText(key);
    std::string sql = build(keyText) + " WHERE NOT EXISTS (SELECT [sortid] FROM [" + table +
                      "] WHERE [sortid] = " + SqlText(keyText.c_str()) + ")";
    if (ctx->DbExec(ctx, sql.c_str()) > 0) return key;
    // Nothing inserted: another row took the key, or the statement failed.
    if (KeyTaken(ctx, table, keyText) != 1) {
      if (failedSql) *failedSql = sql;
      return 0;
    }
  }
  if (failedSql) *failedSql = "no free key below " + SortKeyText(~static_cast<uint32_t>(now)) + " in " + table;
  return 0;
}
