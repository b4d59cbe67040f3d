// The bit set that names the files made from one fax document: a caller passes the set
// it wants, the maker returns the set it wrote (0: none). Every file lies next to one
// base path, the base path's extension replaced by the extension of its bit.
#pragma once
#include <stdint.h>

typedef int32_t FaxFormatMask;

enum : int32_t {
  FaxFormatSFF = 1,   // ".sff": the document as an SFF file
  FaxFormatPDF = 2,   // ".pdf": one PDF page per fax page
  FaxFormatTIFF = 4,  // ".tif": one multi-page TIFF file
  FaxFormatPNG = 8,   // ".png": a preview of the first page, at most 216 x 292 pixels
  FaxFormatAll = FaxFormatSFF | FaxFormatPDF | FaxFormatTIFF | FaxFormatPNG,
};

// The file extension (with its dot) of one format bit; NULL for anything that is not
// exactly one of the four bits.
inline const char* FaxFormatExtension(FaxFormatMask bit) {
  switch (bit) {
    case FaxFormatSFF: return ".sff";
    case FaxFormatPDF: return ".pdf";
    case FaxFormatTIFF: return ".tif";
    case FaxFormatPNG: return ".png";
    default: return nullptr;
  }
}
