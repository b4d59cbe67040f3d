// Mail addresses in header form: dot-atoms as they are, other local parts quoted, and
// addresses no header can carry unchanged refused.
#include "standins/host/host_mail_address.h"

#include <string.h>

namespace {

// atext of a dot-atom: letters, digits and these.
bool IsAtomByte(char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  return c != 0 && strchr("!#$%&'*+-/=?^_`{|}~", c) != nullptr;
}

// One or more atoms joined by single full stops.
bool IsDotAtom(const std::string& text) {
  if (text.empty() || text.front() == '.' || text.back() == '.') return false;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '.') {
      if (text[i + 1] == '.') return false;
    } else if (!IsAtomByte(text[i])) {
      return false;
    }
  }
  return true;
}

}  // namespace

int HostMailAddressForHeader(const std::string& address, std::string* out, std::string* error) {
  for (unsigned char c : address) {
    if (c < 0x20 || c > 0x7E) {
      *error = "the address holds a control byte or a byte outside ASCII";
      return 0;
    }
  }
  size_t at = address.rfind('@');
  if (at == std::string::npos) {
    *error = "the address has no '@'";
    return 0;
  }
  std::string local = address.substr(0, at);
  std::string domain = address.substr(at + 1);
  if (!IsDotAtom(domain)) {
    *error = "the domain '" + domain + "' is no plain domain name";
    return 0;
  }
  if (IsDotAtom(local)) {
    *out = address;
    return 1;
  }
  std::string quoted = "\"";
  for (char c : local) {
    if (c == '"' || c == '\\') quoted += '\\';
    quoted += c;
  }
  *out = quoted + "\"@" + domain;
  return 1;
}
