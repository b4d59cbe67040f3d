// Contacts from table contact, with directory contacts (SID identifiers) read through
// the host's directory slots.
#include "dialog/framework/contacts.h"

#include <string.h>

#include <string>

#include "dialog/framework/active_directory.h"
#include "dialog/framework/db_cursor.h"
#include "dialog/framework/db_text.h"
#include "dialog/framework/record_fields.h"
#include "dialog/framework/sql_literal.h"

namespace {

// Only rows in use are read; the literal is a fixed part of the statements.
constexpr const char* kUsedCondition = " AND [used] = 'yes'";

int32_t ContactsByColumn(DialogContext* ctx, ContactRecord* contacts, int32_t capacity,
                         const char* column, const char* number) {
  if (DbTextEmpty(number) || !contacts) return 0;
  int32_t count = 0;
  {
    DbCursorScope rows(ctx, std::string("SELECT * FROM [contact] WHERE [") + column + "] = " +
                                SqlText(number) + kUsedCondition);
    if (!rows.Ok()) return 0;
    while (count < capacity && rows.Fetch()) {
      const char* id = rows.Text("contactid");
      if (DbTextEmpty(id)) continue;
      std::string idCopy = id;  // the nested lookup reads the database meanwhile
      if (ContactById(ctx, &contacts[count], idCopy.c_str())) ++count;
    }
  }
  return count + DirectoryContactSearch(ctx, contacts + count, capacity - count, column, number);
}

}  // namespace

int32_t IsSidText(const char* text) {
  return text && strncmp(text, SidTextPrefix, strlen(SidTextPrefix)) == 0;
}

int32_t ContactById(DialogContext* ctx, ContactRecord* out, const char* contactid) {
  if (!out) return 0;
  memset(out, 0, sizeof *out);
  if (!contactid) return 0;
  int32_t result = 0;
  {
    DbCursorScope rows(ctx, "SELECT * FROM [contact] WHERE [contactid] = " + SqlText(contactid) +
                                kUsedCondition);
    if (!rows.Ok()) return 0;
    if (rows.Fetch()) {
      struct {
        char* field;
        size_t size;
        const char* column;
      } texts[] = {
          {out->userid, sizeof out->userid, "userid"},
          {out->contactid, sizeof out->contactid, "contactid"},
          {out->parentid, sizeof out->parentid, "parentid"},
          {out->gender, sizeof out->gender, "gender"},
          {out->title1, sizeof out->title1, "title1"},
          {out->title2, sizeof out->title2, "title2"},
          {out->firstname1, sizeof out->firstname1, "firstname1"},
          {out->firstname2, sizeof out->firstname2, "firstname2"},
          {out->lastname1, sizeof out->lastname1, "lastname1"},
          {out->lastname2, sizeof out->lastname2, "lastname2"},
          {out->department, sizeof out->department, "department"},
          {out->phone_int, sizeof out->phone_int, "phone_int"},
          {out->phone_ext, sizeof out->phone_ext, "phone_ext"},
          {out->phone_fax, sizeof out->phone_fax, "phone_fax"},
          {out->email, sizeof out->email, "email"},
      };
      for (auto& t : texts) CopyDbField(t.field, t.size, rows.Text(t.column));
      out->away = YesFlag(rows.Text("away"));
      out->visible = YesFlag(rows.Text("visible"));
      out->used = YesFlag(rows.Text("used"));
      out->deny_msg = YesFlag(rows.Text("deny_msg"));
      result = 1;
    }
  }
  if (IsSidText(contactid)) result = DirectoryContact(ctx, out, contactid);
  return result;
}

int32_t ContactsByPhone(DialogContext* ctx, ContactRecord* contacts, int32_t capacity,
                        const char* number) {
  return ContactsByColumn(ctx, contacts, capacity, "phone_int", number);
}

int32_t ContactsByFax(DialogContext* ctx, ContactRecord* contacts, int32_t capacity,
                      const char* number) {
  return ContactsByColumn(ctx, contacts, capacity, "phone_fax", number);
}
