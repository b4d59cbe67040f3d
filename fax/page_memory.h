// Blocks of a page's size (page bits, fitted rows, samples to compress) mapped straight
// from the system and unmapped when released, so that a long document's pages leave no
// freed memory resident in the allocator's per-thread pools. Smaller blocks come from malloc.
#pragma once
#include <stddef.h>
#include <stdint.h>

// Blocks of this size and more are mapped; smaller ones are malloc's.
constexpr size_t PageMemoryMappedMin = size_t{128} << 10;

// A block of size bytes, or null on short memory. With largePages (for a block written in
// full right after it is taken) a block of 2 MB and more starts on a 2 MB boundary and is
// backed with 2 MB pages where the system offers them (a hint), which saves the faults
// of hundreds of small pages, and a smaller one has its pages made when it is mapped;
// a block written only in part keeps small pages, made as they are first written.
uint8_t* PageMemoryTake(size_t size, bool largePages = false);
// Gives back a block of PageMemoryTake; size is the size it was taken with (which tells
// a mapped block from a malloc'd one). Nothing for null.
void PageMemoryRelease(void* block, size_t size);
