// Typed values of the product key: texts, lists of texts, numbers, paths kept relative
// to the program's folder, and blocks. Getters try the user's key before the machine's.
#include <limits.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "common/files.h"
#include "common/registry.h"
#include "common/registry_internal.h"
#include "common/strings.h"
#include "common/system.h"
#include "platform/last_error.h"

namespace {

// Maps typed values onto two calls: getters go through RegProductRead, setters through
// RegProductWrite, which deletes when given null data. Paths make a round trip: RegSetPath stores
// what PathStripProgramFolder leaves, and RegGetPath puts the program's folder back in front and
// normalizes the result. This size ties the two together, as it bounds both the text the setter
// accepts and the buffer the getter reads into.
constexpr size_t kPathValueSize = 260;  // 259 characters and the terminator

RegKeyRoot WriterRoot(int user) { return user ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE; }

int Fail(uint32_t code) {
  PlatformSetLastError(code);
  return 0;
}

// "." and ".." steps and doubled '/' removed from an absolute path.
std::string NormalizeAbsolute(const std::string& path) {
  std::vector<std::string> parts;
  size_t at = 0;
  // The parts act as a stack: "/opt/app/../data//x/" pushes opt and app, pops app, pushes data and
  // x, and gives "/opt/data/x/". With <=, an empty path still takes one pass and ends as "/".
  while (at <= path.size()) {
    size_t slash = path.find('/', at);
    if (slash == std::string::npos) slash = path.size();
    std::string part = path.substr(at, slash - at);
    if (part == "..") {
      // A ".." at the root has nothing to pop and is dropped, so the result cannot climb above
      // "/".
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    at = slash + 1;
  }
  std::string out;
  for (const std::string& part : parts) out += "/" + part;
  // The out.empty() test comes first and keeps back() from being called on an empty path.
  if (out.empty() || path.back() == '/') out += '/';
  return out;
}

}  // namespace

int RegProductRead(const char* valuePath, void* buf, size_t size, uint32_t* type) {
  // Any failure of the user's read falls through to the machine's, not just a missing value.
  return RegReadValue(HKEY_CURRENT_USER, REG_PRODUCT_KEY, valuePath, buf, size, type) ||
         RegReadValue(HKEY_LOCAL_MACHINE, REG_PRODUCT_KEY, valuePath, buf, size, type);
}

int RegProductWrite(int user, const char* valuePath, const void* data, int size, uint32_t type) {
  if (!data) return RegDeleteValuePath(WriterRoot(user), REG_PRODUCT_KEY, valuePath);
  return RegWriteValue(WriterRoot(user), REG_PRODUCT_KEY, valuePath, data, size, type);
}

int RegGetString(const char* valuePath, char* buf, size_t size) {
  if (!buf || size == 0) return Fail(kErrorInvalidParameter);
  int ok = RegProductRead(valuePath, buf, size, nullptr);
  // Done even after a failed read, so the caller's buffer has a terminator within its bounds in
  // either case.
  buf[size - 1] = 0;
  return ok;
}

int RegSetString(int user, const char* valuePath, const char* text) {
  return RegProductWrite(user, valuePath, text, -1, REG_SZ);
}

int RegGetMultiString(const char* valuePath, char* buf, size_t size) {
  if (!buf || size == 0) return Fail(kErrorInvalidParameter);
  uint32_t type = 0;
  if (!RegProductRead(valuePath, buf, size, &type)) return 0;
  // A plain text becomes a list of one by adding the second zero: "ab" needs 4 bytes, so size 3
  // fails with kErrorMoreData. An unterminated text gives length == size and fails too.
  if (type == REG_SZ) {
    size_t length = strnlen(buf, size);
    if (length + 2 > size) return Fail(kErrorMoreData);
    buf[length + 1] = 0;
  }
  return 1;
}

int RegSetMultiString(int user, const char* valuePath, const char* data, size_t size) {
  // The length is passed on as an int, where a larger size could turn negative, and -1 is what the
  // text setters pass instead of a length.
  if (size > INT_MAX) return Fail(kErrorInvalidParameter);
  return RegProductWrite(user, valuePath, data, static_cast<int>(size), REG_MULTI_SZ);
}

uint32_t RegGetInt(const char* valuePath) {
  uint32_t value = 0;
  // A stored 0 and a failed read look the same to the caller.
  return RegProductRead(valuePath, &value, sizeof value, nullptr) ? value : 0;
}

int RegSetInt(int user, const char* valuePath, uint32_t value) {
  return RegProductWrite(user, valuePath, &value, sizeof value, REG_DWORD);
}

int RegGetPath(const char* valuePath, char* buf, size_t size) {
  if (!buf || size == 0) return Fail(kErrorInvalidParameter);
  char stored[kPathValueSize];
  if (!RegGetString(valuePath, stored, sizeof stored)) return 0;
  std::string path = stored;
  // An empty value stands for the program's folder itself, and "../data" under "/opt/app/" becomes
  // "/opt/data".
  if (path.empty() || path[0] != '/') {
    // Relative to the program's folder, which the setter cut away: the value names the
    // same folder whatever the current folder of the process reading it.
    char program[PATH_MAX];
    if (!ModuleFolder(nullptr, program, sizeof program)) return 0;
    path = std::string(program) + path;
  }
  path = NormalizeAbsolute(path);
  // A cut path could name a different file, so buf is emptied instead of keeping the part that
  // fitted.
  if (StrLCopy(buf, path.c_str(), size) >= size) {
    buf[0] = 0;
    return Fail(kErrorMoreData);
  }
  return 1;
}

int RegSetPath(int user, const char* valuePath, const char* path) {
  if (!path) return RegProductWrite(user, valuePath, nullptr, 0, REG_SZ);
  const char* rest = PathStripProgramFolder(path);
  // The limit counts only the part left after stripping: 259 characters pass, 260 fail.
  if (strlen(rest) >= kPathValueSize) return Fail(kErrorFilenameExcedRange);
  return RegProductWrite(user, valuePath, rest, -1, REG_SZ);
}

int RegGetBinary(const char* valuePath, void* buf, size_t size) {
  if (!buf) return Fail(kErrorInvalidParameter);
  return RegProductRead(valuePath, buf, size, nullptr);
}

int RegSetBinary(int user, const char* valuePath, const void* data, size_t size) {
  if (size > INT_MAX) return Fail(kErrorInvalidParameter);
  return RegProductWrite(user, valuePath, data, static_cast<int>(size), REG_BINARY);
}
