// The page raster: the one in-memory form of a fax page. Readers (SFF, TIFF, PNG)
// produce Bmp pages, writers and the printer consume them. 32-bit pixels, bytes blue,
// green, red, alpha; rows bottom-up without padding (image row y at height-1-y).
#pragma once
#include <stddef.h>
#include <stdint.h>

struct DrawContext;

// Largest page side in pixels; BmpNew/BmpInit clamp larger sizes to it.
constexpr int32_t BmpMaxSide = 32768;
// Most pixels of one page that the readers (TIFF, PNG) take: 256 MiB of raster, an A4
// page at 600 dots per inch with room to spare. Larger pages are refused before any
// pixel memory is taken.
constexpr int64_t BmpMaxReadPixels = int64_t{64} << 20;
// Most raster bytes the pages of one document hold at once: two pages at the page bound
// (BmpMaxReadPixels). A conversion holds the page it reads and the one its writers
// finish; SFFRead, which hands back every page at once, stops reading there.
constexpr int64_t BmpMaxDocumentRasterBytes = 2 * 4 * BmpMaxReadPixels;
constexpr uint32_t BmpWhite = 0xFFFFFFFFu;
constexpr uint32_t BmpBlack = 0xFF000000u;

// Colour classes, set by the readers (0 in a new page).
enum {
  BmpClassBilevel = 0,
  BmpClassGray = 1,
  BmpClassColor = 2,
  BmpClassColorAlpha = 3,
};

struct Bmp {
  void* dc;            // drawing context of the text and drawing layer; null until BmpCreateDC
  void* dib;           // that layer's bitmap; null until BmpCreateDC
  uint32_t* pixels;    // width x height words, heap block
  int32_t width;       // 1..32768
  int32_t height;      // 1..32768
  int32_t colorClass;  // BmpClass*
  char* text;          // heap copy of the page description, or null
};

// A pixel is white when each colour byte is at least 248.
inline int BmpPixelIsWhite(uint32_t pixel) { return (pixel & 0xF8F8F8u) == 0xF8F8F8u; }

// New heap record (all fields zero) with a width x height block filled with value;
// sizes above 32768 are clamped. Null for a size below 1 or short memory (the latter
// logs "BmpInit: out of memory error"). Free with BmpDelete.
Bmp* BmpNew(int width, int height, uint32_t fill);
// Zeroes every field of bmp (also when it then fails) and gives it a filled block as
// BmpNew does. 1 on success; 0 for a null record, a size below 1 or short memory.
int BmpInit(Bmp* bmp, int width, int height, uint32_t fill);
// BmpInit without the fill: the pixels are left unset, for producers that write every
// pixel themselves. Same results and message as BmpInit.
int BmpAllocate(Bmp* bmp, int width, int height);
// Releases the pixels and the text; width, height and class stay. Null is ignored.
void BmpFree(Bmp* bmp);
// BmpFree, then frees the record itself.
void BmpDelete(Bmp* bmp);
// Sets every pixel; returns the number of pixels set (0 for a null record).
int BmpFill(Bmp* bmp, uint32_t value);
// First pixel of image row y (0 = top); null for a null record or pixel block, or y
// outside 0..height-1.
uint32_t* BmpRow(const Bmp* bmp, int y);
// Pixel at column x of image row y; 0 outside the page.
uint32_t BmpGetPixel(const Bmp* bmp, int x, int y);
// Sets that pixel; nothing outside the page.
void BmpSetPixel(Bmp* bmp, int x, int y, uint32_t value);

// Error diffusion to black and white in place, one row at a time (the error goes only
// to the next pixel of the row); alpha bytes stay. Returns bmp.
Bmp* BmpDither(Bmp* bmp);
// The dithering of one row of width pixels in place (the error starts at 0 and goes
// only to the next pixel), so a row can be dithered on its own, as BmpDither would.
void BmpDitherRow(uint32_t* row, size_t width);
// Box-filter shrink in place: each output pixel is the average of the source box it
// covers (alpha bytes of the output positions stay). Afterwards the picture holds the
// first newWidth pixels of the first newHeight rows of the memory block (the bottom of
// the image area); stride, width and height are unchanged. 1 on success; 0 for a null
// record, a new size of 0 or below, or above the current one.
int BmpShrink(Bmp* bmp, int newWidth, int newHeight);
// Replaces the page by a W x H white page holding its content, centred: unscaled when
// it fits (a tall page is cut when the dropped rows are all white), else shrunk by the
// smaller of W/width and H/height (at least 1 pixel either way). Keeps the text; the
// class becomes 1 (from 0/1) or 2 when it was shrunk. On short memory logs
// "BmpInit: out of memory error" and leaves the page as it was.
void BmpFit(Bmp* bmp, int width, int height);
// BmpFit into another page: *fitted becomes the W x H page holding bmp's content (its
// pixel block kept when it is already W x H, else replaced), with bmp's text (moved)
// and colour class as BmpFit gives them. A page that has to be shrunk is shrunk in
// place, so bmp's pixels are spent afterwards. 1, or 0 on short memory (logged).
int BmpFitTo(Bmp* bmp, int width, int height, Bmp* fitted);
// BmpFit within the page's own pixel block, when the page is W wide and at least H
// high (the block then holds the W x H page; it keeps its size, the page's height
// becomes H): the same pixels, text and class as BmpFitTo gives. 0 when the page is of
// another shape (or has a drawing context, a null record or pixels): nothing changed.
int BmpFitInPlace(Bmp* bmp, int width, int height);
// 2 when any pixel's blue, green and red differ; else 1 when any colour byte lies in
// 5..250; else 0 (also for a null record or no rows).
int BmpColorClass(const Bmp* bmp);
// 1, 8, 24 or 32 bits per pixel for classes 0..3; 1 for any other value.
int BmpBitsPerPixel(int colorClass);
// All-white rows at the bottom, counted upwards to the first row with a non-white
// pixel (height when the whole page is white; 0 for a null record).
int BmpWhiteBottomRows(const Bmp* bmp);

// Gives the page a drawing context (platform/text_render.h) over its own pixels: the
// pixels move once into a block that also holds the context, so that drawing and direct
// pixel access work on the same memory and BmpFree releases both. 1 when the page has
// (or now has) a context; 0 for a null record or pixels, or short memory (logs
// "BmpCreateDC: CreateDIBSection: error %u"; the page stays usable for pixel work).
int BmpCreateDC(Bmp* bmp);
// Copies the top left width x height part of the page (-1: its own size) to (x, y) of
// the target context, giving the page a context first. A null target stands for the
// screen, which a server does not have: nothing is copied. 1 when the target took the
// copy, else 0.
int BmpDraw(DrawContext* target, int x, int y, int width, int height, Bmp* bmp);
// BmpDraw with the page's own size.
int BmpDrawAt(DrawContext* target, int x, int y, Bmp* bmp);
