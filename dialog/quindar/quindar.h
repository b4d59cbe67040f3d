// The request callback module's own routines and texts: the call-log row of a request,
// the password test, and what each failed call to the source or the target becomes
// (log line, row text, prompt, status).
#pragma once
#include <stddef.h>
#include <stdint.h>

#include "dialog/framework/contacts.h"
#include "dialog/framework/dialog_context.h"
#include "dialog/framework/job_status.h"

// Settings in table config and their defaults (taken for a missing or negative value).
constexpr const char* QuindarVolumeLabel = "prompt_volume";
constexpr int32_t QuindarDefaultVolume = 100;
constexpr const char* QuindarSetupTimeoutLabel = "connsetup_timeout";
constexpr int32_t QuindarDefaultSetupTimeout = 20;  // seconds

// Requests from this version on report a user abort as 201 (earlier ones as 200).
constexpr int32_t QuindarVersionUserAbortStatus = 16;

// Pauses: after every prompt, before the failure prompt, at the end, after a connect.
constexpr int32_t QuindarPromptPauseMs = 500;
constexpr const char* QuindarLeadPause = "@1000";
constexpr uint32_t QuindarFailurePauseMs = 1000;
constexpr uint32_t QuindarEndPauseMs = 1000;
constexpr uint32_t QuindarConnectedPauseMs = 2000;

constexpr const char* QuindarPromptConnecting = "p_connecting";
constexpr const char* QuindarPromptCallFailed = "p_callfailed";
constexpr const char* QuindarPromptBye = "p_bye";

// Result texts of the request's call-log row (after "Quindar: ").
constexpr const char* QuindarRowUnknownUser = "Benutzer %s unbekannt";
constexpr const char* QuindarRowWrongPassword = "Passwort falsch";
constexpr const char* QuindarRowForbiddenTarget = "Zielnummer nicht erlaubt";
constexpr const char* QuindarRowForbiddenSource = "R\xFC" "ckrufnummer nicht erlaubt";
constexpr const char* QuindarRowCallbackFailed = "R\xFC" "ckruf fehlgeschlagen";
constexpr const char* QuindarRowUserAbort = "Vorgang abgebrochen";

// Writes the request's call-log row (sortid 0) or updates it (the key it returned):
// user "0", the pseudo contact's numbers and name, and the result text "Quindar" (no
// format) or "Quindar: " and the formatted message cut to 1023 bytes. Returns the
// row's sort key.
int32_t CallbackLog(DialogContext* ctx, const ContactRecord* contact, int32_t sortid, const char* format, ...)
    __attribute__((format(printf, 4, 5)));

// 1 when given (a field of givenSize bytes) equals stored (of storedSize bytes) byte for
// byte with case counting. The time taken depends on the field sizes and the text
// lengths only, never on where the texts first differ.
int QuindarPasswordMatches(const char* given, size_t givenSize, const char* stored, size_t storedSize);

// The failed call to the source: logs the cause's line (naming the line and source)
// and returns the status for it.
JobStatus QuindarSourceFailed(DialogContext* ctx, const char* source, int32_t cause);
// The failed connection to the target: logs the cause's line (line and target),
// writes the row text, plays the cause's prompt and returns the status for it.
JobStatus QuindarTargetFailed(DialogContext* ctx, const ContactRecord* contact, int32_t sortid,
                              const char* target, int32_t cause);
