// TIFF input and output over libtiff: pages read through the library's RGBA interface
// into page rasters, page rasters written as multi-page files (CCITT Group 4 for
// black-and-white pages, Adobe Deflate for all others). Library messages go through
// per-file handlers, so calls on several threads never see each other's handlers.
#pragma once
#include <stdarg.h>
#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "common/file_replace.h"
#include "fax/bmp.h"

// Result codes of TIFFReadEx besides the page count.
enum {
  TIFFReadBadArgument = -1,  // null page array pointer or path
  TIFFReadNoMemory = -6,     // a page's pixels could not be allocated (or the page is larger than 32768)
  TIFFReadPageTooLarge = -7, // a page has more pixels than BmpMaxReadPixels
  TIFFReadDocumentTooLarge = -8,  // the document is beyond its bound (document_bound.h)
  TIFFReadRefused = -103,    // the RGBA interface refused a page (its message is logged)
  TIFFReadRenderFailed = -105,
  TIFFReadBadDirectory = -107,  // a page's directory cannot be read
  TIFFReadNotBilevel = -108,    // TIFFPagesReadBits: the page is not plain black and white
  TIFFReadOpenFailed = -207,
};

// Reads pages first .. first+count-1 (counted from 1; first outside 1..268435455
// counts as 1; count 0 or less means all) into a new heap array in *pages (set to null
// once the file is open; free each page with BmpFree, then the array). Returns the
// number of pages read or a code above; on a failing page every page read so far is
// released and *pages stays null. Library errors are logged as "TIFF error in %s: %s",
// warnings dropped.
int TIFFReadEx(Bmp** pages, const char* path, int first, int count);
// TIFFReadEx of all pages.
int TIFFRead(Bmp** pages, const char* path);
// Number of directories (pages) of the file, 0 when it cannot be opened. Library
// messages are dropped.
int TIFFPageCount(const char* path);

// Writes count pages; mode "w" creates or empties the file, "a" adds the pages behind
// the existing ones. quality is the Deflate level of gray and colour pages. 1 when every
// page was written and the file closed; 0 when the file cannot be opened (logs "file
// write error: can't open <%s>") or a write fails (a file this call created or emptied
// is then removed). Library messages are not reported.
int TIFFWritePages(const char* path, const char* mode, const Bmp* pages, int count, int quality);
// A TIFF file written one page at a time, as TIFFWritePages writes it: Open (count is
// the page count the pages' numbers carry), AddPage for each page, Close. A failing
// step gives 0 and removes a file that Open created or emptied; Abandon does the same
// on the caller's behalf.
struct TIFFDocument {
  struct tiff* tif = nullptr;
  FileReplace file = {-1, nullptr, "", ""};  // the new file that replaces the target at the close
  int count = 0, written = 0, quality = 0;
  char software[64] = "";
};
int TIFFDocumentOpen(TIFFDocument* document, const char* path, const char* mode, int count, int quality);
int TIFFDocumentAddPage(TIFFDocument* document, const Bmp* page);
int TIFFDocumentClose(TIFFDocument* document);
// Ends the document in its new file and flushes it to disk, without putting it at the
// target: the new file goes to *file, for the caller to commit or abort
// (common/file_replace.h), and the document is empty. 1; 0 when a write fails (the new
// file is then removed and *file holds none).
int TIFFDocumentComplete(TIFFDocument* document, FileReplace* file);
// A page coded ahead of its place in a document, so that pages can be coded side by side
// on threads and written in order: its tags and the strip the library codes for it.
struct TIFFCodedPage {
  std::vector<uint8_t> strip;
  int width = 0, height = 0, colorClass = 0;
  bool hasText = false;
  std::string text;
};
// Codes the page as TIFFDocumentAddPage would write it into a document of that quality
// (Deflate level), on any thread. 1, or 0 for a page without pixels or short memory.
int TIFFPageCode(const Bmp* page, int quality, TIFFCodedPage* coded);
// TIFFPageCode of a fitted black-and-white page (page_samples.h): the same strip as from
// the raster of the same pixels.
int TIFFPageCodeFitted(const struct FittedPage* fitted, int quality, TIFFCodedPage* coded);
// The coded page of a fitted gray page (page_samples.h) from the zlib stream of its rows
// (one byte a pixel, top down, no predictor) that another writer made of them: the very
// stream serves as the Adobe Deflate strip, so the rows are not deflated twice. 1, or 0
// for a page that is not gray or short memory.
int TIFFPageCodeFromStream(const struct FittedPage* fitted, const uint8_t* stream, size_t size,
                           TIFFCodedPage* coded);
// Writes a coded page as the document's next page: the same bytes TIFFDocumentAddPage
// writes for that page. Failures as there.
int TIFFDocumentAddCoded(TIFFDocument* document, const TIFFCodedPage* coded);
void TIFFDocumentAbandon(TIFFDocument* document);
// Deflate level of TIFFWrite.
constexpr int TIFFDefaultQuality = 3;
// TIFFWritePages with mode "w" and quality 3.
int TIFFWrite(const char* path, const Bmp* pages, int count);
// Mode "w", quality clamped to 3..9.
int TIFFWriteQ(const char* path, const Bmp* pages, int count, int quality);
// Mode "a", quality 3.
int TIFFAppend(const char* path, const Bmp* pages, int count);
// Mode "a", quality clamped to 3..9.
int TIFFAppendQ(const char* path, const Bmp* pages, int count, int quality);

// A TIFF document held in memory, all pages, each fitted to 1728 x 2338: the page
// count, or 0 on any failure (logs "error: TIFFParse: can't create temporary file",
// "error: TIFFParse: bad format" or "error: TIFFParse: bad or no content").
int TIFFParse(Bmp** pages, const uint8_t* data, int length);
// The same for a page range as TIFFReadEx takes it.
int TIFFParseEx(Bmp** pages, const uint8_t* data, int length, int first, int count);

// Logs a library error as "TIFF error in %s: %s" (module, message cut to 511 bytes).
void TIFFLogError(const char* module, const char* format, va_list args);

// The pixel with its first and third bytes exchanged.
uint32_t PixelSwapRB(uint32_t pixel);
// (R + G + B) / 3 of the pixel's colour bytes.
uint32_t PixelGrayAverage(uint32_t pixel);
