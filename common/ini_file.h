// INI files on disk with the classic profile calls: read a value, write or delete a
// key, read and write a binary block in the structure form, list a section's keys.
// Readers take no lock: a writer locks the folder, reads the file afresh, and replaces it by
// writing a new file beside it and renaming that over it, so a reader always sees a
// whole file and two writers never lose each other's keys.
#pragma once
#include <stddef.h>

#include <functional>
#include <string>
#include <vector>

#include "common/ini_text.h"

// Reads the file into doc; a missing file gives an empty document. 0 when the file
// exists but cannot be read.
int IniLoad(const char* path, IniDocument* doc);
// Runs edit on the file's current text under the file lock; when edit returns 1 the
// result replaces the file (created when missing, keeping the old file's mode). 1 when
// the file now holds the edit (or edit changed nothing), 0 when it could not be
// written or edit returned -1.
int IniUpdate(const char* path, const std::function<int(IniDocument*)>& edit);
// Opens the lock file of the INI file at path, whose exclusive flock IniUpdate holds: a
// file of mode 0600 in this user's runtime folder, named after the file's folder (device
// and inode) and name, so nothing is added beside the file and no other user can open
// it. -1 when it cannot be opened.
int IniOpenLock(const char* path);

// The value as a reader gets it (quotes dropped) in value; 1 when the key stands in
// the file with '=', else 0 with value emptied.
int IniGetString(const char* path, const char* section, const char* key, std::string* value);
// Writes the key's value, or deletes the key for a null value; 1 on success.
int IniWriteString(const char* path, const char* section, const char* key, const char* value);
// Adds the key with an empty value when the file lacks it; a present key leaves the
// file untouched. 1 on success.
int IniEnsureKey(const char* path, const char* section, const char* key);
// Reads a block of exactly size bytes stored in the structure form; 0 when missing or
// not a valid form of that size.
int IniGetStruct(const char* path, const char* section, const char* key, void* block, size_t size);
int IniWriteStruct(const char* path, const char* section, const char* key, const void* block, size_t size);
// The section's key names in file order; 0 when the section is missing.
int IniListKeys(const char* path, const char* section, std::vector<std::string>* names);
