// bench-libs: orva_fax tiff z
// FaxConvert of the ITU charts as a Group 4 TIFF (20 pages: charts 1-8, 1-8, 1-4) into
// SFF, PDF, TIFF and a PNG preview, run as a fresh process of this program, beside the
// tool chain `tiffcp` + `tiff2pdf` + a `pdftoppm` preview of page 1, run as processes on
// the same file: wall time and CPU time (user + system of the children, from wait4) of
// 20 pages, peak resident memory at 1, 5 and 20 pages. Then the PDF writer beside zlib's
// compress2 (level 6) of the very sample bytes its images hold, CPU time of this thread,
// on the 20 pages as fitted (black and white and gray) and on 20 plain black-and-white
// pages. Repetitions interleave ours and the peer, the peer first in every other one; the
// bench pins itself to two cores. Every output is checked: our PDFs pass qpdf --check and
// their images inflate to exactly the samples of the pages.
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

#include "bench/bench_child.h"
#include "bench/bench_data.h"
#include "common/files.h"
#include "fax/fax_convert.h"
#include "fax/pdf_writer.h"
#include "fax/png_io.h"
#include "fax/sff.h"
#include "fax/tiff_io.h"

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
  double seconds = 0, cpu = 0;
  long peakKiB = 0;
};

// Runs argv to its end with its output sent away: its wall time, CPU time (wait4, which
// counts the program's as GNU time reaps it) and peak resident size. The program runs
// under GNU time, a small process of its own, since a child spawned from this (larger)
// program reports this program's resident size until it starts.
Run RunProcess(std::vector<std::string> argv) {
  std::string report = Folder() + "/peak.txt";
  argv.insert(argv.begin(), {"time", "-f", "%M", "-o", report});
  BenchProcess child = BenchRunProcess(argv);
  if (!child.ok) Fail(argv[5] + " failed");
  Run run{child.wall, child.cpu, 0};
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
  return Run{a.seconds + b.seconds + c.seconds, a.cpu + b.cpu + c.cpu, std::max({a.peakKiB, b.peakKiB, c.peakKiB})};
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

// Wall and CPU time of FaxConvert of 20 pages beside the chain; peak memory at 1, 5 and
// 20 pages.
bool ConvertBeside(int reps) {
  for (int pages : {1, 5, 20}) {
    std::string input = ChartsTiff(pages);
    std::vector<double> oursTime, peerTime, oursCpu, peerCpu, oursMiB, peerMiB;
    std::vector<uint8_t> oursTiff;
    for (int r = 0; r < reps; ++r) {
      Run ours, peer;
      auto runOurs = [&] {
        ours = Ours(input);
        if (r == 0) {
          CheckOurs(input, pages);
          oursTiff = Bytes(Folder() + "/ours.tif");
        } else if (Bytes(Folder() + "/ours.tif") != oursTiff || PdfPages(Folder() + "/ours.pdf") != pages) {
          Fail("our output changed between repetitions");
        }
      };
      auto runPeer = [&] {
        peer = Peer(input);
        if (r == 0 || r == reps - 1) CheckPeer(input, pages);
      };
      if (r % 2 == 0) {
        runOurs();
        runPeer();
      } else {
        runPeer();
        runOurs();
      }
      oursTime.push_back(ours.seconds * 1000);
      peerTime.push_back(peer.seconds * 1000);
      oursCpu.push_back(ours.cpu * 1000);
      peerCpu.push_back(peer.cpu * 1000);
      oursMiB.push_back(ours.peakKiB / 1024.0);
      peerMiB.push_back(peer.peakKiB / 1024.0);
    }
    std::string name = "FaxConvert " + std::to_string(pages) + " p / tiffcp+tiff2pdf+pdftoppm";
    if (pages == 20) {
      BenchPrintRatio(name + ", wall", oursTime, peerTime, 1.0, "ms");
      BenchPrintRatio(name + ", CPU", oursCpu, peerCpu, 1.5, "ms");
    }
    BenchPrintRatio(name + ", peak", oursMiB, peerMiB, -1, "MiB");
    printf("%d pages: ours %.0f ms wall, %.0f ms CPU, %.1f MiB peak; chain %.0f ms wall, %.0f ms CPU, %.1f MiB peak "
           "(medians of %d)\n",
           pages, BenchMedian(oursTime), BenchMedian(oursCpu), BenchMedian(oursMiB), BenchMedian(peerTime),
           BenchMedian(peerCpu), BenchMedian(peerMiB), reps);
    fflush(stdout);
  }
  return true;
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

// The image streams of a PDF file inflated, in file order.
std::vector<std::vector<uint8_t>> PdfImages(const std::vector<uint8_t>& file) {
  std::vector<std::vector<uint8_t>> images;
  const std::string text(file.begin(), file.end());
  size_t at = 0;
  for (;;) {
    at = text.find("/Subtype /Image", at);
    if (at == std::string::npos) break;
    size_t length = text.find("/Length ", at), stream = text.find("stream\r\n", at);
    if (length == std::string::npos || stream == std::string::npos) break;
    size_t size = size_t(atol(text.c_str() + length + 8));
    std::vector<uint8_t> out;
    z_stream z{};
    inflateInit(&z);
    z.next_in = const_cast<uint8_t*>(file.data() + stream + 8);
    z.avail_in = uInt(std::min(size, file.size() - stream - 8));
    uint8_t chunk[65536];
    int rc = Z_OK;
    while (rc == Z_OK) {
      z.next_out = chunk;
      z.avail_out = sizeof chunk;
      rc = inflate(&z, Z_NO_FLUSH);
      out.insert(out.end(), chunk, chunk + (sizeof chunk - z.avail_out));
    }
    inflateEnd(&z);
    if (rc != Z_STREAM_END) out.clear();
    images.push_back(std::move(out));
    at = stream + 8 + size;
  }
  return images;
}

// The PDF writer on pages beside compress2 (level 6) of their samples, CPU time of this
// thread (ours compresses pages side by side on threads of its own: their CPU time is
// counted through the process's, less the other threads of this program, which are
// none). Our file must pass qpdf --check and its images inflate to the samples.
bool PdfBeside(int reps, const char* name, Bmp* pages, int n) {
  std::vector<std::vector<uint8_t>> samples;
  for (int i = 0; i < n; ++i) {
    int cls = 0;
    samples.push_back(Samples(&pages[i], &cls));
  }
  std::vector<std::vector<uint8_t>> packed(n);
  std::vector<double> oursWall, peerWall, oursCpu, peerCpu;
  std::string pdf = Folder() + "/pdf-only.pdf";
  auto processCpu = [] {
    timespec t;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec + t.tv_nsec / 1e9;
  };
  bool ok = true;
  for (int r = 0; r < reps; ++r) {
    auto ours = [&] {
      double w0 = Now(), c0 = processCpu();
      if (!PDFWriteFile(pdf.c_str(), pages, n)) Fail("PDFWriteFile failed");
      oursCpu.push_back((processCpu() - c0) * 1000);
      oursWall.push_back((Now() - w0) * 1000);
    };
    auto peer = [&] {
      double w0 = Now(), c0 = processCpu();
      for (int i = 0; i < n; ++i) {
        uLongf size = compressBound(uLong(samples[i].size()));
        packed[i].resize(size);
        if (compress2(packed[i].data(), &size, samples[i].data(), uLong(samples[i].size()), 6) != Z_OK)
          Fail("compress2 failed");
        packed[i].resize(size);
      }
      peerCpu.push_back((processCpu() - c0) * 1000);
      peerWall.push_back((Now() - w0) * 1000);
    };
    if (r % 2 == 0) {
      ours();
      peer();
    } else {
      peer();
      ours();
    }
    // compress2's blocks give back the samples; our images too, and our file is sound.
    for (int i = 0; i < n; ++i) {
      uLongf size = uLongf(samples[i].size());
      std::vector<uint8_t> back(size);
      if (uncompress(back.data(), &size, packed[i].data(), uLong(packed[i].size())) != Z_OK || back != samples[i])
        Fail("compress2's block " + std::to_string(i) + " does not give the samples back");
    }
    std::vector<std::vector<uint8_t>> images = PdfImages(Bytes(pdf));
    if (images != samples) {
      fprintf(stderr, "fax_convert_bench: %s: our PDF's images are not the pages' samples\n", name);
      ok = false;
    }
    if (r == 0 && ToolOutput({"qpdf", "--check", pdf}).find("No syntax or stream encoding errors") == std::string::npos) {
      fprintf(stderr, "fax_convert_bench: %s: our PDF fails qpdf --check\n", name);
      ok = false;
    }
  }
  BenchPrintRatio(std::string("PDF writer, ") + name + " / compress2, wall", oursWall, peerWall, -1, "ms");
  BenchPrintRatio(std::string("PDF writer, ") + name + " / compress2, CPU", oursCpu, peerCpu, 1.1, "ms");
  return ok;
}

bool PdfWriterBeside(int reps) {
  std::string input = ChartsTiff(20);
  Bmp* pages = nullptr;
  int n = TIFFRead(&pages, input.c_str());
  if (n != 20) Fail("input unreadable");
  // The 20 charts fitted to the fax page: the taller ones are shrunk to gray.
  for (int i = 0; i < n; ++i) BmpFit(&pages[i], FaxPageWidth, FaxPageHeight);
  std::vector<Bmp> gray, bilevel;
  for (int i = 0; i < n; ++i) (pages[i].colorClass == BmpClassGray ? gray : bilevel).push_back(pages[i]);
  bool ok = PdfBeside(reps, "20 fitted pages", pages, n);
  ok = PdfBeside(reps, (std::to_string(gray.size()) + " gray pages").c_str(), gray.data(), int(gray.size())) && ok;
  // Plain black-and-white pages: the charts cut to the fax page.
  Bmp* plain = nullptr;
  if (TIFFRead(&plain, input.c_str()) != 20) Fail("input unreadable");
  for (int i = 0; i < 20; ++i) {
    plain[i].height = std::min(plain[i].height, FaxPageHeight);
    plain[i].colorClass = BmpColorClass(&plain[i]);
  }
  ok = PdfBeside(reps, "20 black-and-white pages", plain, 20) && ok;
  for (int i = 0; i < n; ++i) BmpFree(&pages[i]);
  free(pages);
  for (int i = 0; i < 20; ++i) BmpFree(&plain[i]);
  free(plain);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && strcmp(argv[1], "--convert") == 0) return ConvertChild(argv[2], argv[3]);
  int reps = argc > 1 ? atoi(argv[1]) : 7;
  if (reps < 5) reps = 5;
  if (!BenchPinTwoCores()) return 1;
  printf("load average %s\n", BenchLoad().c_str());
  bool ok = ConvertBeside(reps);
  ok = PdfWriterBeside(reps) && ok;
  printf("load average at the end %s\n", BenchLoad().c_str());
  RemoveFolder();
  return ok ? 0 : 1;
}
