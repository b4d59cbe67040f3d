// Registry access of the common library: values addressed by a key path and a value
// path, typed values of the product key (texts, lists, numbers, paths, blocks and
// enciphered secrets), keys, and the registration of the product's file types.
//
// The registry lives in the platform's SQLite store (platform/registry_store.h).
// HKEY_CURRENT_USER and HKEY_LOCAL_MACHINE are its two stores; HKEY_CLASSES_ROOT is
// the key "SOFTWARE\Classes" of the local-machine store, where the machine-wide class
// keys are written. Key paths use '\' between keys. A value path is "name" or
// "subkey\name": everything before its last '\' joins the key path.
//
// Every routine leaves its result in the thread's last-error code (platform/
// last_error.h): 0 on success, the store's code on failure, 87 for a missing key
// path, value path or name.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include "platform/registry_store.h"

enum RegKeyRoot : uint32_t {
  HKEY_CLASSES_ROOT = 0x80000000u,
  HKEY_CURRENT_USER = 0x80000001u,
  HKEY_LOCAL_MACHINE = 0x80000002u,
};

constexpr uint32_t REG_SZ = RegTypeSz;
constexpr uint32_t REG_EXPAND_SZ = RegTypeExpandSz;
constexpr uint32_t REG_BINARY = RegTypeBinary;
constexpr uint32_t REG_DWORD = RegTypeDword;
constexpr uint32_t REG_MULTI_SZ = RegTypeMultiSz;

// The product key under both user and machine roots.
#define REG_PRODUCT_KEY "SOFTWARE\\KORRIDAN WORKS\\ORVADM"
// The version that RegisterFileTypes keeps in the machine's "Version" value.
constexpr uint32_t kRegProductVersion = 0x00030014;
// Size of a stored secret value; the text inside holds at most 63 characters.
constexpr size_t kRegSecretSize = 68;
constexpr size_t kRegSecretMaxLength = 63;

// ---- generic access ------------------------------------------------------------------

// Reads the value into buffer[size] and its type into *type (when type is given).
// 1 when read: the bytes behind the value are zeroed up to size. When the key exists
// but the value cannot be read (missing, or larger than size) the whole buffer is
// zeroed; when the key does not exist the buffer is left alone.
int RegReadValue(RegKeyRoot root, const char* keyPath, const char* valuePath, void* buffer, size_t size,
                 uint32_t* type);
// Creates the key when missing and sets the value. A negative size with REG_SZ or
// REG_EXPAND_SZ stands for the text's length + 1. 1 on success.
int RegWriteValue(RegKeyRoot root, const char* keyPath, const char* valuePath, const void* data, int size,
                  uint32_t type);
// Deletes the value; 1 on success.
int RegDeleteValuePath(RegKeyRoot root, const char* keyPath, const char* valuePath);
// Creates the key with its missing parents; 1 on success.
int RegCreateKeyPath(RegKeyRoot root, const char* subkey);
// Sets the key's default value to text (REG_SZ), creating the key; 1 on success.
int RegSetDefaultValue(RegKeyRoot root, const char* subkey, const char* text);
// Deletes the key with all its subkeys and values; 1 on success, 0 with 87 when the
// key does not exist.
int RegDeleteKeyTree(RegKeyRoot root, const char* subkey);
// The name of the index-th subkey of the product key, or of the product key's
// subkeyPath when that is not empty, into name[size]. The key is taken from the
// current user when it exists there, else from the local machine (87 when neither
// has it); 259 past the last subkey, 234 when the name does not fit. 1 on success.
int RegEnumProductSubkey(const char* subkeyPath, uint32_t index, char* name, size_t size);

// ---- typed access to the product key -------------------------------------------------
// Getters read from HKEY_CURRENT_USER and, when that read fails, from
// HKEY_LOCAL_MACHINE. Setters write under HKEY_CURRENT_USER when user is nonzero,
// else under HKEY_LOCAL_MACHINE; for texts and blocks a null value deletes the value.

// The text, which always ends within buf. 1 when read.
int RegGetString(const char* valuePath, char* buf, size_t size);
// Writes text (REG_SZ, length + 1 bytes).
int RegSetString(int user, const char* valuePath, const char* text);
// A list of texts each with its terminator, ended by an empty text. Any stored type is
// returned as read, except that a REG_SZ value becomes a one-item list by a second
// terminator (0 with 234 when buf has no room for it).
int RegGetMultiString(const char* valuePath, char* buf, size_t size);
int RegSetMultiString(int user, const char* valuePath, const char* data, size_t size);
// The 32-bit number, 0 when none is found.
uint32_t RegGetInt(const char* valuePath);
int RegSetInt(int user, const char* valuePath, uint32_t value);
// A path stored relative to the program's folder. The setter drops the program's
// folder (compared ignoring ASCII case) from the front of path and writes the rest; a
// rest longer than 259 characters is refused (0, 206) rather than stored cut. The
// getter reads at most 259 characters and makes a relative one absolute against the
// program's folder ("." and ".." resolved), so the two round-trip; 0 with 234 when the
// result does not fit buf.
int RegGetPath(const char* valuePath, char* buf, size_t size);
int RegSetPath(int user, const char* valuePath, const char* path);
// A block of bytes (REG_BINARY); the getter zeroes buf behind the bytes read.
int RegGetBinary(const char* valuePath, void* buf, size_t size);
int RegSetBinary(int user, const char* valuePath, const void* data, size_t size);

// A secret kept enciphered with the installation's secret key (common/cipher.h) as a
// 68-byte REG_BINARY value: a 16-bit random check value twice, then the text with its
// terminator and random filler. The getter also returns a REG_SZ value as it stands
// (a secret an administrator typed in). It gives the empty text and 0 for a missing
// value, another type, check values that differ (a wrong key; 5), a secret longer than
// buf (234), or while no key is configured (50). The setter refuses (0, nothing
// written) while no key is configured (50) and for a text longer than 63 characters
// (122); a null text deletes the value.
int RegGetSecret(const char* valuePath, char* buf, size_t size);
int RegSetSecret(int user, const char* valuePath, const char* text);

// ---- product defaults and file types -----------------------------------------------

// Default value of the product key: "ORVA Dialogmanager" for the machine, "ORVA
// Client" for the user. 1 when both were written.
int RegSetProductDefaults();
// Default value "ORVA Client" of the product key for the user only.
int RegSetClientDefault();
// Registers the file types .zra, .zrd and .zrp with the program's icon, sets the
// product defaults, writes the system environment variable ORVAPATH (the program's
// folder) into the machine's environment key, and keeps the machine's "Version" at
// kRegProductVersion. A failed step does not stop the ones after it; each step's
// result only goes to the thread's last-error code.
void RegisterFileTypes();
