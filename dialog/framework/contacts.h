// Contacts of the installation: the record ContactRecord, read from table contact or,
// for contacts whose identifier is a SID text, from the directory through the host.
// Lookups by identifier, by internal number and by fax number.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include "dialog/framework/dialog_context.h"

struct ContactRecord {
  char userid[64];       // the user the contact belongs to (a directory contact: its SID)
  char contactid[64];    // a SID text marks a directory contact
  char parentid[64];
  char gender[15];       // "herr" and "frau" (case ignored) mark a person
  char title1[64];
  char title2[64];
  char firstname1[64];
  char firstname2[64];
  char lastname1[64];    // a company: first name line
  char lastname2[64];    // a company: second name line
  char department[64];
  char phone_int[128];   // internal number
  char phone_ext[128];
  char phone_fax[128];
  char email[256];       // entries separated by ',' or ';'
  int32_t away;
  int32_t visible;       // 1 for directory contacts
  int32_t used;
  int32_t deny_msg;
};

// One text field of a contact and its column in table contact.
struct ContactTextField {
  char* field;
  size_t size;
  const char* column;
};
enum {
  ContactTextFieldCount = 15,
  ContactDirectoryFieldsFrom = 3,  // gender and every later text field come from attributes
};
// Fills list with the ContactTextFieldCount text fields of contact in record order.
void ContactTextFields(ContactRecord* contact, ContactTextField* list);

// The prefix that marks a Windows SID text.
constexpr const char* SidTextPrefix = "S-1-";

// 1 when text begins with "S-1-" (exact case); 0 otherwise and for NULL.
int32_t IsSidText(const char* text);
// Clears out and fills it from the used contact row of the id. For a SID id the result
// is that of DirectoryContact instead (the directory's data over the row's; a SID the
// directory does not know gives 0 even when a row exists). 1 found, else 0.
int32_t ContactById(DialogContext* ctx, ContactRecord* out, const char* contactid);
// Fills up to capacity slots with the used contacts whose phone_int is the number:
// the database's first, then the directory's into the remaining slots. A contact both
// know is listed twice. Returns the count; 0 for a NULL or empty number, and when the
// database query fails (the directory is then not asked).
int32_t ContactsByPhone(DialogContext* ctx, ContactRecord* contacts, int32_t capacity,
                        const char* number);
// As ContactsByPhone for phone_fax.
int32_t ContactsByFax(DialogContext* ctx, ContactRecord* contacts, int32_t capacity,
                      const char* number);
