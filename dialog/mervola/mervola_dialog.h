// The call-through dialog's own state and the steps that Start runs in order: settings,
// greeting (or the callback dial), caller check, presented number and the target loop.
// Each step returns 1 when the dialog goes on and 0 when it is over.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include "dialog/framework/account_records.h"
#include "dialog/framework/dialog_context.h"
#include "dialog/mervola/mervola_texts.h"

// The settings read from table config at every Start.
struct MervolaSettings {
  int32_t connectTimeout;          // fourth argument of Connect
  char pin[MervolaPinSize];        // access PIN of callers without a row; empty: refuse them
  int32_t autoEntry;               // register a caller who gave the right PIN
  int32_t copyTarget;              // take the called number as the first target
};

// One dialog: the caller's own row or the template row, and the call-log row in use.
struct MervolaDialog {
  DialogContext* ctx;
  MervolaSettings settings;
  MervolaRecord record;
  int32_t registered;  // the caller has (or has just got) a row of its own
  int32_t sortid;      // key of the call-log row that later texts update
};

// Bits of DigitEntry's flags.
enum : int32_t {
  DigitEntryNumber = 1,          // announce "p_enter_phone", offer the redial, echo digits
  DigitEntryPin = 2,             // announce "p_enter_pin"
  DigitEntryCallbackSwitch = 4,  // offer the callback switch (with DigitEntryNumber only)
};

// Reads the settings into *settings, sets the prompt volume and refreshes the dialling
// prefixes of the number permission.
void MervolaSettingsLoad(DialogContext* ctx, MervolaSettings* settings);

// Writes a new call-log row (sortid 0) or updates the row with that key, and returns
// the row's key. The row belongs to no user; a number given becomes its phone_local.
// The result text is "Mervola (eingehend)" (incoming call) or "Mervola (ausgehend)"
// (callback dialog), followed by ": " and the message when a format is given (the
// message is cut to 1023 bytes).
int32_t MervolaLog(DialogContext* ctx, int32_t sortid, const char* number, const char* format, ...)
    __attribute__((format(printf, 4, 5)));

// Plays "@500" and "p_bye" with its pause, waits until everything is played and hangs up.
void ByeAndHangUp(DialogContext* ctx);
// Plays a key '0' to '9' as a one-character item; other keys play nothing.
void EchoDigitKey(DialogContext* ctx, char key);

// Reads keys into out (bounded by size, cut keys dropped) until '#', announcing by flags
// and again after every key time-out; record is read only with DigitEntryNumber or
// DigitEntryCallbackSwitch and may be NULL otherwise. 1 when the entry is over (also
// when the abort flag was found set); 0 when the fourth time-out in a row made it say
// good-bye and hang up, after which the dialog is over.
int32_t DigitEntry(DialogContext* ctx, char* out, size_t size, int32_t flags,
                   const MervolaRecord* record);

// The opening: a pause for an incoming call, or the three attempts to reach the caller
// of a callback; then the greeting and the dialog's first call-log row (dialog->sortid).
// 0 when the callback reached nobody (a row says so).
int32_t MervolaGreet(MervolaDialog* dialog);

// Finds the caller's own row or the template row and, for a caller without a row, asks
// the access PIN and registers the caller when the settings say so. 0 when the caller
// is refused (good-bye said, hung up) or the abort flag was set during the PIN entry.
int32_t MervolaCheckCaller(MervolaDialog* dialog);
// 1 when the two PINs are equal, compared over all of their size bytes whatever the
// place of a first difference.
int32_t MervolaPinEqual(const char* entered, const char* expected, size_t size);

// Sets the number that the called party is shown, and logs which one it is.
void MervolaPresentNumber(MervolaDialog* dialog);

// The row text and prompt for the cause of a failed connection; prompt NULL when the
// cause has none. The text goes into text (size bytes).
void MervolaConnectFailureText(int32_t cause, char* text, size_t size, const char** prompt);

// Takes targets until a connection is made or the dialog ends otherwise.
void MervolaTargetLoop(MervolaDialog* dialog);
