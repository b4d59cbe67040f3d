// The structured fax file (SFF): documents held in memory read into page rasters and
// page rasters written as documents. Page lines are coded with the one-dimensional
// modified Huffman code, bits packed least significant first, one record per line.
#pragma once
#include <stdint.h>
#include <stdio.h>

#include "fax/bmp.h"
#include "fax/byte_buffer.h"

// One entry of the code tables: run length, code bits (first transmitted bit in bit 0)
// and code length. Per colour 105 entries: terminating codes 0..63, make-up codes
// 64..1728, extended make-up codes 1792..2560 and the end-of-line entry (run 4095).
struct SFFCode {
  uint16_t run;
  uint16_t code;
  uint16_t length;
};
constexpr int SFFCodesPerColor = 105;
constexpr uint16_t SFFEndOfLineRun = 4095;
// SFFCodeTable[0] white, [1] black.
extern const SFFCode SFFCodeTable[2][SFFCodesPerColor];

// The pixels of one coded row; wider pages are cut to it.
constexpr int SFFRowPixels = 1728;
// Bytes behind the end of the document header: the writer's creator text.
extern const char SFFCreatorText[41];

// Reads a document: -1 when pages or data is null, length is below 20, the identifier
// is not "Sfff" or the version is not 1 (*pages stays null); 0 when fewer than 19 bytes
// remain from the first page header; else the number of pages decoded into a new heap
// array in *pages (free each page with BmpFree, then the array). Every read stays
// inside data: a line record cut by the end of the data ends its page, and a record
// that runs past the end ends the document. When a page cannot be allocated, or the
// pages so far would need more than BmpMaxDocumentRasterBytes, the result is the number
// of pages completed before it (below the page count SFFPagesOpen gives) and
// "SFFRead: %d of %d pages read: %s" is logged with the reason.
int SFFRead(Bmp** pages, const uint8_t* data, uint32_t length);
// How the pages of a document end (SFFPageReader.ending).
enum {
  SFFEndOfDocument = 0,     // the end-of-document page header
  SFFEndNoEndHeader = 1,    // the data ends behind a page, without that header
  SFFEndCut = 2,            // the data ends inside a page header or before a page's data
  SFFEndBadPageHeader = 3,  // a page header that fails its checks
};
// A document held in memory read one page at a time into a page raster that is reused.
struct SFFPageReader {
  const uint8_t* data;
  uint32_t length;
  const uint8_t* p;   // the next page header
  int64_t r;          // bytes from p to the end of the data
  int count;          // pages the document holds
  int read;           // pages read so far
  int64_t pixels;     // FaxPageWork (document_bound.h) of the pages, summed
  int64_t bitsBytes;  // bytes of page bits (page_samples.h) the largest page needs
  int ending;         // SFFEnd*: how the pages end
};
// Checks the document header as SFFRead does (-1 for a fault) and walks the page
// headers and records without decoding: the result is the page count (also in
// reader->count), with the pixels the pages count toward the document bound, the
// largest page's bytes of bits and how they end.
int SFFPagesOpen(SFFPageReader* reader, const uint8_t* data, uint32_t length);
// Decodes the next page into *page, keeping its pixel block when it holds at least as
// many pixels (the block may then be larger than the page), else replacing it. 1, or 0
// past the last page or when memory is short (the page then holds no pixels).
int SFFPagesRead(SFFPageReader* reader, Bmp* page);
// SFFPagesRead into the page's bits (page_samples.h) instead of a raster: the same
// pixels, the block of bits kept when it is large enough, else replaced by one that
// holds the document's largest page (so that a block is taken once for a document).
// 1, or 0 past the last page or when memory is short (the bits are then empty).
int SFFPagesReadBits(SFFPageReader* reader, struct PageSamples* bits);
// A few words on how the pages ended, for the log.
const char* SFFEndingText(int ending);
// The whole document for count pages in a new heap block (the caller frees it), its
// length in *size when size is not null. Null when pages is null or memory runs out.
uint8_t* SFFWrite(const Bmp* pages, int count, uint32_t* size);
// A document assembled one page at a time: Begin with the page count, AddPage for each
// page, then Finish hands out the whole document (or Abandon drops it). Once a step
// fails (memory), the later ones do nothing and Finish gives null. A document begun
// with a sink (BeginTo) is written to it as its pages are added, so that only the page
// being added is held; End then completes it there.
struct SFFDocument {
  ByteBuffer buffer;  // the bytes not yet written to the sink (all of them without one)
  int64_t previous;   // offset of the last page header, -1 before the first page
  int ok;
  FILE* sink;         // the caller's stream the pages go to, or null
  uint32_t flushed;   // bytes written to the sink
};
int SFFDocumentBegin(SFFDocument* document, int count);
// SFFDocumentBegin for a document written to sink (an open stream the caller keeps) as
// its pages are added; a failed write counts as a failed step.
int SFFDocumentBeginTo(SFFDocument* document, int count, FILE* sink);
int SFFDocumentAddPage(SFFDocument* document, const Bmp* page, int dither);
// A page coded ahead of its place in a document, so that pages can be coded side by side
// on threads and added in order: its header and records (both page offsets 0) in a new
// ByteBuffer, as SFFDocumentAddPage codes them (with dither, from dithered rows). 1, or
// 0 for a null page or short memory (coded is then empty).
int SFFPageCode(const Bmp* page, int dither, ByteBuffer* coded);
// The same of a fitted black-and-white page (page_samples.h): the same bytes as from the
// raster of the same pixels.
int SFFPageCodeFitted(const struct FittedPage* fitted, int dither, ByteBuffer* coded);
// Adds a coded page as the document's next page: the same bytes SFFDocumentAddPage
// gives. 1, or 0 once memory ran out (or for an empty coded page); coded stays the
// caller's.
int SFFDocumentAddCoded(SFFDocument* document, const ByteBuffer* coded);
// The document in a new heap block (the caller frees it), its length in *size; null
// when a step failed or the document has a sink. The SFFDocument is empty afterwards.
uint8_t* SFFDocumentFinish(SFFDocument* document, uint32_t* size);
// Completes a document begun with a sink: the end-of-document header is written and the
// sink flushed. 1 with the document's length in *size (when not null); 0 when a step
// failed or there is no sink. The SFFDocument is empty afterwards.
int SFFDocumentEnd(SFFDocument* document, uint32_t* size);
void SFFDocumentAbandon(SFFDocument* document);
// Writes SFFWrite's document to a file (created or emptied). 1 when every byte was
// written; 0 for a null path or pages, count below 1, an empty document or any file
// failure. Logs nothing.
int SFFWriteFile(const char* path, const Bmp* pages, int count);
// One page (header and records) in a new heap block, both page offsets 0; with a null
// page the end-of-document header alone. Null when memory runs out.
uint8_t* SFFEncodePage(const Bmp* page, uint32_t* size);
// Clears outSize bytes of out and codes one 1728-pixel row of count pixels into them.
// Returns the byte count, 0 for an all-white row, -1 (out untouched) for a null
// buffer or one too small for the coded row.
int SFFEncodeRow(const uint32_t* pixels, int count, uint8_t* out, int outSize);
// Appends the codes of one run (colour 0 white, 1 black, run 0..1728) at bit position
// bit of row, ORing 32-bit little-endian words (three spare bytes must follow the last
// coded byte). Returns the bit position behind the codes.
int SFFPutRun(uint8_t* row, int bit, int colour, int run);
// Walks the records of one page from p over at most length bytes, drawing coded lines
// into page (nothing when page is null); *lines receives the lines counted. Returns
// where the walk stopped: at a page header byte, behind the length field of a line
// record that does not fit, or at p + length.
const uint8_t* SFFDecodeRecords(Bmp* page, const uint8_t* p, int length, uint16_t* lines, int doubleRows);
// Decodes one coded line into row `line` of page (rows 2*line and 2*line+1 when
// doubling); rows outside the page get nothing. An unknown code ends the line and
// prints its 13 bits to standard output. Returns 1.
int SFFDecodeLine(Bmp* page, int line, const uint8_t* bytes, int byteCount, int doubleRows);
// The decode tables are constant data: nothing is left to build (kept for callers).
void SFFBuildDecodeTable();
// Run length of the code with these bits and this length for the colour, or -1.
int SFFLookupCode(uint32_t code, int colour, int length);
// Bit index of bytes, least significant bit of each byte first.
int SFFGetBit(const uint8_t* bytes, int index);
