// The voice mailbox dialog: its working memory, which lives on the stack of the
// dialog's thread for exactly one Start, and the routines of its course (message taking,
// login, message list, main menu, PIN and greeting menus).
#pragma once
#include <stddef.h>
#include <stdint.h>

#include "common/times.h"
#include "dialog/answer/answer_constants.h"
#include "dialog/framework/account_records.h"
#include "dialog/framework/call_log.h"
#include "dialog/framework/contacts.h"
#include "dialog/framework/dialog_context.h"

// Everything one dialog keeps; fixed size, nothing from the heap (about 110 KB).
struct AnswerDialog {
  DialogContext* ctx;
  char mailboxNumber[AnswerNumberSize];  // phone_int of the mailbox in use
  MailboxRecord mailbox;                  // read again at every pass of the main menu
  int32_t loginByPin;                     // the owner must give a PIN
  int32_t newMailbox;                     // this dialog created the mailbox
  int32_t menuFailures;                   // main menu passes in a row without a choice
  Time32 now;                             // taken once at the start
  uint32_t secondsOfDay;                  // of now, local time
  uint32_t midnight;                      // local midnight of the dialog's day
  ContactRecord contacts[AnswerMaxContacts];
  MessageEntry messages[AnswerMaxMessages];
};

// How a menu or the login ended.
enum AnswerOutcome : int32_t {
  AnswerCallOver = 0,  // the dialog is over (hung up, Farewell ran, or the call ended)
  AnswerGoOn = 1,      // back to the caller's menu
};

// ---- settings (answer_settings.cpp) ------------------------------------------------------

// Reads the settings of table config: the four recorder settings, the prompt volume
// (handed to SetVolume at once), number_prefix into the number-permission cache, and
// ignore_prefix, which is cut from the front of CallerNumber (case-sensitive) when the
// number begins with it. A missing value takes its default; nothing is logged.
void AnswerLoadSettings(DialogContext* ctx);
// Removes prefix from the front of number (a field of size bytes) when the number begins
// with it; an empty or NULL prefix changes nothing. 1 when it was removed.
int32_t AnswerStripPrefix(char* number, size_t size, const char* prefix);

// ---- shared steps (answer_steps.cpp) --------------------------------------------------------

// Plays "p_canthelpyou" and "p_bye", waits for the output, pauses 2000 ms and hangs up.
void Farewell(DialogContext* ctx);
// Waits up to timeoutMs for a key (0: while the queued output lasts); a key received is
// followed by the 1500 ms pause before the caller acts on it. The key, or 0.
int32_t AnswerMenuKey(DialogContext* ctx, int32_t timeoutMs);
// Plays the decimal number followed by suffix ("" or ".") as one item.
void AnswerPlayNumber(DialogContext* ctx, int32_t value, const char* suffix);
// 1 when the record names a greeting and Play accepted the name as stored; else 0.
int32_t PlayOwnGreeting(DialogContext* ctx, const MailboxRecord* record);

// ---- statements (answer_statements.cpp) --------------------------------------------------

// The phone_int of the first mailbox whose pin is the digits, into out (bounded, through
// CopyDbField). 1 when out is not empty; 0 for empty digits or a failed query.
int32_t AnswerFindMailboxByPin(DialogContext* ctx, const char* digits, char* out, size_t size);
// 1 when a mailbox other than number holds pin; also 1 when the query fails (the PIN
// cannot be shown to be free).
int32_t AnswerPinTakenByOther(DialogContext* ctx, const char* pin, const char* number);
// Inserts the mailbox row of number with empty pin, email, greeting and flags.
void AnswerCreateMailbox(DialogContext* ctx, const char* number);
// Sets the mailbox's pin; DbExec's result (the rows changed).
int32_t AnswerStorePin(DialogContext* ctx, const char* number, const char* pin);
// Sets the mailbox's greeting name (the empty text clears it).
void AnswerStoreGreeting(DialogContext* ctx, const char* number, const char* greeting);
// Marks the mailbox's message recorded as record heard (played = "yes").
void AnswerMarkHeard(DialogContext* ctx, const char* record, const char* number);
// Withdraws the caller's own call-log row: the row with the sort key, the mailbox
// number and the caller's number (nothing for key 0: no row was written).
void AnswerDeleteLogRow(DialogContext* ctx, int32_t sortid, const char* number);

// ---- message taking (take_message.cpp) -----------------------------------------------------

// Announces the mailbox of number and records a message for the count contacts. 1 when
// the caller pressed a key other than '#' during the announcement (the caller wants to
// log in; the call stays up); 0 when it has ended the call.
int32_t TakeMessage(DialogContext* ctx, const char* number, ContactRecord* contacts, int32_t count,
                    int32_t sayName);

// ---- PINs (pin_entry.cpp) ---------------------------------------------------------------------

// Result of one PIN entry.
enum AnswerPinResult : int32_t {
  AnswerPinNotFound = 0,  // no mailbox has the digits entered
  AnswerPinFound = 1,
  AnswerPinCallOver = 2,  // the call ended or three time-outs ran Farewell
};
// Reads a PIN by keys and looks its mailbox up; out gets its phone_int (empty unless
// found).
AnswerPinResult AnswerPinEntry(DialogContext* ctx, char* out, size_t size);
// AnswerPinEntry as 1 when a mailbox was found, else 0 with out empty.
int32_t PinEntry(DialogContext* ctx, char* out, size_t size);
// Gives the mailbox a new random PIN below 100000 that no other mailbox holds, in the
// record and in table answer. After AnswerNewPinAttempts draws without a stored PIN it
// logs and leaves the old PIN in both. 1 when a new PIN was stored.
int32_t NewPin(DialogContext* ctx, MailboxRecord* record);

// ---- course of the dialog --------------------------------------------------------------------

// Runs the whole dialog after DeclareInterface (answer_course.cpp).
void AnswerRunDialog(AnswerDialog* dialog);
// Reads the MailboxRecord of mailboxNumber (login.cpp). 1 when found; 0 when not, with
// the record cleared except its phone_int, so that what the menus write still goes to
// this mailbox and no other.
int32_t AnswerReadMailbox(AnswerDialog* dialog);
// The owner's login: by PIN or by the calling number (login.cpp). AnswerGoOn with
// mailboxNumber set, or AnswerCallOver.
AnswerOutcome AnswerLogin(AnswerDialog* dialog);
// Lists the unplayed messages, announces them and plays them with the message menu
// (message_list.cpp).
void AnswerPlayMessages(AnswerDialog* dialog);
// The main menu until the call ends (AnswerCallOver) or the owner asks to log in again
// (AnswerGoOn, loginByPin set) (main_menu.cpp).
AnswerOutcome AnswerMainMenu(AnswerDialog* dialog);
// The PIN menu (pin_menu.cpp) and the greeting menu (greeting_menu.cpp): AnswerGoOn back
// to the main menu, AnswerCallOver after Farewell.
AnswerOutcome PinMenu(DialogContext* ctx, MailboxRecord* record);
AnswerOutcome GreetingMenu(DialogContext* ctx, MailboxRecord* record);
// The greeting's file name for a mailbox number: "greeting_" and the number made safe as
// a file name, cut to the record's greeting field.
void AnswerGreetingName(const char* number, char* out, size_t size);
