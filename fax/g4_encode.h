// Group 4 (two-dimensional, no end-of-line codes) coding of black-and-white rows into a
// TIFF strip: each row is coded against the row above from the places where their
// colours change, the codes are packed from the low bit of each byte on (fill order 2)
// and the strip ends with the end-of-facsimile block, as the TIFF library codes it.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include <vector>

struct G4Strip {
  int width = 0;
  std::vector<uint32_t> changes[2];  // the coded row's and the row above's change places
  int current = 0;                   // which of the two is the coded row's
  std::vector<uint8_t> bytes;        // the strip so far
  uint64_t pending = 0;              // codes not yet in bytes, the first in bit 0
  int pendingBits = 0;
};

// Begins a strip of rows of width pixels (the row above the first is white). 1, or 0
// for a bad width or short memory.
int G4StripBegin(G4Strip* strip, int width);
// Codes the next row: one bit a pixel, 1 = white, the first pixel in the high bit of
// the first byte; bits behind the width are not read as pixels. 1, or 0 on short memory.
int G4StripAddRow(G4Strip* strip, const uint8_t* row);
// Ends the strip and hands its bytes to out. 1, or 0 on short memory.
int G4StripEnd(G4Strip* strip, std::vector<uint8_t>* out);
