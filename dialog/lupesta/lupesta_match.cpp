// Which contacts an incoming fax is for: a forwarded call by the number it was
// forwarded from (fax number first, then internal number), else the called number by
// fax number alone.
#include "common/strings.h"
#include "dialog/lupesta/lupesta.h"

namespace {

// Sets every found contact's phone_int to the number that found it.
void StampMatchedNumber(ContactRecord* contacts, int32_t count, const char* number) {
  for (int32_t i = 0; i < count; ++i) StrLCopy(contacts[i].phone_int, number, sizeof contacts[i].phone_int);
}

}  // namespace

int32_t MatchFaxContacts(DialogContext* ctx, ContactRecord* contacts, size_t size) {
  int32_t capacity = static_cast<int32_t>(size / sizeof(ContactRecord));
  const char* redirecting = ctx->RedirectingNumber;
  int32_t count = ContactsByFax(ctx, contacts, capacity, redirecting);
  if (count == 0) count = ContactsByPhone(ctx, contacts, capacity, redirecting);
  if (count > 0) {
    StampMatchedNumber(contacts, count, redirecting);
    return count;
  }
  count = ContactsByFax(ctx, contacts, capacity, ctx->CalledNumber);
  StampMatchedNumber(contacts, count, ctx->CalledNumber);
  return count;
}
