// bench-libs: orva_fax tiff spandsp
// SFF coding of the eight ITU charts beside the two peers that code the same modified
// Huffman rows: libtiff's MH codec (Compression 2, one strip through a TIFF file held in
// memory with TIFFClientOpen) and SpanDSP's T.4 one-dimensional codec (rows through its
// row handlers). Everything works from memory and each page is coded the way a fax page
// is. Ours two ways: from and into packed page bits as FaxConvert codes and reads pages
// (SFFPageCodeFitted into a one-page document; SFFPagesOpen/SFFPagesReadBits into bits
// that are reused), which is what the peers do and what the target is on; and from and
// into the 32-bit page raster (SFFWrite; SFFPagesRead into one of two rasters that are
// reused), shown beside it. libtiff opens, codes and closes one in-memory file per page
// into a reused buffer; SpanDSP's coders (made once, as for a fax call) start and end
// each page. Repetitions alternate ours (both ways), libtiff and SpanDSP; each output is
// checked outside the timing: our documents decoded by our reader and, as an MH strip, by
// libtiff; our rasters and bits and every peer's rows compared with the chart; the peers'
// coded pages decoded back by their own decoders. Prints RATIO lines: ours / each peer,
// CPU time per page, the target on the faster peer. Then a document read as a program
// that starts for it reads one: a fresh process of sff_decode_child decodes an SFF
// document of 8 and of 32 pages from its file into bits reused from page to page (as
// FaxConvert reads SFF input), beside a fresh process of mh_decode_child in which libtiff
// decodes the same pages from a multi-page MH file into a reused buffer; both print a CRC
// of every decoded page, which must be the charts'. Wall and CPU time (user + system of the child), interleaved, the
// peer first in every other repetition. The bench pins itself to two cores. Exits 1 on
// any wrong output.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <tiffio.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

// clang-format off
#include <spandsp.h>
// clang-format on

#include "bench/bench_child.h"
#include "bench/bench_data.h"
#include "bench/bench_ratio.h"
#include "fax/bmp.h"
#include "fax/page_samples.h"
#include "common/files.h"
#include "fax/sff.h"

namespace {

constexpr double kTarget = 0.8;       // ours / the faster peer, at most
constexpr double kFreshTarget = 0.8;  // a fresh process of ours / of libtiff, wall and CPU

struct Chart {
  int number = 0;
  Bmp* page = nullptr;        // our input: the 32-bit page raster
  PageSamples samples;        // or the page's bits (1 = white)
  FittedPage asIs;            // as the SFF writer takes them (set where the chart stays)
  std::vector<uint8_t> bits;  // the peers' input: packed rows, 1 = black
  std::vector<uint8_t> sff;   // our one-page document
  std::vector<uint8_t> mh;    // libtiff's one-strip MH file
  std::vector<uint8_t> t4;    // SpanDSP's T.4 page
  int stride() const { return (page->width + 7) / 8; }
};

// A TIFF file in memory for TIFFClientOpen; reading maps the bytes, as libtiff maps files.
struct MemFile {
  std::vector<uint8_t>* data;
  size_t pos = 0;
};

tmsize_t MemRead(thandle_t h, void* buf, tmsize_t n) {
  MemFile* m = static_cast<MemFile*>(h);
  size_t k = std::min(size_t(n), m->pos < m->data->size() ? m->data->size() - m->pos : 0);
  memcpy(buf, m->data->data() + m->pos, k);
  m->pos += k;
  return tmsize_t(k);
}
tmsize_t MemWrite(thandle_t h, void* buf, tmsize_t n) {
  MemFile* m = static_cast<MemFile*>(h);
  if (m->pos + size_t(n) > m->data->size()) m->data->resize(m->pos + size_t(n));
  memcpy(m->data->data() + m->pos, buf, size_t(n));
  m->pos += size_t(n);
  return n;
}
toff_t MemSeek(thandle_t h, toff_t off, int whence) {
  MemFile* m = static_cast<MemFile*>(h);
  size_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? m->pos : m->data->size();
  m->pos = base + size_t(off);
  return m->pos;
}
int MemClose(thandle_t) { return 0; }
toff_t MemSize(thandle_t h) { return static_cast<MemFile*>(h)->data->size(); }
int MemMap(thandle_t h, void** base, toff_t* size) {
  MemFile* m = static_cast<MemFile*>(h);
  *base = m->data->data();
  *size = m->data->size();
  return 1;
}
void MemUnmap(thandle_t, void*, toff_t) {}

// A one-strip MH file of width x height into *out (emptied first, its memory kept): rows
// coded by libtiff from bits, or, with raw, the coded strip raw as it is.
bool WriteMh(std::vector<uint8_t>* out, int width, int height, const uint8_t* bits, size_t size, int fillOrder,
             bool raw) {
  out->clear();
  MemFile m{out};
  TIFF* tif = TIFFClientOpen("memory", "w", &m, MemRead, MemWrite, MemSeek, MemClose, MemSize, MemMap, MemUnmap);
  if (!tif) return false;
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, width);
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, height);
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 1);
  TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_CCITTRLE);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
  TIFFSetField(tif, TIFFTAG_FILLORDER, fillOrder);
  TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, height);
  uint8_t* p = const_cast<uint8_t*>(bits);
  bool ok = raw ? TIFFWriteRawStrip(tif, 0, p, tmsize_t(size)) == tmsize_t(size)
                : TIFFWriteEncodedStrip(tif, 0, p, tmsize_t(size)) == tmsize_t(size);
  TIFFClose(tif);
  return ok;
}

// The rows of a one-strip MH file into *bits (its size is the page's); false when
// libtiff cannot read the file or gives fewer bytes.
bool ReadMh(std::vector<uint8_t>& file, std::vector<uint8_t>* bits) {
  MemFile m{&file};
  TIFF* tif = TIFFClientOpen("memory", "r", &m, MemRead, MemWrite, MemSeek, MemClose, MemSize, MemMap, MemUnmap);
  if (!tif) return false;
  bool ok = TIFFReadEncodedStrip(tif, 0, bits->data(), tmsize_t(bits->size())) == tmsize_t(bits->size());
  TIFFClose(tif);
  return ok;
}

// The coded strip of a one-strip file, as stored.
std::vector<uint8_t> RawStrip(std::vector<uint8_t>& file) {
  std::vector<uint8_t> strip;
  MemFile m{&file};
  TIFF* tif = TIFFClientOpen("memory", "r", &m, MemRead, MemWrite, MemSeek, MemClose, MemSize, MemMap, MemUnmap);
  if (!tif) return strip;
  strip.resize(size_t(TIFFRawStripSize(tif, 0)));
  if (TIFFReadRawStrip(tif, 0, strip.data(), tmsize_t(strip.size())) != tmsize_t(strip.size())) strip.clear();
  TIFFClose(tif);
  return strip;
}

// SpanDSP's coders live as long as a fax call, and each page is started and ended on
// them. Both want a TIFF file when they are made (the encoder takes the page geometry
// from it, the decoder creates the file it would store pages in; with row handlers
// neither touches it again): they are made once, before any timing.
struct SpanDsp {
  t4_tx_state_t* tx = nullptr;
  t4_rx_state_t* rx = nullptr;
  // The encoder's rows: the chart's packed rows from the row handler.
  const Chart* source = nullptr;
  int row = 0;
  // The decoder's rows, gathered packed into *sink.
  std::vector<uint8_t>* sink = nullptr;
  size_t at = 0;
};

int ReadChartRow(void* user, uint8_t buf[], size_t len) {
  SpanDsp* s = static_cast<SpanDsp*>(user);
  const size_t stride = size_t(s->source->stride());
  if (s->row >= s->source->page->height || len < stride) return 0;
  memcpy(buf, s->source->bits.data() + size_t(s->row++) * stride, stride);
  return int(stride);
}

int WriteChartRow(void* user, const uint8_t buf[], size_t len) {
  SpanDsp* s = static_cast<SpanDsp*>(user);
  if (len == 0) return 0;  // end of page
  if (s->at + len <= s->sink->size()) memcpy(s->sink->data() + s->at, buf, len);
  s->at += len;
  return 0;
}

bool SpanDspOpen(SpanDsp* s, Chart& first, const std::string& folder) {
  std::string txPath = folder + "/tx.tif", rxPath = folder + "/rx.tif";
  FILE* f = fopen(txPath.c_str(), "wb");
  if (!f || fwrite(first.mh.data(), 1, first.mh.size(), f) != first.mh.size() || fclose(f) != 0) return false;
  s->tx = t4_tx_init(nullptr, txPath.c_str(), -1, -1);
  s->rx = t4_rx_init(nullptr, rxPath.c_str(), T4_COMPRESSION_ITU_T6);
  if (!s->tx || !s->rx) return false;
  t4_tx_set_tx_encoding(s->tx, T4_COMPRESSION_ITU_T4_1D);
  t4_tx_set_min_bits_per_row(s->tx, 0);
  t4_tx_set_row_read_handler(s->tx, ReadChartRow, s);
  t4_rx_set_rx_encoding(s->rx, T4_COMPRESSION_ITU_T4_1D);
  t4_rx_set_image_width(s->rx, first.page->width);
  t4_rx_set_x_resolution(s->rx, T4_X_RESOLUTION_R8);
  t4_rx_set_y_resolution(s->rx, T4_Y_RESOLUTION_FINE);
  t4_rx_set_row_write_handler(s->rx, WriteChartRow, s);
  return true;
}

// One page coded by SpanDSP (T.4 one-dimensional, no fill bits) into *out.
void SpanDspEncode(SpanDsp* s, const Chart& c, std::vector<uint8_t>* out) {
  s->source = &c;
  s->row = 0;
  out->clear();
  if (t4_tx_start_page(s->tx) != 0) return;
  uint8_t chunk[16384];
  for (;;) {
    int n = t4_tx_get_chunk(s->tx, chunk, int(sizeof chunk));
    out->insert(out->end(), chunk, chunk + n);
    if (n < int(sizeof chunk)) break;
  }
  t4_tx_end_page(s->tx);
}

// One SpanDSP page decoded into *bits (packed rows); the number of bytes delivered.
size_t SpanDspDecode(SpanDsp* s, const std::vector<uint8_t>& coded, std::vector<uint8_t>* bits) {
  s->sink = bits;
  s->at = 0;
  t4_rx_start_page(s->rx);
  t4_rx_put_chunk(s->rx, coded.data(), int(coded.size()));
  t4_rx_end_page(s->rx);
  return s->at;
}

// The raster holds the chart: same width, each pixel black or white as its bit, and rows
// that one of them lacks white in the other (SFF leaves white rows at the bottom out).
bool RasterIsChart(const Bmp& page, const Chart& c) {
  if (!page.pixels || page.width != c.page->width) return false;
  const int stride = c.stride();
  const int rows = std::max(page.height, c.page->height);
  for (int y = 0; y < rows; ++y) {
    const uint32_t* row = y < page.height ? BmpRow(&page, y) : nullptr;
    const uint8_t* bits = y < c.page->height ? c.bits.data() + size_t(y) * stride : nullptr;
    for (int x = 0; x < page.width; ++x) {
      const bool black = bits && (bits[x >> 3] & (0x80 >> (x & 7)));
      const uint32_t pixel = row ? row[x] : BmpWhite;
      if (pixel != (black ? BmpBlack : BmpWhite)) return false;
    }
  }
  return true;
}

// The page of a one-page SFF document as an MH strip for libtiff: SFF's coded lines are
// MH rows, least significant bit first, so each stands as it is; a white-lines record
// gives that many white rows, and rows the page header counts beyond the records are
// white. Empty when the document does not have that form.
std::vector<uint8_t> SffPageAsMhStrip(const std::vector<uint8_t>& doc, const std::vector<uint8_t>& whiteRow,
                                      int* height) {
  std::vector<uint8_t> strip;
  if (doc.size() < 20) return {};
  const size_t header = doc[10] | (doc[11] << 8);
  if (header + 18 > doc.size() || doc[header] != 254) return {};
  *height = doc[header + 8] | (doc[header + 9] << 8);
  size_t p = header + 2 + doc[header + 1];
  int rows = 0;
  auto whiteRows = [&](int n) {
    for (int i = 0; i < n; ++i) strip.insert(strip.end(), whiteRow.begin(), whiteRow.end());
    rows += n;
  };
  while (p < doc.size() && doc[p] != 254) {
    const uint8_t kind = doc[p];
    if (kind >= 217 && kind <= 253) {
      whiteRows(kind - 216);
      ++p;
      continue;
    }
    if (kind == 255) return {};  // our writer has no other records
    size_t n = kind, at = p + 1;
    if (kind == 0) {
      if (p + 3 > doc.size()) return {};
      n = doc[p + 1] | (doc[p + 2] << 8);
      at = p + 3;
    }
    if (at + n > doc.size()) return {};
    strip.insert(strip.end(), doc.begin() + long(at), doc.begin() + long(at + n));
    ++rows;
    p = at + n;
  }
  if (p >= doc.size() || rows > *height) return {};
  whiteRows(*height - rows);
  return strip;
}

// The bits hold the chart: its rows with every bit the other way, and rows that one of
// them lacks white in the other (as RasterIsChart).
bool BitsAreChart(const PageSamples& samples, const Chart& c) {
  const size_t stride = size_t(c.stride());
  if (samples.width != c.page->width || samples.rowBytes != stride) return false;
  const int rows = std::max(samples.height, c.page->height);
  for (int y = 0; y < rows; ++y)
    for (size_t i = 0; i < stride; ++i) {
      const uint8_t white = y < samples.height ? PageSamplesRow(&samples, y)[i] : 0xFF;
      const uint8_t black = y < c.page->height ? c.bits[size_t(y) * stride + i] : 0;
      if (white != uint8_t(~black)) return false;
    }
  return true;
}

// Everything the checks need, made once.
struct Checker {
  std::vector<uint8_t> whiteRow;  // libtiff's MH code of one white 1728-pixel row
  std::vector<uint8_t> file, bits;
  Bmp page = {};

  // Our document decoded by our reader and, as an MH strip, by libtiff, gives the chart.
  bool SffIsChart(const std::vector<uint8_t>& doc, const Chart& c) {
    SFFPageReader reader;
    if (SFFPagesOpen(&reader, doc.data(), uint32_t(doc.size())) != 1 || reader.ending != SFFEndOfDocument ||
        !SFFPagesRead(&reader, &page) || !RasterIsChart(page, c))
      return false;
    int height = 0;
    std::vector<uint8_t> strip = SffPageAsMhStrip(doc, whiteRow, &height);
    if (strip.empty() || height != c.page->height) return false;
    if (!WriteMh(&file, c.page->width, height, strip.data(), strip.size(), FILLORDER_LSB2MSB, true)) return false;
    bits.assign(c.bits.size(), 0xA5);
    return ReadMh(file, &bits) && bits == c.bits;
  }
  // libtiff's MH file decoded by libtiff gives the chart.
  bool MhIsChart(std::vector<uint8_t>& mh, const Chart& c) {
    bits.assign(c.bits.size(), 0xA5);
    return ReadMh(mh, &bits) && bits == c.bits;
  }
  // SpanDSP's page decoded by SpanDSP gives the chart.
  bool T4IsChart(SpanDsp* s, const std::vector<uint8_t>& t4, const Chart& c) {
    bits.assign(c.bits.size(), 0xA5);
    return SpanDspDecode(s, t4, &bits) == c.bits.size() && bits == c.bits;
  }
};

bool LoadChart(int n, Chart* c) {
  FILE* f = fopen((BenchDataFolder() + "/itu/itu" + std::to_string(n) + ".pbm").c_str(), "rb");
  if (!f) return false;
  int w = 0, h = 0;
  bool ok = fscanf(f, "P4 %d %d", &w, &h) == 2 && fgetc(f) >= 0 && w == SFFRowPixels && h > 0;
  if (ok) {
    c->bits.resize(size_t(w + 7) / 8 * size_t(h));
    ok = fread(c->bits.data(), 1, c->bits.size(), f) == c->bits.size();
  }
  fclose(f);
  if (!ok) return false;
  c->number = n;
  if (!PageSamplesAllocate(&c->samples, w, h)) return false;
  for (size_t i = 0; i < c->bits.size(); ++i) c->samples.data[i] = uint8_t(~c->bits[i]);
  c->page = BmpNew(w, h, BmpWhite);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (c->bits[size_t(y) * size_t(c->stride()) + size_t(x / 8)] & (0x80 >> (x & 7))) BmpRow(c->page, y)[x] = BmpBlack;
  return true;
}

// One coder on one chart: step times its work (adding the seconds) and checks what it
// can at once; check, when set, checks the output after the pass over every chart, so
// that no check runs between two timed pages of the pass (an encoder's outputs are kept
// until then; a decoder's page raster is reused, so it is checked by its step).
struct Coder {
  std::function<bool(Chart&, double* seconds)> step;
  std::function<bool(Chart&)> check;
};

// One pass of a coder over every chart: the CPU milliseconds per page (the timed part of
// each page summed) and whether every output was right.
BenchSample Pass(std::vector<Chart>& charts, const Coder& coder) {
  BenchSample s{0, true};
  double seconds = 0;
  for (Chart& c : charts) s.ok = coder.step(c, &seconds) && s.ok;
  if (coder.check)
    for (Chart& c : charts) s.ok = coder.check(c) && s.ok;
  s.value = seconds * 1000 / double(charts.size());
  return s;
}

// One way of ours: its coder, its name in the RATIO lines and whether the target is on it.
struct Ours {
  std::string how;
  Coder coder;
  bool targeted;
};

// Repetitions of each of ours and both peers in turn, ours / each peer printed; the
// target goes on the peer with the smaller median.
bool Compare(const char* operation, int reps, std::vector<Chart>& charts, const std::vector<Ours>& ours,
             const Coder& tiff, const Coder& dsp) {
  std::vector<std::vector<double>> a(ours.size());
  std::vector<double> b, d;
  bool ok = true;
  // Once untimed, for the first touch of every buffer.
  for (const Ours& o : ours) Pass(charts, o.coder);
  Pass(charts, tiff);
  Pass(charts, dsp);
  for (int r = 0; r < reps; ++r) {
    for (size_t k = 0; k < ours.size(); ++k) {
      const BenchSample x = Pass(charts, ours[k].coder);
      if (!x.ok)
        fprintf(gBenchErrors, "SFF %s %s: our output is wrong (repetition %d)\n", operation, ours[k].how.c_str(),
                r + 1);
      ok = ok && x.ok;
      a[k].push_back(x.value);
    }
    const BenchSample y = Pass(charts, tiff), z = Pass(charts, dsp);
    if (!y.ok) fprintf(gBenchErrors, "SFF %s: libtiff's output is wrong (repetition %d)\n", operation, r + 1);
    if (!z.ok) fprintf(gBenchErrors, "SFF %s: SpanDSP's output is wrong (repetition %d)\n", operation, r + 1);
    ok = ok && y.ok && z.ok;
    b.push_back(y.value);
    d.push_back(z.value);
  }
  const bool tiffFaster = BenchMedian(b) <= BenchMedian(d);
  for (size_t k = 0; k < ours.size(); ++k) {
    const std::string op = std::string("SFF ") + operation + " " + ours[k].how;
    const double target = ours[k].targeted ? kTarget : -1;
    BenchPrintRatio(op + " / libtiff MH" + (tiffFaster ? " (faster peer)" : ""), a[k], b, tiffFaster ? target : -1,
                    "ms CPU per page");
    BenchPrintRatio(op + " / SpanDSP T.4 1-D" + (tiffFaster ? "" : " (faster peer)"), a[k], d,
                    tiffFaster ? -1 : target, "ms CPU per page");
  }
  return ok;
}

}  // namespace

namespace {

// ---- documents decoded by fresh processes ----------------------------------------------

// The first `pages` of charts 1-8, 1-8, ... as an SFF file and as a multi-page MH file
// in folder, and the lines the children must print for them.
struct FreshInput {
  std::string sff, mh, sffWant, mhWant;
};

bool MakeFreshInput(std::vector<Chart>& charts, int pages, const std::string& folder, FreshInput* in) {
  in->sff = folder + "/doc" + std::to_string(pages) + ".sff";
  in->mh = folder + "/doc" + std::to_string(pages) + ".tif";
  std::vector<Bmp> rasters;
  uLong sffCrc = crc32(0, nullptr, 0), mhCrc = crc32(0, nullptr, 0);
  TIFF* tif = TIFFOpen(in->mh.c_str(), "w");
  if (!tif) return false;
  bool ok = true;
  for (int i = 0; i < pages; ++i) {
    const Chart& c = charts[size_t(i) % charts.size()];
    rasters.push_back(*c.page);
    mhCrc = crc32(mhCrc, c.bits.data(), uInt(c.bits.size()));
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, c.page->width);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, c.page->height);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_CCITTRLE);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, c.page->height);
    TIFFSetField(tif, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
    TIFFSetField(tif, TIFFTAG_PAGENUMBER, i, pages);
    ok = ok && TIFFWriteEncodedStrip(tif, 0, const_cast<uint8_t*>(c.bits.data()), tmsize_t(c.bits.size())) >= 0 &&
         TIFFWriteDirectory(tif);
  }
  TIFFClose(tif);
  uint32_t size = 0;
  uint8_t* doc = SFFWrite(rasters.data(), pages, &size);
  ok = ok && doc && FileWriteAll(in->sff.c_str(), doc, size);
  // Our child must print the CRC of the pages read here, each of which must be its
  // chart (1 for white; the page ends where its last black row is coded).
  SFFPageReader reader;
  PageSamples bits;
  ok = ok && SFFPagesOpen(&reader, doc, size) == pages;
  for (int i = 0; ok && i < pages; ++i) {
    ok = SFFPagesReadBits(&reader, &bits) && BitsAreChart(bits, charts[size_t(i) % charts.size()]);
    if (ok) sffCrc = crc32(sffCrc, bits.data, uInt(bits.rowBytes * size_t(bits.height)));
  }
  PageSamplesFree(&bits);
  free(doc);
  char line[64];
  snprintf(line, sizeof line, "%d %08lx\n", pages, sffCrc);
  in->sffWant = line;
  snprintf(line, sizeof line, "%d %08lx\n", pages, mhCrc);
  in->mhWant = line;
  return ok;
}

// Our fresh reader beside libtiff's, for 8 and 32 pages.
bool CompareFresh(std::vector<Chart>& charts, const std::string& folder, int reps) {
  bool ok = true;
  for (int pages : {8, 32}) {
    FreshInput in;
    if (!MakeFreshInput(charts, pages, folder, &in)) {
      fprintf(stderr, "fax_sff_bench: can't write the %d-page documents\n", pages);
      return false;
    }
    auto run = [](const std::vector<std::string>& argv, const std::string& want) {
      std::string out;
      BenchProcess child = BenchRunProcess(argv, nullptr, "", "", &out);
      return BenchSample{child.wall, child.ok && out == want, child.cpu};
    };
    ok = BenchCompareWallAndCpu(
             "SFF decode, " + std::to_string(pages) + " pages, fresh process / libtiff MH", reps, kFreshTarget,
             [&] { return run({ORVA_SFF_DECODE_CHILD, in.sff}, in.sffWant); },
             [&] { return run({ORVA_MH_DECODE_CHILD, in.mh}, in.mhWant); }) &&
         ok;
    unlink(in.sff.c_str());
    unlink(in.mh.c_str());
  }
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (!BenchPinTwoCores()) return 1;
  printf("load average %s\n", BenchLoad().c_str());
  const int reps = BenchRepetitions(argc, argv, 15);
  std::vector<Chart> charts;
  for (int n = 1; n <= 8; ++n) {
    Chart c;
    if (LoadChart(n, &c)) charts.push_back(std::move(c));
  }
  if (charts.empty()) {
    fprintf(stderr, "fax_sff_bench: no ITU charts in %s/itu\n", BenchDataFolder().c_str());
    return 2;
  }
  const char* tmp = getenv("TMPDIR");
  std::string folder = std::string(tmp && *tmp ? tmp : "/tmp") + "/orva-sffbench-XXXXXX";
  if (!mkdtemp(folder.data())) return 2;

  Checker check;
  {
    const std::vector<uint8_t> white(size_t(SFFRowPixels / 8), 0);
    std::vector<uint8_t> file;
    if (!WriteMh(&file, SFFRowPixels, 1, white.data(), white.size(), FILLORDER_LSB2MSB, false)) return 2;
    check.whiteRow = RawStrip(file);
  }
  SpanDsp dsp;
  bool ok = !check.whiteRow.empty();
  for (Chart& c : charts) {
    FittedPageAsIs(&c.asIs, &c.samples);
    uint32_t size = 0;
    uint8_t* doc = SFFWrite(c.page, 1, &size);
    if (doc) c.sff.assign(doc, doc + size);
    free(doc);
    ok = ok && WriteMh(&c.mh, c.page->width, c.page->height, c.bits.data(), c.bits.size(), FILLORDER_MSB2LSB, false);
  }
  ok = ok && SpanDspOpen(&dsp, charts[0], folder);
  for (Chart& c : charts) {
    if (!ok) break;
    SpanDspEncode(&dsp, c, &c.t4);
    // The inputs of the decoders must be right before they are timed.
    ok = check.SffIsChart(c.sff, c) && check.MhIsChart(c.mh, c) && check.T4IsChart(&dsp, c.t4, c);
    if (!ok) fprintf(stderr, "fax_sff_bench: chart %d does not code back to itself\n", c.number);
  }

  if (ok) {
    printf("ITU charts 1-%zu (1728 pixels wide), %d repetitions; CPU time of this thread\n", charts.size(), reps);
    fflush(stdout);
    // Each encoder's output per chart, checked after the pass.
    std::vector<std::vector<uint8_t>> ourDocs(charts.size()), ourBitsDocs(charts.size()), tiffOut(charts.size()),
        dspOut(charts.size());
    auto index = [&charts](const Chart& c) { return size_t(&c - charts.data()); };
    // A one-page document from the page's bits as FaxConvert codes a page; its bytes are
    // SFFWrite's of the raster.
    const Ours fromBits{
        "from page bits",
        {[&](Chart& c, double* seconds) {
           uint32_t size = 0;
           SFFDocument document;
           ByteBuffer coded{};
           const double t = BenchThreadCpuNow();
           bool made = SFFDocumentBegin(&document, 1) && SFFPageCodeFitted(&c.asIs, 0, &coded) &&
                       SFFDocumentAddCoded(&document, &coded);
           uint8_t* doc = made ? SFFDocumentFinish(&document, &size) : nullptr;
           *seconds += BenchThreadCpuNow() - t;
           if (!doc) SFFDocumentAbandon(&document);
           ByteBufferFree(&coded);
           ourBitsDocs[index(c)].assign(doc, doc + (doc ? size : 0));
           free(doc);
           return doc != nullptr;
         },
         [&](Chart& c) { return ourBitsDocs[index(c)] == c.sff && check.SffIsChart(ourBitsDocs[index(c)], c); }},
        true};
    const Ours fromRaster{"from the page raster",
                          {[&](Chart& c, double* seconds) {
                             uint32_t size = 0;
                             const double t = BenchThreadCpuNow();
                             uint8_t* doc = SFFWrite(c.page, 1, &size);
                             *seconds += BenchThreadCpuNow() - t;
                             ourDocs[index(c)].assign(doc, doc + (doc ? size : 0));
                             free(doc);
                             return doc != nullptr;
                           },
                           [&](Chart& c) { return check.SffIsChart(ourDocs[index(c)], c); }},
                          false};
    ok = Compare("encode", reps, charts, {fromBits, fromRaster},
             {[&](Chart& c, double* seconds) {
                const double t = BenchThreadCpuNow();
                bool written = WriteMh(&tiffOut[index(c)], c.page->width, c.page->height, c.bits.data(),
                                       c.bits.size(), FILLORDER_MSB2LSB, false);
                *seconds += BenchThreadCpuNow() - t;
                return written;
              },
              [&](Chart& c) { return check.MhIsChart(tiffOut[index(c)], c); }},
             {[&](Chart& c, double* seconds) {
                const double t = BenchThreadCpuNow();
                SpanDspEncode(&dsp, c, &dspOut[index(c)]);
                *seconds += BenchThreadCpuNow() - t;
                return true;
              },
              [&](Chart& c) { return check.T4IsChart(&dsp, dspOut[index(c)], c); }}) &&
         ok;

    // Two page rasters taken in turn, as FaxConvert reads an SFF document.
    Bmp pool[2] = {};
    int turn = 0;
    std::vector<uint8_t> rows(charts[0].bits.size());
    // Bits reused from page to page, as FaxConvert's reader reuses the blocks of pages
    // written.
    PageSamples samples;
    const Ours intoBits{"into page bits",
                        {[&](Chart& c, double* seconds) {
                           SFFPageReader reader;
                           const double t = BenchThreadCpuNow();
                           bool read = SFFPagesOpen(&reader, c.sff.data(), uint32_t(c.sff.size())) == 1 &&
                                       SFFPagesReadBits(&reader, &samples);
                           *seconds += BenchThreadCpuNow() - t;
                           return read && BitsAreChart(samples, c);
                         },
                         nullptr},
                        true};
    const Ours intoRaster{"into the page raster",
                          {[&](Chart& c, double* seconds) {
                             Bmp& page = pool[turn++ % 2];
                             SFFPageReader reader;
                             const double t = BenchThreadCpuNow();
                             bool read = SFFPagesOpen(&reader, c.sff.data(), uint32_t(c.sff.size())) == 1 &&
                                         SFFPagesRead(&reader, &page);
                             *seconds += BenchThreadCpuNow() - t;
                             return read && RasterIsChart(page, c);
                           },
                           nullptr},
                          false};
    ok = Compare("decode", reps, charts, {intoBits, intoRaster},
             {[&](Chart& c, double* seconds) {
                rows.assign(c.bits.size(), 0xA5);
                const double t = BenchThreadCpuNow();
                bool read = ReadMh(c.mh, &rows);
                *seconds += BenchThreadCpuNow() - t;
                return read && rows == c.bits;
              },
              nullptr},
             {[&](Chart& c, double* seconds) {
                rows.assign(c.bits.size(), 0xA5);
                const double t = BenchThreadCpuNow();
                size_t n = SpanDspDecode(&dsp, c.t4, &rows);
                *seconds += BenchThreadCpuNow() - t;
                return n == c.bits.size() && rows == c.bits;
              },
              nullptr}) &&
         ok;
    for (Bmp& b : pool) BmpFree(&b);
    PageSamplesFree(&samples);
    ok = CompareFresh(charts, folder, reps) && ok;
    printf("load average at the end %s\n", BenchLoad().c_str());
  }

  if (dsp.tx) t4_tx_free(dsp.tx);
  if (dsp.rx) t4_rx_free(dsp.rx);
  BmpFree(&check.page);
  for (Chart& c : charts) {
    BmpDelete(c.page);
    PageSamplesFree(&c.samples);
  }
  unlink((folder + "/tx.tif").c_str());
  unlink((folder + "/rx.tif").c_str());
  rmdir(folder.c_str());
  return ok ? 0 : 1;
}
