// CRC-32 of zlib and PNG (reflected polynomial 0xEDB88320, start and final value
// inverted), computed a byte at a time from a table built at compile time.
#pragma once
#include <stddef.h>
#include <stdint.h>

// Continues the CRC previous (0 to start) over length bytes of data and returns the new
// value; a CRC over several pieces is made by passing each result to the next call.
// Zero bytes give previous unchanged; a null data pointer gives 0.
uint32_t Crc32(uint32_t previous, const void* data, size_t length);
