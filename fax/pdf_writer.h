// The PDF writer: page rasters written as a PDF 1.2 file, one A4 page per raster, each
// page showing its raster as a full-page image. The text of the file is fixed line by
// line (CR LF line ends); only the numbers in it vary.
#pragma once
#include <stdint.h>
#include <stdio.h>

#include <string>
#include <vector>

#include "common/file_replace.h"
#include "fax/bmp.h"

struct FittedPage;

// Writes count pages to path (created or emptied). 1 once every byte was written and
// the file closed. 0 without creating anything for null pages or count below 1; 0 with
// "file write error: can't open <%s>" logged when the file cannot be created; 0 when a
// write, an allocation or the compression fails (a regular file this call created or
// emptied is then removed).
int PDFWriteFile(const char* path, const Bmp* pages, int count);
// A PDF file written one page at a time: Open writes everything but the images (the
// page count fixes the object numbers), AddPage the image of the next page, Close the
// cross-reference section once all pages were added. A failure (the file cannot be
// created: logged as PDFWriteFile does; an image that cannot be made; fewer pages than
// announced; a write error) gives 0 and removes the half-written file; Abandon
// removes it on the caller's behalf.
struct PDFDocument {
  FILE* file = nullptr;                          // the new file's stream (owned by replace)
  FileReplace replace = {-1, nullptr, "", ""};  // the new file that replaces the target at the close
  std::vector<long> offsets;                     // the objects' byte offsets so far
  int count = 0;                                 // pages announced
  int written = 0;                               // pages added
};
// A page's image samples as PDFPageImage packs them, then compressed: the steps can
// run on other threads than the writing, and pages can be compressed side by side.
struct PDFImage {
  uint8_t* data = nullptr;  // samples, or the compressed stream once compressed
  size_t size = 0;
  int colorClass = 0, width = 0, height = 0;
  bool compressed = false;
};
// Packs the page's samples into *image (its class, width and height noted); 1, or 0 for
// a null or empty page or short memory.
int PDFPageSamples(PDFImage* image, const Bmp* page);
// Compresses the samples in place (Deflate level 6, zlib format); 1, or 0 when that
// fails (the image is then empty).
int PDFImageCompress(PDFImage* image);
void PDFImageFree(PDFImage* image);
// The compressed image of a fitted black-and-white page (page_samples.h): the bytes
// PDFPageSamples packs from the raster of the same pixels, compressed as
// PDFImageCompress does. 1, or 0 on short memory or a failed compression.
int PDFImageFromFitted(PDFImage* image, const FittedPage* fitted);
int PDFDocumentOpen(PDFDocument* document, const char* path, int count);
int PDFDocumentAddPage(PDFDocument* document, const Bmp* page);
// Writes a compressed image as the next page's image and frees it (also on failure).
int PDFDocumentAddImage(PDFDocument* document, PDFImage* image);
int PDFDocumentClose(PDFDocument* document);
// Ends the document in its new file and flushes it to disk, without putting it at the
// target: the new file goes to *file, for the caller to commit or abort
// (common/file_replace.h), and the document is empty. 1; 0 when the document is not
// whole or a write fails (the new file is then removed and *file holds none).
int PDFDocumentComplete(PDFDocument* document, FileReplace* file);
void PDFDocumentAbandon(PDFDocument* document);
// Formats into a 1024-byte text (cut to 1023 characters) and writes it to file;
// returns the bytes written. A doubled percent sign in format writes one.
int PDFPrintf(FILE* file, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Packs the page's pixels as its colour class (BmpColorClass, into *colorClass)
// requires: class 0 one bit per pixel, 0 = black (colour bytes all at most 4), rows padded
// to whole bytes; class 1 the green byte; class 2 red, green, blue. Compresses the
// samples as PDFImageCompress does into a new heap block in *data (the caller frees it) and
// returns its size. 0 with *data null for a null page or when memory runs out or the
// compression fails.
uint32_t PDFPageImage(uint8_t** data, const Bmp* page, int* colorClass);
