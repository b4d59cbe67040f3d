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

// The query only finds ids; ContactById then loads each record, so a row with a SID id is filled
// from the directory. column goes into the statement unquoted and must stay a fixed name, as both
// callers pass it.
int32_t ContactsByColumn(DialogContext* ctx, ContactRecord* contacts, int32_t capacity,
                         const char* column, const char* number) {
  if (DbTextEmpty(number) || !contacts) return 0;
  int32_t count = 0;
  {
    DbCursorScope rows(ctx, std::string("SELECT * FROM [contact] WHERE [") + column + "] = " +
                                SqlText(number) + kUsedCondition);
    if (!rows.Ok()) return 0;
    // Capacity is tested first, so no row is fetched once the slots are full.
    while (count < capacity && rows.Fetch()) {
      const char* id = rows.Text("contactid");
      if (DbTextEmpty(id)) continue;
      std::string idCopy = id;  // the nested lookup reads the database meanwhile
      // A failed lookup leaves count alone, and the slot is cleared and reused for the next row.
      if (ContactById(ctx, &contacts[count], idCopy.c_str())) ++count;
    }
  }
  // With capacity 5 and 2 contacts found, the directory gets slot 2 onward and room for 3.
  return count + DirectoryContactSearch(ctx, contacts + count, capacity - count, column, number);
}

}  // namespace

void ContactTextFields(ContactRecord* c, ContactTextField* list) {
  // The order matters: ContactDirectoryFieldsFrom is an index into this list, so the three ids
  // must stay ahead of gender. A new text field also needs a higher ContactTextFieldCount.
  const ContactTextField fields[ContactTextFieldCount] = {
      {c->userid, sizeof c->userid, "userid"},
      {c->contactid, sizeof c->contactid, "contactid"},
      {c->parentid, sizeof c->parentid, "parentid"},
      {c->gender, sizeof c->gender, "gender"},
      {c->title1, sizeof c->title1, "title1"},
      {c->title2, sizeof c->title2, "title2"},
      {c->firstname1, sizeof c->firstname1, "firstname1"},
      {c->firstname2, sizeof c->firstname2, "firstname2"},
      {c->lastname1, sizeof c->lastname1, "lastname1"},
      {c->lastname2, sizeof c->lastname2, "lastname2"},
      {c->department, sizeof c->department, "department"},
      {c->phone_int, sizeof c->phone_int, "phone_int"},
      {c->phone_ext, sizeof c->phone_ext, "phone_ext"},
      {c->phone_fax, sizeof c->phone_fax, "phone_fax"},
      {c->email, sizeof c->email, "email"},
  };
  for (int i = 0; i < ContactTextFieldCount; ++i) list[i] = fields[i];
}

int32_t IsSidText(const char* text) {
  // strncmp stops at the terminator, so a text shorter than the prefix gives 0 without reading
  // past its end.
  return text && strncmp(text, SidTextPrefix, strlen(SidTextPrefix)) == 0;
}

int32_t ContactById(DialogContext* ctx, ContactRecord* out, const char* contactid) {
  if (!out) return 0;
  // A miss thus leaves empty texts and zero flags. contactid must not point into out, since this
  // clear would wipe the id before the query uses it.
  memset(out, 0, sizeof *out);
  if (!contactid) return 0;
  int32_t result = 0;
  {
    DbCursorScope rows(ctx, "SELECT * FROM [contact] WHERE [contactid] = " + SqlText(contactid) +
                                kUsedCondition);
    // This also ends the lookup of a SID id: the directory is not asked when the query fails.
    if (!rows.Ok()) return 0;
    if (rows.Fetch()) {
      ContactTextField texts[ContactTextFieldCount];
      ContactTextFields(out, texts);
      // Columns are fetched by name, so their order in the table does not matter here.
      for (auto& t : texts) CopyDbField(t.field, t.size, rows.Text(t.column));
      out->away = YesFlag(rows.Text("away"));
      out->visible = YesFlag(rows.Text("visible"));
      out->used = YesFlag(rows.Text("used"));
      out->deny_msg = YesFlag(rows.Text("deny_msg"));
      result = 1;
    }
  }
  // Runs after the block has ended the cursor's scope, and replaces the result of the row rather
  // than adding to it.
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
