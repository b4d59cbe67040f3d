// The files of one fax document: each bit of a wanted set names the base path with its
// extension replaced, and a written set shows which files are missing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/strings.h"
#include "fax/fax_format_mask.h"

namespace {

std::vector<std::string> FileNames(const char* basePath, FaxFormatMask wanted) {
  std::vector<std::string> names;
  for (FaxFormatMask bit = FaxFormatSFF; bit <= FaxFormatPNG; bit <<= 1) {
    if (!(wanted & bit)) continue;
    char path[260];
    StrLCopy(path, basePath, sizeof path);
    PathSetExtension(path, sizeof path, FaxFormatExtension(bit));
    names.emplace_back(path);
  }
  return names;
}

TEST(FaxFormatMask, EachBitNamesOneFileBesideTheBasePath) {
  const struct {
    const char* base;
    FaxFormatMask wanted;
    std::vector<std::string> files;
  } cases[] = {
      {"x/doc.pdf", FaxFormatAll, {"x/doc.sff", "x/doc.pdf", "x/doc.tif", "x/doc.png"}},
      {"x/doc", FaxFormatPDF | FaxFormatTIFF | FaxFormatPNG, {"x/doc.pdf", "x/doc.tif", "x/doc.png"}},
      {"in.v1/fax.001.sff", FaxFormatTIFF, {"in.v1/fax.001.tif"}},
      {"x/doc.pdf", FaxFormatSFF, {"x/doc.sff"}},
  };
  for (const auto& c : cases) EXPECT_EQ(FileNames(c.base, c.wanted), c.files) << c.base;
}

TEST(FaxFormatMask, OnlySingleBitsHaveAnExtension) {
  for (FaxFormatMask mask : {0, 3, 16, int32_t(FaxFormatAll), -1}) {
    EXPECT_EQ(FaxFormatExtension(mask), nullptr) << mask;
  }
  EXPECT_EQ(FaxFormatAll & ~13, FaxFormatPDF);  // written 13 of wanted 15: the PDF is missing
}

}  // namespace
