// Whole blocks deflated in the zlib format (what a PDF FlateDecode stream and a TIFF
// Adobe Deflate strip hold) with libdeflate, which codes a block held in memory with less
// processor time than zlib's streaming deflate. Compressors are kept for reuse.
#pragma once
#include <stddef.h>
#include <stdint.h>

// Deflates size bytes at level (1..12; zlib's levels 1..9 mean the same trade of speed
// for size) into a new heap block (the caller frees it); its length goes to *packedSize.
// Null on short memory.
uint8_t* DeflateBlock(const uint8_t* data, size_t size, int level, size_t* packedSize);
