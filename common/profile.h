// The profile "orva.zrp": the installation's settings in INI form. This module finds
// the file and reads and writes typed values in it. Every getter makes sure the key
// stands in the file afterwards (a missing key is added with an empty value; a present
// key leaves the file untouched), so after a run the profile lists every key the
// program asked for. Section null means "main"; a key name must always be given.
//
// Writes lock the file and replace it whole, so concurrent writers in this and other
// processes never lose each other's keys. Secrets are stored enciphered in the
// structure form (hex digits and a checksum) with the installation's cipher key.
#pragma once
#include <stddef.h>
#include <stdint.h>

// Sets the profile path on first use: the first existing file among the program's
// folder + name, its parent + name, its grandparent + name; else the product folder in
// the common application data + name, existing or not. name null: "orva.zrp". 1 when
// a path is set (now or before), 0 when none could be had: that is logged once, and
// later calls give 0 at once without trying again.
int ProfileResolve(const char* name);
// The profile path (resolved on first use); "" when none could be had.
const char* ProfileGetFileName();
// Appends name, or "orva.zrp", to text (bounded).
void ProfileAppendFileName(char* text, size_t size, const char* name);

// The value (default empty, one pair of enclosing quotes dropped) cut to size - 1
// bytes; returns buf.
char* ProfileGetString(const char* section, const char* key, char* buf, size_t size);
// A path: an absolute one as it stands; a relative one joined as text to [main]
// basedir (or to the current folder when that is empty), with every '\' made '/'.
char* ProfileGetPath(const char* section, const char* key, char* buf, size_t size);
// 1 for "yes" in any case; 0 otherwise, logging values other than "no" and "".
int ProfileGetBool(const char* section, const char* key);
// Decimal value (leading blanks, sign, digits up to the first other byte, clamped);
// a 0 result from a value other than "" or "0" is logged.
int32_t ProfileGetInt(const char* section, const char* key);
uint64_t ProfileGetUInt64(const char* section, const char* key);
// The plain text of a secret into buf. A plain-text value (as an administrator typed
// it, at most 31 characters) is stored enciphered on this first read. Refused (buf
// emptied, logged) while no cipher key is configured, for a stored block that does not
// decipher to a text, and for a secret that does not fit buf or 31 characters.
char* ProfileGetSecret(const char* section, const char* key, char* buf, size_t size);
// A binary block of exactly size bytes in the structure form; 1 on success. Adds
// nothing to the file.
int ProfileGetStruct(const char* section, const char* key, void* block, size_t size);

// Setters give 1 when the file now holds the value, 0 when it was refused.
// A null text deletes the key.
int ProfileSetString(const char* section, const char* key, const char* text);
// Drops the base folder from the front of the path when one is set and the rest is
// relative, so that ProfileGetPath reads the same path back.
int ProfileSetPath(const char* section, const char* key, const char* path);
int ProfileSetBool(const char* section, const char* key, int flag);
int ProfileSetInt(const char* section, const char* key, int32_t value);
int ProfileSetUInt64(const char* section, const char* key, uint64_t value);
// Stores a secret of at most 31 characters enciphered; an empty text as an empty
// value. Refused (logged) while no cipher key is configured or for a longer text.
int ProfileSetSecret(const char* section, const char* key, const char* text);
int ProfileSetStruct(const char* section, const char* key, const void* block, size_t size);
// Deletes every key of the section whose value is empty.
void ProfileRemoveEmptyKeys(const char* section);
// [main] name of the given profile file (added there when missing), in a buffer of
// 128 bytes of the calling thread.
const char* ProfileGetName(const char* profilePath);

// ---- test seam ------------------------------------------------------------------------
// Forgets the profile path and the base-folder cache, so that a test can point the
// next use at a new place.
void ProfileResetForTest();
