// The statements the voice mailbox runs itself on tables answer and logfile: a mailbox
// by PIN, a new mailbox, its PIN and greeting, a message marked heard and a withdrawn
// call-log row. Every value enters as a quoted literal.
#include <string>

#include "dialog/answer/answer_dialog.h"
#include "dialog/framework/db_cursor.h"
#include "dialog/framework/record_fields.h"
#include "dialog/framework/sort_key.h"
#include "dialog/framework/sql_literal.h"

namespace {

constexpr const char* kPlayedYes = "yes";

}  // namespace

// Finds the mailbox for a typed PIN and copies its phone_int to out. The result is read from out
// itself, so a failed query, no row and a row with an empty number all return 0.
int32_t AnswerFindMailboxByPin(DialogContext* ctx, const char* digits, char* out, size_t size) {
  if (size == 0) return 0;
  out[0] = 0;
  // AnswerCreateMailbox stores an empty PIN until NewPin sets one, so an empty entry must stop
  // here or it would match such a row.
  if (!digits || !digits[0]) return 0;
  DbCursorScope rows(ctx, "SELECT [phone_int] FROM [answer] WHERE [pin] = " + SqlText(digits));
  if (rows.Fetch()) CopyDbField(out, size, rows.Text("phone_int"));
  return out[0] != 0;
}

int32_t AnswerPinTakenByOther(DialogContext* ctx, const char* pin, const char* number) {
  DbCursorScope rows(ctx, "SELECT [phone_int] FROM [answer] WHERE [pin] = " + SqlText(pin) +
                              " AND [phone_int] <> " + SqlText(number));
  // A failed query counts as taken, so NewPin draws again and never stores a PIN it could not
  // check.
  if (!rows.Ok()) return 1;
  return rows.Fetch();
}

void AnswerCreateMailbox(DialogContext* ctx, const char* number) {
  std::string sql = "INSERT INTO [answer] ([phone_int], [pin], [email], [greeting], [pin_always], [deny_msg]) "
                    "VALUES (" + SqlText(number) + ", '', '', '', '', '')";
  // The result is not passed on; AnswerLogin reads the mailbox again afterwards.
  ctx->DbExec(ctx, sql.c_str());
}

int32_t AnswerStorePin(DialogContext* ctx, const char* number, const char* pin) {
  std::string sql = "UPDATE [answer] SET [pin] = " + SqlText(pin) + " WHERE [phone_int] = " + SqlText(number);
  // NewPin takes a result of exactly 1 as success and any other as a failed attempt.
  return ctx->DbExec(ctx, sql.c_str());
}

void AnswerStoreGreeting(DialogContext* ctx, const char* number, const char* greeting) {
  std::string sql =
      "UPDATE [answer] SET [greeting] = " + SqlText(greeting) + " WHERE [phone_int] = " + SqlText(number);
  ctx->DbExec(ctx, sql.c_str());
}

void AnswerMarkHeard(DialogContext* ctx, const char* record, const char* number) {
  std::string sql = std::string("UPDATE [logfile] SET [played] = '") + kPlayedYes + "' WHERE [record] = " +
                    SqlText(record) + " AND [phone_local] = " + SqlText(number);
  ctx->DbExec(ctx, sql.c_str());
}

void AnswerDeleteLogRow(DialogContext* ctx, int32_t sortid, const char* number) {
  if (sortid == 0) return;  // no row was written
  // The key alone does not decide: the row must also carry this mailbox's number and the current
  // caller's number, otherwise nothing is deleted.
  std::string sql = "DELETE FROM [logfile] WHERE [sortid] = " +
                    SqlText(SortKeyText(static_cast<uint32_t>(sortid)).c_str()) +
                    " AND [phone_local] = " + SqlText(number) + " AND [phone_remote] = " + SqlText(ctx->CallerNumber);
  ctx->DbExec(ctx, sql.c_str());
}
