// The SFF codec against independent tools: Ghostscript's SFF output of the ITU charts
// reads to the charts' pixels, and documents we write read back in sfftobmp.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "fax/sff.h"
#include "tests/fax/support/fax_test_support.h"
#include "tests/support/outside_tool.h"

namespace {

struct Pages {
  Bmp* array = nullptr;
  int count = 0;
  ~Pages() {
    for (int i = 0; i < count; ++i) BmpFree(&array[i]);
    free(array);
  }
};

// A PostScript page that paints a 1728 x 2376 PBM chart pixel for pixel at 204 x 196 dpi.
std::string ChartPostScript(const std::string& pbm) {
  return "/pbm (" + pbm + ") (r) file def\n"
         "pbm 100 string readline pop pop\n"
         "pbm 100 string readline pop pop\n"
         "1728 72 mul 204 div 2376 72 mul 196 div scale\n"
         "1728 2376 true [1728 0 0 -2376 0 2376] pbm imagemask\n"
         "showpage\n";
}

}  // namespace

TEST(SffOracle, GhostscriptChartsReadToTheChartPixels) {
  ORVA_NEED_TOOL("gs");
  TestFolder dir;
  for (int n = 1; n <= 8; ++n) {
    SCOPED_TRACE("chart " + std::to_string(n));
    std::string ps = dir.Path("chart.ps"), sff = dir.Path("chart.sff");
    std::string text = ChartPostScript(ItuChartPath(n));
    ASSERT_TRUE(WriteWholeFile(ps, text.data(), text.size()));
    ASSERT_EQ(RunTool({"gs", "-q", "-dSAFER", "-dNOPAUSE", "-dBATCH", "-sDEVICE=cfax", "-r204x196", "-g1728x2376",
                       "--permit-file-read=" + ItuChartFolder(), "-sOutputFile=" + sff, ps}),
              0);
    std::vector<uint8_t> doc = ReadWholeFile(sff);
    Pages got;
    got.count = SFFRead(&got.array, doc.data(), uint32_t(doc.size()));
    ASSERT_EQ(got.count, 1);
    Bmp* chart = ReadPbm(ItuChartPath(n));
    ASSERT_TRUE(chart);
    EXPECT_EQ(got.array[0].width, 1728);
    EXPECT_EQ(got.array[0].height, 2376);
    EXPECT_EQ(CountColourDifferences(chart, &got.array[0], 1728, 2376), 0);
    BmpDelete(chart);
  }
}

TEST(SffOracle, DocumentsWeWriteReadBackInSfftobmp) {
  ORVA_NEED_TOOL("sfftobmp");
  TestFolder dir;
  for (int n = 1; n <= 8; ++n) {
    SCOPED_TRACE("chart " + std::to_string(n));
    Bmp* chart = ReadPbm(ItuChartPath(n));
    ASSERT_TRUE(chart);
    std::string sff = dir.Path("ours.sff"), pbm = dir.Path("back" + std::to_string(n) + ".pbm");  // it will not overwrite
    ASSERT_EQ(SFFWriteFile(sff.c_str(), chart, 1), 1);
    ASSERT_EQ(RunTool({"sfftobmp", "-q", "-p", sff, "-o", pbm}), 0);
    Bmp* back = ReadPbm(pbm);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->width, 1728);
    // Trailing white rows are not written; the tool shows only the rows it got.
    EXPECT_LE(back->height, 2376);
    EXPECT_EQ(CountColourDifferences(chart, back, 1728, 2376), 0);
    BmpDelete(back);
    BmpDelete(chart);
  }
}
