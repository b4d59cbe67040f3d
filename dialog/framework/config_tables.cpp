// Getters and setters of the tables config and config_local. Each value from a caller
// goes into the statements as a quoted literal; the statements are otherwise fixed.
#include "dialog/framework/config_tables.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "common/strings.h"
#include "dialog/framework/db_cursor.h"
#include "dialog/framework/db_text.h"
#include "dialog/framework/sql_literal.h"

namespace {

// The SELECT of the global row of a label.
std::string GlobalSelect(const char* label) {
  return "SELECT * FROM [config] WHERE config.label = " + SqlText(label);
}

// The condition that names one config_local row; contactLiteral is already quoted.
std::string LocalCondition(const char* userid, const std::string& contactLiteral,
                           const char* label) {
  return " WHERE config_local.userid = " + SqlText(userid) +
         " AND config_local.contactid = " + contactLiteral +
         " AND config_local.label = " + SqlText(label);
}

std::string LocalSelect(const char* userid, const std::string& contactLiteral, const char* label) {
  return "SELECT * FROM [config_local]" + LocalCondition(userid, contactLiteral, label);
}

// The contactid "*" is a fixed part of the statement, not a caller's value.
const std::string kAnyContactLiteral = std::string("'") + ConfigAnyContact + "'";

// A heap copy of the first row's non-empty value, or NULL (failed query, no row,
// empty value).
char* FirstValueCopy(DialogContext* ctx, const std::string& sql) {
  DbCursorScope rows(ctx, sql);
  if (!rows.Fetch()) return nullptr;
  const char* value = rows.Text("value");
  return DbTextEmpty(value) ? nullptr : strdup(value);
}

int IsFlagSetText(const char* text) {
  return DbTextEqualNoCase(text, "yes") || DbTextEqualNoCase(text, "true");
}

// Runs the SELECT of one level and then the UPDATE or the INSERT. -1 when the SELECT
// failed, else DbExec's result.
int32_t WriteLevel(DialogContext* ctx, const std::string& select, const std::string& update,
                   const std::string& insert) {
  DbCursorScope rows(ctx, select);
  if (!rows.Ok()) return -1;
  int found = rows.Fetch();
  rows.Close();
  return ctx->DbExec(ctx, (found ? update : insert).c_str());
}

}  // namespace

int32_t ConfigGetInt(DialogContext* ctx, const char* label) {
  if (DbTextEmpty(label)) return ConfigMissingInt;
  char* value = FirstValueCopy(ctx, GlobalSelect(label));
  int32_t result = value ? DbTextToInt(value) : ConfigMissingInt;
  free(value);
  return result;
}

int32_t ConfigGetIntOr(DialogContext* ctx, const char* label, int32_t fallback) {
  int32_t value = ConfigGetInt(ctx, label);
  return value == ConfigMissingInt ? fallback : value;
}

int32_t ConfigGetBool(DialogContext* ctx, const char* label) {
  if (DbTextEmpty(label)) return 0;
  char* value = FirstValueCopy(ctx, GlobalSelect(label));
  int32_t result = IsFlagSetText(value);
  free(value);
  return result;
}

void ConfigGetString(DialogContext* ctx, char* out, size_t size, const char* label) {
  if (!out || size == 0) return;
  out[0] = 0;
  if (DbTextEmpty(label)) return;
  char* value = FirstValueCopy(ctx, GlobalSelect(label));
  if (value) StrLCopy(out, value, size);
  free(value);
}

char* ConfigLocalLookup(DialogContext* ctx, const char* userid, const char* contactid,
                        const char* label) {
  if (DbTextEmpty(label)) return nullptr;
  char* value = nullptr;
  if (!DbTextEmpty(userid) && !DbTextEmpty(contactid))
    value = FirstValueCopy(ctx, LocalSelect(userid, SqlText(contactid), label));
  if (!value && !DbTextEmpty(userid))
    value = FirstValueCopy(ctx, LocalSelect(userid, kAnyContactLiteral, label));
  if (!value) value = FirstValueCopy(ctx, GlobalSelect(label));
  return value;
}

int32_t ConfigLocalGetInt(DialogContext* ctx, const char* userid, const char* contactid,
                          const char* label) {
  char* value = ConfigLocalLookup(ctx, userid, contactid, label);
  int32_t result = value ? DbTextToInt(value) : ConfigMissingInt;
  free(value);
  return result;
}

int64_t ConfigLocalGetInt64(DialogContext* ctx, const char* userid, const char* contactid,
                            const char* label) {
  char* value = ConfigLocalLookup(ctx, userid, contactid, label);
  int64_t result = value ? strtoll(value, nullptr, 10) : -1;
  free(value);
  return result;
}

int32_t ConfigLocalGetBool(DialogContext* ctx, const char* userid, const char* contactid,
                           const char* label) {
  char* value = ConfigLocalLookup(ctx, userid, contactid, label);
  int32_t result = IsFlagSetText(value);
  free(value);
  return result;
}

void ConfigLocalGetString(DialogContext* ctx, char* out, size_t size, const char* userid,
                          const char* contactid, const char* label) {
  if (!out || size == 0) return;
  out[0] = 0;
  char* value = ConfigLocalLookup(ctx, userid, contactid, label);
  if (value) StrLCopy(out, value, size);
  free(value);
}

int32_t ConfigSet(DialogContext* ctx, const char* userid, const char* contactid,
                  const char* label, const char* value) {
  if (DbTextEmpty(label)) return 0;
  // An empty user id names no user: writing the global value instead would change the
  // setting of every user.
  if (userid && !*userid) return 0;
  const std::string valueLiteral = SqlText(value);
  int32_t result;
  if (!DbTextEmpty(userid)) {
    // The user's row: for one contact, or for all of them.
    const std::string contactLiteral =
        DbTextEmpty(contactid) ? kAnyContactLiteral : SqlText(contactid);
    result = WriteLevel(
        ctx, LocalSelect(userid, contactLiteral, label),
        "UPDATE [config_local] SET [value] = " + valueLiteral +
            LocalCondition(userid, contactLiteral, label),
        "INSERT INTO [config_local] ([userid], [contactid], [label], [value]) VALUES (" +
            SqlText(userid) + ", " + contactLiteral + ", " + SqlText(label) + ", " +
            valueLiteral + ")");
  } else {
    result = WriteLevel(
        ctx, GlobalSelect(label),
        "UPDATE [config] SET [value] = " + valueLiteral + " WHERE config.label = " +
            SqlText(label),
        "INSERT INTO [config] ([desc], [label], [value]) VALUES ('', " + SqlText(label) +
            ", " + valueLiteral + ")");
  }
  return result < 0 ? 0 : result;
}

int32_t ConfigSetInt(DialogContext* ctx, const char* userid, const char* contactid,
                     const char* label, int32_t value) {
  char text[16];
  snprintf(text, sizeof text, "%d", value);
  return ConfigSet(ctx, userid, contactid, label, text);
}

int32_t ConfigSetInt64(DialogContext* ctx, const char* userid, const char* contactid,
                       const char* label, int64_t value) {
  char text[24];
  snprintf(text, sizeof text, "%lld", static_cast<long long>(value));
  return ConfigSet(ctx, userid, contactid, label, text);
}

int32_t ConfigSetBool(DialogContext* ctx, const char* userid, const char* contactid,
                      const char* label, int32_t flag) {
  return ConfigSet(ctx, userid, contactid, label, flag ? ConfigFlagSetText : ConfigFlagClearText);
}
