// bench-libs: orva_fax tiff z
// FaxConvert of the ITU charts as a Group 4 TIFF (20 pages: charts 1-8, 1-8, 1-4) into
// SFF, PDF, TIFF and a PNG preview, run as a process of this program, beside the tool
// chain `tiffcp` + `tiff2pdf` + a `pdftoppm` preview of page 1, run as processes on the
// same file: wall time (20 pages) and peak resident memory (1, 5 and 20 pages). Then the
// PDF writer on the 20 fitted pages beside zlib's compress2 of the very sample bytes its
// images hold. Repetitions interleave ours and the peer; every output is checked.
// Usage: fax_convert_bench [repetitions] (default 7). Charts as the other benches find
// them (bench_data.h).
#include <fcntl.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <tiffio.h>
#include <time.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <string>
#include <vector>

#include "bench/bench_data.h"
#include "common/files.h"
#include "fax/fax_convert.h"
#include "fax/pdf_writer.h"
#include "fax/png_io.h"
#include "fax/sff.h"
#include "fax/tiff_io.h"

extern char** environ;

namespace {

[[noreturn]] void Fail(const std::string& what) {
  fprintf(stderr, "fax_convert_bench: %s\n", what.c_str());
  exit(1);
}

double Now() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec + t.tv_nsec / 1e9;
}

std::string Folder() {
  static std::string folder = [] {
    const char* base = getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/orva-faxconvert-XXXXXX";
    if (!mkdtemp(pattern.data())) Fail("no temporary folder");
    return pattern;
  }();
  return folder;
}

void RemoveFolder() {
  std::string command = Folder();
  if (command.find("/orva-faxconvert-") == std::string::npos) return;
  std::vector<std::string> names;
  for (const char* n : {"in1.tif", "in5.tif", "in20.tif", "ours.sff", "ours.pdf", "ours.tif", "ours.png",
                        "copy.tif", "peer.pdf", "thumb.png", "pdf-only.pdf"})
    unlink((Folder() + "/" + n).c_str());
  rmdir(Folder().c_str());
}

struct Run {
  double seconds = 0;
  long peakKiB = 0;
};

// Runs argv to its end with its output sent away; its wall time and peak resident size.
// The program runs under GNU time, a small process of its own, since a child spawned
// from this (larger) program reports this program's resident size until it starts.
Run RunProcess(std::vector<std::string> argv) {
  std::string report = Folder() + "/peak.txt";
  argv.insert(argv.begin(), {"time", "-f", "%M", "-o", report});
  std::vector<char*> args;
  for (std::string& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  Run run;
  double start = Now();
  pid_t pid;
  if (posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ) != 0) Fail("can't start " + argv[5]);
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) Fail(argv[5] + " failed");
  run.seconds = Now() - start;
  FILE* f = fopen(report.c_str(), "r");
  if (!f || fscanf(f, "%ld", &run.peakKiB) != 1) Fail("no peak from GNU time");
  fclose(f);
  unlink(report.c_str());
  return run;
}

// The chart n (1..8) as a 1-bit page: rows of packed bits, 1 = black.
struct Chart {
  int width = 0, height = 0;
  std::vector<uint8_t> bits;
};

const Chart& ChartBits(int n) {
  static Chart charts[9];
  Chart& c = charts[n];
  if (c.width) return c;
  std::string path = BenchDataFolder() + "/itu/itu" + std::to_string(n) + ".pbm";
  FILE* f = fopen(path.c_str(), "rb");
  if (!f || fscanf(f, "P4 %d %d", &c.width, &c.height) != 2 || fgetc(f) < 0) Fail("can't read " + path);
  c.bits.resize(size_t(c.width + 7) / 8 * c.height);
  if (fread(c.bits.data(), 1, c.bits.size(), f) != c.bits.size()) Fail("short " + path);
  fclose(f);
  return c;
}

// A Group 4 TIFF of the first `pages` of charts 1-8, 1-8, 1-4.
std::string ChartsTiff(int pages) {
  std::string path = Folder() + "/in" + std::to_string(pages) + ".tif";
  TIFF* tif = TIFFOpen(path.c_str(), "w");
  if (!tif) Fail("can't write " + path);
  for (int i = 0; i < pages; ++i) {
    const Chart& c = ChartBits(i % 8 + 1);
    TIFFSetField(tif, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, c.width);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, c.height);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, c.height);
    TIFFSetField(tif, TIFFTAG_XRESOLUTION, 200.0);
    TIFFSetField(tif, TIFFTAG_YRESOLUTION, 196.0);
    TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    TIFFSetField(tif, TIFFTAG_PAGENUMBER, i, pages);
    if (TIFFWriteEncodedStrip(tif, 0, const_cast<uint8_t*>(c.bits.data()), tmsize_t(c.bits.size())) < 0 ||
        !TIFFWriteDirectory(tif))
      Fail("can't write " + path);
  }
  TIFFClose(tif);
  return path;
}

// ---- the conversion, as a child process of this program -------------------------------

int ConvertChild(const char* input, const char* base) {
  int32_t size = 0;
  char* data = FileReadAll(input, &size);
  if (!data) return 2;
  int pages = 0;
  FaxFormatMask done = FaxConvert(reinterpret_cast<const uint8_t*>(data), size, base, FaxFormatAll, &pages);
  free(data);
  return done == FaxFormatAll ? 0 : 1;
}

std::string Self() {
  char self[4096] = {};
  if (readlink("/proc/self/exe", self, sizeof self - 1) <= 0) Fail("no /proc/self/exe");
  return self;
}

Run Ours(const std::string& input) { return RunProcess({Self(), "--convert", input, Folder() + "/ours.x"}); }

// The chain: a copy of the TIFF, its PDF and a preview of the PDF's first page. Its time
// is the sum, its peak the largest of the three.
Run Peer(const std::string& input) {
  Run a = RunProcess({"tiffcp", input, Folder() + "/copy.tif"});
  Run b = RunProcess({"tiff2pdf", "-o", Folder() + "/peer.pdf", Folder() + "/copy.tif"});
  Run c = RunProcess({"pdftoppm", "-png", "-f", "1", "-l", "1", "-singlefile", "-scale-to", "292",
                      Folder() + "/peer.pdf", Folder() + "/thumb"});
  return Run{a.seconds + b.seconds + c.seconds, std::max({a.peakKiB, b.peakKiB, c.peakKiB})};
}

std::string ToolOutput(std::vector<std::string> argv) {
  std::string command;
  for (const std::string& a : argv) command += "'" + a + "' ";
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
  }
  return out;
}

int PdfPages(const std::string& pdf) {
  std::string info = ToolOutput({"pdfinfo", pdf});
  size_t at = info.find("Pages:");
  return at == std::string::npos ? -1 : atoi(info.c_str() + at + 6);
}

// Our files: the TIFF holds the input's pages fitted to the fax page, the SFF as many
// pages of 1728 pixels, the PDF as many pages (and passes qpdf's check), the preview is
// 216 x 292 pixels.
void CheckOurs(const std::string& input, int pages) {
  Bmp* want = nullptr;
  if (TIFFRead(&want, input.c_str()) != pages) Fail("input unreadable");
  Bmp* got = nullptr;
  if (TIFFRead(&got, (Folder() + "/ours.tif").c_str()) != pages) Fail("our TIFF has the wrong page count");
  for (int i = 0; i < pages; ++i) {
    BmpFit(&want[i], FaxPageWidth, FaxPageHeight);
    // Pages that fitting shrank are written as gray; those stay within a shade.
    for (int y = 0; y < FaxPageHeight; ++y)
      for (int x = 0; x < FaxPageWidth; ++x) {
        int a = BmpGetPixel(&want[i], x, y) & 0xFF, b = BmpGetPixel(&got[i], x, y) & 0xFF;
        if (abs(a - b) > 2) Fail("our TIFF page " + std::to_string(i + 1) + " differs from the input");
      }
    BmpFree(&want[i]);
    BmpFree(&got[i]);
  }
  free(want);
  free(got);
  int32_t size = 0;
  char* sff = FileReadAll((Folder() + "/ours.sff").c_str(), &size);
  Bmp* sffPages = nullptr;
  int n = sff ? SFFRead(&sffPages, reinterpret_cast<uint8_t*>(sff), uint32_t(size)) : -1;
  for (int i = 0; i < n; ++i) BmpFree(&sffPages[i]);
  free(sffPages);
  free(sff);
  if (n != pages) Fail("our SFF has the wrong page count");
  if (PdfPages(Folder() + "/ours.pdf") != pages) Fail("our PDF has the wrong page count");
  if (ToolOutput({"qpdf", "--check", Folder() + "/ours.pdf"}).find("No syntax or stream encoding errors") ==
      std::string::npos)
    Fail("our PDF fails qpdf --check");
  Bmp* preview = nullptr;
  if (PNGRead(&preview, (Folder() + "/ours.png").c_str()) != 1 || preview->width != FaxPreviewWidth ||
      preview->height != FaxPreviewHeight)
    Fail("our preview is not 216 x 292");
  BmpDelete(preview);
}

// The chain's files: the copy has the input's pages (tiffcmp), the PDF as many pages,
// the preview is a PNG 292 pixels high.
void CheckPeer(const std::string& input, int pages) {
  RunProcess({"tiffcmp", input, Folder() + "/copy.tif"});  // fails on different pixels
  if (PdfPages(Folder() + "/peer.pdf") != pages) Fail("tiff2pdf's PDF has the wrong page count");
  Bmp* preview = nullptr;
  if (PNGRead(&preview, (Folder() + "/thumb.png").c_str()) != 1 || preview->height != 292)
    Fail("pdftoppm's preview is not 292 pixels high");
  BmpDelete(preview);
}

std::vector<uint8_t> Bytes(const std::string& path) {
  int32_t size = 0;
  char* data = FileReadAll(path.c_str(), &size);
  std::vector<uint8_t> out(data, data + (data ? size : 0));
  free(data);
  return out;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

void PrintRatio(const char* name, const std::vector<double>& ours, const std::vector<double>& peer,
                const char* target, const char* unit) {
  std::vector<double> ratios;
  for (size_t i = 0; i < ours.size(); ++i) ratios.push_back(ours[i] / peer[i]);
  printf("RATIO\t%s\t%.3f\t%.3f\t%.3f\t%s\t%.3f\t%.3f\t%s\n", name, Median(ratios),
         *std::min_element(ratios.begin(), ratios.end()), *std::max_element(ratios.begin(), ratios.end()), target,
         Median(ours), Median(peer), unit);
}

// Wall time of FaxConvert of 20 pages beside the chain; peak memory at 1, 5 and 20 pages.
void ConvertBeside(int reps) {
  for (int pages : {1, 5, 20}) {
    std::string input = ChartsTiff(pages);
    std::vector<double> oursTime, peerTime, oursMiB, peerMiB;
    std::vector<uint8_t> oursTiff, peerPdfSize;
    for (int r = 0; r < reps; ++r) {
      Run ours = Ours(input);
      if (r == 0) {
        CheckOurs(input, pages);
        oursTiff = Bytes(Folder() + "/ours.tif");
      } else if (Bytes(Folder() + "/ours.tif") != oursTiff || PdfPages(Folder() + "/ours.pdf") != pages) {
        Fail("our output changed between repetitions");
      }
      Run peer = Peer(input);
      if (r == 0 || r == reps - 1) CheckPeer(input, pages);
      oursTime.push_back(ours.seconds * 1000);
      peerTime.push_back(peer.seconds * 1000);
      oursMiB.push_back(ours.peakKiB / 1024.0);
      peerMiB.push_back(peer.peakKiB / 1024.0);
    }
    std::string name = "fax_convert_" + std::to_string(pages) + "p";
    if (pages == 20) PrintRatio((name + "_time").c_str(), oursTime, peerTime, "1.0", "ms");
    PrintRatio((name + "_peak").c_str(), oursMiB, peerMiB, "-", "MiB");
    printf("%s: ours %.0f ms, %.1f MiB peak; chain %.0f ms, %.1f MiB peak (medians of %d)\n", name.c_str(),
           Median(oursTime), Median(oursMiB), Median(peerTime), Median(peerMiB), reps);
  }
}

// The samples of a page as the PDF writer packs them (rows top down) and its class.
std::vector<uint8_t> Samples(const Bmp* page, int* cls) {
  *cls = BmpColorClass(page);
  size_t w = size_t(page->width), h = size_t(page->height);
  size_t rowBytes = *cls == 0 ? (w + 7) / 8 : *cls == 1 ? w : 3 * w;
  std::vector<uint8_t> out(rowBytes * h, 0);
  for (size_t y = 0; y < h; ++y) {
    const uint32_t* row = BmpRow(page, int(y));
    uint8_t* o = out.data() + y * rowBytes;
    for (size_t x = 0; x < w; ++x) {
      uint32_t p = row[x];
      if (*cls == 0) {
        if ((p & 0xFF) > 4) o[x >> 3] |= uint8_t(0x80 >> (x & 7));
      } else if (*cls == 1) {
        o[x] = uint8_t(p >> 8);
      } else {
        o[3 * x] = uint8_t(p >> 16), o[3 * x + 1] = uint8_t(p >> 8), o[3 * x + 2] = uint8_t(p);
      }
    }
  }
  return out;
}

// The PDF writer on the 20 fitted pages beside compress2 (level 6) of their samples; our
// image streams must be exactly compress2's output.
void PdfBeside(int reps) {
  std::string input = ChartsTiff(20);
  Bmp* pages = nullptr;
  int n = TIFFRead(&pages, input.c_str());
  if (n != 20) Fail("input unreadable");
  std::vector<std::vector<uint8_t>> samples;
  for (int i = 0; i < n; ++i) {
    BmpFit(&pages[i], FaxPageWidth, FaxPageHeight);
    int cls = 0;
    samples.push_back(Samples(&pages[i], &cls));
  }
  std::vector<std::vector<uint8_t>> packed(n);
  std::vector<double> ours, peer;
  std::string pdf = Folder() + "/pdf-only.pdf";
  for (int r = 0; r < reps; ++r) {
    double t0 = Now();
    if (!PDFWriteFile(pdf.c_str(), pages, n)) Fail("PDFWriteFile failed");
    double t1 = Now();
    for (int i = 0; i < n; ++i) {
      uLongf size = compressBound(uLong(samples[i].size()));
      packed[i].resize(size);
      if (compress2(packed[i].data(), &size, samples[i].data(), uLong(samples[i].size()), 6) != Z_OK)
        Fail("compress2 failed");
      packed[i].resize(size);
    }
    double t2 = Now();
    ours.push_back((t1 - t0) * 1000);
    peer.push_back((t2 - t1) * 1000);
    // Every image stream of ours is compress2's block, in page order.
    std::vector<uint8_t> file = Bytes(pdf);
    std::string text(file.begin(), file.end());
    size_t at = 0;
    for (int i = 0; i < n; ++i) {
      at = text.find("/Subtype /Image", at);
      size_t stream = at == std::string::npos ? at : text.find("stream\r\n", at);
      if (stream == std::string::npos || file.size() < stream + 8 + packed[i].size() ||
          memcmp(file.data() + stream + 8, packed[i].data(), packed[i].size()) != 0)
        Fail("our PDF image " + std::to_string(i) + " is not compress2's block");
      at = stream + 8 + packed[i].size();
    }
  }
  for (int i = 0; i < n; ++i) BmpFree(&pages[i]);
  free(pages);
  PrintRatio("pdf_write_20p", ours, peer, "1.1", "ms");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && strcmp(argv[1], "--convert") == 0) return ConvertChild(argv[2], argv[3]);
  int reps = argc > 1 ? atoi(argv[1]) : 7;
  if (reps < 5) reps = 5;
  ConvertBeside(reps);
  PdfBeside(reps);
  RemoveFolder();
  return 0;
}
