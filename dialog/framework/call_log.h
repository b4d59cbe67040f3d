// The call log table logfile: one row per call or per contact a call concerned, keyed
// by the bitwise complement of its insertion time as eight hex digits, so that
// ascending order lists the newest first. Writing and updating a row, and listing a
// mailbox's unplayed messages.
#pragma once
#include <stdarg.h>
#include <stdint.h>

#include "dialog/framework/contacts.h"
#include "dialog/framework/dialog_context.h"

// userid of a row that belongs to no user.
constexpr const char* LogfileNoUserId = "0";
// Longest stored file name that LogfileWrite splits, terminator included.
constexpr size_t LogfileFileNameSize = 256;
// Size of the display name written into column called, terminator included.
constexpr size_t LogfileCalledSize = 128;

// One unplayed message of a mailbox.
struct MessageEntry {
  char userid[64];
  int32_t time;  // Time32: the complement of sortid read as a hex number
  char phone_remote[128];
  char phone_local[128];
  char record[64];   // file name without extension
  char rec_ext[16];  // file extension
};

// sortid 0 inserts a new row and returns its key: the complement of the current time,
// or the next key free after it when another row holds that one (never a key shared
// with another row), or 0 when the insert failed. Any other sortid updates the row with
// that key and returns it unchanged. Written: userid (the contact's, or "0" without a
// contact or with noUser set), the contact's numbers, display name and id when not
// empty, the result text when given, and the file name (when given) split at its last
// dot into record and rec_ext. An insert also writes the time, the caller's number and
// an empty played. A failed statement is logged ("error: ODBCExec: %s").
int32_t LogfileWrite(DialogContext* ctx, int32_t sortid, const ContactRecord* contact,
                     const char* result, const char* fileName, int32_t noUser);
// LogfileWrite with the result text "<prefix>", or "<prefix>: <message>" when format is
// given (the message formatted from format and args, at most 1023 bytes); no file name.
int32_t LogfileWriteResultV(DialogContext* ctx, int32_t sortid, const ContactRecord* contact,
                            const char* prefix, const char* format, va_list args, int32_t noUser);
// Fills up to capacity entries with the mailbox's unplayed messages, newest first: rows
// with a record whose rec_ext is of the extension's media kind or of no known kind (any
// kind when the extension has none), one entry per run of rows with the same record.
// Returns the count; 0 when the query fails.
int32_t ListUnplayedMessages(DialogContext* ctx, MessageEntry* entries, int32_t capacity,
                             const char* mailboxNumber, const char* extension);
