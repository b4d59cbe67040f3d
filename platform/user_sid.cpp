// Binary SIDs: revision 1, sub-authority count, 48-bit big-endian identifier
// authority, then 32-bit little-endian sub-authorities.
#include "platform/user_sid.h"

#include <string.h>
#include <unistd.h>

namespace {
// Builds, measures and prints SIDs as byte arrays, shifting integers in and out byte by byte so
// that neither the host's byte order nor alignment matters. PlatformSidLength works the length out
// from the header, and PlatformSidIsValid compares it with the size given before PlatformSidToText
// decodes the fields.
constexpr uint8_t kUnixUserAuthority = 22;
constexpr uint8_t kMaxSubAuthorities = 15;
}  // namespace

void PlatformProcessUserSid(std::vector<uint8_t>& sid) {
  uint32_t subs[2] = {1, static_cast<uint32_t>(getuid())};
  sid.assign(8 + sizeof subs, 0);
  sid[0] = 1;
  sid[1] = 2;
  // The authority fills bytes 2 to 7 with the highest first, so a value below 256 needs only the
  // last.
  sid[7] = kUnixUserAuthority;
  for (int i = 0; i < 2; ++i) {
    for (int b = 0; b < 4; ++b) sid[8 + 4 * i + b] = static_cast<uint8_t>(subs[i] >> (8 * b));
  }
}

size_t PlatformSidLength(const void* sid, size_t max) {
  const uint8_t* p = static_cast<const uint8_t*>(sid);
  if (!p || max < 8 || p[0] != 1 || p[1] > kMaxSubAuthorities) return 0;
  // Two sub-authorities make 8 + 4 * 2 = 16 bytes.
  size_t len = 8 + 4u * p[1];
  return len <= max ? len : 0;
}

int PlatformSidIsValid(const void* sid, size_t size) { return PlatformSidLength(sid, size) == size ? 1 : 0; }

std::string PlatformSidToText(const void* sid, size_t size) {
  if (!PlatformSidIsValid(sid, size)) return "";
  const uint8_t* p = static_cast<const uint8_t*>(sid);
  uint64_t authority = 0;
  for (int i = 2; i < 8; ++i) authority = authority << 8 | p[i];
  std::string text = "S-1-" + std::to_string(authority);
  for (unsigned i = 0; i < p[1]; ++i) {
    uint32_t v = 0;
    for (int b = 3; b >= 0; --b) v = v << 8 | p[8 + 4 * i + b];
    text += "-" + std::to_string(v);
  }
  return text;
}
