// bench-libs: orva_fax tiff spandsp
// SFF modified Huffman encode and decode of the eight ITU charts beside libtiff's MH
// codec (Compression 2, through an in-memory file) and SpanDSP's T.4 one-dimensional
// codec on the same pages, with a table of milliseconds per page and ratios at the end;
// and dithering and fitting of an A4 300 dpi gray page beside a plain pass over the
// same memory.
#include <benchmark/benchmark.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <tiffio.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

// clang-format off
#include <spandsp.h>
// clang-format on

#include "fax/bmp.h"
#include "fax/sff.h"
#include "bench/bench_data.h"

namespace {

std::string TempPath(const std::string& name) {
  const char* tmp = getenv("TMPDIR");
  return std::string(tmp && *tmp ? tmp : "/tmp") + "/" + name;
}

struct Chart {
  Bmp* page = nullptr;
  std::vector<uint8_t> bits;  // packed rows, 1 = black
  std::vector<uint8_t> sff;
  std::vector<uint8_t> mh;    // a one-strip MH TIFF file (libtiff's coding)
  std::vector<uint8_t> t4;    // SpanDSP's T.4 one-dimensional page
  std::string tiffPath;       // the MH file on disk: SpanDSP's encoder opens one
};

// A TIFF file held in memory for TIFFClientOpen, so that libtiff's figures hold no
// file system work. Reading maps the bytes, as libtiff maps files.
struct MemFile {
  std::vector<uint8_t> data;
  size_t pos = 0;
};

tmsize_t MemRead(thandle_t h, void* buf, tmsize_t n) {
  MemFile* m = static_cast<MemFile*>(h);
  size_t k = std::min(size_t(n), m->pos < m->data.size() ? m->data.size() - m->pos : 0);
  memcpy(buf, m->data.data() + m->pos, k);
  m->pos += k;
  return tmsize_t(k);
}
tmsize_t MemWrite(thandle_t h, void* buf, tmsize_t n) {
  MemFile* m = static_cast<MemFile*>(h);
  if (m->pos + size_t(n) > m->data.size()) m->data.resize(m->pos + size_t(n));
  memcpy(m->data.data() + m->pos, buf, size_t(n));
  m->pos += size_t(n);
  return n;
}
toff_t MemSeek(thandle_t h, toff_t off, int whence) {
  MemFile* m = static_cast<MemFile*>(h);
  size_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? m->pos : m->data.size();
  m->pos = base + size_t(off);
  return m->pos;
}
int MemClose(thandle_t) { return 0; }
toff_t MemSize(thandle_t h) { return static_cast<MemFile*>(h)->data.size(); }
int MemMap(thandle_t h, void** base, toff_t* size) {
  MemFile* m = static_cast<MemFile*>(h);
  *base = m->data.data();
  *size = m->data.size();
  return 1;
}
void MemUnmap(thandle_t, void*, toff_t) {}

TIFF* MemOpen(MemFile* m, const char* mode) {
  m->pos = 0;
  return TIFFClientOpen("memory", mode, m, MemRead, MemWrite, MemSeek, MemClose, MemSize, MemMap, MemUnmap);
}

// One chart as a one-strip MH file into m (libtiff's encoder does the work).
void WriteMh(MemFile* m, const Chart& c) {
  m->data.clear();
  TIFF* tif = MemOpen(m, "w");
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, c.page->width);
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, c.page->height);
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 1);
  TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_CCITTRLE);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
  TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, c.page->height);
  TIFFWriteEncodedStrip(tif, 0, const_cast<uint8_t*>(c.bits.data()), tmsize_t(c.bits.size()));
  TIFFClose(tif);
}

// SpanDSP's encoder takes rows from a callback: the chart's packed rows.
struct RowSource {
  const Chart* chart;
  int row;
};

int ReadChartRow(void* user, uint8_t buf[], size_t len) {
  RowSource* s = static_cast<RowSource*>(user);
  const size_t stride = size_t(s->chart->page->width + 7) / 8;
  if (s->row >= s->chart->page->height || len < stride) return 0;
  memcpy(buf, s->chart->bits.data() + size_t(s->row++) * stride, stride);
  return int(stride);
}

// One page coded by SpanDSP (T.4 one-dimensional, no fill bits) into out; rows come from
// the chart in memory, the TIFF file gives only the page's size and resolution.
void SpanDspEncode(const Chart& c, std::vector<uint8_t>* out) {
  t4_tx_state_t* tx = t4_tx_init(nullptr, c.tiffPath.c_str(), -1, -1);
  if (!tx) abort();
  t4_tx_set_tx_encoding(tx, T4_COMPRESSION_ITU_T4_1D);
  t4_tx_set_min_bits_per_row(tx, 0);
  RowSource source{&c, 0};
  t4_tx_set_row_read_handler(tx, ReadChartRow, &source);
  if (t4_tx_start_page(tx) != 0) abort();
  out->clear();
  uint8_t chunk[16384];
  for (;;) {
    int n = t4_tx_get_chunk(tx, chunk, int(sizeof chunk));
    out->insert(out->end(), chunk, chunk + n);
    if (n < int(sizeof chunk)) break;
  }
  t4_tx_end_page(tx);
  t4_tx_free(tx);
}

// SpanDSP's decoder hands out rows: they are gathered packed into bits.
struct RowSink {
  std::vector<uint8_t>* bits;
  size_t at;
};

int WriteChartRow(void* user, const uint8_t buf[], size_t len) {
  RowSink* s = static_cast<RowSink*>(user);
  if (len == 0) return 0;  // end of page
  if (s->at + len <= s->bits->size()) memcpy(s->bits->data() + s->at, buf, len);
  s->at += len;
  return 0;
}

// Decodes one SpanDSP page into bits (packed rows); the number of bytes delivered.
size_t SpanDspDecode(const Chart& c, std::vector<uint8_t>* bits) {
  t4_rx_state_t* rx = t4_rx_init(nullptr, (c.tiffPath + ".rx").c_str(), T4_COMPRESSION_ITU_T6);
  if (!rx) abort();
  t4_rx_set_rx_encoding(rx, T4_COMPRESSION_ITU_T4_1D);
  t4_rx_set_image_width(rx, c.page->width);
  t4_rx_set_x_resolution(rx, T4_X_RESOLUTION_R8);
  t4_rx_set_y_resolution(rx, T4_Y_RESOLUTION_FINE);
  RowSink sink{bits, 0};
  t4_rx_set_row_write_handler(rx, WriteChartRow, &sink);
  t4_rx_start_page(rx);
  t4_rx_put_chunk(rx, c.t4.data(), int(c.t4.size()));
  t4_rx_end_page(rx);
  t4_rx_free(rx);
  return sink.at;
}

std::vector<Chart>& Charts() {
  static std::vector<Chart> charts = [] {
    std::vector<Chart> out;
    std::string base = BenchDataFolder();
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
      MemFile mh;
      WriteMh(&mh, c);
      c.mh = mh.data;
      c.tiffPath = TempPath("fax_sff_bench_" + std::to_string(n) + ".tif");
      FILE* tf = fopen(c.tiffPath.c_str(), "wb");
      if (!tf || fwrite(c.mh.data(), 1, c.mh.size(), tf) != c.mh.size() || fclose(tf) != 0) abort();
      SpanDspEncode(c, &c.t4);
      // Every peer must give the chart back: a codec that decodes wrongly is no peer.
      std::vector<uint8_t> back(c.bits.size());
      if (SpanDspDecode(c, &back) != c.bits.size() || back != c.bits) abort();
      out.push_back(std::move(c));
    }
    return out;
  }();
  return charts;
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

// libtiff MH: each chart written as one strip into a memory file, and read back.
void TiffMhEncode(benchmark::State& state) {
  Charts();  // loaded before timing
  MemFile m;
  for (auto _ : state)
    for (Chart& c : Charts()) {
      WriteMh(&m, c);
      benchmark::DoNotOptimize(m.data.data());
    }
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(Charts().size()));  // pages
}

void TiffMhDecode(benchmark::State& state) {
  Charts();  // loaded before timing
  std::vector<MemFile> files(Charts().size());
  for (size_t i = 0; i < files.size(); ++i) files[i].data = Charts()[i].mh;
  std::vector<uint8_t> out(Charts().empty() ? 0 : Charts()[0].bits.size());
  for (auto _ : state)
    for (MemFile& f : files) {
      TIFF* tif = MemOpen(&f, "r");
      TIFFReadEncodedStrip(tif, 0, out.data(), tmsize_t(out.size()));
      TIFFClose(tif);
      benchmark::DoNotOptimize(out.data());
    }
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(files.size()));  // pages
}

// SpanDSP T.4 one-dimensional coding: rows from memory in, coded bytes out, and back.
void SpanDspT4Encode(benchmark::State& state) {
  Charts();  // loaded before timing
  std::vector<uint8_t> coded;
  for (auto _ : state)
    for (Chart& c : Charts()) {
      SpanDspEncode(c, &coded);
      benchmark::DoNotOptimize(coded.data());
    }
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(Charts().size()));  // pages
}

void SpanDspT4Decode(benchmark::State& state) {
  Charts();  // loaded before timing
  std::vector<uint8_t> out(Charts().empty() ? 0 : Charts()[0].bits.size());
  for (auto _ : state)
    for (Chart& c : Charts()) {
      SpanDspDecode(c, &out);
      benchmark::DoNotOptimize(out.data());
    }
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(Charts().size()));  // pages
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

// Keeps each codec run's CPU and wall time per page for the table at the end; with
// --benchmark_repetitions the medians.
class CodecReporter : public benchmark::ConsoleReporter {
 public:
  struct Figures {
    double cpuMs = 0, wallMs = 0;
    bool median = false;
  };
  std::map<std::string, Figures> perPage;
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      std::string name = run.benchmark_name();
      bool median = run.run_type == Run::RT_Aggregate;
      if (median) {
        if (run.aggregate_name != "median") continue;
        name = name.substr(0, name.size() - run.aggregate_name.size() - 1);
      }
      Figures& f = perPage[name];
      if (f.median && !median) continue;
      double pages = Charts().empty() ? 1 : double(Charts().size());
      // Times are per iteration in the benchmark's unit (milliseconds here).
      f = Figures{run.GetAdjustedCPUTime() / pages, run.GetAdjustedRealTime() / pages, median};
    }
  }
};

void PrintCodecTable(const CodecReporter& r) {
  auto get = [&r](const char* name) {
    auto it = r.perPage.find(name);
    return it == r.perPage.end() ? CodecReporter::Figures{} : it->second;
  };
  printf("\nms per page (CPU / wall), ITU charts 1728 x 2376\n");
  printf("%-7s %-17s %-17s %-17s %s\n", "", "SFF (ours)", "libtiff MH", "SpanDSP T.4 1-D", "ours / faster peer (CPU)");
  for (const char* op : {"Encode", "Decode"}) {
    CodecReporter::Figures ours = get((std::string("Sff") + op).c_str());
    CodecReporter::Figures tiff = get((std::string("TiffMh") + op).c_str());
    CodecReporter::Figures dsp = get((std::string("SpanDspT4") + op).c_str());
    double faster = std::min(tiff.cpuMs > 0 ? tiff.cpuMs : 1e9, dsp.cpuMs > 0 ? dsp.cpuMs : 1e9);
    printf("%-7s %6.2f / %-8.2f %6.2f / %-8.2f %6.2f / %-8.2f %.2f (libtiff %.2f, SpanDSP %.2f)\n", op, ours.cpuMs,
           ours.wallMs, tiff.cpuMs, tiff.wallMs, dsp.cpuMs, dsp.wallMs, faster < 1e9 ? ours.cpuMs / faster : 0.0,
           tiff.cpuMs > 0 ? ours.cpuMs / tiff.cpuMs : 0.0, dsp.cpuMs > 0 ? ours.cpuMs / dsp.cpuMs : 0.0);
  }
}

}  // namespace

BENCHMARK(SffEncode)->Unit(benchmark::kMillisecond);
BENCHMARK(TiffMhEncode)->Unit(benchmark::kMillisecond);
BENCHMARK(SpanDspT4Encode)->Unit(benchmark::kMillisecond);
BENCHMARK(SffDecode)->Unit(benchmark::kMillisecond);
BENCHMARK(TiffMhDecode)->Unit(benchmark::kMillisecond);
BENCHMARK(SpanDspT4Decode)->Unit(benchmark::kMillisecond);
BENCHMARK(Dither)->Unit(benchmark::kMillisecond);
BENCHMARK(Fit)->Unit(benchmark::kMillisecond);
BENCHMARK(PlainPass)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  CodecReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  PrintCodecTable(reporter);
  for (Chart& c : Charts()) remove(c.tiffPath.c_str());
  return 0;
}
