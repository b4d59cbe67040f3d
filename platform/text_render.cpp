// Text drawing over FreeType: faces loaded from the Debian font packages, glyphs
// rendered one bit per pixel and laid on the surface at hinted advances; plus the
// rectangle and copy primitives of the drawing context.
#include "platform/text_render.h"

#include <string.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <new>

// Turns a face name into a FreeType face and text bytes into pixels of a bottom-up surface.
// TextDrawLine measures the text first, since alignment and the background box need its width,
// then loads each glyph again and copies its set bits. Text and rectangles reach the pixels
// through PutPixel and FillBox, which clip and flip rows, while DrawCopy does both itself. Loading
// a glyph overwrites the face's one glyph slot, even behind a const font, so two threads must not
// measure or draw with the same font at once.
struct TextFont {
  FT_Library library;  // one per font, so fonts on different threads share nothing
  FT_Face face;
  int ascent;
  int lineHeight;
};

namespace {

struct FaceFile {
  const char* face;
  const char* regular;
  const char* bold;
};

const FaceFile kFaceFiles[] = {
    {"Terminal", "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf",
     "/usr/share/fonts/truetype/dejavu/DejaVuSansMono-Bold.ttf"},
    {"Arial", "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf",
     "/usr/share/fonts/truetype/liberation2/LiberationSans-Bold.ttf"},
};

bool SameNameAscii(const char* a, const char* b) {
  for (;; ++a, ++b) {
    char ca = (*a >= 'A' && *a <= 'Z') ? char(*a + 32) : *a;
    char cb = (*b >= 'A' && *b <= 'Z') ? char(*b + 32) : *b;
    if (ca != cb) return false;
    if (!ca) return true;
  }
}

// Code points of 0x80..0x9F in Windows-1252.
const uint16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// Loads and renders the glyph of one byte; false when the face has none it can render.
bool LoadGlyph(const TextFont* font, uint8_t byte) {
  // An unmapped character gives index 0, the face's missing-glyph shape, so it is still drawn and
  // takes up width.
  FT_UInt index = FT_Get_Char_Index(font->face, Cp1252ToUnicode(byte));
  return FT_Load_Glyph(font->face, index, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO | FT_LOAD_MONOCHROME) == 0;
}

void PutPixel(DrawSurface* s, int x, int y, uint32_t value) {
  if (x < 0 || y < 0 || x >= s->width || y >= s->height) return;
  // In a surface 10 rows high, y 0 lands in stored row 9 and y 9 in stored row 0.
  s->pixels[static_cast<size_t>(s->height - 1 - y) * s->width + x] = value;
}

void FillBox(DrawSurface* s, int left, int top, int right, int bottom, uint32_t value) {
  left = std::max(left, 0), top = std::max(top, 0);
  right = std::min(right, s->width), bottom = std::min(bottom, s->height);
  for (int y = top; y < bottom; ++y) {
    uint32_t* row = s->pixels + static_cast<size_t>(s->height - 1 - y) * s->width;
    // Clipping can leave right below left: a box from 20 to 25 on a surface 10 wide becomes 20 to
    // 10. The max makes that range empty instead of reversed.
    std::fill(row + left, row + std::max(left, right), value);
  }
}

}  // namespace

uint32_t Cp1252ToUnicode(uint8_t byte) { return (byte >= 0x80 && byte < 0xA0) ? kCp1252High[byte - 0x80] : byte; }

void DrawContextInit(DrawContext* context, const DrawSurface* surface) {
  memset(context, 0, sizeof *context);
  // Without a surface the pixels stay null, the state in which DrawCopy turns to the sink.
  if (surface) context->surface = *surface;
  context->textColour = 0xFF000000u;
  context->backColour = 0xFFFFFFFFu;
  context->opaque = 1;
}

TextFont* TextFontCreate(const char* face, int pixelHeight, int weight) {
  if (!face || pixelHeight < 1) return nullptr;
  const FaceFile* file = nullptr;
  for (const FaceFile& f : kFaceFiles)
    if (SameNameAscii(face, f.face)) file = &f;
  if (!file) return nullptr;
  // The braces zero the handles, so TextFontDelete can release a half-built font after a later
  // step fails.
  TextFont* font = new (std::nothrow) TextFont{};
  if (!font) return nullptr;
  if (FT_Init_FreeType(&font->library) != 0) {
    delete font;
    return nullptr;
  }
  if (FT_New_Face(font->library, weight >= 600 ? file->bold : file->regular, 0, &font->face) != 0 ||
      FT_Set_Pixel_Sizes(font->face, 0, static_cast<FT_UInt>(pixelHeight)) != 0) {
    TextFontDelete(font);
    return nullptr;
  }
  const FT_Size_Metrics& m = font->face->size->metrics;
  // Metrics are in 64ths of a pixel and are rounded up so that no part of a line is cut: 900
  // (14.06 pixels) gives 15. The descender is negative below the baseline, hence its sign change
  // in the next line.
  font->ascent = static_cast<int>((m.ascender + 63) >> 6);
  font->lineHeight = font->ascent + static_cast<int>((-m.descender + 63) >> 6);
  return font;
}

void TextFontDelete(TextFont* font) {
  if (!font) return;
  // The face goes before its library, because FT_Done_FreeType also destroys the faces still open
  // in it.
  if (font->face) FT_Done_Face(font->face);
  if (font->library) FT_Done_FreeType(font->library);
  delete font;
}

int TextFontLineHeight(const TextFont* font) { return font ? font->lineHeight : 0; }

int TextMeasure(const TextFont* font, const char* text) {
  if (!font || !text) return 0;
  int width = 0;
  // Each advance is cut to whole pixels and failed glyphs are skipped, just as TextDrawLine moves
  // its pen, so the background box ends where the pen does.
  for (const char* p = text; *p; ++p)
    if (LoadGlyph(font, static_cast<uint8_t>(*p))) width += static_cast<int>(font->face->glyph->advance.x >> 6);
  return width;
}

int TextDrawLine(DrawContext* context, int x, int y, const char* text, int align) {
  if (!context || !context->font || !context->surface.pixels || !text) return 0;
  const TextFont* font = context->font;
  DrawSurface* s = &context->surface;
  int width = TextMeasure(font, text);
  // A text 31 pixels wide centred on 100 starts at 85, as the half is rounded down.
  if (align == TextAlignRight) x -= width;
  else if (align == TextAlignCenter) x -= width / 2;
  if (context->opaque) FillBox(s, x, y, x + width, y + font->lineHeight, context->backColour);
  int pen = x, baseline = y + font->ascent;
  for (const char* p = text; *p; ++p) {
    if (!LoadGlyph(font, static_cast<uint8_t>(*p))) continue;
    const FT_GlyphSlot g = font->face->glyph;
    const FT_Bitmap& b = g->bitmap;
    for (unsigned row = 0; row < b.rows; ++row) {
      // The pitch is signed, so the row is cast to a signed type; an unsigned product would wrap
      // for a negative pitch.
      const uint8_t* bits = b.buffer + static_cast<ptrdiff_t>(row) * b.pitch;
      // The leftmost pixel is the highest bit: column 10 is byte 1, mask 0x20. Since bitmap_top
      // counts upwards from the baseline, it is subtracted to get the surface row.
      for (unsigned col = 0; col < b.width; ++col)
        if (bits[col >> 3] & (0x80 >> (col & 7)))
          PutPixel(s, pen + g->bitmap_left + static_cast<int>(col), baseline - g->bitmap_top + static_cast<int>(row),
                   context->textColour);
    }
    pen += static_cast<int>(g->advance.x >> 6);
  }
  return font->lineHeight;
}

void DrawRectangle(DrawContext* context, int left, int top, int right, int bottom) {
  if (!context || !context->surface.pixels || right <= left || bottom <= top) return;
  DrawSurface* s = &context->surface;
  FillBox(s, left, top, right, bottom, context->textColour);
  // At a width or height of 1 or 2 this inner box is empty, and the rectangle stays all outline.
  FillBox(s, left + 1, top + 1, right - 1, bottom - 1, context->backColour);
}

int DrawCopy(DrawContext* target, int x, int y, const DrawSurface* source, int width, int height) {
  if (!target || !source || !source->pixels) return 0;
  width = std::min(width, source->width);
  height = std::min(height, source->height);
  if (width < 1 || height < 1) return 0;
  // The sink gets the size already cut to the source, but the position unclipped.
  if (!target->surface.pixels)
    return target->copySink ? target->copySink(target->sinkState, x, y, source, width, height) : 0;
  DrawSurface* t = &target->surface;
  // With x = -3 and a width of 10, x0 is 0 and x1 at most 7, so copying starts at source column 3.
  int x0 = std::max(x, 0), x1 = std::min(x + width, t->width);
  for (int row = 0; row < height; ++row) {
    int ty = y + row;
    if (ty < 0 || ty >= t->height || x1 <= x0) continue;
    const uint32_t* from = source->pixels + static_cast<size_t>(source->height - 1 - row) * source->width;
    uint32_t* to = t->pixels + static_cast<size_t>(t->height - 1 - ty) * t->width;
    memmove(to + x0, from + (x0 - x), static_cast<size_t>(x1 - x0) * sizeof(uint32_t));
  }
  // A picture that lies wholly off the surface also counts as taken.
  return 1;
}
