// Rows of 32-bit pixels and bit masks of their black pixels, both ways (private to the
// SFF codec): the writer codes a row from its mask, the reader decodes a line into a
// mask and writes the row from it. Each step has a plain form for any x86-64 processor
// and a wide form for processors with 512-bit vectors, chosen at run time; both give
// the same result.
#pragma once
#include <stddef.h>
#include <stdint.h>

constexpr int SFFMaskWords = 27;      // a coded row: 1728 pixels, 64 a word
constexpr int SFFLineMaskWords = 39;  // the widest line the reader takes (2432 pixels)

// Sets bit x of mask (word x / 64, bit x % 64) for each black pixel x below n (0..1728);
// the other bits of the SFFMaskWords words are 0. Black means the three colour bytes are
// all 0; the alpha byte does not count.
void SFFBlackMask(const uint32_t* px, int n, uint64_t* mask);

// The places where the runs of a coded row's mask (SFFMaskWords words) end, that is where
// a pixel's colour differs from the one before it (white before the row), in rising
// order into ends; returns their count (0 for a white row). ends holds SFFRunEndsRoom
// entries: the wide form stores up to 32 scratch entries behind the count.
constexpr int SFFRunEndsRoom = 1728 + 32;
int SFFRunEnds(const uint64_t* mask, uint16_t* ends);

// Writes count pixels (at most 2432) from row: black (BmpBlack) where bit x of mask is
// set, white (BmpWhite) elsewhere. The stores bypass the cache where they fill whole
// lines of it (a page is far larger than the caches and need not be read to be
// written); the caller fences them (_mm_sfence) before the pixels are handed on. mask
// holds SFFLineMaskWords words.
void SFFPutRow(uint32_t* row, size_t count, const uint64_t* mask);

// The two forms of each, for the tests: the wide ones run only where SFFWideRowBitsRun()
// says so.
void SFFBlackMaskPlain(const uint32_t* px, int n, uint64_t* mask);
void SFFBlackMaskWide(const uint32_t* px, int n, uint64_t* mask);
int SFFRunEndsPlain(const uint64_t* mask, uint16_t* ends);
int SFFRunEndsWide(const uint64_t* mask, uint16_t* ends);
void SFFPutRowPlain(uint32_t* row, size_t count, const uint64_t* mask);
void SFFPutRowWide(uint32_t* row, size_t count, const uint64_t* mask);
bool SFFWideRowBitsRun();
