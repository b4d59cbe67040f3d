// Network address text and the small text helpers that travel with it.
#include "dialog/framework/network_address.h"

#include <stdio.h>
#include <string.h>

#include "common/files.h"

namespace {

// Buffers for callers that pass no output buffer, one set per thread.
thread_local char tIpv4Text[16];
// Separate from the IPv4 buffer, so one thread can hold a text of each kind at once; a second text
// of the same kind overwrites the first.
thread_local char tIpv6Text[64];

// The bytes are printed in memory order, b[0] first. Without an output buffer the size is replaced
// together with the pointer, so the caller's outSize plays no part then.
const char* DottedText(char* out, size_t outSize, const uint8_t* b) {
  if (!out) {
    out = tIpv4Text;
    outSize = sizeof tIpv4Text;
  }
  snprintf(out, outSize, "%d.%d.%d.%d", b[0], b[1], b[2], b[3]);
  return out;
}

// The text between the brackets, into inner (64 bytes).
void Ipv6Inner(char* inner, size_t size, const uint8_t* b, uint32_t scope) {
  static const uint8_t kZero[12] = {};
  // IPv4-mapped addresses have ten zero bytes and then FF FF. They keep their dotted form, as in
  // ::ffff:10.0.0.1.
  if (memcmp(b, kZero, 10) == 0 && b[10] == 0xFF && b[11] == 0xFF) {
    snprintf(inner, size, "::%s%d.%d.%d.%d", "ffff:", b[12], b[13], b[14], b[15]);
    return;
  }
  // With twelve leading zero bytes the last four are shown dotted, but only from 2 upwards: this
  // leaves :: (tail 0) and ::1 (tail 1) to the group form below.
  uint32_t tail = (uint32_t(b[12]) << 24) | (uint32_t(b[13]) << 16) | (uint32_t(b[14]) << 8) | b[15];
  if (memcmp(b, kZero, 12) == 0 && tail >= 2) {
    snprintf(inner, size, "::%s%d.%d.%d.%d", "", b[12], b[13], b[14], b[15]);
    return;
  }
  unsigned groups[8];
  for (int i = 0; i < 8; ++i) groups[i] = (unsigned(b[2 * i]) << 8) | b[2 * i + 1];
  // The longest run of zero groups (the first of equal length) becomes "::".
  int runStart = -1, runLength = 0;
  for (int i = 0; i < 8;) {
    if (groups[i] != 0) {
      ++i;
      continue;
    }
    int j = i;
    while (j < 8 && groups[j] == 0) ++j;
    // The strict comparison keeps the first of equal runs: 2001:db8:0:0:1:0:0:1 has runs of two at
    // groups 2 and 5 and becomes 2001:db8::1:0:0:1. A single zero group counts as a run too.
    if (j - i > runLength) {
      runStart = i;
      runLength = j - i;
    }
    i = j;
  }
  size_t used = 0;
  // snprintf returns the length it wanted, so used can pass size after a cut; the test then keeps
  // size - used from wrapping around.
  auto append = [&](const char* format, unsigned value) {
    if (used < size) used += snprintf(inner + used, size - used, format, value);
  };
  for (int i = 0; i < 8; ++i) {
    if (i == runStart) {
      append("::", 0);
      // The loop's own ++i adds the last step. For fe80::1 the run covers groups 1 to 6, so i goes
      // from 1 to 6 and continues at 7.
      i += runLength - 1;
      continue;
    }
    // No colon goes before the first group or the one right after the run, since "::" already
    // separates them.
    append(i == 0 || i == runStart + runLength ? "%x" : ":%x", groups[i]);
  }
  if (scope != 0) append("%%%u", scope);
}

}  // namespace

// The lowest byte is the first number: 0x0100000A gives 10.0.0.1.
const char* Ipv4ToText(char* out, size_t outSize, uint32_t address) {
  uint8_t b[4] = {uint8_t(address), uint8_t(address >> 8), uint8_t(address >> 16),
                  uint8_t(address >> 24)};
  return DottedText(out, outSize, b);
}

// The inner text is at most 39 characters of address and 11 of scope, so it fits its 64 bytes, and
// with brackets the thread's buffer as well.
const char* Ipv6ToText(char* out, size_t outSize, const uint8_t* bytes, uint32_t scope) {
  if (!bytes) return nullptr;
  char inner[64];
  Ipv6Inner(inner, sizeof inner, bytes, scope);
  if (!out) {
    out = tIpv6Text;
    outSize = sizeof tIpv6Text;
  }
  snprintf(out, outSize, "[%s]", inner);
  return out;
}

// Other families and NULL share the empty text; with an outSize of 0 nothing is written, not even
// the terminator.
const char* AddressToText(char* out, size_t outSize, const IpAddress* address) {
  if (address && address->family == IpFamilyV4) return DottedText(out, outSize, address->address);
  if (address && address->family == IpFamilyV6)
    return Ipv6ToText(out, outSize, address->address, address->scope);
  if (!out) {
    out = tIpv4Text;
    outSize = sizeof tIpv4Text;
  }
  if (outSize > 0) out[0] = '\0';
  return out;
}

int IsNonPublicIpv4(uint32_t address) {
  unsigned a = address & 0xFF, b = (address >> 8) & 0xFF, c = (address >> 16) & 0xFF;
  if (a == 0 || a == 10 || a == 127) return 1;
  if (a == 172 && b >= 16 && b <= 31) return 1;
  if (a == 169 && b == 254) return 1;
  if (a == 192 && b == 0 && c == 2) return 1;
  if (a == 192 && b == 88 && c == 99) return 1;
  if (a == 192 && b == 168) return 1;
  if (a == 198 && (b == 18 || b == 19)) return 1;
  if (a >= 224) return 1;  // multicast 224/4 and reserved 240/4
  return 0;
}

// Reads 16 bytes and does not check for NULL. The mask 0xC0 compares only the top two bits of the
// second byte, so fe80 to febf all count as link-local. The last test matches ::1 alone.
int IsNonPublicIpv6(const uint8_t* bytes) {
  if (bytes[0] == 0xFD) return 1;
  if (bytes[0] == 0xFE && (bytes[1] & 0xC0) == 0x80) return 1;
  static const uint8_t kZero[15] = {};
  return memcmp(bytes, kZero, 15) == 0 && bytes[15] == 1;
}

int IsNonPublicAddress(const IpAddress* address) {
  if (!address) return 0;
  if (address->family == IpFamilyV4) {
    const uint8_t* b = address->address;
    // Puts the first byte lowest, as IsNonPublicIpv4 expects. The cast keeps a b[3] of 128 or more
    // from being shifted into the sign bit of an int.
    return IsNonPublicIpv4(b[0] | (b[1] << 8) | (b[2] << 16) | (uint32_t(b[3]) << 24));
  }
  if (address->family == IpFamilyV6) return IsNonPublicIpv6(address->address);
  return 0;
}

// For IPv4 the scope and the remaining address bytes are ignored. An address of any other family
// equals nothing, not even itself.
int IpAddressEqual(const IpAddress* a, const IpAddress* b) {
  if (!a || !b || a->family != b->family) return 0;
  if (a->family == IpFamilyV4) return memcmp(a->address, b->address, 4) == 0;
  if (a->family == IpFamilyV6)
    return memcmp(a->address, b->address, 16) == 0 && a->scope == b->scope;
  return 0;
}

// Works in place because write never overtakes read. Each character is decoded once: "a%2Bb"
// becomes "a+b", and that plus is not turned into a space.
void UrlDecode(char* text) {
  char* write = text;
  for (const char* read = text; *read;) {
    char ch = *read++;
    if (ch == '+') {
      ch = ' ';
    } else if (ch == '%' && HexDigitValue(static_cast<unsigned char>(read[0])) >= 0 &&
               HexDigitValue(static_cast<unsigned char>(read[1])) >= 0) {
      ch = static_cast<char>(HexDigitValue(static_cast<unsigned char>(read[0])) * 16 +
                             HexDigitValue(static_cast<unsigned char>(read[1])));
      read += 2;
      // Leaves before the zero is stored, so "ab%00cd" becomes "ab".
      if (ch == '\0') break;
    }
    *write++ = ch;
  }
  *write = '\0';
}

char* PathToBackslashes(char* text) {
  for (; *text; ++text) {
    if (*text == '/') *text = '\\';
  }
  return text;
}

size_t HexEncode(char* out, const void* bytes, size_t length) {
  static const char kDigits[] = "0123456789abcdef";
  const uint8_t* in = static_cast<const uint8_t*>(bytes);
  for (size_t i = 0; i < length; ++i) {
    out[2 * i] = kDigits[in[i] >> 4];
    out[2 * i + 1] = kDigits[in[i] & 0x0F];
  }
  out[2 * length] = '\0';
  return 2 * length;
}

size_t HexDecode(void* out, size_t outSize, const char* text) {
  uint8_t* bytes = static_cast<uint8_t*>(out);
  size_t written = 0;
  // -1 means that no high digit is waiting, which a value of 0 could not express.
  int high = -1;
  for (const char* p = text; *p && written < outSize; ++p) {
    if (*p == ' ' || *p == '\t') continue;
    int digit = HexDigitValue(static_cast<unsigned char>(*p));
    if (digit < 0) break;
    if (high < 0) {
      high = digit;
    } else {
      bytes[written++] = static_cast<uint8_t>(high << 4 | digit);
      high = -1;
    }
  }
  // A waiting digit is also written when another character ended the loop: "1 2f" gives 12 F0, and
  // "4g" gives 40.
  if (high >= 0 && written < outSize) bytes[written++] = static_cast<uint8_t>(high << 4);
  return written;
}
