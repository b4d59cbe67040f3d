// Reading the account, answer and mervola rows into their records, and inserting a
// mervola row. Column names in statements are fixed; values are quoted literals.
#include "dialog/framework/account_records.h"

#include <stdio.h>
#include <string.h>

#include <string>

#include "common/strings.h"
#include "dialog/framework/db_cursor.h"
#include "dialog/framework/db_text.h"
#include "dialog/framework/sql_literal.h"

namespace {

// Directory attribute that holds a user's account name.
constexpr const char* kAccountNameAttribute = "sAMAccountName";

// Reads the current row, so a successful Fetch has to come first. AccountLookup and MervolaLookup
// share it because both tables name these four columns alike.
void ReadAllowFlags(DbCursorScope* rows, AllowFlags* allow) {
  allow->allow_ext = YesFlag(rows->Text("allow_ext"));
  allow->allow_mobile = YesFlag(rows->Text("allow_mobile"));
  allow->allow_special = YesFlag(rows->Text("allow_special"));
  allow->allow_abroad = YesFlag(rows->Text("allow_abroad"));
}

int32_t DirectoryAccountLookup(DialogContext* ctx, AccountRecord* out, const char* sid) {
  if (!ctx->AdGetAttribute(ctx, sid, kAccountNameAttribute, out->account,
                           static_cast<int32_t>(sizeof out->account))) {
    // A failed read may have left part of a name in account, so the whole record is emptied again
    // before 0 is returned.
    memset(out, 0, sizeof *out);
    return 0;
  }
  out->account[sizeof out->account - 1] = 0;
  StrLCopy(out->userid, sid, sizeof out->userid);
  // This path reads no row with allow columns, so a directory user gets every flag; dbusername and
  // dbpassword stay empty from the clearing in AccountLookup.
  out->allow = AllowFlags{1, 1, 1, 1};
  return 1;
}

const char* FlagText(int32_t flag) { return flag ? "yes" : ""; }

}  // namespace

int32_t AccountLookup(DialogContext* ctx, AccountRecord* out, const char* column,
                      const char* value) {
  if (!out) return 0;
  // Cleared ahead of the argument checks, so a refused column or an empty value also leaves an
  // empty record and not the user of an earlier lookup.
  memset(out, 0, sizeof *out);
  // An empty login, userid or SID names nobody: it must not find a row whose key was
  // left empty.
  if (!column || !value || !*value) return 0;
  // Case is ignored for this name alone: "SID" reaches the directory, while "UserID" fails the
  // exact comparisons below and returns 0.
  if (DbTextEqualNoCase(column, AccountBySid)) return DirectoryAccountLookup(ctx, out, value);
  // The column names a fixed column of the table; anything else is refused.
  if (strcmp(column, AccountByUserid) != 0 && strcmp(column, AccountByDbusername) != 0) return 0;

  // The column can stand in the statement without SqlText only because it has just matched one of
  // two constants. Of several matching rows, the first one fetched is used.
  DbCursorScope rows(ctx, std::string("SELECT * FROM [account] WHERE [") + column +
                              "] = " + SqlText(value));
  if (!rows.Fetch()) return 0;
  CopyDbField(out->userid, sizeof out->userid, rows.Text("userid"));
  CopyDbField(out->account, sizeof out->account, rows.Text("account"));
  CopyDbField(out->dbusername, sizeof out->dbusername, rows.Text("dbusername"));
  CopyDbField(out->dbpassword, sizeof out->dbpassword, rows.Text("dbpassword"));
  ReadAllowFlags(&rows, &out->allow);
  return 1;
}

int32_t MailboxLookup(DialogContext* ctx, MailboxRecord* out, const char* number) {
  if (!out) return 0;
  memset(out, 0, sizeof *out);
  DbCursorScope rows(ctx, "SELECT * FROM [answer] WHERE [phone_int] = " + SqlText(number));
  if (!rows.Fetch()) return 0;
  CopyDbField(out->phone_int, sizeof out->phone_int, rows.Text("phone_int"));
  CopyDbField(out->pin, sizeof out->pin, rows.Text("pin"));
  CopyDbField(out->email, sizeof out->email, rows.Text("email"));
  CopyDbField(out->greeting, sizeof out->greeting, rows.Text("greeting"));
  out->pin_always = YesFlag(rows.Text("pin_always"));
  out->deny_msg = YesFlag(rows.Text("deny_msg"));
  return 1;
}

int32_t MervolaLookup(DialogContext* ctx, MervolaRecord* out, const char* number) {
  if (!out) return 0;
  DbCursorScope rows(ctx, "SELECT * FROM [mervola] WHERE [phone_remote] = " + SqlText(number));
  // Nothing in out is written before a row is there. After a lookup of MervolaDefaultsKey,
  // phone_remote holds "*", so the caller's own number has to be put in before such a record is
  // inserted.
  if (!rows.Fetch()) return 0;
  CopyDbFieldFresh(out->phone_remote, sizeof out->phone_remote, rows.Text("phone_remote"));
  CopyDbFieldFresh(out->phone_last, sizeof out->phone_last, rows.Text("phone_last"));
  out->exec_callback = ExecCallbackParse(rows.Text("exec_callback"));
  out->allow_callback = YesFlag(rows.Text("allow_callback"));
  ReadAllowFlags(&rows, &out->allow);
  return 1;
}

int32_t MervolaInsert(DialogContext* ctx, const MervolaRecord* record) {
  if (!record) return 0;
  // Sixteen bytes hold any int32_t: the longest text, -2147483648, takes 11 characters and the
  // terminator. Mode 0 leaves the text empty, mode 2 gives "2".
  char mode[16] = "";
  if (record->exec_callback != 0) snprintf(mode, sizeof mode, "%d", record->exec_callback);
  // Values are matched to the column list by position, so a column added or moved in one has to be
  // added or moved in the other.
  std::string sql = "INSERT INTO [mervola] ([phone_remote], [phone_last], [exec_callback], "
                    "[allow_callback], [allow_ext], [allow_mobile], [allow_special], "
                    "[allow_abroad]) VALUES (" +
                    SqlText(record->phone_remote) + ", " + SqlText(record->phone_last) + ", " +
                    SqlText(mode) + ", " + SqlText(FlagText(record->allow_callback)) + ", " +
                    SqlText(FlagText(record->allow.allow_ext)) + ", " +
                    SqlText(FlagText(record->allow.allow_mobile)) + ", " +
                    SqlText(FlagText(record->allow.allow_special)) + ", " +
                    SqlText(FlagText(record->allow.allow_abroad)) + ")";
  return ctx->DbExec(ctx, sql.c_str());
}
