// Typed getters and setters of the profile: strings, paths against the base folder,
// yes/no flags, 32-bit and unsigned 64-bit numbers, binary blocks, key clean-up and
// the display name of an installation.
#include <limits.h>
#include <string.h>
#include <stdio.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "common/files.h"
#include "common/ini_file.h"
#include "common/log.h"
#include "common/profile.h"
#include "common/profile_internal.h"
#include "common/strings.h"
#include "common/system.h"

namespace {

// Read buffers of the typed getters (characters, without the terminator).
constexpr size_t kNumberChars = 15;
constexpr size_t kUInt64Chars = 63;
constexpr size_t kNameSize = 128;

std::string ReadBack(const char* section, const char* key) {
  return ProfileReadBack(ProfileGetFileName(), section, key);
}

int Write(const char* section, const char* key, const char* text) {
  if (!key) return 0;
  const char* path = ProfileGetFileName();
  if (!*path) return 0;
  return IniWriteString(path, ProfileSection(section), key, text);
}

bool IsBlank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Decimal conversion with the runtime library's rules: leading blanks, an optional
// sign, digits up to the first other byte; the magnitude saturates at limit.
uint64_t ParseDecimal(const std::string& text, uint64_t limit, bool* negative) {
  size_t i = 0;
  while (i < text.size() && IsBlank(text[i])) ++i;
  *negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) *negative = text[i++] == '-';
  uint64_t value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    const unsigned digit = static_cast<unsigned>(text[i] - '0');
    value = value > (limit - digit) / 10 ? limit : value * 10 + digit;
  }
  return value;
}

void ComplainIfNotANumber(bool isZero, const std::string& value, const char* section, const char* key) {
  if (isZero && !value.empty() && value != "0")
    LogPrintf("error: config: %s.%s is not a number", ProfileSection(section), key);
}

}  // namespace

char* ProfileGetString(const char* section, const char* key, char* buf, size_t size) {
  const std::string value = ReadBack(section, key);
  if (buf && size) StrLCopy(buf, value.c_str(), size);
  return buf;
}

char* ProfileGetPath(const char* section, const char* key, char* buf, size_t size) {
  const std::string value = ReadBack(section, key).substr(0, PATH_MAX - 1);
  std::string path = value;
  if (!value.empty() && value[0] != '/') {
    std::string base = ProfileBaseFolder();
    if (base.empty()) {
      char cwd[PATH_MAX];
      base = getcwd(cwd, sizeof cwd) ? std::string(cwd) + "/" : std::string();
    }
    path = base + value;
    for (char& c : path) {
      if (c == '\\') c = '/';
    }
  }
  if (buf && size) StrLCopy(buf, path.c_str(), size);
  return buf;
}

int ProfileGetBool(const char* section, const char* key) {
  const std::string value = ReadBack(section, key).substr(0, kNumberChars);
  if (value.size() == 3 && StrStartsWithNoCase(value.c_str(), "yes")) return 1;
  if (!value.empty() && !(value.size() == 2 && StrStartsWithNoCase(value.c_str(), "no")))
    LogPrintf("error: config: %s.%s is not 'yes', 'no' or empty", ProfileSection(section), key);
  return 0;
}

int32_t ProfileGetInt(const char* section, const char* key) {
  const std::string value = ReadBack(section, key).substr(0, kNumberChars);
  bool negative;
  uint64_t magnitude = ParseDecimal(value, static_cast<uint64_t>(INT32_MAX) + 1, &negative);
  int64_t signedValue = negative ? -static_cast<int64_t>(magnitude) : static_cast<int64_t>(magnitude);
  if (signedValue > INT32_MAX) signedValue = INT32_MAX;
  const int32_t result = static_cast<int32_t>(signedValue);
  ComplainIfNotANumber(result == 0, value, section, key);
  return result;
}

uint64_t ProfileGetUInt64(const char* section, const char* key) {
  const std::string value = ReadBack(section, key).substr(0, kUInt64Chars);
  bool negative;
  uint64_t magnitude = ParseDecimal(value, UINT64_MAX, &negative);
  // As the standard conversion: a negative value is negated in the unsigned type,
  // and one that overflowed stays at the maximum.
  const uint64_t result = negative && magnitude != UINT64_MAX ? 0 - magnitude : magnitude;
  ComplainIfNotANumber(result == 0, value, section, key);
  return result;
}

int ProfileGetStruct(const char* section, const char* key, void* block, size_t size) {
  if (!key || !block) return 0;
  const char* path = ProfileGetFileName();
  return *path && IniGetStruct(path, ProfileSection(section), key, block, size);
}

int ProfileSetString(const char* section, const char* key, const char* text) { return Write(section, key, text); }

int ProfileSetPath(const char* section, const char* key, const char* path) {
  if (!path) return Write(section, key, nullptr);
  // Cut the base folder that ProfileGetPath puts in front of a relative path, so that
  // the path reads back as written; only when what is left is itself relative.
  const char* shortened = path;
  const std::string base = ProfileBaseFolder();
  if (!base.empty() && StrStartsWithNoCase(path, base.c_str())) {
    const char* rest = path + base.size();
    if (*rest && *rest != '/') shortened = rest;
  }
  return Write(section, key, std::string(shortened).substr(0, PATH_MAX - 1).c_str());
}

int ProfileSetBool(const char* section, const char* key, int flag) { return Write(section, key, flag ? "yes" : "no"); }

int ProfileSetInt(const char* section, const char* key, int32_t value) {
  char text[kNumberChars + 1];
  snprintf(text, sizeof text, "%d", value);
  return Write(section, key, text);
}

int ProfileSetUInt64(const char* section, const char* key, uint64_t value) {
  char text[kUInt64Chars + 1];
  snprintf(text, sizeof text, "%llu", static_cast<unsigned long long>(value));
  return Write(section, key, text);
}

int ProfileSetStruct(const char* section, const char* key, const void* block, size_t size) {
  if (!key || !block) return 0;
  const char* path = ProfileGetFileName();
  return *path && IniWriteStruct(path, ProfileSection(section), key, block, size);
}

void ProfileRemoveEmptyKeys(const char* section) {
  const char* path = ProfileGetFileName();
  if (!*path) return;
  const char* name = ProfileSection(section);
  IniUpdate(path, [name](IniDocument* doc) {
    std::vector<std::string> keys;
    IniListKeys(*doc, name, &keys);
    int changed = 0;
    for (const std::string& key : keys) {
      std::string value;
      if (IniFindValue(*doc, name, key.c_str(), &value) && !IniUnquote(value).empty()) continue;
      // A key without '=' reads as empty too; deleting it removes the first such line.
      if (IniSetValue(doc, name, key.c_str(), nullptr) == 1) changed = 1;
    }
    return changed;
  });
}

const char* ProfileGetName(const char* profilePath) {
  thread_local char name[kNameSize];
  StrLCopy(name, ProfileReadBack(profilePath, kProfileMainSection, "name").c_str(), sizeof name);
  return name;
}
