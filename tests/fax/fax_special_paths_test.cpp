// The fax imaging's readers given a FIFO or a folder: refused at once with their
// failure results, never waiting for a writer at the FIFO.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "fax/fax_convert.h"
#include "fax/png_io.h"
#include "fax/tiff_io.h"
#include "tests/fax/support/fax_test_support.h"

namespace {

TEST(FaxSpecialPaths, ReadersRefuseFifosAndFoldersAtOnce) {
  TestFolder folder;
  const std::string fifo = folder.Path("fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  ASSERT_EQ(mkdir(folder.Path("dir").c_str(), 0700), 0);
  for (const std::string& path : {fifo, folder.Path("dir")}) {
    SCOPED_TRACE(path);
    Bmp* pages = nullptr;
    EXPECT_EQ(TIFFRead(&pages, path.c_str()), -207);
    EXPECT_EQ(TIFFPageCount(path.c_str()), 0);
    Bmp* page = nullptr;
    EXPECT_EQ(PNGRead(&page, path.c_str()), -1);
    int32_t size = 0, count = 0;
    EXPECT_EQ(TIFFToSFF(path.c_str(), &size, &count), nullptr);
    EXPECT_EQ(TIFFToPDF(path.c_str(), folder.Path("out.pdf").c_str()), 0);
  }
}

}  // namespace
