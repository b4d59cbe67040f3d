// Secrets in the product key: 68 bytes enciphered as a whole with the installation's
// secret key. Bytes 0-1 and 2-3 hold the same random check value, so a value
// deciphered with another key is recognised (in all but about one case in 65536) and
// refused instead of handed out as garbage.
#include <string.h>

#include "common/cipher.h"
#include "common/files.h"
#include "common/registry.h"
#include "common/registry_internal.h"
#include "common/strings.h"
#include "platform/clock.h"
#include "platform/last_error.h"

namespace {

constexpr size_t kSecretKeyLength = 16;
constexpr size_t kTextOffset = 4;

int Refuse(char* buf, uint32_t code) {
  buf[0] = 0;
  PlatformSetLastError(code);
  return 0;
}

}  // namespace

int RegGetSecret(const char* valuePath, char* buf, size_t size) {
  if (!buf || size == 0) {
    PlatformSetLastError(kErrorInvalidParameter);
    return 0;
  }
  uint8_t raw[kRegSecretSize + 1];  // one more for the terminator of a typed-in text
  uint32_t type = 0;
  if (!RegProductRead(valuePath, raw, kRegSecretSize, &type)) return Refuse(buf, PlatformGetLastError());
  const char* text = nullptr;
  if (type == REG_SZ) {
    raw[kRegSecretSize] = 0;
    text = reinterpret_cast<const char*>(raw);
  } else if (type == REG_BINARY) {
    if (!CipherSettingsReady()) return Refuse(buf, kErrorNotSupported);
    CipherBuffer(CipherSecretKey(), kSecretKeyLength, raw, kRegSecretSize, 1);
    if (raw[0] != raw[2] || raw[1] != raw[3]) return Refuse(buf, kErrorAccessDenied);
    raw[kRegSecretSize - 1] = 0;
    text = reinterpret_cast<const char*>(raw + kTextOffset);
  } else {
    return Refuse(buf, kErrorInvalidParameter);
  }
  if (StrLCopy(buf, text, size) >= size) return Refuse(buf, kErrorMoreData);
  PlatformSetLastError(kErrorSuccess);
  return 1;
}

int RegSetSecret(int user, const char* valuePath, const char* text) {
  if (!text) return RegProductWrite(user, valuePath, nullptr, 0, REG_BINARY);
  if (!CipherSettingsReady()) {
    PlatformSetLastError(kErrorNotSupported);
    return 0;
  }
  if (strlen(text) > kRegSecretMaxLength) {
    PlatformSetLastError(kErrorInsufficientBuffer);
    return 0;
  }
  uint8_t raw[kRegSecretSize];
  RandomBytes(raw + kTextOffset, kRegSecretSize - kTextOffset);
  StrLCopy(reinterpret_cast<char*>(raw + kTextOffset), text, kRegSecretSize - kTextOffset);
  uint32_t check = PlatformRandom32();
  raw[0] = raw[2] = static_cast<uint8_t>(check);
  raw[1] = raw[3] = static_cast<uint8_t>(check >> 8);
  CipherBuffer(CipherSecretKey(), kSecretKeyLength, raw, kRegSecretSize, 0);
  return RegProductWrite(user, valuePath, raw, static_cast<int>(kRegSecretSize), REG_BINARY);
}
