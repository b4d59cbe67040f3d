// The logo laid over sent fax pages: a PNG picture beside the running program, blended
// into the top left corner of each page by its alpha channel.
#include <algorithm>

#include "common/files.h"
#include "common/strings.h"
#include "common/system.h"
#include "fax/headline.h"
#include "fax/png_io.h"

int LogoPath(char* path, size_t size) {
  char name[260];
  if (!path || size == 0 || !ModuleFolder(nullptr, path, size) || !ModuleFileName(nullptr, name, sizeof name))
    return 0;
  // StrLCat returns the full length it needed, so size or more means the name was cut off; path
  // has been written to by then even though the result is 0.
  if (StrLCat(path, name, size) >= size) return 0;
  PathSetExtension(path, size, ".png");
  return 1;
}

Bmp* LogoLoad() {
  char path[4096];
  if (!LogoPath(path, sizeof path) || !FileExists(path)) return nullptr;
  Bmp* logo = nullptr;
  if (PNGRead(&logo, path) != 1) return nullptr;
  return logo;
}

void LogoBlend(Bmp* page, const Bmp* logo) {
  // TIFFToSFFWithHeadline passes on LogoLoad's result unchecked, so a null logo has to leave the
  // page as it is.
  if (!page || !logo) return;
  // Only the overlap is blended: a logo larger than the page loses its right and bottom parts.
  int width = std::min(page->width, logo->width), height = std::min(page->height, logo->height);
  for (int y = 0; y < height; ++y) {
    uint32_t* to = BmpRow(page, y);
    const uint32_t* from = BmpRow(logo, y);
    if (!to || !from) continue;
    for (int x = 0; x < width; ++x) {
      uint32_t p = to[x], l = from[x], a = l >> 24, out = 0xFF000000u;
      // Blue, green and red are mixed separately, rounding down: page 255 under logo 0 at alpha
      // 128 gives 255 * 127 / 255 = 127.
      for (int shift = 0; shift < 24; shift += 8)
        out |= ((((p >> shift) & 0xFF) * (255 - a) + ((l >> shift) & 0xFF) * a) / 255) << shift;
      to[x] = out;
    }
  }
}

int LogoOverlay(Bmp* pages, int count) {
  if (!pages || count < 1) return 0;
  Bmp* logo = LogoLoad();
  if (!logo) return 0;
  for (int i = 0; i < count; ++i) LogoBlend(&pages[i], logo);
  BmpDelete(logo);
  return 1;
}
