// The growing byte block of the document writers.
#include "fax/byte_buffer.h"

#include <stdlib.h>
#include <string.h>

#include <algorithm>

// Grows one heap block by realloc as bytes are appended; freeing returns the record to its empty
// state, ready for new appends.
void ByteBufferInit(ByteBuffer* buffer) {
  if (!buffer) return;
  buffer->size = 0;
  buffer->capacity = 0;
  buffer->data = nullptr;
}

int ByteBufferAppend(ByteBuffer* buffer, const void* bytes, uint32_t n) {
  if (!buffer || !bytes || n == 0) return 1;
  // Summed in 64 bits, since a 32-bit sum could wrap and pass the capacity test.
  uint64_t needed = uint64_t{buffer->size} + n;
  if (needed > buffer->capacity) {
    // With 100000 bytes filling the block, appending 10 adds 25000 spare and allocates 125010.
    uint64_t spare = std::clamp<uint64_t>(buffer->size / 4, 16384, 1048576);
    uint64_t capacity = std::min<uint64_t>(needed + spare, UINT32_MAX);
    if (needed > capacity) return 0;  // the size field cannot hold it
    // Kept apart from data because a failed realloc leaves the old block allocated.
    uint8_t* grown = static_cast<uint8_t*>(realloc(buffer->data, capacity));
    if (!grown) return 0;
    buffer->data = grown;
    buffer->capacity = static_cast<uint32_t>(capacity);
  }
  memcpy(buffer->data + buffer->size, bytes, n);
  buffer->size = static_cast<uint32_t>(needed);
  return 1;
}

void ByteBufferFree(ByteBuffer* buffer) {
  if (!buffer) return;
  free(buffer->data);
  ByteBufferInit(buffer);
}
