// The headline of sent faxes: left text at the left margin, date and page number
// ending at the right margin, the centre text in the middle of the free space between
// them; drawn on TIFF copies for mail and on the dithered pages of a fax to be sent.
#include "fax/headline.h"

#include <stdio.h>
#include <stdlib.h>

#include "common/files.h"
#include "common/log.h"
#include "common/times.h"
#include "fax/fax_pages.h"
#include "fax/sff.h"
#include "fax/tiff_io.h"

namespace {

// The headline font: a bold fixed-pitch terminal face, 32 pixels high.
const char kHeadlineFace[] = "Terminal";
constexpr int kHeadlineHeight = 32;
constexpr int kHeadlineWeight = 700;

}  // namespace

void HeadlineDrawPages(Bmp* pages, int count, const char* leftText, const char* centreText) {
  if (!pages || count < 1) return;
  if (!leftText) leftText = "";
  if (!centreText) centreText = "";
  TextFont* font = TextFontCreate(kHeadlineFace, kHeadlineHeight, kHeadlineWeight);
  if (!font) {
    LogPrintf("error: headline font '%s' not available", kHeadlineFace);
    return;
  }
  char date[64];
  TimeStrftime(0, date, sizeof date, "%d.%m.%Y %H:%M");
  int width = pages[0].width;
  for (int i = 0; i < count; ++i) {
    DrawContext* context = static_cast<DrawContext*>(pages[i].dc);
    if (!context) continue;  // a page without a context goes without the headline
    context->font = font;
    char rightText[128];
    snprintf(rightText, sizeof rightText, "%s %d/%d", date, i + 1, count);
    rightText[63] = '\0';  // at most 64 bytes with the terminator
    int left = TextWidth(context, leftText), centre = TextWidth(context, centreText);
    int right = TextWidth(context, rightText);
    TextDraw(context, HeadlineMargin, HeadlineTop, leftText, TextAlignLeft);
    TextDraw(context, HeadlineMargin + left + (width - 2 * HeadlineMargin - left - centre - right) / 2, HeadlineTop,
             centreText, TextAlignLeft);
    TextDraw(context, width - HeadlineMargin, HeadlineTop, rightText, TextAlignRight);
    context->font = nullptr;
  }
  TextFontDelete(font);
}

int CopyTIFFWithHeadline(const char* destination, const char* source, const char* leftText,
                         const char* centreText) {
  if (!destination) return 0;
  Bmp* pages = nullptr;
  int count = FaxReadTiffFile(&pages, source, "CopyTIFFWithHeadline: can't open <%s>");
  if (count <= 0) return 0;
  for (int i = 0; i < count; ++i) BmpCreateDC(&pages[i]);
  HeadlineDrawPages(pages, count, leftText, centreText);
  int written = TIFFWrite(destination, pages, count);
  FaxPagesFree(pages, count);
  return written;
}

uint8_t* TIFFToSFFWithHeadline(const char* path, int32_t* size, int32_t* pageCount, const char* leftText,
                               const char* centreText) {
  Bmp* pages = nullptr;
  int count = FaxReadTiffFile(&pages, path, "error: can't open <%s>");
  if (count <= 0) return nullptr;
  for (int i = 0; i < count; ++i) BmpCreateDC(&pages[i]);
  LogoOverlay(pages, count);
  for (int i = 0; i < count; ++i) BmpDither(&pages[i]);
  // After dithering, so that the text stays pure black on white.
  HeadlineDrawPages(pages, count, leftText, centreText);
  uint32_t documentSize = 0;
  uint8_t* document = SFFWrite(pages, count, &documentSize);
  FaxPagesFree(pages, count);
  if (!document) return nullptr;
  if (size) *size = static_cast<int32_t>(documentSize);
  if (pageCount) *pageCount = count;
  return document;
}
