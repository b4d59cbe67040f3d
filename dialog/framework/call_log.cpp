// Rows of the call log: insert or update by sort key, and the unplayed messages of a
// mailbox. Every value goes into the statements as a quoted literal.
#include "dialog/framework/call_log.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "common/log.h"
#include "common/strings.h"
#include "common/times.h"
#include "dialog/framework/contact_names.h"
#include "dialog/framework/db_cursor.h"
#include "dialog/framework/db_text.h"
#include "dialog/framework/record_fields.h"
#include "dialog/framework/sort_key.h"
#include "dialog/framework/sql_literal.h"

namespace {

// Stores calls as rows of logfile and reads a mailbox's recordings back. LogfileWrite takes one of
// two paths: sortid 0 inserts through SortKeyInsert and returns the new key, and passing that key
// in a later call updates the same row. LogfileWriteResultV only composes the result text and
// hands it on. ListUnplayedMessages turns the key back into a time and returns the file name in
// the two parts that SplitFileName made.
constexpr const char* kPlayedYes = "yes";

// The stored file name split at its last dot.
struct FileParts {
  char record[LogfileFileNameSize] = "";
  // Points into record just past the cut dot, so a copied FileParts would still refer to the
  // original's buffer.
  const char* extension = "";
};

void SplitFileName(const char* fileName, FileParts* parts) {
  StrLCopy(parts->record, fileName, sizeof parts->record);
  char* dot = StrFindLastChar(parts->record, '.');
  if (dot) {
    *dot = 0;
    parts->extension = dot + 1;
  }
}

}  // namespace

int32_t LogfileWrite(DialogContext* ctx, int32_t sortid, const ContactRecord* contact,
                     const char* result, const char* fileName, int32_t noUser) {
  const char* userid = (!contact || noUser) ? LogfileNoUserId : contact->userid;
  Time32 now = TimeNow();
  char dateTime[32];
  TimeFormatNumeric(now, dateTime, sizeof dateTime);
  FileParts file;
  if (fileName) SplitFileName(fileName, &file);
  char called[LogfileCalledSize] = "";
  if (contact && contact->lastname1[0]) ContactDisplayName(ctx, contact, called, sizeof called);

  if (sortid == 0) {
    // The new row's key: the complement of the time, or the next free key after it
    // when another dialog inserted in the same second.
    std::string failed;
    uint32_t key = SortKeyInsert(
        ctx, "logfile", now,
        [&](const std::string& keyText) {
          // The INSERT names no columns, so values bind by position: their order and number must
          // match the table. The '' lands in played, which ListUnplayedMessages counts as
          // unplayed.
          return "INSERT INTO [logfile] SELECT " + SqlText(userid) + ", " + SqlText(keyText.c_str()) + ", " +
                 SqlText(dateTime) + ", " + SqlText(ctx->CallerNumber) + ", " +
                 SqlText(contact ? contact->phone_int : "") + ", " + SqlText(called) + ", " +
                 SqlText(contact ? contact->contactid : "") + ", " + SqlText(result) + ", " +
                 SqlText(file.record) + ", '', " + SqlText(file.extension);
        },
        &failed);
    if (key == 0) LogPrintf("error: ODBCExec: %s", failed.c_str());
    // A time below 0x80000000 gives a key that turns negative here: 0x60000000 becomes 0x9FFFFFFF.
    // Callers must compare with 0, not test the sign.
    return static_cast<int32_t>(key);
  }

  // userid is set in every update, so each optional part can begin with a comma. Empty contact
  // fields are left out and their columns keep their values.
  std::string sql = "UPDATE [logfile] SET [userid] = " + SqlText(userid);
  if (contact) {
    if (contact->phone_int[0]) sql += ", [phone_local] = " + SqlText(contact->phone_int);
    if (contact->lastname1[0]) sql += ", [called] = " + SqlText(called);
    if (contact->contactid[0]) sql += ", [calledid] = " + SqlText(contact->contactid);
  }
  if (result) sql += ", [result] = " + SqlText(result);
  if (fileName) sql += ", [record] = " + SqlText(file.record) + ", [rec_ext] = " + SqlText(file.extension);
  // The cast undoes the signed return value of the insert, so the text matches the stored key.
  sql += " WHERE [sortid] = " + SqlText(SortKeyText(static_cast<uint32_t>(sortid)).c_str());
  if (ctx->DbExec(ctx, sql.c_str()) == 0) LogPrintf("error: ODBCExec: %s", sql.c_str());
  return sortid;
}

int32_t LogfileWriteResultV(DialogContext* ctx, int32_t sortid, const ContactRecord* contact,
                            const char* prefix, const char* format, va_list args, int32_t noUser) {
  std::string result = prefix;
  if (format) {
    char message[1024];
    vsnprintf(message, sizeof message, format, args);
    result += ": ";
    result += message;
  }
  return LogfileWrite(ctx, sortid, contact, result.c_str(), nullptr, noUser);
}

int32_t ListUnplayedMessages(DialogContext* ctx, MessageEntry* entries, int32_t capacity,
                             const char* mailboxNumber, const char* extension) {
  // In SQL a comparison with NULL is not true, so rows whose played is NULL need the second test.
  DbCursorScope rows(ctx, "SELECT * FROM [logfile] WHERE [phone_local] = " +
                              SqlText(mailboxNumber) + " AND ([played] <> '" + kPlayedYes +
                              "' OR [played] IS NULL) ORDER BY [sortid] ASC");
  if (!rows.Ok() || !entries || capacity < 1) return 0;
  const int32_t wanted = MediaKind(extension);
  int32_t count = 0;
  while (count < capacity && rows.Fetch()) {
    // Rows are read straight into the next free slot. count moves on only for a kept row, so the
    // next row overwrites a rejected one.
    MessageEntry* entry = &entries[count];
    char sortText[16];
    CopyDbFieldFresh(entry->userid, sizeof entry->userid, rows.Text("userid"));
    CopyDbFieldFresh(sortText, sizeof sortText, rows.Text("sortid"));
    entry->time = static_cast<int32_t>(~static_cast<uint32_t>(strtoul(sortText, nullptr, 16)));
    CopyDbFieldFresh(entry->phone_remote, sizeof entry->phone_remote, rows.Text("phone_remote"));
    CopyDbFieldFresh(entry->phone_local, sizeof entry->phone_local, rows.Text("phone_local"));
    CopyDbFieldFresh(entry->record, sizeof entry->record, rows.Text("record"));
    CopyDbFieldFresh(entry->rec_ext, sizeof entry->rec_ext, rows.Text("rec_ext"));

    if (!entry->record[0]) continue;
    const int32_t kind = MediaKind(entry->rec_ext);
    if (wanted != MediaKindOther && kind != MediaKindOther && kind != wanted) continue;
    // Compares with the last kept entry only: records A, A, B, A give A, B, A.
    if (count > 0 && strcmp(entry->record, entries[count - 1].record) == 0) continue;
    ++count;
  }
  return count;
}
