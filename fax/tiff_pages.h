// A TIFF file read one page at a time into a page raster that is reused from page to
// page. Opening walks the wanted directories first, so that the page count, each page's
// size and an unreadable directory are known before any pixel memory is taken.
#pragma once
#include <stdint.h>

#include "fax/bmp.h"

struct tiff;
struct PageSamples;

struct TIFFPageReader {
  struct tiff* tif;
  const char* path;
  int first;       // number of the first page read (from 1)
  int count;       // pages that will be read
  int read;        // pages read so far
  int64_t pixels;  // FaxPageWork (document_bound.h) summed over those pages
  int64_t largest; // width x height of the largest of them
  int badPage;     // the page (from 1) that a failing open or read is about, else 0
};

// Opens path and walks the directories of pages first .. first+count-1 (first outside
// 1..268435455 counts as 1; count 0 or less: all pages). 0 when the pages can be read
// one by one; else a TIFFRead* code of tiff_io.h with reader->badPage naming the page:
// TIFFReadOpenFailed, TIFFReadBadDirectory (a directory that the library cannot read
// while the one before it names it), TIFFReadNoMemory (a page side above 32768) or
// TIFFReadPageTooLarge (more than BmpMaxReadPixels), or TIFFReadDocumentTooLarge (the
// document beyond its bound, document_bound.h: the file has a directory past
// FaxMaxDocumentPages, where the walk stops and reader->count is FaxMaxDocumentPages + 1,
// or the pages' FaxPageWork together is above FaxMaxDocumentPixels). The reader is
// closed on failure.
int TIFFPagesOpen(TIFFPageReader* reader, const char* path, int first, int count);
// Reads the next page into *page. The page's pixel block is kept when it holds the
// same number of pixels, else replaced; its text becomes the page's description (or
// null) and its colour class the file's. Black-and-white strips are decoded straight
// into the page; every other kind of page goes through the library's RGBA interface.
// 0, or TIFFReadRefused, TIFFReadRenderFailed or TIFFReadNoMemory (the page then holds
// no pixels); reading past the last page gives TIFFReadBadArgument.
int TIFFPagesRead(TIFFPageReader* reader, Bmp* page);
// Reads page index (from 0, of the reader's pages) as TIFFPagesRead reads the next page;
// the pages can be read in any order.
int TIFFPagesReadAt(TIFFPageReader* reader, int index, Bmp* page);
// Reads page index as black-and-white bits into *bits (its block kept when large
// enough) when it is one that TIFFPagesRead decodes row by row; its text becomes the
// page's description. 0; TIFFReadNotBilevel (nothing read) for any other kind of page;
// else a code as TIFFPagesRead gives.
int TIFFPagesReadBits(TIFFPageReader* reader, int index, PageSamples* bits);
// Opens a second reader on the file of an open one, for reading its pages on another
// thread: the same pages, not walked again. 0, TIFFReadOpenFailed or TIFFReadBadArgument.
int TIFFPagesOpenAnother(const TIFFPageReader* from, TIFFPageReader* reader);
// Closes the file (nothing for a closed reader).
void TIFFPagesClose(TIFFPageReader* reader);
