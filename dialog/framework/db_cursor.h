// One open query of the host's database, closed when the scope ends. The framework's
// table routines read rows through it so that every cursor the host gave is closed
// exactly once on every path, and a failed query (cursor -1) is never passed on.
#pragma once
#include <string>

#include "dialog/framework/dialog_context.h"

struct DbCursorScope {
  // Runs the SELECT through the context's DbQuery slot.
  DbCursorScope(DialogContext* ctx, const std::string& sql)
      : ctx(ctx), cursor(ctx->DbQuery(ctx, sql.c_str())) {}
  ~DbCursorScope() { Close(); }
  DbCursorScope(const DbCursorScope&) = delete;
  DbCursorScope& operator=(const DbCursorScope&) = delete;

  // 1 when the query succeeded (the cursor is open or was closed by Close).
  int Ok() const { return cursor != DbCursorFailed; }
  // Moves to the next row: 1 when a row is current, 0 at the end or after a failure.
  int Fetch() { return open() ? (ctx->DbFetch(cursor) != 0) : 0; }
  // The current row's column as text; NULL when the column has no value.
  const char* Text(const char* column) { return open() ? ctx->DbGetText(cursor, column) : nullptr; }
  // Releases the cursor now; later calls do nothing.
  void Close() {
    if (open()) ctx->DbClose(cursor);
    closed = true;
  }

 private:
  int open() const { return Ok() && !closed; }
  DialogContext* ctx;
  DbCursor cursor;
  bool closed = false;
};
