// Run-time settings of the dialogs in the tables config (one global value per label)
// and config_local (per user, for one contact or for all of them with contactid "*").
// Nothing is cached: every read is a query, so a changed row counts at the next read.
// An empty value counts as a missing row everywhere.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include "dialog/framework/dialog_context.h"

// What the getters give for a missing (or empty) value.
enum : int32_t { ConfigMissingInt = -1 };

// Forms of the stored texts: integers as atoi reads them, flags "yes"/"true" (any
// case) for set; the flag setter writes these.
constexpr const char* ConfigFlagSetText = "yes";
constexpr const char* ConfigFlagClearText = "";
// contactid of a config_local row that holds the user's value for every contact.
constexpr const char* ConfigAnyContact = "*";

// ---- global values (table config) --------------------------------------------------

// The label's value read as an integer; ConfigMissingInt when the label is NULL or
// empty, the query fails, no row is found or the value is NULL or empty.
int32_t ConfigGetInt(DialogContext* ctx, const char* label);
// ConfigGetInt, with fallback in place of a missing value (a present value is kept).
int32_t ConfigGetIntOr(DialogContext* ctx, const char* label, int32_t fallback);
// 1 when the value is "yes" or "true" ignoring case; 0 otherwise and when missing.
int32_t ConfigGetBool(DialogContext* ctx, const char* label);
// Empties out, then copies the value into it cut to size - 1 bytes. out stays empty
// when the value is missing; a NULL out or size 0 does nothing.
void ConfigGetString(DialogContext* ctx, char* out, size_t size, const char* label);

// ---- per-user values (config_local, falling back to config) -------------------------

// The first non-empty value of: the row (userid, contactid, label) when both ids are
// given; the row (userid, "*", label) when userid is given; the global row of label.
// A heap copy the caller frees with free(), or NULL when every level is missing.
char* ConfigLocalLookup(DialogContext* ctx, const char* userid, const char* contactid,
                        const char* label);
// The looked-up value as an integer (atoi); ConfigMissingInt when none.
int32_t ConfigLocalGetInt(DialogContext* ctx, const char* userid, const char* contactid,
                          const char* label);
// The looked-up value read base 10 into 64 bits (saturating); -1 when none.
int64_t ConfigLocalGetInt64(DialogContext* ctx, const char* userid, const char* contactid,
                            const char* label);
// 1 when the looked-up value is "yes" or "true" ignoring case, else 0.
int32_t ConfigLocalGetBool(DialogContext* ctx, const char* userid, const char* contactid,
                           const char* label);
// Empties out, then copies the looked-up value into it, cut to size - 1 bytes.
void ConfigLocalGetString(DialogContext* ctx, char* out, size_t size, const char* userid,
                          const char* contactid, const char* label);

// ---- writing -----------------------------------------------------------------------

// Writes value (NULL as the empty text) into the row that userid and contactid pick:
// (userid, contactid) in config_local when both are given, (userid, "*") when only
// userid is, else (userid NULL) the global row of config (a new one with an empty
// desc). An existing row is updated, a missing one inserted. Returns DbExec's result
// (the rows written, 0 on failure); 0 without a statement when the label is empty,
// when userid is the empty text (it names no user, and the global row is not theirs
// to change) or when the SELECT that finds the row fails - the value is then not
// written to any other level.
int32_t ConfigSet(DialogContext* ctx, const char* userid, const char* contactid,
                  const char* label, const char* value);
// ConfigSet with the value as "%d".
int32_t ConfigSetInt(DialogContext* ctx, const char* userid, const char* contactid,
                     const char* label, int32_t value);
// ConfigSet with the value as "%lld".
int32_t ConfigSetInt64(DialogContext* ctx, const char* userid, const char* contactid,
                       const char* label, int64_t value);
// ConfigSet with "yes" for a non-zero flag, the empty text for 0.
int32_t ConfigSetBool(DialogContext* ctx, const char* userid, const char* contactid,
                      const char* label, int32_t flag);
