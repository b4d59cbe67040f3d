// Secrets in the profile: a text of at most 31 characters in a 32-byte block (text,
// NUL, zero bytes), enciphered with the installation's cipher key and stored in the
// structure form. A plain text that an administrator typed is enciphered on its first
// read. Secret values never reach the log.
#include <string.h>

#include <string>

#include "common/cipher.h"
#include "common/ini_file.h"
#include "common/log.h"
#include "common/profile.h"
#include "common/profile_internal.h"
#include "common/strings.h"

namespace {

constexpr size_t kSecretBlockSize = 32;
constexpr size_t kSecretMaxChars = kSecretBlockSize - 1;
constexpr size_t kCipherKeySize = 16;

// 1 when the cipher key is configured; else logs why the secret is refused.
int CipherReady(const char* section, const char* key) {
  if (CipherSettingsReady() && CipherSecretKey()) return 1;
  LogPrintf("error: config: %s.%s: no cipher key for secrets", ProfileSection(section), key);
  return 0;
}

void Transform(uint8_t* block, int decipher) {
  CipherBuffer(CipherSecretKey(), kCipherKeySize, block, kSecretBlockSize, decipher);
}

// A deciphered block holds a text: a NUL within it and only zero bytes behind.
bool HoldsText(const uint8_t* block) {
  const uint8_t* nul = static_cast<const uint8_t*>(memchr(block, 0, kSecretBlockSize));
  if (!nul) return false;
  for (const uint8_t* p = nul; p < block + kSecretBlockSize; ++p) {
    if (*p) return false;
  }
  return true;
}

// Copies the secret into buf when it fits whole; else refuses with a log line.
char* Hand(const std::string& secret, const char* section, const char* key, char* buf, size_t size) {
  if (!buf || size == 0) return buf;
  buf[0] = 0;
  if (secret.size() >= size) {
    LogPrintf("error: config: %s.%s: secret longer than the field (> %u)", ProfileSection(section), key,
              static_cast<unsigned>(size - 1));
    return buf;
  }
  StrLCopy(buf, secret.c_str(), size);
  return buf;
}

}  // namespace

char* ProfileGetSecret(const char* section, const char* key, char* buf, size_t size) {
  if (buf && size) buf[0] = 0;
  const char* path = ProfileGetFileName();
  if (!key || !*path || !CipherReady(section, key)) return buf;
  const char* sectionName = ProfileSection(section);
  uint8_t block[kSecretBlockSize];
  if (IniGetStruct(path, sectionName, key, block, sizeof block)) {
    Transform(block, 1);
    if (!HoldsText(block)) {
      LogPrintf("error: config: %s.%s cannot be deciphered with this key", sectionName, key);
      return buf;
    }
    return Hand(reinterpret_cast<const char*>(block), section, key, buf, size);
  }
  const std::string plain = ProfileReadBack(path, sectionName, key);
  if (plain.size() > kSecretMaxChars) {
    LogPrintf("error: config: %s.%s: secret longer than %u characters", sectionName, key,
              static_cast<unsigned>(kSecretMaxChars));
    return buf;
  }
  if (!plain.empty()) {
    memset(block, 0, sizeof block);
    memcpy(block, plain.data(), plain.size());
    Transform(block, 0);
    IniWriteStruct(path, sectionName, key, block, sizeof block);
  }
  return Hand(plain, section, key, buf, size);
}

int ProfileSetSecret(const char* section, const char* key, const char* text) {
  const char* path = ProfileGetFileName();
  if (!key || !*path) return 0;
  const char* sectionName = ProfileSection(section);
  if (!text || !*text) return IniWriteString(path, sectionName, key, "");
  const size_t length = strlen(text);
  if (length > kSecretMaxChars) {
    LogPrintf("error: config: %s.%s: secret longer than %u characters", sectionName, key,
              static_cast<unsigned>(kSecretMaxChars));
    return 0;
  }
  if (!CipherReady(section, key)) return 0;
  uint8_t block[kSecretBlockSize] = {0};
  memcpy(block, text, length);
  Transform(block, 0);
  return IniWriteStruct(path, sectionName, key, block, sizeof block);
}
