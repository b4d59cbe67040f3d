// The registry on Linux: keys and typed values in a SQLite file, with the Windows
// rules that matter to callers (key paths and value names compare without ASCII case,
// '\' separates keys, a key must exist before it holds values, a value has a type).
//   local machine  <common app data>/registry.sqlite   ($ORVA_COMMON_APPDATA)
//   current user   <user app data>/registry.sqlite     ($XDG_DATA_HOME)
// A store that cannot be opened or written (no right to the folder) makes the calls
// fail with the Windows last-error code, as a registry without access rights would.
#pragma once
#include <stdint.h>

enum RegRoot { RegRootLocalMachine = 1, RegRootCurrentUser = 2 };
enum RegType : uint32_t {
  RegTypeSz = 1,
  RegTypeExpandSz = 2,
  RegTypeBinary = 3,
  RegTypeDword = 4,
  RegTypeMultiSz = 7,
};

// 1 when the key exists (it may hold no values), else 0.
int PlatformRegKeyExists(RegRoot root, const char* keyPath);
// Creates the key and its missing parents; 1 when it exists afterwards.
int PlatformRegCreateKey(RegRoot root, const char* keyPath);
// Deletes the key, its subkeys and all their values; 1 when something was deleted.
int PlatformRegDeleteKeyTree(RegRoot root, const char* keyPath);
// Sets a value of an existing key (name "" is the default value); 1 on success.
int PlatformRegSetValue(RegRoot root, const char* keyPath, const char* name, uint32_t type, const void* data,
                        uint32_t size);
// Reads a value: *size is the buffer size on entry and the value's size on return.
// A too-small buffer gives 0 with kErrorMoreData (234) and the needed size in *size;
// a missing key or value gives 0 with kErrorFileNotFound (2). data may be null to ask
// for the size.
int PlatformRegGetValue(RegRoot root, const char* keyPath, const char* name, uint32_t* type, void* data,
                        uint32_t* size);
int PlatformRegDeleteValue(RegRoot root, const char* keyPath, const char* name);
// The index-th direct subkey's name (in creation order) into name[size]; 0 with
// kErrorNoMoreItems (259) past the end.
int PlatformRegEnumSubkey(RegRoot root, const char* keyPath, uint32_t index, char* name, uint32_t size);
