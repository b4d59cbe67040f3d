// Reads one named section of an ELF file without loading it: how the version record
// of a program and the message table of the event-log library are found, the way
// Windows reads resources from a file it does not run.
#pragma once
#include <stdint.h>

#include <vector>

// Fills out with the bytes of the section called name in the 64-bit little-endian ELF
// file at path. 1 on success; 0 when the file cannot be read, is not such an ELF file,
// is damaged (every offset and size is checked against the file) or has no section of
// that name.
int PlatformReadElfSection(const char* path, const char* name, std::vector<uint8_t>& out);
