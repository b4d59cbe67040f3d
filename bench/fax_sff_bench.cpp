// bench-libs: orva_fax tiff
// SFF modified Huffman encode and decode of the eight ITU charts beside libtiff's MH
// codec (Compression 2) on the same pages, and dithering and fitting of an A4 300 dpi
// gray page beside a plain pass over the same memory.
#include <benchmark/benchmark.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <tiffio.h>

#include <string>
#include <vector>

#include "fax/bmp.h"
#include "fax/sff.h"

namespace {

struct Chart {
  Bmp* page = nullptr;
  std::vector<uint8_t> bits;  // packed rows, 1 = black
  std::vector<uint8_t> sff;
};

std::vector<Chart>& Charts() {
  static std::vector<Chart> charts = [] {
    std::vector<Chart> out;
    const char* shared = getenv("ORVA_SHARED_DATA");
    std::string base = shared ? shared : "../shared/data";
    for (int n = 1; n <= 8; ++n) {
      FILE* f = fopen((base + "/itu/itu" + std::to_string(n) + ".pbm").c_str(), "rb");
      if (!f) continue;
      int w = 0, h = 0;
      if (fscanf(f, "P4 %d %d", &w, &h) != 2 || fgetc(f) < 0) {
        fclose(f);
        continue;
      }
      Chart c;
      c.bits.resize(size_t(w + 7) / 8 * h);
      if (fread(c.bits.data(), 1, c.bits.size(), f) != c.bits.size()) {
        fclose(f);
        continue;
      }
      fclose(f);
      c.page = BmpNew(w, h, BmpWhite);
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
          if (c.bits[size_t(y) * ((w + 7) / 8) + x / 8] & (0x80 >> (x & 7))) BmpRow(c.page, y)[x] = BmpBlack;
      uint32_t size = 0;
      uint8_t* doc = SFFWrite(c.page, 1, &size);
      c.sff.assign(doc, doc + size);
      free(doc);
      out.push_back(std::move(c));
    }
    return out;
  }();
  return charts;
}

std::string TempPath() {
  const char* tmp = getenv("TMPDIR");
  return std::string(tmp && *tmp ? tmp : "/tmp") + "/fax_sff_bench.tif";
}

void SffEncode(benchmark::State& state) {
  Charts();  // loaded before timing
  for (auto _ : state)
    for (Chart& c : Charts()) {
      uint32_t size = 0;
      uint8_t* doc = SFFWrite(c.page, 1, &size);
      benchmark::DoNotOptimize(doc);
      free(doc);
    }
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(Charts().size()));  // pages
}

void SffDecode(benchmark::State& state) {
  Charts();  // loaded before timing
  for (auto _ : state)
    for (Chart& c : Charts()) {
      Bmp* pages = nullptr;
      int n = SFFRead(&pages, c.sff.data(), uint32_t(c.sff.size()));
      for (int i = 0; i < n; ++i) BmpFree(&pages[i]);
      free(pages);
    }
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(Charts().size()));  // pages
}

// One chart as a one-strip MH file (libtiff's encoder does the work).
void WriteMhFile(const std::string& path, const Chart& c) {
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, c.page->width);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, c.page->height);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_CCITTRLE);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, c.page->height);
    TIFFWriteEncodedStrip(tif, 0, const_cast<uint8_t*>(c.bits.data()), tmsize_t(c.bits.size()));
    TIFFClose(tif);
}

// libtiff MH: each chart written as one strip, then read back, through a file.
void TiffMhEncode(benchmark::State& state) {
  Charts();  // loaded before timing
  std::string path = TempPath();
  for (auto _ : state)
    for (Chart& c : Charts()) {
      WriteMhFile(path, c);
    }
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(Charts().size()));  // pages
}

void TiffMhDecode(benchmark::State& state) {
  std::vector<std::string> files;
  for (size_t i = 0; i < Charts().size(); ++i) {
    Chart& c = Charts()[i];
    files.push_back(TempPath() + std::to_string(i));
    WriteMhFile(files.back(), c);
  }
  std::vector<uint8_t> out(Charts().empty() ? 0 : Charts()[0].bits.size());
  for (auto _ : state)
    for (const std::string& f : files) {
      TIFF* tif = TIFFOpen(f.c_str(), "r");
      TIFFReadEncodedStrip(tif, 0, out.data(), tmsize_t(out.size()));
      TIFFClose(tif);
    }
  for (const std::string& f : files) remove(f.c_str());
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(files.size()));  // pages
}

// An A4 page at 300 dpi in gray: 2480 x 3508.
Bmp* GrayPage() {
  Bmp* page = BmpNew(2480, 3508, 0);
  for (size_t i = 0; i < size_t(2480) * 3508; ++i) {
    uint32_t v = uint32_t((i * 2654435761u) >> 24);
    page->pixels[i] = 0xFF000000u | v * 0x010101u;
  }
  return page;
}

void Dither(benchmark::State& state) {
  Bmp* source = GrayPage();
  Bmp* page = BmpNew(source->width, source->height, 0);
  for (auto _ : state) {
    state.PauseTiming();
    memcpy(page->pixels, source->pixels, size_t(2480) * 3508 * 4);
    state.ResumeTiming();
    BmpDither(page);
  }
  BmpDelete(page);
  BmpDelete(source);
}

void Fit(benchmark::State& state) {
  Bmp* source = GrayPage();
  for (auto _ : state) {
    state.PauseTiming();
    Bmp* page = BmpNew(source->width, source->height, 0);
    memcpy(page->pixels, source->pixels, size_t(2480) * 3508 * 4);
    state.ResumeTiming();
    BmpFit(page, 1728, 2338);
    state.PauseTiming();
    BmpDelete(page);
    state.ResumeTiming();
  }
  BmpDelete(source);
}

// The floor: one read-modify-write pass over the same page.
void PlainPass(benchmark::State& state) {
  Bmp* page = GrayPage();
  for (auto _ : state) {
    uint32_t* p = page->pixels;
    for (size_t i = 0; i < size_t(2480) * 3508; ++i) p[i] ^= 0x00FFFFFFu;
    benchmark::ClobberMemory();
  }
  BmpDelete(page);
}

}  // namespace

BENCHMARK(SffEncode)->Unit(benchmark::kMillisecond);
BENCHMARK(TiffMhEncode)->Unit(benchmark::kMillisecond);
BENCHMARK(SffDecode)->Unit(benchmark::kMillisecond);
BENCHMARK(TiffMhDecode)->Unit(benchmark::kMillisecond);
BENCHMARK(Dither)->Unit(benchmark::kMillisecond);
BENCHMARK(Fit)->Unit(benchmark::kMillisecond);
BENCHMARK(PlainPass)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
