// Checks and cleaning of the outside values that mail headers are built from.
#include "dialog/framework/mail_header.h"

namespace {

constexpr unsigned char kDelete = 0x7F;

// Takes an unsigned byte, since Latin-1 letters such as 0xFC would be negative in a signed char
// and pass for controls.
bool IsControl(unsigned char byte) { return byte < 0x20 || byte == kDelete; }

}  // namespace

// Replaces byte for byte, so the length stays the same and the caller's buffer always suffices.
void MailHeaderTextClean(char* text) {
  if (!text) return;
  for (unsigned char* p = reinterpret_cast<unsigned char*>(text); *p; ++p) {
    if (*p < 0x20) *p = ' ';
  }
}

// An empty address passes, as no byte offends.
int32_t MailAddressIsPlain(const char* address) {
  if (!address) return 0;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(address); *p; ++p) {
    if (*p == ' ' || IsControl(*p)) return 0;
  }
  return 1;
}

int32_t MailHeaderTextIsClean(const char* text) {
  if (!text) return 0;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
    if (IsControl(*p)) return 0;
  }
  return 1;
}
