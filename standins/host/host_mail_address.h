// A mail address as the host writes it into a To: or From: header: a local part with
// specials ("<b>x</b>", "a b") goes out as a quoted string, so that a mail reader sees
// the one address the module gave and nothing that looks like another address.
#pragma once
#include <string>

// Writes address (local@domain) in header form into *out: the local part as it is when
// it is a dot-atom, else quoted; 0 with *error set when it cannot be written: no '@',
// an empty domain or one that is not a dot-atom, or a byte outside printable ASCII.
int HostMailAddressForHeader(const std::string& address, std::string* out, std::string* error);
