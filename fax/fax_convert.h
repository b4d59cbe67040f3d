// Fax document conversion: a fax document held in memory (SFF, TIFF or PDF) turned
// into the wanted files next to a base path; the whole-file routines around it; the
// table of buffer slots in which a document is collected piece by piece; and the
// binding of the optional PDF-to-TIFF converter library.
#pragma once
#include <stdint.h>

#include "fax/bmp.h"
#include "fax/fax_format_mask.h"

// The fax page every TIFF and PDF input page is fitted to.
constexpr int FaxPageWidth = 1728;
constexpr int FaxPageHeight = 2338;
// The preview of the first page fits this box.
constexpr int FaxPreviewWidth = 216;
constexpr int FaxPreviewHeight = 292;
constexpr int FaxSlotCount = 256;

// Data kinds of FaxDataKind.
enum {
  FaxDataOther = 0,
  FaxDataSFF = 1,
  FaxDataTIFF = 2,
};

// ---- start-up and the converter ---------------------------------------------------

// Empties the slot table and binds the PDF converter (FaxLoadPdfConverter); logs "PDF
// support enabled" when it was found. 1.
int FaxInit();
// Nothing (the converter library stays loaded).
void FaxExit();
// Loads the converter library "tools/pdf2tiff.so", else "pdf2tiff.so", both in the
// running program's folder, and binds its export `pdf2tiff`. Bound at most once per
// process; 1 when bound (now or before), else 0.
int FaxLoadPdfConverter();
// Runs the bound converter: writes the TIFF at tiffPath from the PDF at pdfPath at
// resolution dots per inch. Its result (0: written); -1 when no converter is bound.
int FaxPdfToTiff(const char* tiffPath, const char* pdfPath, int resolution);
// 1 while a converter is bound.
int FaxPdfSupported();

// ---- slots -----------------------------------------------------------------------

// Takes the free slot with the lowest index, empty, and returns its index; -1 when all
// 256 are taken (logs "fax error: no resources available") or the slot lock could not
// be had.
int FaxSlotOpen();
// Appends length bytes to the slot. Until the slot holds data, bytes before the first
// "Sfff" are skipped and bytes without it are dropped (still 1). 0 for an index outside
// 0..255, a slot that is not taken or a buffer that cannot grow (the slot keeps its data).
int FaxSlotWrite(int index, const uint8_t* bytes, int length);
// Frees the slot's data and marks it free; nothing for a bad index or a free slot.
void FaxSlotClose(int index);
// FaxConvert of the slot's data; 0 without touching *pages for a bad index, a free
// slot or a slot without data.
FaxFormatMask FaxSlotConvert(int index, const char* basePath, FaxFormatMask wanted, int* pages);
// The data held by a taken slot: 1 with *data and *size set, 0 for a bad index, a free
// slot or a slot without data.
int FaxSlotData(int index, const uint8_t** data, int32_t* size);

// ---- conversion ---------------------------------------------------------------------

// Writes the wanted files of the document at basePath with each file's extension set
// (".sff", ".pdf", ".tif", ".png"); returns the bits of the files written and puts the
// page count into *pages (0 on failure). TIFF and PDF pages are fitted to the fax page;
// an SFF document is written unchanged as the SFF file, other documents' SFF files code
// a dithered copy of every page that is not black and white. PDF input needs the
// converter. Pages are read and written one at a time. A document that is damaged (a
// TIFF directory or page that cannot be read), too large (BmpMaxReadPixels a page, the
// document bound of document_bound.h in all) or runs out of memory gives 0 (logged) and
// leaves every file at the target as it was; an SFF document cut short keeps the pages read and logs how it ended.
FaxFormatMask FaxConvert(const uint8_t* data, int32_t length, const char* basePath, FaxFormatMask wanted,
                         int* pages);
// FaxDataTIFF for "II*\0" or "MM\0*", FaxDataSFF for "Sfff", else FaxDataOther (also for
// null data or fewer than four bytes).
int FaxDataKind(const uint8_t* data, int32_t length);

// ---- whole files (each logs its failures; heap blocks are freed by the caller) -----

// All pages of the TIFF file with the logo laid over them, dithered, as one SFF
// document; its length in *size, the page count in *pages once the pages were read.
// Null for a missing file (logs "error: can't open file '%s'") or no readable page
// (both outs untouched).
uint8_t* TIFFToSFF(const char* path, int32_t* size, int32_t* pages);
// TIFFToSFF of a TIFF document in memory, through a temporary file.
uint8_t* TIFFDataToSFF(const uint8_t* data, int32_t length, int32_t* size, int32_t* pages);
// The whole TIFF file (length in *size) once its pages were found readable; null for a
// missing file (logs "error: can't open <%s>") or no readable page (*pages receives
// the reader's result).
uint8_t* TIFFReadChecked(const char* path, int32_t* size, int32_t* pages);
// The preview of the first page within maxWidth x maxHeight as PNG; 1 when written.
int TIFFToPNG(const char* tiffPath, const char* pngPath, int maxWidth, int maxHeight);
// All pages of the TIFF file as PDF; the PDF writer's result, 0 for a missing file or
// a file without pages.
int TIFFToPDF(const char* tiffPath, const char* pdfPath);
// The page descriptions of a TIFF document in memory joined by one space between pages,
// in a new heap text; null for data that is not TIFF, no readable page or no page with
// a description.
char* TIFFGetDescriptions(const uint8_t* data, int32_t length);

// ---- self-tests -------------------------------------------------------------------------

// Prints the page count and the time to read the pages one at a time. 1.
int TIFFReadTest(const char* path);
// Fits every page of the TIFF file to the fax page and writes them to path + ".fit.tif"
// and path + ".fit.pdf".
void FitTest(const char* path);
