// The records of the tables account (users of the fax-send and callback services),
// answer (voice mailboxes) and mervola (callers of the call-through service), and the
// routines that read one row into them. Flag fields hold 1 or 0.
#pragma once
#include <stdint.h>

#include "dialog/framework/dialog_context.h"
#include "dialog/framework/record_fields.h"

// Which kinds of number a user may dial (read by NumberAllowed).
struct AllowFlags {
  int32_t allow_ext;      // external numbers at all
  int32_t allow_mobile;   // mobile numbers
  int32_t allow_special;  // special-rate and service numbers
  int32_t allow_abroad;   // international numbers
};

struct AccountRecord {
  char userid[64];      // a directory user's SID text
  char account[256];    // a directory user's sAMAccountName
  char dbusername[16];  // login name of fax-send and callback requests
  char dbpassword[16];  // password stored for that login
  AllowFlags allow;
};

struct MailboxRecord {
  char phone_int[128];  // the mailbox's internal number, its key
  char pin[16];
  char email[256];      // notification addresses
  char greeting[64];    // name of the mailbox's own greeting recording, or empty
  int32_t pin_always;   // ask the PIN also on a call from the mailbox's own number
  int32_t deny_msg;     // the mailbox takes no messages
};

// Call-back modes of MervolaRecord.exec_callback.
enum : int32_t {
  ExecCallbackNone = 0,
  ExecCallbackCallBack = 1,  // call the caller back
  ExecCallbackRedirect = 2,  // put every call of this caller through to phone_last
};

struct MervolaRecord {
  char phone_remote[128];  // the caller's number; "*" holds the defaults
  char phone_last[128];    // the number last put through to
  int32_t exec_callback;
  int32_t allow_callback;
  AllowFlags allow;
};

// Key of the mervola row that holds the defaults for callers without a row of their own.
constexpr const char* MervolaDefaultsKey = "*";

// The columns AccountLookup can look a user up by. Only these fixed names are taken.
constexpr const char* AccountByUserid = "userid";
constexpr const char* AccountByDbusername = "dbusername";
constexpr const char* AccountBySid = "sid";  // directory lookup (case ignored)

// Clears out, then fills it from the account row whose column equals value (column
// AccountByUserid or AccountByDbusername), or from the directory object named by the
// SID text value (column AccountBySid: sAMAccountName into account, the SID into
// userid, every AllowFlags 1, no login). 1 when found; 0 when not found, when the query
// or the directory read failed, when column is none of the three names, and for an
// empty value (an empty login names nobody, even where a row has an empty key).
int32_t AccountLookup(DialogContext* ctx, AccountRecord* out, const char* column,
                      const char* value);
// Clears out, then fills it from the answer row of the mailbox number. 1 found, else 0.
int32_t MailboxLookup(DialogContext* ctx, MailboxRecord* out, const char* number);
// Fills out from the mervola row of the number. The record is not cleared first: when
// the query fails or finds no row it keeps what it held (so a following lookup of
// MervolaDefaultsKey fills it with the defaults alone). 1 found, else 0.
int32_t MervolaLookup(DialogContext* ctx, MervolaRecord* out, const char* number);
// Inserts the record as a mervola row: exec_callback as "%d" (empty when 0), flags as
// "yes" or empty. DbExec's result: 1 when written, 0 on failure. Logs nothing.
int32_t MervolaInsert(DialogContext* ctx, const MervolaRecord* record);
