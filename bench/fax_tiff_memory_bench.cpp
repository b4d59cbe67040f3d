// bench-libs: orva_fax tiff
// Peak memory of reading a 20-page fax TIFF (the ITU charts, Group 4, put together by
// tiffcp at run time): our TIFFRead beside libtiff's own scanline loop, tiffcp and
// tiff2rgba on the same file; and of converting that document with FaxConvert into SFF,
// PDF, TIFF and PNG beside tiff2pdf. Each program runs in a process of its own under GNU
// time, which reports the process's peak resident size; this program idle gives the floor.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <tiffio.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "common/files.h"
#include "fax/fax_convert.h"
#include "fax/tiff_io.h"
#include "bench/bench_data.h"

extern char** environ;

namespace {

constexpr int kPages = 20;

std::string Folder() {
  static std::string folder = [] {
    const char* base = getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/orva-tiffmem-XXXXXX";
    if (!mkdtemp(pattern.data())) abort();
    return pattern;
  }();
  return folder;
}

// Runs argv to its end under GNU time (a small process, so that the peak is the
// program's own and not this one's); its peak resident size in KiB, or -1 on failure.
long PeakKib(std::vector<std::string> argv) {
  std::string report = Folder() + "/peak.txt";
  argv.insert(argv.begin(), {"/usr/bin/time", "-f", "%M", "-o", report});
  std::vector<char*> args;
  for (std::string& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid;
  int spawned = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  long kib = -1;
  if (FILE* f = fopen(report.c_str(), "r")) {
    if (fscanf(f, "%ld", &kib) != 1) kib = -1;
    fclose(f);
  }
  return kib;
}

// One chart (PBM) as a one-page Group 4 TIFF file written by libtiff.
std::string ChartTiff(int n) {
  std::string base = BenchDataFolder();
  FILE* f = fopen((base + "/itu/itu" + std::to_string(n) + ".pbm").c_str(), "rb");
  int w = 0, h = 0;
  if (!f || fscanf(f, "P4 %d %d", &w, &h) != 2 || fgetc(f) < 0) abort();
  std::vector<uint8_t> bits(size_t(w + 7) / 8 * h);
  if (fread(bits.data(), 1, bits.size(), f) != bits.size()) abort();
  fclose(f);
  std::string path = Folder() + "/itu" + std::to_string(n) + ".tif";
  TIFF* tif = TIFFOpen(path.c_str(), "w");
  if (!tif) abort();
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, w);
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, h);
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 1);
  TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
  TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, h);
  if (TIFFWriteEncodedStrip(tif, 0, bits.data(), tmsize_t(bits.size())) < 0) abort();
  TIFFClose(tif);
  return path;
}

// The 20-page file: charts 1-8, 1-8 and 1-4 joined by tiffcp.
const std::string& TwentyPages() {
  static std::string path = [] {
    std::vector<std::string> argv = {"tiffcp"};
    for (int i = 0; i < kPages; ++i) argv.push_back(ChartTiff(i % 8 + 1));
    std::string out = Folder() + "/twenty.tif";
    argv.push_back(out);
    if (PeakKib(argv) < 0 || TIFFPageCount(out.c_str()) != kPages) abort();
    return out;
  }();
  return path;
}

// ---- the readers, each run as a child process of this program ------------------------

// Ours: every page as a 32-bit page raster, as TIFFRead hands them to its caller.
int ReadOurs(const char* path) {
  Bmp* pages = nullptr;
  int n = TIFFRead(&pages, path);
  for (int i = 0; i < n; ++i) BmpFree(&pages[i]);
  free(pages);
  return n == kPages ? 0 : 1;
}

// libtiff's scanline loop: every row of every page into one row buffer.
int ReadScanlines(const char* path) {
  TIFF* tif = TIFFOpen(path, "r");
  if (!tif) return 1;
  int pages = 0;
  std::vector<uint8_t> row(size_t(TIFFScanlineSize(tif)));
  do {
    uint32_t height = 0;
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height);
    row.resize(size_t(TIFFScanlineSize(tif)));
    for (uint32_t y = 0; y < height; ++y)
      if (TIFFReadScanline(tif, row.data(), y, 0) < 0) return 1;
    ++pages;
  } while (TIFFReadDirectory(tif));
  TIFFClose(tif);
  return pages == kPages ? 0 : 1;
}

// Ours: the document in memory converted into all four fax formats next to a base path,
// as the fax slots of the host and the fax-send module use it.
int ConvertOurs(const char* path) {
  int32_t size = 0;
  char* data = FileReadAll(path, &size);
  if (!data) return 1;
  std::string base = Folder() + "/converted.pdf";
  int pages = 0;
  FaxFormatMask done = FaxConvert(reinterpret_cast<const uint8_t*>(data), size, base.c_str(),
                                  FaxFormatAll, &pages);
  free(data);
  return done == (FaxFormatAll) && pages == kPages ? 0 : 1;
}

struct Peaks {
  long floor = 0, ours = 0, scanlines = 0, tiffcp = 0, tiff2rgba = 0, convert = 0, tiff2pdf = 0;
};
Peaks gPeaks;

void PeakMemoryOfReading(benchmark::State& state) {
  const std::string& file = TwentyPages();
  char self[4096] = {};
  if (readlink("/proc/self/exe", self, sizeof self - 1) <= 0) abort();
  for (auto _ : state) {
    gPeaks.floor = PeakKib({self, "--child", "none", file});
    gPeaks.ours = PeakKib({self, "--child", "ours", file});
    gPeaks.scanlines = PeakKib({self, "--child", "scanlines", file});
    gPeaks.tiffcp = PeakKib({"tiffcp", file, Folder() + "/copy.tif"});
    gPeaks.tiff2rgba = PeakKib({"tiff2rgba", "-c", "none", file, Folder() + "/rgba.tif"});
    gPeaks.convert = PeakKib({self, "--child", "convert", file});
    gPeaks.tiff2pdf = PeakKib({"tiff2pdf", "-o", Folder() + "/peer.pdf", file});
  }
  state.counters["ours_MiB"] = gPeaks.ours / 1024.0;
  state.counters["scanlines_MiB"] = gPeaks.scanlines / 1024.0;
  state.counters["tiffcp_MiB"] = gPeaks.tiffcp / 1024.0;
  state.counters["tiff2rgba_MiB"] = gPeaks.tiff2rgba / 1024.0;
  state.counters["floor_MiB"] = gPeaks.floor / 1024.0;
  state.counters["convert_MiB"] = gPeaks.convert / 1024.0;
  state.counters["tiff2pdf_MiB"] = gPeaks.tiff2pdf / 1024.0;
}

void PrintPeaks() {
  const Peaks& p = gPeaks;
  if (p.ours <= 0) return;
  printf("\npeak resident memory reading %d pages (1728 x 2376, Group 4), MiB\n", kPages);
  printf("  %-40s %8.1f\n", "this program idle (floor)", p.floor / 1024.0);
  printf("  %-40s %8.1f\n", "ours: TIFFRead, all pages held", p.ours / 1024.0);
  auto row = [&p](const char* name, long peer, bool sameProgram) {
    if (peer <= 0) {
      printf("  %-40s (failed)\n", name);
      return;
    }
    printf("  %-40s %8.1f   ours / it %6.1f", name, peer / 1024.0, double(p.ours) / double(peer));
    if (sameProgram && peer > p.floor)
      printf("   above the floor %6.0f", double(p.ours - p.floor) / double(peer - p.floor));
    printf("\n");
  };
  row("libtiff scanline loop (same program)", p.scanlines, true);
  row("tiffcp", p.tiffcp, false);
  row("tiff2rgba (one 32-bit page at a time)", p.tiff2rgba, false);
  if (p.convert <= 0) return;
  printf("\npeak resident memory converting the %d-page TIFF, MiB\n", kPages);
  printf("  %-40s %8.1f\n", "ours: FaxConvert to SFF, PDF, TIFF, PNG", p.convert / 1024.0);
  if (p.tiff2pdf > 0) {
    printf("  %-40s %8.1f   ours / it %6.1f\n", "tiff2pdf (PDF only)", p.tiff2pdf / 1024.0,
           double(p.convert) / double(p.tiff2pdf));
  }
}

}  // namespace

BENCHMARK(PeakMemoryOfReading)->Iterations(1)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  if (argc == 4 && strcmp(argv[1], "--child") == 0) {
    if (strcmp(argv[2], "ours") == 0) return ReadOurs(argv[3]);
    if (strcmp(argv[2], "scanlines") == 0) return ReadScanlines(argv[3]);
    if (strcmp(argv[2], "convert") == 0) return ConvertOurs(argv[3]);
    return 0;  // the floor: this program loaded and idle
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  PrintPeaks();
  std::string cleanup = "rm -rf '" + Folder() + "'";
  return system(cleanup.c_str()) == 0 ? 0 : 1;
}
