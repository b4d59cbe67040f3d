// The directory side of the contacts: the attribute map, built once per process under
// std::call_once, and contacts read or searched through the host's directory slots.
#include "dialog/framework/active_directory.h"

#include <string.h>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <string>

#include "dialog/framework/db_cursor.h"
#include "dialog/framework/db_text.h"

namespace {

// The map is written only inside the call_once of AdAttributeMapLoad and never changed afterwards,
// which is why readers take no lock and may keep pointers to its texts.
struct AttributeMap {
  std::once_flag once;
  std::atomic<bool> ready{false};  // set once the map is complete; readers check it
  std::map<std::string, std::string> attributes;
};

AttributeMap& Map() {
  static AttributeMap map;
  return map;
}

// Reads table ad_attributes into the map; 0 when the query failed.
int32_t LoadAttributes(DialogContext* ctx, std::map<std::string, std::string>* attributes) {
  DbCursorScope rows(ctx, "SELECT * FROM [ad_attributes]");
  // Ok tells a failed query from an empty table: the latter returns 1 with no attributes.
  if (!rows.Ok()) return 0;
  while (rows.Fetch()) {
    const char* key = rows.Text("key");
    const char* attrib = rows.Text("attrib");
    // A row without an attribute name is skipped, so its column counts as unmapped. When a key
    // occurs twice, the later row wins.
    if (!key || DbTextEmpty(attrib)) continue;
    (*attributes)[key] = attrib;
  }
  return 1;
}

// Reads one attribute into a field; the field is terminated whatever the host wrote.
int32_t ReadAttribute(DialogContext* ctx, const char* sid, const char* attribute, char* field,
                      size_t size) {
  int32_t ok = ctx->AdGetAttribute(ctx, sid, attribute, field, static_cast<int32_t>(size));
  field[size - 1] = 0;
  return ok;
}

}  // namespace

int32_t AdAttributeMapLoad(DialogContext* ctx) {
  AttributeMap& map = Map();
  // Stays 1 for each caller whose lambda does not run, so a failed load is reported only to the
  // caller that made the attempt.
  int32_t result = 1;
  std::call_once(map.once, [&] {
    result = LoadAttributes(ctx, &map.attributes);
    // Set after a failed load too. The release store pairs with the acquire load in
    // AdAttributeName, which reads the map without passing through call_once.
    map.ready.store(true, std::memory_order_release);
  });
  return result;
}

const char* AdAttributeName(const char* column) {
  AttributeMap& map = Map();
  if (!column || !map.ready.load(std::memory_order_acquire)) return "";
  auto found = map.attributes.find(column);
  return found == map.attributes.end() ? "" : found->second.c_str();
}

int32_t DirectoryContact(DialogContext* ctx, ContactRecord* out, const char* sid) {
  if (!out || !sid) return 0;
  if (!AdAttributeMapLoad(ctx)) return 0;
  // This read doubles as the test that the object exists; failures of the later reads are ignored,
  // so a missing attribute does not discard the contact.
  if (!ReadAttribute(ctx, sid, AdObjectSidAttribute, out->userid, sizeof out->userid)) return 0;
  ReadAttribute(ctx, sid, AdObjectSidAttribute, out->contactid, sizeof out->contactid);
  ContactTextField fields[ContactTextFieldCount];
  ContactTextFields(out, fields);
  for (int i = ContactDirectoryFieldsFrom; i < ContactTextFieldCount; ++i)
    ReadAttribute(ctx, sid, AdAttributeName(fields[i].column), fields[i].field, fields[i].size);
  out->visible = 1;
  out->used = 1;
  return 1;
}

int32_t DirectoryContactSearch(DialogContext* ctx, ContactRecord* contacts, int32_t capacity,
                               const char* column, const char* value) {
  if (!contacts || capacity < 1 || !column) return 0;
  if (!AdAttributeMapLoad(ctx)) return 0;
  // Needs the map loaded above; before that every column would come back as unmapped.
  const char* attribute = AdAttributeName(column);
  if (!*attribute) return 0;
  std::unique_ptr<char[][AdSidTextSize]> sids(new (std::nothrow) char[capacity][AdSidTextSize]);
  if (!sids) return 0;
  int32_t found = ctx->AdSearch(ctx, sids.get(), capacity, attribute, value ? value : "");
  if (found < 1) return 0;
  // The host's count may exceed the slots: 12 matches for a capacity of 10 are cut to 10, keeping
  // the loop inside both arrays.
  if (found > capacity) found = capacity;
  int32_t count = 0;
  for (int32_t i = 0; i < found; ++i) {
    sids[i][AdSidTextSize - 1] = 0;
    memset(&contacts[count], 0, sizeof contacts[count]);
    // The count moves on only for a contact that was read, so the next SID reuses a failed slot:
    // if the second of three fails, the third lands in contacts[1] and 2 is returned.
    if (DirectoryContact(ctx, &contacts[count], sids[i])) ++count;
  }
  return count;
}
