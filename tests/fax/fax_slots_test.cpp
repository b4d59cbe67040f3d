// Fax buffer slots: all 256 taken and the lowest free one handed out again, bytes
// before the document header skipped, a document collected in pieces converted.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "fax/fax_convert.h"
#include "fax/sff.h"
#include "tests/common/support/log_capture.h"
#include "tests/fax/support/fax_test_support.h"

namespace {

std::vector<uint8_t> SffDocument() {
  Bmp page;
  BmpInit(&page, 1728, 50, BmpWhite);
  for (int x = 0; x < 500; ++x) BmpSetPixel(&page, x, 10, BmpBlack);
  uint32_t size = 0;
  uint8_t* data = SFFWrite(&page, 1, &size);
  std::vector<uint8_t> out(data, data + size);
  free(data);
  BmpFree(&page);
  return out;
}

TEST(FaxSlotTest, AllSlotsTakenThenTheLowestFreeOne) {
  ASSERT_EQ(FaxInit(), 1);
  std::vector<int> taken;
  for (int i = 0; i < FaxSlotCount; ++i) taken.push_back(FaxSlotOpen());
  for (int i = 0; i < FaxSlotCount; ++i) ASSERT_EQ(taken[i], i);
  {
    LogCapture log;
    EXPECT_EQ(FaxSlotOpen(), -1);
    EXPECT_TRUE(log.Contains("fax error: no resources available"));
  }
  FaxSlotClose(200);
  FaxSlotClose(5);
  EXPECT_EQ(FaxSlotOpen(), 5);
  EXPECT_EQ(FaxSlotOpen(), 200);
  for (int i = 0; i < FaxSlotCount; ++i) FaxSlotClose(i);
  FaxSlotClose(3);  // already free: nothing
  FaxSlotClose(-1);
  FaxSlotClose(256);
}

TEST(FaxSlotTest, CollectsADocumentInPieces) {
  TestFolder folder;
  std::vector<uint8_t> document = SffDocument();
  int slot = FaxSlotOpen();
  ASSERT_GE(slot, 0);
  // Bytes without a header are dropped; bytes before the header skipped.
  const uint8_t noise[] = {1, 2, 3, 'S', 'f', 'f'};
  EXPECT_EQ(FaxSlotWrite(slot, noise, sizeof noise), 1);
  int pages = 5;
  EXPECT_EQ(FaxSlotConvert(slot, folder.Path("a.sff").c_str(), FaxFormatSFF, &pages), 0);
  EXPECT_EQ(pages, 5);  // untouched: the slot holds nothing
  std::vector<uint8_t> first = {9, 9};
  first.insert(first.end(), document.begin(), document.begin() + 30);
  EXPECT_EQ(FaxSlotWrite(slot, first.data(), int(first.size())), 1);
  // Later pieces are taken whole, across the growth steps.
  for (size_t at = 30; at < document.size(); at += 7)
    EXPECT_EQ(FaxSlotWrite(slot, document.data() + at, int(std::min<size_t>(7, document.size() - at))), 1);
  std::string base = folder.Path("b.tif");
  EXPECT_EQ(FaxSlotConvert(slot, base.c_str(), FaxFormatSFF, &pages), FaxFormatSFF);
  EXPECT_EQ(pages, 1);
  EXPECT_EQ(ReadWholeFile(folder.Path("b.sff")), document);
  FaxSlotClose(slot);

  struct Case {
    int index;
  } bad[] = {{-1}, {256}, {slot}};  // outside, outside, closed
  for (const Case& c : bad) {
    EXPECT_EQ(FaxSlotWrite(c.index, document.data(), 4), 0) << c.index;
    EXPECT_EQ(FaxSlotConvert(c.index, base.c_str(), FaxFormatSFF, &pages), 0) << c.index;
  }
}

}  // namespace
