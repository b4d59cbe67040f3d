// Fax TIFF files through libtiff and pirsak's answer pages for the tests.
#include "tests/tools/cgiapps/pirsak/support/pirsak_support.h"

#include <tiffio.h>

#include <vector>

#include "tests/fax/support/tiff_page_tags.h"

namespace {

// Builds what the tests feed to pirsak and what they expect back: multi-page Group 4 TIFFs written
// through libtiff, and the full text of the error and success answers. Both answers end with this
// one back link. Its \xFC is a single Latin-1 byte, and the literal is split there because the hex
// escape would otherwise take in the following "c".
const char kBack[] = "<a href='javascript:history.back();'>Zur\xFC" "ck</a>\n";

}  // namespace

bool WriteFaxTiff(const std::string& path, int pages) {
  const uint32_t width = 1728, height = 400;
  TIFF* tif = TIFFOpen(path.c_str(), "w");
  if (!tif) return false;
  // One bit per pixel: 1728 / 8 = 216 bytes a row.
  std::vector<unsigned char> row(width / 8);
  bool ok = true;
  for (int page = 0; ok && page < pages; ++page) {
    TIFFSetField(tif, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
    SetBilevelPageTags(tif, width, height, COMPRESSION_CCITTFAX4, PHOTOMETRIC_MINISWHITE);
    TIFFSetField(tif, TIFFTAG_FILLORDER, FILLORDER_MSB2LSB);
    TIFFSetField(tif, TIFFTAG_XRESOLUTION, 204.0);
    TIFFSetField(tif, TIFFTAG_YRESOLUTION, 196.0);
    TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    TIFFSetField(tif, TIFFTAG_PAGENUMBER, page, pages);
    for (uint32_t y = 0; ok && y < height; ++y) {
      // Bands are 20 rows high and one in four is a bar, moved down a band per page: page 0 has
      // bars at rows 0-19 and 80-99, page 1 at rows 20-39 and 100-119. Page 4 looks like page 0
      // again.
      bool bar = (y / 20) % 4 == static_cast<uint32_t>(page % 4);
      std::fill(row.begin(), row.end(), bar ? 0xF0 : 0x00);
      ok = TIFFWriteScanline(tif, row.data(), y, 0) == 1;
    }
    ok = ok && TIFFWriteDirectory(tif) == 1;
  }
  TIFFClose(tif);
  return ok;
}

std::string ErrorPageText(const std::string& message) {
  return "status: 500 Internal Server Error\ncontent-type: text/html\n\n<center>\n<h4>" + message + "</h4>\n" +
         kBack + "</center>\n";
}

std::string SuccessPageText() {
  return std::string("status: 200 OK\ncontent-type: text/html\n\n<center>\n<h4>Upload erfolgreich</h4>\n") + kBack +
         "</center>\n";
}
