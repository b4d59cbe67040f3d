// The document bound, the same for every kind of document: a TIFF of a million tiny
// pages is refused at the bound in moments; a document at the bound converts to SFF,
// PDF and TIFF that all read back whole, one past it is refused in every form; and a
// conversion that fails on its second page leaves the files at the target as they were.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "fax/document_bound.h"
#include "fax/fax_convert.h"
#include "fax/tiff_pages.h"
#include "tests/common/support/log_capture.h"
#include "tests/fax/support/child_memory.h"
#include "tests/fax/support/fax_test_support.h"
#include "tests/fax/support/temp_folder.h"
#include "tests/support/outside_tool.h"

namespace {

void Put16(std::vector<uint8_t>* out, size_t at, uint32_t v) {
  (*out)[at] = uint8_t(v);
  (*out)[at + 1] = uint8_t(v >> 8);
}
void Put32(std::vector<uint8_t>* out, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) (*out)[at + i] = uint8_t(v >> (8 * i));
}

// A little-endian TIFF of count pages, each 1 x 1 pixel, uncompressed, white (one byte
// of strip). All pages share the strip at offset 8, except that strip 2 (from 1) starts
// at brokenSecondStrip when that is not 0. Written byte by byte rather than through the
// library, which takes seconds for a million directories.
std::vector<uint8_t> TinyPagesTiff(uint32_t count, uint32_t brokenSecondStrip = 0) {
  constexpr uint32_t kEntries = 5, kIfdBytes = 2 + 12 * kEntries + 4, kFirst = 10;
  std::vector<uint8_t> out(kFirst + size_t{count} * kIfdBytes, 0);
  out[0] = 'I', out[1] = 'I', out[2] = 42;
  Put32(&out, 4, kFirst);
  // One IFD, then copies of it with their strip and next offsets set.
  std::vector<uint8_t> ifd(kIfdBytes, 0);
  Put16(&ifd, 0, kEntries);
  const uint16_t tags[kEntries][3] = {
      {256, 3, 1},  // ImageWidth
      {257, 3, 1},  // ImageLength
      {262, 3, 0},  // PhotometricInterpretation: min is white
      {273, 4, 8},  // StripOffsets
      {279, 4, 1},  // StripByteCounts
  };
  for (uint32_t e = 0; e < kEntries; ++e) {
    Put16(&ifd, 2 + 12 * e, tags[e][0]);
    Put16(&ifd, 4 + 12 * e, tags[e][1]);
    Put32(&ifd, 6 + 12 * e, 1);
    Put32(&ifd, 10 + 12 * e, tags[e][2]);
  }
  for (uint32_t i = 0; i < count; ++i) {
    const size_t at = kFirst + size_t{i} * kIfdBytes;
    std::copy(ifd.begin(), ifd.end(), out.begin() + long(at));
    if (i == 1 && brokenSecondStrip) Put32(&out, at + 10 + 12 * 3, brokenSecondStrip);
    Put32(&out, at + kIfdBytes - 4, i + 1 < count ? uint32_t(at + kIfdBytes) : 0);
  }
  return out;
}

double CpuSeconds() {
  rusage use{};
  getrusage(RUSAGE_SELF, &use);
  return double(use.ru_utime.tv_sec + use.ru_stime.tv_sec) + (use.ru_utime.tv_usec + use.ru_stime.tv_usec) / 1e6;
}

class FaxDocumentBound : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_FALSE(ProcessTempFolder().empty()); }
  TestFolder folder_;
};

// A 66 MB file of a million one-byte pages: the page walk stops at the bound, so the
// refusal takes moments of processor time and little memory, whichever way the file
// comes in (a document in memory, or the file a render left).
TEST_F(FaxDocumentBound, MillionTinyPagesAreRefusedAtTheBoundAtOnce) {
  const std::vector<uint8_t> data = TinyPagesTiff(1000000);
  const std::string path = folder_.Path("million.tif");
  ASSERT_TRUE(WriteWholeFile(path, data.data(), data.size()));
  const std::string line = "fax error: document too large (more than " + std::to_string(FaxMaxDocumentPages) + " pages)";
  struct Case {
    const char* name;
    std::function<bool()> refused;
  } cases[] = {
      {"converted from memory",
       [&] {
         int pages = 7;
         return FaxConvert(data.data(), int32_t(data.size()), folder_.Path("out.x").c_str(), FaxFormatAll, &pages) ==
                    0 &&
                pages == 0;
       }},
      {"made into SFF from the file", [&] {
         int32_t size = 0, pages = 0;
         uint8_t* sff = TIFFToSFF(path.c_str(), &size, &pages);
         free(sff);
         return sff == nullptr;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ChildRun run = RunInChild([&] {
      // A walk of every page would take many seconds. (ThreadSanitizer slows the copy of
      // the document into its temporary file many times over.)
      const rlim_t cpuLimit = rlim_t(3 * kShadowFactor);
      rlimit cpu{cpuLimit, cpuLimit};
      setrlimit(RLIMIT_CPU, &cpu);
      LogCapture log;
      const double start = CpuSeconds();
      const bool refused = c.refused();
      const double spent = CpuSeconds() - start;
      if (!refused || !log.Contains(line)) return 1;
      return spent < 1.0 * kShadowFactor ? 0 : 2;
    });
    EXPECT_EQ(run.exitCode, 0) << "1: not refused as too large, 2: above 1 s of processor time, -1: killed";
    EXPECT_LT(run.addedKiB, 64 * 1024 * kShadowFactor) << "KiB taken";
  }
  unlink(path.c_str());
  EXPECT_EQ(FolderNames(folder_.path()), std::vector<std::string>{}) << "files left at the target";
}

// At the bound a document converts to SFF, PDF and TIFF, each holding every page and
// each read back whole (the SFF and TIFF by the readers, the PDF and TIFF counted by
// outside tools); past it the same pages are refused as TIFF, as SFF and on the
// way from a rendered TIFF to SFF alike.
TEST_F(FaxDocumentBound, EveryFormTakesTheSamePageCount) {
  struct Case {
    int pages;
    bool accepted;
  } cases[] = {{FaxMaxDocumentPages, true}, {530, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pages);
    const std::vector<uint8_t> tiff = TinyPagesTiff(uint32_t(c.pages));
    const std::string base = folder_.Path("doc.x");
    int pages = 0;
    EXPECT_EQ(FaxConvert(tiff.data(), int32_t(tiff.size()), base.c_str(),
                         FaxFormatSFF | FaxFormatPDF | FaxFormatTIFF, &pages),
              c.accepted ? FaxFormatSFF | FaxFormatPDF | FaxFormatTIFF : 0)
        << "TIFF in";
    EXPECT_EQ(pages, c.accepted ? c.pages : 0);

    const std::string tiffPath = folder_.Path("in.tif");
    ASSERT_TRUE(WriteWholeFile(tiffPath, tiff.data(), tiff.size()));
    int32_t size = 0, sffPages = 0;
    uint8_t* rendered = TIFFToSFF(tiffPath.c_str(), &size, &sffPages);
    EXPECT_EQ(rendered != nullptr, c.accepted) << "rendered TIFF to SFF";
    free(rendered);
    unlink(tiffPath.c_str());

    if (!c.accepted) {
      const std::vector<uint8_t> sff = OneLinePagesSff(c.pages);
      pages = 0;
      EXPECT_EQ(FaxConvert(sff.data(), int32_t(sff.size()), base.c_str(), FaxFormatPNG, &pages), 0) << "SFF in";
      EXPECT_EQ(FolderNames(folder_.path()), std::vector<std::string>{});
      continue;
    }
    // What was written reads back with every page: the SFF converted again, the TIFF
    // opened by the page reader (which walks and bounds it as a conversion does).
    const std::vector<uint8_t> back = ReadWholeFile(folder_.Path("doc.sff"));
    pages = 0;
    EXPECT_EQ(FaxConvert(back.data(), int32_t(back.size()), folder_.Path("back.x").c_str(), FaxFormatPNG, &pages),
              FaxFormatPNG);
    EXPECT_EQ(pages, c.pages);
    unlink(folder_.Path("back.png").c_str());
    TIFFPageReader reader;
    EXPECT_EQ(TIFFPagesOpen(&reader, folder_.Path("doc.tif").c_str(), 1, 0), 0);
    EXPECT_EQ(reader.count, c.pages);
    TIFFPagesClose(&reader);
    if (OutsideToolUsable("qpdf")) {
      std::string out;
      EXPECT_EQ(RunTool({"qpdf", "--show-npages", folder_.Path("doc.pdf")}, &out), 0);
      EXPECT_EQ(atoi(out.c_str()), c.pages) << out;
    }
    if (OutsideToolUsable("tiffinfo")) {
      std::string out;
      RunTool({"tiffinfo", folder_.Path("doc.tif")}, &out);
      size_t directories = 0;
      for (size_t at = out.find("TIFF Directory at"); at != std::string::npos; at = out.find("TIFF Directory at", at + 1))
        ++directories;
      EXPECT_EQ(directories, size_t(c.pages));
    }
    for (const char* written : {"doc.sff", "doc.pdf", "doc.tif"}) unlink(folder_.Path(written).c_str());
  }
}

// A conversion whose second page cannot be read, over the set an earlier conversion
// left at the target: all four files stay byte for byte, and no new file is left.
TEST_F(FaxDocumentBound, FailureOnPageTwoLeavesTheOldSetWhole) {
  const std::vector<std::string> names = {"fax.sff", "fax.pdf", "fax.tif", "fax.png"};
  for (const std::string& name : names) {
    const std::string old = "the earlier " + name;
    ASSERT_TRUE(WriteWholeFile(folder_.Path(name), old.data(), old.size()));
  }
  // The second page's strip lies beyond the end of the file.
  const std::vector<uint8_t> data = TinyPagesTiff(3, 0x7FFFFFF0u);
  LogCapture log;
  int pages = 7;
  EXPECT_EQ(FaxConvert(data.data(), int32_t(data.size()), folder_.Path("fax.x").c_str(), FaxFormatAll, &pages), 0);
  EXPECT_EQ(pages, 0);
  EXPECT_TRUE(log.Contains("page 2")) << testing::PrintToString(log.Lines());
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    const std::vector<uint8_t> kept = ReadWholeFile(folder_.Path(name));
    EXPECT_EQ(std::string(kept.begin(), kept.end()), "the earlier " + name);
  }
  std::vector<std::string> sorted = names;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(FolderNames(folder_.path()), sorted);
}

}  // namespace
