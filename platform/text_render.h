// Text and line drawing on 32-bit page pixels: the Linux layer that stands where the
// old platform's memory drawing contexts, fonts and text output were. Glyphs come from
// FreeType, rendered one bit per pixel; texts are Windows-1252 bytes.
#pragma once
#include <stddef.h>
#include <stdint.h>

// Pixels in rows of width words without padding, stored bottom-up: image row y
// (0 = top) starts at pixels + (height - 1 - y) * width. Bytes blue, green, red, alpha.
struct DrawSurface {
  uint32_t* pixels;
  int32_t width;
  int32_t height;
};

struct TextFont;  // opaque: one face at one size

// A drawing context: the surface drawn on, or a sink that takes copied pictures (a
// printer page), with the selected font and the colours of text output.
struct DrawContext {
  DrawSurface surface;    // pixels drawn on; null pixels when the context has a sink
  const TextFont* font;   // selected font, borrowed; null: text output draws nothing
  uint32_t textColour;    // black by default
  uint32_t backColour;    // white by default
  int opaque;             // 1 (default): text cells are filled with backColour first
  // Sink of a context without pixels: receives the top left width x height part of
  // source placed at (x, y); returns 1 when it took it.
  int (*copySink)(void* sinkState, int x, int y, const DrawSurface* source, int width, int height);
  void* sinkState;
};

// Alignment of text output at its x position.
enum {
  TextAlignLeft = 0,    // the text starts at x
  TextAlignCenter = 1,  // the text is centred on x
  TextAlignRight = 2,   // the text ends at x
};

// Sets up a context that draws on surface (borrowed), with no font, black text on an
// opaque white background.
void DrawContextInit(DrawContext* context, const DrawSurface* surface);

// Makes a font of face at an em height of pixelHeight pixels (a character height, as a
// negative logical height gives it) and weight (100..900; 600 and up is bold). Faces:
// "Terminal" (a fixed-pitch terminal font: DejaVu Sans Mono) and "Arial" (Liberation
// Sans), names compared without ASCII case. Null for another face, a height below 1,
// a missing font file or short memory. Free with TextFontDelete.
TextFont* TextFontCreate(const char* face, int pixelHeight, int weight);
void TextFontDelete(TextFont* font);
// Height of a text line of the font (ascent plus descent) in pixels; 0 for null.
int TextFontLineHeight(const TextFont* font);

// Width in pixels of text (one line; control bytes count as glyphs) in the font: the
// sum of the glyph advances. 0 for a null font or text.
int TextMeasure(const TextFont* font, const char* text);
// Draws text as one line with the top of its cell at row y and x placed by align, in
// the context's font and colours; an opaque context fills the cell (text width by line
// height) with the background first. Pixels outside the surface are left alone.
// Returns the line height, 0 when nothing could be drawn (no font, no pixels, null
// text).
int TextDrawLine(DrawContext* context, int x, int y, const char* text, int align);

// The rectangle from (left, top) to (right, bottom), right and bottom excluded: a
// one-pixel outline in the text colour filled with the background colour. Clipped to
// the surface.
void DrawRectangle(DrawContext* context, int left, int top, int right, int bottom);

// Copies the top left width x height part of source to (x, y) of the target context
// (clipped to its surface, or handed to its sink). 1 when the target took the copy.
int DrawCopy(DrawContext* target, int x, int y, const DrawSurface* source, int width, int height);

// The Unicode code point of a Windows-1252 byte (0x80..0x9F mapped to the characters
// that code page puts there; unassigned bytes stand for themselves).
uint32_t Cp1252ToUnicode(uint8_t byte);
