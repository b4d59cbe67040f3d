// PNG input and output: pictures of every colour type read to the pixels of libpng's
// simplified reader, bad files refused, previews checked by pngcheck and by their
// chunks and box averages.
#include <gtest/gtest.h>
#include <png.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "fax/png_io.h"
#include "tests/common/support/log_capture.h"
#include "tests/fax/support/child_memory.h"
#include "tests/fax/support/fax_test_support.h"
#include "tests/support/outside_tool.h"

namespace {

// Writes a PNG of the given type and depth whose samples follow a fixed pattern.
bool WriteTestPng(const std::string& path, int width, int height, int colourType, int depth,
                  int interlace = PNG_INTERLACE_NONE) {
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // libpng reports an error by jumping back to here, so a failure in the calls below ends in this
  // branch, which frees both structs and closes the file.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    fclose(f);
    return false;
  }
  png_init_io(png, f);
  png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), depth, colourType, interlace,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (colourType == PNG_COLOR_TYPE_PALETTE) {
    png_color palette[16];
    for (int i = 0; i < 16; ++i) palette[i] = {png_byte(i * 16), png_byte(255 - i * 7), png_byte(i * 3)};
    png_set_PLTE(png, info, palette, 16);
  }
  png_write_info(png, info);
  // Each row is handed over once per pass of an interlaced picture.
  const int passes = interlace == PNG_INTERLACE_NONE ? 1 : png_set_interlace_handling(png);
  int channels = colourType == PNG_COLOR_TYPE_RGB ? 3 : colourType == PNG_COLOR_TYPE_RGB_ALPHA ? 4
                 : colourType == PNG_COLOR_TYPE_GRAY_ALPHA ? 2 : 1;
  // Rounded up to whole bytes: 37 pixels of a 4-bit palette are 148 bits, so 19 bytes, and 37
  // pixels of 1-bit gray take 5.
  size_t rowBytes = (size_t(width) * channels * depth + 7) / 8;
  std::vector<png_byte> row(rowBytes);
  for (int pass = 0; pass < passes; ++pass)
    for (int y = 0; y < height; ++y) {
      // The value depends on the byte index and the row but not on the pass, since libpng wants
      // the same full rows in each pass and picks the pixels of that pass itself.
      for (size_t i = 0; i < rowBytes; ++i) row[i] = png_byte((i * 37 + y * 11) ^ (i >> 2));
      if (colourType == PNG_COLOR_TYPE_PALETTE && depth == 8)
        for (auto& b : row) b &= 0x0F;  // indices inside the 16-colour palette
      png_write_row(png, row.data());
    }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return fclose(f) == 0;
}

// The picture as libpng's simplified reader gives it, as blue, green, red, alpha.
bool SimplifiedRead(const std::string& path, int* w, int* h, std::vector<uint32_t>* pixels) {
  png_image image;
  memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
  // The four bytes read as a little-endian uint32_t give 0xAARRGGBB, the form in which BmpGetPixel
  // values are compared: opaque black is 0xFF000000. The buffer can be sized only now, when the
  // header has been read.
  image.format = PNG_FORMAT_BGRA;
  pixels->assign(size_t(image.width) * image.height, 0);
  if (!png_image_finish_read(&image, nullptr, pixels->data(), 0, nullptr)) return false;
  *w = int(image.width);
  *h = int(image.height);
  return true;
}

struct Chunk {
  std::string type;
  std::string data;
};
// Starts behind the 8-byte signature. A chunk takes 12 bytes besides its data, four each for
// length, type and CRC, so at least 12 must remain. The walk stops without an error at a length
// that runs past the end, and CRCs are not checked.
std::vector<Chunk> Chunks(const std::vector<uint8_t>& file) {
  std::vector<Chunk> out;
  for (size_t at = 8; at + 12 <= file.size();) {
    uint32_t n = uint32_t(file[at]) << 24 | file[at + 1] << 16 | file[at + 2] << 8 | file[at + 3];
    if (at + 12 + n > file.size()) break;
    out.push_back({std::string(file.begin() + at + 4, file.begin() + at + 8),
                   std::string(file.begin() + at + 8, file.begin() + at + 8 + n)});
    at += 12 + n;
  }
  return out;
}

// A PNG file built chunk by chunk: the signature, then each chunk with its length (the
// one given, or the body's) and CRC.
class PngBytes {
 public:
  PngBytes() : file_{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'} {}
  // claimed replaces only the number in the length field, while the body and the CRC over type and
  // body stay as given. A claim of 1 << 30 on a short body thus makes a file that ends inside its
  // chunk. A negative value means the body's own size.
  PngBytes& Chunk(const char* type, const std::string& body, int64_t claimed = -1) {
    uint32_t n = claimed < 0 ? uint32_t(body.size()) : uint32_t(claimed);
    const uint8_t length[4] = {uint8_t(n >> 24), uint8_t(n >> 16), uint8_t(n >> 8), uint8_t(n)};
    file_.insert(file_.end(), length, length + 4);
    std::string typed = std::string(type, 4) + body;
    file_.insert(file_.end(), typed.begin(), typed.end());
    uint32_t crc = uint32_t(crc32(0, reinterpret_cast<const Bytef*>(typed.data()), uInt(typed.size())));
    const uint8_t sum[4] = {uint8_t(crc >> 24), uint8_t(crc >> 16), uint8_t(crc >> 8), uint8_t(crc)};
    file_.insert(file_.end(), sum, sum + 4);
    return *this;
  }
  // A header for width x height 8-bit RGB.
  PngBytes& Header(uint32_t width, uint32_t height) {
    // Width and height are stored with the high byte first. The five bytes behind them are bit
    // depth 8, colour type 2 for RGB, then the compression, filter and interlace methods, all 0.
    return Chunk("IHDR", std::string{char(width >> 24), char(width >> 16), char(width >> 8), char(width),
                                     char(height >> 24), char(height >> 16), char(height >> 8), char(height), 8, 2,
                                     0, 0, 0});
  }
  // The image data of one white 8-bit RGB pixel, and the end.
  PngBytes& OnePixelAndEnd() {
    const uint8_t row[4] = {0, 255, 255, 255};
    // compressBound gives the worst case; compress2 sets size to the bytes used, and the rest must
    // be cut off or it would become part of the chunk.
    uLongf size = compressBound(sizeof row);
    std::string packed(size, '\0');
    compress2(reinterpret_cast<Bytef*>(packed.data()), &size, row, sizeof row, 6);
    packed.resize(size);
    return Chunk("IDAT", packed).Chunk("IEND", "");
  }
  const std::vector<uint8_t>& bytes() const { return file_; }

 private:
  std::vector<uint8_t> file_;
};

// Text deflated, as the compressed chunks carry it.
std::string Deflated(const std::string& text) {
  uLongf size = compressBound(uLong(text.size()));
  std::string packed(size, '\0');
  compress2(reinterpret_cast<Bytef*>(packed.data()), &size, reinterpret_cast<const Bytef*>(text.data()),
            uLong(text.size()), 9);
  packed.resize(size);
  return packed;
}

}  // namespace

// libpng's simplified reader is the reference for PNGRead. The width of 37 is no multiple of 8, so
// rows of 1, 2 and 4 bits a pixel end inside a byte, and the Adam7 passes get uneven sizes.
TEST(PngRead, EveryColourTypeReadsLikeTheSimplifiedReader) {
  TestFolder dir;
  struct Case {
    const char* name;
    int colourType, depth;
    int interlace = PNG_INTERLACE_NONE;
  } cases[] = {
      {"rgb 8", PNG_COLOR_TYPE_RGB, 8},          {"rgba 8", PNG_COLOR_TYPE_RGB_ALPHA, 8},
      {"gray 8", PNG_COLOR_TYPE_GRAY, 8},        {"gray alpha 8", PNG_COLOR_TYPE_GRAY_ALPHA, 8},
      {"palette 4", PNG_COLOR_TYPE_PALETTE, 4},  {"palette 8", PNG_COLOR_TYPE_PALETTE, 8},
      {"gray 1", PNG_COLOR_TYPE_GRAY, 1},        {"gray 2", PNG_COLOR_TYPE_GRAY, 2},
      {"rgb 8 interlaced", PNG_COLOR_TYPE_RGB, 8, PNG_INTERLACE_ADAM7},
      {"gray alpha 8 interlaced", PNG_COLOR_TYPE_GRAY_ALPHA, 8, PNG_INTERLACE_ADAM7},
      {"palette 4 interlaced", PNG_COLOR_TYPE_PALETTE, 4, PNG_INTERLACE_ADAM7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = dir.Path("pic.png");
    ASSERT_TRUE(WriteTestPng(path, 37, 23, c.colourType, c.depth, c.interlace));
    int w = 0, h = 0;
    std::vector<uint32_t> want;
    ASSERT_TRUE(SimplifiedRead(path, &w, &h, &want));
    Bmp* page = nullptr;
    ASSERT_EQ(PNGRead(&page, path.c_str()), 1);
    ASSERT_EQ(page->width, w);
    ASSERT_EQ(page->height, h);
    EXPECT_EQ(page->colorClass, 0);
    EXPECT_EQ(page->text, nullptr);
    // Differences are counted so that a wrong conversion gives one failure, not up to 37 * 23 =
    // 851 of them.
    long differ = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) differ += BmpGetPixel(page, x, y) != want[size_t(y) * w + x];
    EXPECT_EQ(differ, 0);
    BmpDelete(page);
  }
}

TEST(PngRead, SixteenBitPicturesKeepTheHighByte) {
  TestFolder dir;
  std::string path = dir.Path("deep.png");
  ASSERT_TRUE(WriteTestPng(path, 5, 3, PNG_COLOR_TYPE_RGB, 16));
  Bmp* page = nullptr;
  ASSERT_EQ(PNGRead(&page, path.c_str()), 1);
  // Row 0 bytes i = (i*37) ^ (i>>2): red of pixel 0 is byte 0 (high), green byte 2, blue byte 4.
  auto b = [](int i) { return uint32_t(png_byte((i * 37) ^ (i >> 2))); };
  // Each sample is stored high byte first, so bytes 1, 3 and 5 are dropped. b(0) = 0, b(2) = 0x4A
  // and b(4) = 148 ^ 1 = 0x95 make the pixel 0xFF004A95.
  EXPECT_EQ(BmpGetPixel(page, 0, 0), 0xFF000000u | b(0) << 16 | b(2) << 8 | b(4));
  BmpDelete(page);
}

TEST(PngRead, BadFilesGiveMinusOne) {
  TestFolder dir;
  std::string good = dir.Path("good.png");
  ASSERT_TRUE(WriteTestPng(good, 40, 30, PNG_COLOR_TYPE_RGB, 8));
  std::vector<uint8_t> bytes = ReadWholeFile(good);
  // This picture and the tall one are well formed and differ from a good file only in their size;
  // 32769 rows is just one above 32768.
  std::string wide = dir.Path("wide.png");
  ASSERT_TRUE(WriteTestPng(wide, 40000, 1, PNG_COLOR_TYPE_GRAY, 8));
  std::string tall = dir.Path("tall.png");
  ASSERT_TRUE(WriteTestPng(tall, 1, 32769, PNG_COLOR_TYPE_GRAY, 1));
  // Byte 30, changed in the CRC case, lies in the CRC of IHDR: 8 bytes of signature, 4 of length,
  // 4 of type and 13 of data put that CRC at bytes 29 to 32.
  struct Case {
    const char* name;
    std::vector<uint8_t> data;  // empty: use path as it is
    std::string path;
  } cases[] = {
      {"not a PNG", {'G', 'I', 'F', '8', '9', 'a', 0, 0, 0, 0}, dir.Path("a.png")},
      {"cut in the image data", std::vector<uint8_t>(bytes.begin(), bytes.begin() + bytes.size() / 2), dir.Path("b.png")},
      {"broken CRC", [&] { auto d = bytes; d[30] ^= 0xFF; return d; }(), dir.Path("c.png")},
      {"signature only", std::vector<uint8_t>(bytes.begin(), bytes.begin() + 8), dir.Path("d.png")},
      {"missing file", {}, dir.Path("none.png")},
      {"wider than 32768", {}, wide},
      {"higher than 32768", {}, tall},
  };
  for (const Case& c : cases) {
    if (!c.data.empty()) {
      ASSERT_TRUE(WriteWholeFile(c.path, c.data.data(), c.data.size()));
    }
    Bmp* page = nullptr;
    // A new capture for each case: PNGRead must report a bad file by its result alone, with page
    // left null and nothing logged.
    LogCapture log;
    EXPECT_EQ(PNGRead(&page, c.path.c_str()), -1) << c.name;
    EXPECT_EQ(page, nullptr) << c.name;
    EXPECT_TRUE(log.Lines().empty()) << c.name;
  }
  Bmp* page = nullptr;
  EXPECT_EQ(PNGRead(nullptr, good.c_str()), -1);
  EXPECT_EQ(PNGRead(&page, nullptr), -1);
}

// A picture whose header says 30000 x 30000 (900 million pixels, far above what a page
// may hold) is refused from its header: the reader takes no memory for its rows.
TEST(PngRead, HugePictureIsRefusedFromItsHeader) {
  TestFolder dir;
  std::string path = dir.Path("huge.png");
  {
    // Signature, IHDR, one IDAT with the first four rows, IEND.
    std::vector<uint8_t> file = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    auto chunk = [&file](const char* type, const std::vector<uint8_t>& body) {
      uint32_t n = uint32_t(body.size());
      const uint8_t length[4] = {uint8_t(n >> 24), uint8_t(n >> 16), uint8_t(n >> 8), uint8_t(n)};
      file.insert(file.end(), length, length + 4);
      std::vector<uint8_t> typed(type, type + 4);
      typed.insert(typed.end(), body.begin(), body.end());
      file.insert(file.end(), typed.begin(), typed.end());
      uint32_t crc = uint32_t(crc32(0, typed.data(), uInt(typed.size())));
      const uint8_t sum[4] = {uint8_t(crc >> 24), uint8_t(crc >> 16), uint8_t(crc >> 8), uint8_t(crc)};
      file.insert(file.end(), sum, sum + 4);
    };
    const uint32_t side = 30000;
    chunk("IHDR", {uint8_t(side >> 24), uint8_t(side >> 16), uint8_t(side >> 8), uint8_t(side), uint8_t(side >> 24),
                   uint8_t(side >> 16), uint8_t(side >> 8), uint8_t(side), 8, 0, 0, 0, 0});
    std::vector<uint8_t> rows(4 * (side + 1), 255);
    for (size_t r = 0; r < 4; ++r) rows[r * (side + 1)] = 0;  // filter byte: none
    uLongf packedSize = compressBound(uLong(rows.size()));
    std::vector<uint8_t> packed(packedSize);
    ASSERT_EQ(compress2(packed.data(), &packedSize, rows.data(), uLong(rows.size()), 6), Z_OK);
    packed.resize(packedSize);
    chunk("IDAT", packed);
    chunk("IEND", {});
    ASSERT_TRUE(WriteWholeFile(path, file.data(), file.size()));
  }
  fflush(stdout);
  // The child begins with the pages of this process and its peak counts them too, so the resident
  // size before the fork is subtracted later. If it cannot be read it stays 0, which makes the
  // limit stricter.
  long startKiB = 0;
  if (FILE* f = fopen("/proc/self/status", "r")) {
    char line[256];
    while (fgets(line, sizeof line, f))
      if (sscanf(line, "VmRSS: %ld", &startKiB) == 1) break;
    fclose(f);
  }
  pid_t pid = fork();
  if (pid == 0) {
    Bmp* page = nullptr;
    // The result travels in the exit status. _exit leaves without running destructors or exit
    // handlers, so the child does not clean up the test's objects in the parent's place.
    _exit(PNGRead(&page, path.c_str()) == -1 && !page ? 0 : 1);
  }
  int status = 0;
  rusage usage{};
  ASSERT_EQ(wait4(pid, &status, 0, &usage), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  // Rows of 8-bit gray for the whole picture would take about 879000 KiB, far beyond the 32768 KiB
  // allowed here.
  EXPECT_LT(usage.ru_maxrss - startKiB, 32 * 1024) << "KiB taken";
}

// A picture's chunks come from outside: whatever length they claim, reading a picture
// costs its page raster and a few small buffers. Cut files are refused; chunks that do
// not change the pixels (texts, profiles, unknown ones) are skipped unread.
TEST(PngRead, ChunksClaimingHugeSizesCostOnlySmallBuffers) {
  TestFolder dir;
  // 24 MiB is three times the 8 MiB on which the limit below is based, so a reader that held the
  // text, raw or inflated, would stand out from one with small buffers.
  const std::string bigText(24 << 20, 'x');
  struct Case {
    const char* name;
    std::vector<uint8_t> file;
    int want;
  } cases[] = {
      {"text claiming 1 GiB, cut", PngBytes().Header(1, 1).Chunk("tEXt", "Comment\0hello", 1 << 30).bytes(), -1},
      {"text claiming 2 GiB, cut", PngBytes().Header(1, 1).Chunk("tEXt", "k\0v", 0x7FFFFFFF).bytes(), -1},
      {"compressed text claiming 1 GiB, cut",
       PngBytes().Header(1, 1).Chunk("zTXt", std::string("k\0\0", 3) + Deflated("v"), 1 << 30).bytes(), -1},
      {"profile claiming 1 GiB, cut",
       PngBytes().Header(1, 1).Chunk("iCCP", std::string("p\0\0", 3) + Deflated("v"), 1 << 30).bytes(), -1},
      {"unknown chunk claiming 1 GiB, cut", PngBytes().Header(1, 1).Chunk("quIz", "ab", 1 << 30).bytes(), -1},
      {"text after the image claiming 1 GiB, cut",
       [] {
         // The single pixel is complete before the cut text chunk, yet the file must still be
         // refused, so the reader has to go on past the image data.
         PngBytes png;
         png.Header(1, 1);
         const uint8_t row[4] = {0, 1, 2, 3};
         uLongf size = compressBound(sizeof row);
         std::string packed(size, '\0');
         compress2(reinterpret_cast<Bytef*>(packed.data()), &size, row, sizeof row, 6);
         packed.resize(size);
         return png.Chunk("IDAT", packed).Chunk("tEXt", "k\0v", 1 << 30).bytes();
       }(),
       -1},
      {"a whole 24 MiB text", PngBytes().Header(1, 1).Chunk("tEXt", "k" + std::string(1, '\0') + bigText).OnePixelAndEnd().bytes(), 1},
      {"text inflating to 24 MiB",
       PngBytes().Header(1, 1).Chunk("zTXt", std::string("k\0\0", 3) + Deflated(bigText)).OnePixelAndEnd().bytes(), 1},
      {"4000 texts", [] {
         // Many small chunks instead of one large one: 4000 bodies of 1002 bytes each, about 4 MB,
         // and the pixel behind them must still be read.
         PngBytes png;
         png.Header(1, 1);
         for (int i = 0; i < 4000; ++i) png.Chunk("tEXt", "k" + std::string(1, '\0') + std::string(1000, 'v'));
         return png.OnePixelAndEnd().bytes();
       }(), 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = dir.Path("logo.png");
    ASSERT_TRUE(WriteWholeFile(path, c.file.data(), c.file.size()));
    ChildRun run = RunInChild([&] {
      Bmp* page = nullptr;
      int rc = PNGRead(&page, path.c_str());
      bool white = rc != 1 || (page && page->width == 1 && page->height == 1 && BmpGetPixel(page, 0, 0) == BmpWhite);
      BmpDelete(page);
      return rc == c.want && white ? 0 : 1;
    });
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_LT(run.addedKiB, 8 * 1024 * kShadowFactor) << "KiB taken";
  }
}

// A large picture is read straight into its page: it costs the page raster, not the
// library's rows beside it.
TEST(PngRead, LargePictureCostsItsPageRaster) {
  TestFolder dir;
  // An interlaced picture builds up over several passes, so the pixels of earlier passes have to
  // be kept somewhere; the page itself must serve for that, without a second copy of the picture.
  for (int interlace : {PNG_INTERLACE_NONE, PNG_INTERLACE_ADAM7}) {
    SCOPED_TRACE(interlace);
    std::string path = dir.Path("large.png");
    ASSERT_TRUE(WriteTestPng(path, 2048, 2048, PNG_COLOR_TYPE_RGB, 8, interlace));
    ChildRun run = RunInChild([&] {
      Bmp* page = nullptr;
      int rc = PNGRead(&page, path.c_str());
      BmpDelete(page);
      return rc == 1 ? 0 : 1;
    });
    EXPECT_EQ(run.exitCode, 0);
    // The page is 16 MiB; the library's rows of 8-bit RGB would be 12 MiB more.
    EXPECT_LT(run.addedKiB, (16 + 4) * 1024 * kShadowFactor) << "KiB taken";
  }
}

TEST(PngWrite, PreviewSizesAndFormat) {
  TestFolder dir;
  // maxW and maxH bound the result, and 0 or less means no bound. Both sides shrink by one whole
  // factor, and a page that fits keeps its size. For 200 x 100 with height 30, factor 3 would give
  // 33 rows, so 4 is needed and the result is 50 x 25. For 2338 rows and a bound of 292, 8 is
  // enough, since 2338 / 8 rounds down to 292.
  struct Case {
    int w, h, maxW, maxH, wantW, wantH;
  } cases[] = {
      {1728, 2338, 216, 292, 216, 292},  // factor 8; the last two rows are not used
      {200, 100, 216, 292, 200, 100},
      {200, 100, 0, 0, 200, 100},
      {200, 100, 0, 30, 50, 25},
      {1000, 10, 100, -1, 100, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
    Bmp* page = BmpNew(c.w, c.h, BmpWhite);
    ASSERT_TRUE(page);
    std::string path = dir.Path("thumb.png");
    ASSERT_EQ(PNGWriteThumbnail(path.c_str(), page, c.maxW, c.maxH), 1);
    BmpDelete(page);
    std::vector<Chunk> chunks = Chunks(ReadWholeFile(path));
    // IHDR, tEXt, one IDAT and IEND are the least a preview holds; stopping here keeps the
    // indexing below in range.
    ASSERT_GE(chunks.size(), 4u);
    EXPECT_EQ(chunks.front().type, "IHDR");
    const std::string& ihdr = chunks.front().data;
    EXPECT_EQ((uint8_t(ihdr[2]) << 8 | uint8_t(ihdr[3])), c.wantW);
    EXPECT_EQ((uint8_t(ihdr[6]) << 8 | uint8_t(ihdr[7])), c.wantH);
    EXPECT_EQ(ihdr[8], 8);   // bit depth
    EXPECT_EQ(ihdr[9], 6);   // RGBA
    EXPECT_EQ(ihdr[12], 0);  // not interlaced
    EXPECT_EQ(chunks[1].type, "tEXt");
    // The explicit length of 25 is needed because a zero byte ends the keyword: 8 + 1 + 16
    // characters.
    EXPECT_EQ(chunks[1].data, std::string("Software\0ORVADM 3.0.20-26", 25));
    for (size_t i = 2; i + 1 < chunks.size(); ++i) EXPECT_EQ(chunks[i].type, "IDAT");
    EXPECT_EQ(chunks.back().type, "IEND");
    // pngcheck also verifies the CRCs, which Chunks ignores; without the tool the checks above
    // stand alone.
    if (OutsideToolUsable("pngcheck")) {
      EXPECT_EQ(RunTool({"pngcheck", "-q", path}), 0);
    }
  }
}

TEST(PngWrite, PreviewPixelsAreBoxAverages) {
  TestFolder dir;
  Bmp* page = BmpNew(5, 4, BmpWhite);  // the fifth column is not used with factor 2
  for (int y = 0; y < 4; ++y) BmpSetPixel(page, 0, y, BmpBlack);          // column 0 black
  BmpSetPixel(page, 2, 0, 0x80102030);                                     // one coloured pixel
  // This pixel lies in the unused fifth column, so it must not darken any average.
  BmpSetPixel(page, 4, 0, 0xFF000000);
  std::string path = dir.Path("avg.png");
  ASSERT_EQ(PNGWriteThumbnail(path.c_str(), page, 2, 0), 1);
  BmpDelete(page);
  int w = 0, h = 0;
  std::vector<uint32_t> got;
  ASSERT_TRUE(SimplifiedRead(path, &w, &h, &got));
  ASSERT_EQ(w, 2);
  ASSERT_EQ(h, 2);
  EXPECT_EQ(got[0], 0xFF7F7F7Fu);  // two white and two black pixels
  // The box holds 0x80102030 and three white pixels. Each channel, alpha included, is averaged by
  // itself and rounded down: alpha (128 + 765) / 4 = 223, red (16 + 765) / 4 = 195.
  EXPECT_EQ(got[1], uint32_t((0x80 + 3 * 255) / 4) << 24 | uint32_t((0x10 + 765) / 4) << 16 |
                        uint32_t((0x20 + 765) / 4) << 8 | uint32_t((0x30 + 765) / 4));
  EXPECT_EQ(got[2], 0xFF7F7F7Fu);
  EXPECT_EQ(got[3], BmpWhite);
}

TEST(PngWrite, FailuresAreLoggedAndLeaveNoFile) {
  TestFolder dir;
  Bmp* page = BmpNew(4, 4, BmpWhite);
  LogCapture log;
  std::string bad = dir.Path("missing/x.png");
  EXPECT_EQ(PNGWriteThumbnail(bad.c_str(), page, 0, 0), 0);
  EXPECT_TRUE(log.Contains("file write error: can't open <" + bad + ">"));
  // A preview of width 0 (a 4-pixel page shrunk for a height limit of 1) is refused by
  // the library: logged, and the file is removed.
  Bmp* thin = BmpNew(4, 100, BmpWhite);
  std::string path = dir.Path("thin.png");
  // Getting from 100 rows to 1 takes a factor far above the 4 columns, so the width divides down
  // to 0. Unlike the first case the folder exists, so a file can be created and must not be left
  // behind.
  EXPECT_EQ(PNGWriteThumbnail(path.c_str(), thin, 0, 1), 0);
  EXPECT_TRUE(log.Contains("PNG file write error: "));
  EXPECT_EQ(access(path.c_str(), F_OK), -1);
  EXPECT_EQ(PNGWriteThumbnail(path.c_str(), nullptr, 0, 0), 0);
  BmpDelete(page);
  BmpDelete(thin);
}
