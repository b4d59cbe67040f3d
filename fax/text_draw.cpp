// Text and picture drawing on a page's drawing context: measuring and drawing one line
// of text, and drawing a PNG picture as it is or fitted into a box.
#include "fax/headline.h"
#include "fax/png_io.h"

int TextWidth(DrawContext* context, const char* text) { return context ? TextMeasure(context->font, text) : 0; }

int TextDraw(DrawContext* context, int x, int y, const char* text, int align) {
  return TextDrawLine(context, x, y, text, align);
}

int PNGDraw(DrawContext* context, int x, int y, const char* pngPath) {
  Bmp* picture = nullptr;
  if (PNGRead(&picture, pngPath) != 1 || !picture) return 0;
  BmpDrawAt(context, x, y, picture);
  BmpDelete(picture);
  return 1;
}

int PNGDrawFitted(DrawContext* context, int x, int y, int boxWidth, int boxHeight, const char* pngPath) {
  Bmp* picture = nullptr;
  if (PNGRead(&picture, pngPath) != 1 || !picture) return 0;
  int width = picture->width, height = picture->height;
  if (width < boxWidth) x += (boxWidth - width) / 2;
  else width = boxWidth;
  if (height < boxHeight) y += (boxHeight - height) / 2;
  else height = boxHeight;
  BmpDraw(context, x, y, width, height, picture);
  BmpDelete(picture);
  return 1;
}
