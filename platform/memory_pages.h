// The pages of a block made at once: a block that is written in full right after it is
// taken gets its pages in one call rather than one page fault at a time as the writes
// reach them.
#pragma once
#include <stddef.h>

// Makes the whole pages inside [data, data + length) present and writable, where the
// system offers it; nothing happens where it cannot.
void PlatformPopulatePages(void* data, size_t length);
