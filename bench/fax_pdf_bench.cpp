// bench-libs: orva_fax
// TIFF to PDF: our TIFFToPDF beside libtiff's tiff2pdf program on the same file, the
// eight ITU charts as one eight-page Group 4 TIFF, and our writer alone on pages read
// before timing. Wall time includes tiff2pdf's process start; compare the wall times.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "fax/fax_convert.h"
#include "fax/pdf_writer.h"
#include "fax/tiff_io.h"
#include "bench/bench_data.h"

extern char** environ;

namespace {

std::string TempPath(const char* name) {
  const char* tmp = getenv("TMPDIR");
  return std::string(tmp && *tmp ? tmp : "/tmp") + "/" + name;
}

// The eight charts written once as one TIFF file; its path.
const std::string& ChartTiff() {
  static std::string path = [] {
    std::string base = BenchDataFolder();
    std::vector<Bmp> pages;
    for (int n = 1; n <= 8; ++n) {
      FILE* f = fopen((base + "/itu/itu" + std::to_string(n) + ".pbm").c_str(), "rb");
      int w = 0, h = 0;
      if (!f) continue;
      if (fscanf(f, "P4 %d %d", &w, &h) != 2 || fgetc(f) < 0) {
        fclose(f);
        continue;
      }
      std::vector<uint8_t> bits(size_t(w + 7) / 8 * h);
      size_t got = fread(bits.data(), 1, bits.size(), f);
      fclose(f);
      if (got != bits.size()) continue;
      Bmp page;
      BmpInit(&page, w, h, BmpWhite);
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
          if (bits[size_t(y) * ((w + 7) / 8) + x / 8] & (0x80 >> (x & 7))) BmpRow(&page, y)[x] = BmpBlack;
      pages.push_back(page);
    }
    std::string out = TempPath("fax_pdf_bench.tif");
    TIFFWrite(out.c_str(), pages.data(), int(pages.size()));
    for (Bmp& p : pages) BmpFree(&p);
    return out;
  }();
  return path;
}

void OursTiffToPdf(benchmark::State& state) {
  std::string pdf = TempPath("fax_pdf_bench_ours.pdf");
  for (auto _ : state) benchmark::DoNotOptimize(TIFFToPDF(ChartTiff().c_str(), pdf.c_str()));
  state.SetItemsProcessed(int64_t(state.iterations()) * 8);  // pages
  unlink(pdf.c_str());
}

// The writer alone, on pages read before timing.
void OursPdfWriteOnly(benchmark::State& state) {
  std::string pdf = TempPath("fax_pdf_bench_write.pdf");
  Bmp* pages = nullptr;
  int count = TIFFRead(&pages, ChartTiff().c_str());
  for (auto _ : state) benchmark::DoNotOptimize(PDFWriteFile(pdf.c_str(), pages, count));
  state.SetItemsProcessed(int64_t(state.iterations()) * count);
  for (int i = 0; i < count; ++i) BmpFree(&pages[i]);
  free(pages);
  unlink(pdf.c_str());
}

void Tiff2pdf(benchmark::State& state) {
  std::string pdf = TempPath("fax_pdf_bench_peer.pdf");
  std::vector<std::string> args = {"tiff2pdf", "-o", pdf, ChartTiff()};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  for (auto _ : state) {
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
      state.SkipWithError("tiff2pdf missing");
      break;
    }
    int status = 0;
    waitpid(pid, &status, 0);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * 8);
  unlink(pdf.c_str());
}

BENCHMARK(OursTiffToPdf)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(OursPdfWriteOnly)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Tiff2pdf)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
