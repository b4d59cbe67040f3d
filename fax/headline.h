// Stamping on fax pages: the one-line headline at the top of a sent fax (sender,
// station identifier, date and page number), the logo blended into the top left corner
// of every page sent, and the small text and picture drawing routines beneath them.
#pragma once
#include <stdint.h>

#include "fax/bmp.h"
#include "platform/text_render.h"

// Headline geometry: text top row and the left and right margins.
constexpr int HeadlineTop = 7;
constexpr int HeadlineMargin = 100;

// Copies the TIFF file at source to destination with the headline drawn on every page
// (left text, centre text, date and "page/pages" on the right); the pages keep their
// size and colour class. 1 when the copy was written. A missing source logs
// "CopyTIFFWithHeadline: can't open <%s>"; a source without a readable page gives 0
// without a message.
int CopyTIFFWithHeadline(const char* destination, const char* source, const char* leftText,
                         const char* centreText);
// The pages of the TIFF file at path with the logo laid over them, dithered to black
// and white and then stamped with the headline, as one SFF document in a new heap block
// (the caller frees it); its length goes to *size and the page count to *pages. Null
// with both untouched on failure; a missing file logs "error: can't open <%s>".
uint8_t* TIFFToSFFWithHeadline(const char* path, int32_t* size, int32_t* pages, const char* leftText,
                               const char* centreText);
// Draws the headline on every page that has a drawing context; the first page's width
// places the texts on all pages. Logs when the headline font is not available.
void HeadlineDrawPages(Bmp* pages, int count, const char* leftText, const char* centreText);

// Blends the logo (the PNG file named like the running program, its extension replaced
// by ".png") into the top left corner of every page by the logo's alpha; the covered
// pixels become opaque. 1 when laid; 0 for a null array, a count below 1, no logo file
// or a logo that cannot be read (the pages stay unchanged; nothing is logged).
int LogoOverlay(Bmp* pages, int count);
// The logo picture of the running program (free with BmpDelete), or null when there is
// none or it cannot be read.
Bmp* LogoLoad();
// Blends the logo into the top left corner of one page, as LogoOverlay does.
void LogoBlend(Bmp* page, const Bmp* logo);
// The logo path of the running program into path (size bytes); 1, or 0 when it cannot
// be had.
int LogoPath(char* path, size_t size);

// Width in pixels of text on one line in the context's selected font (0 without one).
int TextWidth(DrawContext* context, const char* text);
// Draws text on one line in the context's font and colours at (x, y), the top of the
// text cell at y; align (TextAlignLeft, TextAlignCenter, TextAlignRight) places the
// text starting, centred or ending at x. Returns the line height drawn, 0 when nothing
// could be drawn.
int TextDraw(DrawContext* context, int x, int y, const char* text, int align);
// Draws the PNG file's picture in its own size with its top left corner at (x, y). 1,
// or 0 when the file yields no picture.
int PNGDraw(DrawContext* context, int x, int y, const char* pngPath);
// Draws the PNG file's picture into the box at (x, y): a picture smaller than the box
// centred in it (each side on its own, half the spare room rounded down before it), a
// larger one cut to the box's size from its top left. 1, or 0 when the file yields no
// picture.
int PNGDrawFitted(DrawContext* context, int x, int y, int boxWidth, int boxHeight, const char* pngPath);
