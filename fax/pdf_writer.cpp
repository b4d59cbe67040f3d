// The PDF writer: document information, catalog, page tree, then per page its page
// object, its content stream (the image stretched over A4) and its image object,
// followed by the cross-reference table of the byte offsets noted on the way.
#include "fax/pdf_writer.h"

#include <stdarg.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <thread>
#include <vector>

#include "common/file_replace.h"
#include "common/log.h"
#include "common/times.h"
#include "fax/deflate_block.h"
#include "fax/page_memory.h"
#include "fax/page_samples.h"
#include "fax/product_version.h"
#include "fax/usable_cores.h"
#include "platform/local_time.h"
#include "platform/raster_samples.h"

namespace {

constexpr int kPdfLineMax = 1024;

// "D:YYYYMMDDHHMMSS+HH'MM'" of the local time now; the sign is '-' unless local time
// is ahead of UTC.
void PdfCreationDate(char* text, size_t size) {
  time_t now = static_cast<time_t>(TimeNow());
  struct tm local;
  memset(&local, 0, sizeof local);
  PlatformLocalTime(now, &local);
  long offset = local.tm_gmtoff;
  const char* sign = offset > 0 ? "+" : "-";
  if (offset < 0) offset = -offset;
  snprintf(text, size, "D:%04d%02d%02d%02d%02d%02d%s%02ld'%02ld'", local.tm_year + 1900, local.tm_mon + 1,
           local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, sign, offset / 3600, (offset % 3600) / 60);
}

// Writes everything before the first image object: header, document information,
// catalog, page tree, the page objects and their content streams.
void PdfWriteHead(FILE* f, int n, std::vector<long>* offsets) {
  char date[64];
  PdfCreationDate(date, sizeof date);

  PDFPrintf(f, "%%PDF-1.2\r\n");
  PDFPrintf(f, "%%\xE4\xF6\xFC\xC4\xD6\xDC\xDF\r\n");

  offsets->push_back(ftell(f));
  PDFPrintf(f, "1 0 obj\r\n");
  PDFPrintf(f, " << /Producer (ORVA Dialog Manager %d.%d.%d.%d)\r\n", ProductVersion[0], ProductVersion[1],
            ProductVersion[2], ProductVersion[3]);
  PDFPrintf(f, "    /CreationDate (%s)\r\n", date);
  PDFPrintf(f, " >>\r\n");
  PDFPrintf(f, "endobj\r\n");

  offsets->push_back(ftell(f));
  PDFPrintf(f, "2 0 obj\r\n");
  PDFPrintf(f, " << /Type /Catalog\r\n");
  PDFPrintf(f, "    /Pages 3 0 R\r\n");
  if (n > 1) {
    PDFPrintf(f, "    /PageLayout /OneColumn\r\n");
    PDFPrintf(f, "    /PageMode /UseThumbs\r\n");
  }
  PDFPrintf(f, " >>\r\n");
  PDFPrintf(f, "endobj\r\n");

  offsets->push_back(ftell(f));
  PDFPrintf(f, "3 0 obj\r\n");
  PDFPrintf(f, " << /Type /Pages\r\n");
  PDFPrintf(f, "    /Resources << /Procset [/PDF /Text /ImageB /ImageC /ImageI] >>\r\n");
  PDFPrintf(f, "    /Count %d\r\n", n);
  PDFPrintf(f, "    /Kids [\r\n");
  for (int i = 0; i < n; ++i) PDFPrintf(f, "     %d 0 R\r\n", 4 + i);
  PDFPrintf(f, "      ]\r\n");
  PDFPrintf(f, " >>\r\n");
  PDFPrintf(f, "endobj\r\n");

  for (int i = 0; i < n; ++i) {
    offsets->push_back(ftell(f));
    PDFPrintf(f, "%d 0 obj\r\n", 4 + i);
    PDFPrintf(f, " << /Type /Page\r\n");
    PDFPrintf(f, "    /Parent 3 0 R\r\n");
    PDFPrintf(f, "    /Resources << /XObject << /Im%d %d 0 R >> >>\r\n", i, 4 + 2 * n + i);
    PDFPrintf(f, "    /MediaBox [0 0 595.3 841.9]\r\n");
    PDFPrintf(f, "    /Contents %d 0 R\r\n", 4 + n + i);
    PDFPrintf(f, " >>\r\n");
    PDFPrintf(f, "endobj\r\n");
  }

  for (int i = 0; i < n; ++i) {
    char content[128];
    int length = snprintf(content, sizeof content, "q 1 0 0 1 0 0 cm 595.3 0 0 841.9 0 0 cm /Im%d Do Q", i);
    offsets->push_back(ftell(f));
    PDFPrintf(f, "%d 0 obj\r\n", 4 + n + i);
    PDFPrintf(f, " <<\r\n");
    PDFPrintf(f, "    /Length %d\r\n", length);
    PDFPrintf(f, " >>\r\n");
    PDFPrintf(f, "stream\r\n");
    PDFPrintf(f, "%s\r\n", content);
    PDFPrintf(f, "endstream\r\n");
    PDFPrintf(f, "endobj\r\n");
  }
}

// Writes the image object of page i of n from its compressed image, which it frees;
// false when there is no image.
bool PdfWriteImage(FILE* f, PDFImage* made, int i, int n, std::vector<long>* offsets) {
  if (!made->data || !made->compressed) {
    PDFImageFree(made);
    return false;
  }
  uint8_t* image = made->data;
  uint32_t size = static_cast<uint32_t>(made->size);
  int colorClass = made->colorClass;
  offsets->push_back(ftell(f));
  PDFPrintf(f, "%d 0 obj\r\n", 4 + 2 * n + i);
  PDFPrintf(f, " << /Type /XObject\r\n");
  PDFPrintf(f, "    /Subtype /Image\r\n");
  PDFPrintf(f, "    /Width %u\r\n", static_cast<unsigned>(made->width));
  PDFPrintf(f, "    /Height %u\r\n", static_cast<unsigned>(made->height));
  PDFPrintf(f, colorClass == BmpClassColor ? "    /ColorSpace /DeviceRGB\r\n" : "    /ColorSpace /DeviceGray\r\n");
  PDFPrintf(f, colorClass == BmpClassBilevel ? "    /BitsPerComponent 1\r\n" : "    /BitsPerComponent 8\r\n");
  PDFPrintf(f, "    /Filter /FlateDecode\r\n");
  PDFPrintf(f, "    /Length %u\r\n", size);
  PDFPrintf(f, " >>\r\n");
  PDFPrintf(f, "stream\r\n");
  fwrite(image, 1, size, f);
  PDFImageFree(made);
  PDFPrintf(f, "\r\nendstream\r\n");
  PDFPrintf(f, "endobj\r\n");
  return true;
}

// The cross-reference section and the trailer.
void PdfWriteTail(FILE* f, int n, const std::vector<long>& offsets) {
  long xref = ftell(f);
  int entries = 3 + 3 * n + 1;
  PDFPrintf(f, "xref\r\n");
  PDFPrintf(f, "0 %d\r\n", entries);
  PDFPrintf(f, "0000000000 65535 f\r\n");
  // Ten digits: the same bytes as "00%08d" below 100,000,000 and still a 20-byte entry
  // above it.
  for (long offset : offsets) PDFPrintf(f, "%010ld 00000 n\r\n", offset);
  PDFPrintf(f, "trailer\r\n");
  PDFPrintf(f, " << /Size %d\r\n", entries);
  PDFPrintf(f, "    /Info 1 0 R\r\n");
  PDFPrintf(f, "    /Root 2 0 R\r\n");
  PDFPrintf(f, " >>\r\n");
  PDFPrintf(f, "startxref\r\n");
  PDFPrintf(f, "%ld\r\n", xref);
  PDFPrintf(f, "%%%%EOF\r\n");
}

}  // namespace

int PDFPrintf(FILE* file, const char* format, ...) {
  char line[kPdfLineMax];
  va_list args;
  va_start(args, format);
  int n = vsnprintf(line, sizeof line, format, args);
  va_end(args);
  if (n < 0) return 0;
  if (n > kPdfLineMax - 1) n = kPdfLineMax - 1;
  return static_cast<int>(fwrite(line, 1, static_cast<size_t>(n), file));
}

int PDFPageSamples(PDFImage* image, const Bmp* page) {
  *image = PDFImage{};
  if (!page || !page->pixels || page->width < 1 || page->height < 1) return 0;
  int cls = BmpColorClass(page);
  size_t width = static_cast<size_t>(page->width), height = static_cast<size_t>(page->height);
  size_t rowBytes = RasterRowBytes(width, cls);
  size_t sampleSize = rowBytes * height;
  // Every byte is written by the packing of its row.
  uint8_t* samples = static_cast<uint8_t*>(malloc(sampleSize));
  if (!samples) return 0;
  for (size_t y = 0; y < height; ++y)
    RasterPackRow(BmpRow(page, static_cast<int>(y)), width, cls, samples + y * rowBytes);
  image->data = samples;
  image->size = sampleSize;
  image->colorClass = cls;
  image->width = page->width;
  image->height = page->height;
  return 1;
}

namespace {

// The Deflate level of the images.
constexpr int kPdfImageLevel = 6;

// Compresses size bytes of samples into a new block in *image.
bool CompressInto(PDFImage* image, const uint8_t* samples, size_t size) {
  size_t packedSize = 0;
  uint8_t* packed = DeflateBlock(samples, size, kPdfImageLevel, &packedSize);
  if (!packed) return false;
  image->data = packed;
  image->size = packedSize;
  image->compressed = true;
  return true;
}

}  // namespace

int PDFImageCompress(PDFImage* image) {
  if (!image->data || image->compressed) return image->data != nullptr;
  uint8_t* samples = image->data;
  image->data = nullptr;
  bool ok = CompressInto(image, samples, image->size);
  free(samples);
  return ok ? 1 : 0;
}

int PDFImageFromFitted(PDFImage* image, const FittedPage* fitted) {
  *image = PDFImage{};
  const int height = fitted->height;
  const size_t width = static_cast<size_t>(fitted->width);
  FittedRows rows;
  if (!FittedRowsBegin(&rows, fitted)) return 0;
  // Black and white rows are the image's bits. Gray ones are its bytes, unless no byte
  // lies in 5..250 (the class BmpColorClass gives): the page is then black and white,
  // white where a byte is above 4.
  int cls = BmpClassBilevel;
  for (int y = 0; y < height && cls == BmpClassBilevel && fitted->colorClass == BmpClassGray; ++y) {
    const uint8_t* row = FittedRowsRow(&rows, y);
    for (size_t x = 0; x < width; ++x)
      if (row[x] >= 5 && row[x] <= 250) cls = BmpClassGray;
  }
  const size_t rowBytes = RasterRowBytes(width, cls), size = rowBytes * static_cast<size_t>(height);
  // Rows that lie one after another in the image's form are compressed as they lie.
  const uint8_t* whole = cls == fitted->colorClass ? FittedPageContiguous(fitted) : nullptr;
  if (whole) {
    if (!CompressInto(image, whole, size)) return 0;
    image->colorClass = cls;
    image->width = fitted->width;
    image->height = height;
    return 1;
  }
  uint8_t* samples = PageMemoryTake(size);
  if (!samples) return 0;
  for (int y = 0; y < height; ++y) {
    const uint8_t* row = FittedRowsRow(&rows, y);
    uint8_t* out = samples + static_cast<size_t>(y) * rowBytes;
    if (cls == fitted->colorClass) {
      memcpy(out, row, rowBytes);
    } else {
      memset(out, 0, rowBytes);
      for (size_t x = 0; x < width; ++x)
        if (row[x] > 4) out[x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7));
    }
  }
  const bool ok = CompressInto(image, samples, size);
  PageMemoryRelease(samples, size);
  if (!ok) return 0;
  image->colorClass = cls;
  image->width = fitted->width;
  image->height = height;
  return 1;
}

void PDFImageFree(PDFImage* image) {
  free(image->data);
  *image = PDFImage{};
}

uint32_t PDFPageImage(uint8_t** data, const Bmp* page, int* colorClass) {
  if (data) *data = nullptr;
  if (!data) return 0;
  PDFImage image;
  if (!PDFPageSamples(&image, page)) return 0;
  if (colorClass) *colorClass = image.colorClass;
  if (!PDFImageCompress(&image)) return 0;
  *data = image.data;
  return static_cast<uint32_t>(image.size);
}

int PDFDocumentOpen(PDFDocument* document, const char* path, int count) {
  *document = PDFDocument{};
  document->count = count;
  if (!path || count < 1) return 0;
  // The document goes into a new file beside the target, which replaces the target only
  // when the whole document was written.
  FILE* f = FileReplaceBegin(&document->replace, path, FileModeShared) ? FileReplaceStream(&document->replace)
                                                                         : nullptr;
  if (!f) {
    FileReplaceAbort(&document->replace);
    LogPrintf("file write error: can't open <%s>", path);
    return 0;
  }
  document->file = f;
  document->offsets.reserve(static_cast<size_t>(3 + 3 * count));
  PdfWriteHead(f, count, &document->offsets);
  return 1;
}

int PDFDocumentAddImage(PDFDocument* document, PDFImage* image) {
  if (!document->file || document->written >= document->count) {
    PDFImageFree(image);
    return 0;
  }
  if (!PdfWriteImage(document->file, image, document->written, document->count, &document->offsets)) {
    PDFDocumentAbandon(document);
    return 0;
  }
  ++document->written;
  return 1;
}

int PDFDocumentAddPage(PDFDocument* document, const Bmp* page) {
  PDFImage image;
  if (!PDFPageSamples(&image, page) || !PDFImageCompress(&image)) {
    PDFImageFree(&image);
    PDFDocumentAbandon(document);
    return 0;
  }
  return PDFDocumentAddImage(document, &image);
}

namespace {

// Ends the new file and empties the document: a whole document replaces the target, a
// half-written one is removed and the target left as it was. Whether it replaced it.
bool PdfDocumentEnd(PDFDocument* document, bool ok) {
  if (ok) {
    ok = FileReplaceCommit(&document->replace) == 1;
  } else {
    FileReplaceAbort(&document->replace);
  }
  *document = PDFDocument{};
  return ok;
}

}  // namespace

int PDFDocumentClose(PDFDocument* document) {
  FileReplace file = {-1, nullptr, "", ""};
  return PDFDocumentComplete(document, &file) && FileReplaceCommit(&file) == 1 ? 1 : 0;
}

int PDFDocumentComplete(PDFDocument* document, FileReplace* file) {
  *file = FileReplace{-1, nullptr, "", ""};
  if (!document->file) return 0;
  bool ok = document->written == document->count;
  if (ok) PdfWriteTail(document->file, document->count, document->offsets);
  ok = !ferror(document->file) && ok && FileReplaceFlush(&document->replace) == 1;
  if (!ok) {
    PdfDocumentEnd(document, false);
    return 0;
  }
  *file = document->replace;
  *document = PDFDocument{};
  return 1;
}

void PDFDocumentAbandon(PDFDocument* document) {
  if (document->file) PdfDocumentEnd(document, false);
}

int PDFWriteFile(const char* path, const Bmp* pages, int count) {
  if (!path || !pages || count < 1) return 0;
  PDFDocument document;
  if (!PDFDocumentOpen(&document, path, count)) return 0;
  // The images of a few pages are made side by side on threads, then written in order;
  // at most that many compressed images are held at once.
  const int batch = static_cast<int>(std::clamp(UsableCores(), 1u, 4u));
  std::vector<PDFImage> images(static_cast<size_t>(batch));
  auto make = [](PDFImage* out, const Bmp* page) {
    if (!PDFPageSamples(out, page) || !PDFImageCompress(out)) PDFImageFree(out);
  };
  for (int first = 0; first < count; first += batch) {
    const int n = std::min(batch, count - first);
    std::vector<std::thread> workers;
    for (int k = 1; k < n; ++k) {
      PDFImage* out = &images[static_cast<size_t>(k)];
      const Bmp* page = &pages[first + k];
      try {
        workers.emplace_back(make, out, page);
      } catch (...) {
        make(out, page);
      }
    }
    make(&images[0], &pages[first]);
    for (std::thread& t : workers) t.join();
    bool ok = true;
    for (int k = 0; k < n; ++k) {
      PDFImage* image = &images[static_cast<size_t>(k)];
      if (ok) {
        ok = PDFDocumentAddImage(&document, image);  // abandons the document on failure
      } else {
        PDFImageFree(image);
      }
    }
    if (!ok) return 0;
  }
  return PDFDocumentClose(&document);
}
