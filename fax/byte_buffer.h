// ByteBuffer: the growing byte block in which a document is assembled. The buffer owns
// data until a writer hands the block to its caller.
#pragma once
#include <stdint.h>

struct ByteBuffer {
  uint32_t size;      // bytes held
  uint32_t capacity;  // bytes allocated
  uint8_t* data;      // heap block, null while nothing was appended
};

// Sets all three fields to 0 (nothing for null).
void ByteBufferInit(ByteBuffer* buffer);
// Appends n bytes; the block grows with spare room of a quarter of the held size, at
// least 16 KiB and at most 1 MiB. Nothing happens (result 1) for a null buffer, null
// bytes or n of 0. 0 when the block cannot grow: the buffer keeps what it held.
int ByteBufferAppend(ByteBuffer* buffer, const void* bytes, uint32_t n);
// Frees data and sets all three fields to 0 (nothing for null).
void ByteBufferFree(ByteBuffer* buffer);
