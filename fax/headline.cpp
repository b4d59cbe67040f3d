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
#include "fax/tiff_pages.h"

namespace {

// The headline font: a bold fixed-pitch terminal face, 32 pixels high.
const char kHeadlineFace[] = "Terminal";
constexpr int kHeadlineHeight = 32;
constexpr int kHeadlineWeight = 700;

}  // namespace

namespace {

// What the headline of every page of one document shares: the font, the date, the texts
// and the width that places them (the first page's).
struct Headline {
  TextFont* font = nullptr;
  char date[64] = "";
  const char* left = "";
  const char* centre = "";
  int width = 0;
};

// Creates the font (logs when it is not available) and the date; false without a font.
bool HeadlineBegin(Headline* h, int width, const char* leftText, const char* centreText) {
  h->left = leftText ? leftText : "";
  h->centre = centreText ? centreText : "";
  h->width = width;
  h->font = TextFontCreate(kHeadlineFace, kHeadlineHeight, kHeadlineWeight);
  if (!h->font) {
    LogPrintf("error: headline font '%s' not available", kHeadlineFace);
    return false;
  }
  TimeStrftime(0, h->date, sizeof h->date, "%d.%m.%Y %H:%M");
  return true;
}

// Draws the headline of page index (from 0) of count on a page that has a context.
void HeadlineDraw(const Headline& h, Bmp* page, int index, int count) {
  DrawContext* context = static_cast<DrawContext*>(page->dc);
  if (!context || !h.font) return;  // a page without a context goes without the headline
  context->font = h.font;
  char rightText[128];
  snprintf(rightText, sizeof rightText, "%s %d/%d", h.date, index + 1, count);
  rightText[63] = '\0';  // at most 64 bytes with the terminator
  int left = TextWidth(context, h.left), centre = TextWidth(context, h.centre);
  int right = TextWidth(context, rightText);
  TextDraw(context, HeadlineMargin, HeadlineTop, h.left, TextAlignLeft);
  TextDraw(context, HeadlineMargin + left + (h.width - 2 * HeadlineMargin - left - centre - right) / 2, HeadlineTop,
           h.centre, TextAlignLeft);
  TextDraw(context, h.width - HeadlineMargin, HeadlineTop, rightText, TextAlignRight);
  context->font = nullptr;
}

}  // namespace

void HeadlineDrawPages(Bmp* pages, int count, const char* leftText, const char* centreText) {
  if (!pages || count < 1) return;
  Headline headline;
  if (!HeadlineBegin(&headline, pages[0].width, leftText, centreText)) return;
  for (int i = 0; i < count; ++i) HeadlineDraw(headline, &pages[i], i, count);
  TextFontDelete(headline.font);
}

int CopyTIFFWithHeadline(const char* destination, const char* source, const char* leftText,
                         const char* centreText) {
  if (!destination) return 0;
  TIFFPageReader reader;
  if (!FaxOpenTiffPages(&reader, source, "CopyTIFFWithHeadline: can't open <%s>")) return 0;
  const int count = reader.count;
  TIFFDocument document;
  if (!TIFFDocumentOpen(&document, destination, "w", count, TIFFDefaultQuality)) {
    TIFFPagesClose(&reader);
    return 0;
  }
  Headline headline;
  int index = 0;
  int ok = FaxForEachTiffPage(&reader, [&](Bmp* page) {
    BmpCreateDC(page);
    if (index == 0) HeadlineBegin(&headline, page->width, leftText, centreText);
    HeadlineDraw(headline, page, index, count);
    ++index;
    return TIFFDocumentAddPage(&document, page);
  });
  if (headline.font) TextFontDelete(headline.font);
  if (!ok) {
    TIFFDocumentAbandon(&document);
    return 0;
  }
  return TIFFDocumentClose(&document);
}

uint8_t* TIFFToSFFWithHeadline(const char* path, int32_t* size, int32_t* pageCount, const char* leftText,
                               const char* centreText) {
  TIFFPageReader reader;
  if (!FaxOpenTiffPages(&reader, path, "error: can't open <%s>")) return nullptr;
  const int count = reader.count;
  Bmp* logo = LogoLoad();
  SFFDocument document;
  SFFDocumentBegin(&document, count);
  Headline headline;
  int index = 0;
  int ok = FaxForEachTiffPage(&reader, [&](Bmp* page) {
    BmpCreateDC(page);
    LogoBlend(page, logo);
    BmpDither(page);
    // After dithering, so that the text stays pure black on white.
    if (index == 0) HeadlineBegin(&headline, page->width, leftText, centreText);
    HeadlineDraw(headline, page, index, count);
    ++index;
    return SFFDocumentAddPage(&document, page, 0);
  });
  if (headline.font) TextFontDelete(headline.font);
  BmpDelete(logo);
  if (!ok) {
    SFFDocumentAbandon(&document);
    return nullptr;
  }
  uint32_t documentSize = 0;
  uint8_t* sff = SFFDocumentFinish(&document, &documentSize);
  if (!sff) return nullptr;
  if (size) *size = static_cast<int32_t>(documentSize);
  if (pageCount) *pageCount = count;
  return sff;
}
