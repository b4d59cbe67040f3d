// Pieces the registry sources share: the store root and key path behind a registry
// root and key path. Not part of the library's interface (registry.h is).
#pragma once
#include <string>

#include "common/registry.h"

// The store and the key inside it for root and keyPath (HKEY_CLASSES_ROOT lies under
// "SOFTWARE\Classes" of the local machine). 0 with 6 (invalid handle) for an unknown
// root.
int RegResolveKey(RegKeyRoot root, const char* keyPath, RegRoot* store, std::string* key);

// Reads a value of the product key from the current user, else the local machine.
int RegProductRead(const char* valuePath, void* buf, size_t size, uint32_t* type);
// Writes a value of the product key for the user (nonzero) or the machine; a null
// data deletes the value.
int RegProductWrite(int user, const char* valuePath, const void* data, int size, uint32_t type);
