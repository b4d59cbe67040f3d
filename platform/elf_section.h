// Finds a named section in an ELF file (32 or 64 bit, little-endian) through a read
// callback, so that a file's own data can be read without loading it. Every offset and
// count of the file is checked against the file size before use.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include <vector>

// Reads length bytes at offset into dest; 1 when all were read, else 0.
typedef int (*ElfReadFn)(void* context, uint64_t offset, void* dest, size_t length);

// Looks for the first section called name that has bytes in the file (not a bss-like
// section). 1 with its file offset and size (both inside the file); 0 when the data is
// no ELF file of a kind read here, is damaged, or has no such section.
int ElfFindSection(ElfReadFn read, void* context, uint64_t fileSize, const char* name, uint64_t* offset,
                   uint64_t* size);

// Fills out with the bytes of the section called name in the ELF file at path, read
// without loading the file. 1 on success; 0 when the file cannot be read, is no ELF
// file read here, is damaged or has no such section.
int PlatformReadElfSection(const char* path, const char* name, std::vector<uint8_t>& out);
