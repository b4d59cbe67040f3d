// Text and line drawing: the two faces and their metrics, one-bit glyphs in the text
// colour on an opaque cell, alignment at x, the Windows-1252 bytes, rectangles and
// clipped copies.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/text_render.h"

namespace {

// Draws text, rectangles and copies into small in-memory surfaces and checks the result by
// counting pixels of a value. A text test puts a font into a Canvas's context, draws, and compares
// counts or column extents with what TextMeasure and the returned height predict. Most canvases
// start gray, a value the glyphs and their cell do not use, so untouched pixels stand apart from
// black ink and white background. The context holds only a raw font pointer, so the FontPtr has to
// outlive the drawing.
constexpr uint32_t kWhite = 0xFFFFFFFFu, kBlack = 0xFF000000u, kGray = 0xFF808080u;

// A surface of its own pixels, filled with one value.
struct Canvas {
  // surface points into pixels, so a copied Canvas would still draw into the pixels of the one it
  // came from.
  Canvas(int w, int h, uint32_t fill) : pixels(size_t(w) * h, fill) {
    surface = {pixels.data(), w, h};
    DrawContextInit(&context, &surface);
  }
  // Rows are stored bottom up: in a surface 20 wide and 12 high, (2, 3) is index (12 - 1 - 3) * 20
  // + 2 = 162.
  uint32_t At(int x, int y) const { return pixels[size_t(surface.height - 1 - y) * surface.width + x]; }
  // Columns x0..x1-1 of rows y0..y1-1 that hold value.
  int Count(uint32_t value, int x0, int y0, int x1, int y1) const {
    int n = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) n += At(x, y) == value;
    return n;
  }
  // Leftmost and rightmost columns holding a non-gray pixel (-1 when none).
  void Extent(int* left, int* right) const {
    *left = *right = -1;
    for (int x = 0; x < surface.width; ++x)
      for (int y = 0; y < surface.height; ++y)
        if (At(x, y) != kGray) {
          if (*left < 0) *left = x;
          *right = x;
        }
  }
  std::vector<uint32_t> pixels;
  DrawSurface surface;
  DrawContext context;
};

struct FontDeleter {
  void operator()(TextFont* f) const { TextFontDelete(f); }
};
using FontPtr = std::unique_ptr<TextFont, FontDeleter>;

TEST(TextFontTest, KnownFacesOnly) {
  struct Case {
    const char* face;
    int height, weight;
    bool made;
  } cases[] = {
      {"Terminal", 32, 700, true}, {"terminal", 32, 400, true}, {"ARIAL", 40, 500, true},
      {"Arial", 40, 700, true},    {"Courier", 32, 400, false}, {"Arial", 0, 400, false},
      {nullptr, 32, 400, false},
  };
  for (const Case& c : cases) {
    FontPtr font(TextFontCreate(c.face, c.height, c.weight));
    EXPECT_EQ(font != nullptr, c.made) << (c.face ? c.face : "null") << " " << c.height;
    if (font) {
      // A line is a little taller than the em height.
      EXPECT_GE(TextFontLineHeight(font.get()), c.height);
      EXPECT_LE(TextFontLineHeight(font.get()), c.height * 3 / 2);
    }
  }
}

TEST(TextFontTest, MeasuresGlyphAdvances) {
  FontPtr mono(TextFontCreate("Terminal", 32, 700)), sans(TextFontCreate("Arial", 40, 500));
  ASSERT_TRUE(mono && sans);
  int one = TextMeasure(mono.get(), "A");
  EXPECT_GT(one, 10);
  // In the fixed-pitch face a narrow "i" and a full stop advance as far as "A", so four characters
  // measure four times one.
  EXPECT_EQ(TextMeasure(mono.get(), "iiii"), 4 * one);
  EXPECT_EQ(TextMeasure(mono.get(), "W.W."), 4 * one);
  EXPECT_GT(TextMeasure(sans.get(), "WWWW"), TextMeasure(sans.get(), "iiii"));
  EXPECT_EQ(TextMeasure(sans.get(), ""), 0);
  EXPECT_EQ(TextMeasure(nullptr, "A"), 0);
  EXPECT_EQ(TextMeasure(sans.get(), nullptr), 0);
  // Bold is wider than regular in a proportional face.
  FontPtr bold(TextFontCreate("Arial", 40, 700));
  EXPECT_GT(TextMeasure(bold.get(), "Faxsendebericht"), TextMeasure(sans.get(), "Faxsendebericht"));
}

TEST(TextDrawTest, GlyphsAreOneBitOnAnOpaqueCell) {
  FontPtr font(TextFontCreate("Terminal", 32, 700));
  Canvas c(400, 80, kGray);
  c.context.font = font.get();
  int width = TextMeasure(font.get(), "Fax 1/3");
  int height = TextDrawLine(&c.context, 10, 7, "Fax 1/3", TextAlignLeft);
  EXPECT_EQ(height, TextFontLineHeight(font.get()));
  // Only black and white inside the cell, gray everywhere else.
  int black = c.Count(kBlack, 10, 7, 10 + width, 7 + height), white = c.Count(kWhite, 10, 7, 10 + width, 7 + height);
  // A blank white cell would satisfy the sum below as well, hence this floor on the ink.
  EXPECT_GT(black, 200);
  // The sum reaches the cell's area only if there are no in-between shades and no gray pixel is
  // left inside.
  EXPECT_EQ(black + white, width * height);
  EXPECT_EQ(c.Count(kGray, 0, 0, 400, 80), 400 * 80 - width * height);
  // A transparent context leaves the background as it was.
  Canvas t(400, 80, kGray);
  t.context.font = font.get();
  t.context.opaque = 0;
  TextDrawLine(&t.context, 10, 7, "Fax 1/3", TextAlignLeft);
  EXPECT_EQ(t.Count(kBlack, 0, 0, 400, 80), black);
  EXPECT_EQ(t.Count(kWhite, 0, 0, 400, 80), 0);
}

TEST(TextDrawTest, AlignmentPlacesTheCell) {
  FontPtr font(TextFontCreate("Arial", 40, 500));
  int width = TextMeasure(font.get(), "Status:");
  struct Case {
    // left is the cell's first column; with a width of 101, centring at 200 gives 200 - 50 = 150
    // and a last column of 250.
    int align, left;
  } cases[] = {{TextAlignLeft, 200}, {TextAlignRight, 200 - width}, {TextAlignCenter, 200 - width / 2}};
  for (const Case& k : cases) {
    Canvas c(500, 60, kGray);
    c.context.font = font.get();
    TextDrawLine(&c.context, 200, 0, "Status:", k.align);
    int left, right;
    c.Extent(&left, &right);
    // The cell is opaque, so its white margins count as non-gray and the extent is that of the
    // cell, not of the ink.
    EXPECT_EQ(left, k.left) << k.align;
    EXPECT_EQ(right, k.left + width - 1) << k.align;
  }
}

TEST(TextDrawTest, WindowsCodePageBytes) {
  // 0x80 to 0x9F is where this code page parts from Latin-1; 0x81 has no character there and comes
  // back unchanged.
  struct Case {
    uint8_t byte;
    uint32_t code;
  } cases[] = {{0x41, 0x41}, {0x80, 0x20AC}, {0x8A, 0x0160}, {0x81, 0x81}, {0x9F, 0x0178}, {0xA0, 0xA0},
               {0xE4, 0xE4}, {0xDF, 0xDF},   {0xFF, 0xFF}};
  for (const Case& c : cases) EXPECT_EQ(Cp1252ToUnicode(c.byte), c.code) << int(c.byte);
  // The euro sign and the umlauts have glyphs of their own.
  FontPtr font(TextFontCreate("Arial", 40, 500));
  std::vector<std::vector<uint32_t>> drawn;
  for (const char* text : {"\x80", "\xDC", "U", "?"}) {
    Canvas c(60, 60, kWhite);
    c.context.font = font.get();
    TextDrawLine(&c.context, 5, 5, text, TextAlignLeft);
    EXPECT_GT(c.Count(kBlack, 0, 0, 60, 60), 20) << text;
    drawn.push_back(c.pixels);
  }
  EXPECT_NE(drawn[0], drawn[3]);  // not a substitute glyph
  EXPECT_NE(drawn[1], drawn[2]);  // the dots are drawn
}

TEST(TextDrawTest, TextBeyondTheEdgesIsClipped) {
  FontPtr font(TextFontCreate("Terminal", 32, 700));
  Canvas c(50, 20, kGray);
  c.context.font = font.get();
  // Eight glyphs of more than 10 pixels and a line at least 32 high, started at (-30, -10),
  // overhang this 50 by 20 canvas on all four sides.
  EXPECT_GT(TextDrawLine(&c.context, -30, -10, "WWWWWWWW", TextAlignLeft), 0);
  EXPECT_GT(c.Count(kBlack, 0, 0, 50, 20), 0);
  Canvas none(10, 10, kGray);
  EXPECT_EQ(TextDrawLine(&none.context, 0, 0, "A", TextAlignLeft), 0);  // no font selected
}

TEST(DrawRectangleTest, OutlineAndFill) {
  Canvas c(20, 12, kGray);
  DrawRectangle(&c.context, 2, 3, 10, 8);
  EXPECT_EQ(c.At(2, 3), kBlack);
  EXPECT_EQ(c.At(9, 7), kBlack);
  EXPECT_EQ(c.At(9, 5), kBlack);
  EXPECT_EQ(c.At(5, 7), kBlack);
  EXPECT_EQ(c.At(3, 4), kWhite);
  EXPECT_EQ(c.At(8, 6), kWhite);
  EXPECT_EQ(c.At(10, 5), kGray);  // right and bottom are excluded
  EXPECT_EQ(c.At(5, 8), kGray);
  // Columns 2 to 9 and rows 3 to 7 are covered: two full rows of 8, and two pixels in each of the
  // 3 rows between them, 22 in all.
  EXPECT_EQ(c.Count(kBlack, 0, 0, 20, 12), 2 * 8 + 2 * 3);
  DrawRectangle(&c.context, -5, -5, 30, 30);  // clipped, no fault
  EXPECT_EQ(c.At(0, 0), kWhite);
}

int RecordSink(void* state, int x, int y, const DrawSurface* source, int width, int height) {
  auto* calls = static_cast<std::vector<int>*>(state);
  calls->insert(calls->end(), {x, y, width, height, int(source->pixels[0] & 0xFF)});
  return 1;
}

TEST(DrawCopyTest, ClipsToTheTargetOrHandsToTheSink) {
  Canvas from(4, 3, kGray), to(5, 5, kWhite);
  // The low byte holds row * 16 + column, so a copied pixel names its origin: 0x21 is row 2,
  // column 1.
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x) from.pixels[size_t(2 - y) * 4 + x] = 0xFF000000u | (y * 16 + x);
  // At (3, -1) source row 0 falls above the target and columns 2 and 3 fall to the right of it,
  // which leaves a 2 by 2 block: the 4 pixels subtracted below.
  EXPECT_EQ(DrawCopy(&to.context, 3, -1, &from.surface, 4, 3), 1);
  EXPECT_EQ(to.At(3, 0), 0xFF000000u | 0x10);
  EXPECT_EQ(to.At(4, 1), 0xFF000000u | 0x21);
  EXPECT_EQ(to.At(2, 0), kWhite);
  EXPECT_EQ(to.Count(kWhite, 0, 0, 5, 5), 25 - 4);
  EXPECT_EQ(DrawCopy(&to.context, 0, 0, &from.surface, 0, 3), 0);

  DrawContext sink;
  DrawContextInit(&sink, nullptr);
  EXPECT_EQ(DrawCopy(&sink, 1, 2, &from.surface, 9, 9), 0);  // neither pixels nor sink
  std::vector<int> calls;
  sink.copySink = RecordSink;
  sink.sinkState = &calls;
  EXPECT_EQ(DrawCopy(&sink, 1, 2, &from.surface, 9, 9), 1);
  // The 9 by 9 request reaches the sink cut to the source's 4 by 3; 0x20 is row 2, column 0, the
  // first pixel in memory.
  EXPECT_EQ(calls, (std::vector<int>{1, 2, 4, 3, 0x20}));
}

}  // namespace
