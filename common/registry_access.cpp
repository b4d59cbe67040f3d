// Generic registry access: values addressed by key path and value path, keys created,
// enumerated and deleted, default values. The work is done by the platform's store;
// these routines split value paths, map the roots and set the last-error code.
#include <string.h>

#include <string>

#include "common/registry.h"
#include "common/registry_internal.h"
#include "common/strings.h"
#include "platform/last_error.h"

namespace {

// Key path and value path are joined in a text of this size, as the callers' stored
// names were made.
constexpr size_t kJoinedPathSize = 260;
constexpr size_t kKeyNameSize = 260;

int Fail(uint32_t code) {
  PlatformSetLastError(code);
  return 0;
}

int Succeed() {
  PlatformSetLastError(kErrorSuccess);
  return 1;
}

bool Missing(const char* text) { return !text || !*text; }

// A key path that names no key once its separators are dropped ("", "\\", "\\\\"):
// under any root that would be the root itself, which no routine may touch.
bool MissingKey(const char* keyPath) {
  if (Missing(keyPath)) return true;
  for (const char* p = keyPath; *p; ++p) {
    if (*p != '\\') return false;
  }
  return true;
}

// Joins key path and value path and splits the result at its last '\' into the store,
// key and value name. A joined path that does not fit is refused (87) rather than cut,
// so a value is never read or written under a shortened name.
int SplitValuePath(RegKeyRoot root, const char* keyPath, const char* valuePath, RegRoot* store, std::string* key,
                   std::string* name) {
  if (MissingKey(keyPath) || Missing(valuePath)) return Fail(kErrorInvalidParameter);
  std::string joined = std::string(keyPath) + "\\" + valuePath;
  if (joined.size() >= kJoinedPathSize) return Fail(kErrorInvalidParameter);
  size_t slash = joined.find_last_of('\\');
  *name = joined.substr(slash + 1);
  return RegResolveKey(root, joined.substr(0, slash).c_str(), store, key);
}

}  // namespace

int RegResolveKey(RegKeyRoot root, const char* keyPath, RegRoot* store, std::string* key) {
  switch (root) {
    case HKEY_CURRENT_USER:
      *store = RegRootCurrentUser;
      *key = keyPath;
      return 1;
    case HKEY_LOCAL_MACHINE:
      *store = RegRootLocalMachine;
      *key = keyPath;
      return 1;
    case HKEY_CLASSES_ROOT:
      *store = RegRootLocalMachine;
      *key = std::string("SOFTWARE\\Classes\\") + keyPath;
      return 1;
  }
  return Fail(kErrorInvalidHandle);
}

int RegReadValue(RegKeyRoot root, const char* keyPath, const char* valuePath, void* buffer, size_t size,
                 uint32_t* type) {
  RegRoot store;
  std::string key, name;
  if (!SplitValuePath(root, keyPath, valuePath, &store, &key, &name)) return 0;
  if (!buffer) return Fail(kErrorInvalidParameter);
  if (!PlatformRegKeyExists(store, key.c_str())) return 0;
  uint32_t got = size > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(size);
  uint32_t storedType = 0;
  if (!PlatformRegGetValue(store, key.c_str(), name.c_str(), &storedType, buffer, &got)) {
    memset(buffer, 0, size);
    return 0;
  }
  memset(static_cast<char*>(buffer) + got, 0, size - got);
  if (type) *type = storedType;
  return Succeed();
}

int RegWriteValue(RegKeyRoot root, const char* keyPath, const char* valuePath, const void* data, int size,
                  uint32_t type) {
  RegRoot store;
  std::string key, name;
  if (!SplitValuePath(root, keyPath, valuePath, &store, &key, &name)) return 0;
  if (size < 0) {
    if ((type != REG_SZ && type != REG_EXPAND_SZ) || !data) return Fail(kErrorInvalidParameter);
    size = static_cast<int>(strlen(static_cast<const char*>(data)) + 1);
  }
  if (!PlatformRegKeyExists(store, key.c_str()) && !PlatformRegCreateKey(store, key.c_str())) return 0;
  if (!PlatformRegSetValue(store, key.c_str(), name.c_str(), type, data, static_cast<uint32_t>(size))) return 0;
  return Succeed();
}

int RegDeleteValuePath(RegKeyRoot root, const char* keyPath, const char* valuePath) {
  RegRoot store;
  std::string key, name;
  if (!SplitValuePath(root, keyPath, valuePath, &store, &key, &name)) return 0;
  if (!PlatformRegDeleteValue(store, key.c_str(), name.c_str())) return 0;
  return Succeed();
}

int RegCreateKeyPath(RegKeyRoot root, const char* subkey) {
  RegRoot store;
  std::string key;
  if (MissingKey(subkey)) return Fail(kErrorInvalidParameter);
  if (!RegResolveKey(root, subkey, &store, &key)) return 0;
  if (!PlatformRegCreateKey(store, key.c_str())) return 0;
  return Succeed();
}

int RegSetDefaultValue(RegKeyRoot root, const char* subkey, const char* text) {
  RegRoot store;
  std::string key;
  if (MissingKey(subkey) || !text) return Fail(kErrorInvalidParameter);
  if (!RegResolveKey(root, subkey, &store, &key)) return 0;
  if (!PlatformRegCreateKey(store, key.c_str())) return 0;
  if (!PlatformRegSetValue(store, key.c_str(), "", REG_SZ, text, static_cast<uint32_t>(strlen(text) + 1))) return 0;
  return Succeed();
}

int RegDeleteKeyTree(RegKeyRoot root, const char* subkey) {
  RegRoot store;
  std::string key;
  if (MissingKey(subkey)) return Fail(kErrorInvalidParameter);
  if (!RegResolveKey(root, subkey, &store, &key)) return 0;
  if (!PlatformRegKeyExists(store, key.c_str())) return Fail(kErrorInvalidParameter);
  if (!PlatformRegDeleteKeyTree(store, key.c_str())) return 0;
  return Succeed();
}

int RegEnumProductSubkey(const char* subkeyPath, uint32_t index, char* name, size_t size) {
  std::string key = REG_PRODUCT_KEY;
  if (subkeyPath && *subkeyPath) key += std::string("\\") + subkeyPath;
  RegRoot store = RegRootCurrentUser;
  if (!PlatformRegKeyExists(store, key.c_str())) {
    store = RegRootLocalMachine;
    if (!PlatformRegKeyExists(store, key.c_str())) return Fail(kErrorInvalidParameter);
  }
  if (!name || size == 0) return Fail(kErrorInvalidParameter);
  char found[kKeyNameSize];
  if (!PlatformRegEnumSubkey(store, key.c_str(), index, found, sizeof found)) return 0;
  if (StrLCopy(name, found, size) >= size) {
    name[0] = 0;
    return Fail(kErrorMoreData);
  }
  return Succeed();
}
