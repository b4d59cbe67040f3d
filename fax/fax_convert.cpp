// The entry of the fax imaging: a document in memory recognised by its first bytes and
// written as the wanted files beside a base path, one page at a time (SFF pages decoded
// as they are; TIFF and PDF pages, through temporary files, fitted to the fax page).
// The pages are counted and their sizes checked before the first is read, so a document
// too large to convert is refused before its memory is taken, and a page that fails to
// read fails the whole conversion and removes what was written.
#include "fax/fax_convert.h"

#include <string.h>
#include <unistd.h>

#include <algorithm>

#include "common/files.h"
#include "common/log.h"
#include "common/strings.h"
#include "fax/fax_outputs.h"
#include "fax/document_bound.h"
#include "fax/fax_pages.h"
#include "fax/sff.h"
#include "fax/tiff_io.h"
#include "fax/tiff_pages.h"
#include "fax/tiff_read_ahead.h"

namespace {

// Resolution handed to the PDF converter, dots per inch.
constexpr int kPdfResolution = 200;
// Raster buffers of a TIFF conversion for the pages that are not read as black and
// white: pages read ahead while the files' writers hold the pages before. The pool is
// bounded by bytes: as many rasters of the document's largest page as fit in three fax
// pages' rasters, at most three and at least one (a page larger than that is read when
// the writers have let go of the page before).
constexpr int kTiffPageBuffers = 3;
constexpr int64_t kRasterPoolBytes = int64_t{kTiffPageBuffers} * FaxPageWidth * FaxPageHeight * 4;

// Completes the files once every page went into them (the page count goes out), else
// removes them: a document is converted whole or not at all.
FaxFormatMask EndConversion(FaxOutputs* outputs, bool complete, int count, int* pageCount) {
  if (!FaxOutputsPagesOk(outputs) || !complete) {
    FaxOutputsAbandon(outputs);
    return 0;
  }
  if (pageCount) *pageCount = count;
  return FaxOutputsFinish(outputs);
}

// Converts the pages of the TIFF file, each fitted to the fax page. The written bits;
// 0 (logged) when the file or one of its pages cannot be read or is too large.
FaxFormatMask ConvertTiffFile(const char* path, const char* basePath, FaxFormatMask wanted, int* pageCount) {
  TIFFPageReader reader;
  int rc = TIFFPagesOpen(&reader, path, 1, 0);
  if (rc == TIFFReadOpenFailed) {
    LogPrintf("fax error: bad TIFF format");
    return 0;
  }
  if (rc != 0) {
    FaxLogTiffRefusal(rc, reader.badPage, reader.count);
    return 0;
  }
  if (reader.count == 0) {
    TIFFPagesClose(&reader);
    LogPrintf("fax error: can't parse TIFF content or no content");
    return 0;
  }
  const int count = reader.count;
  FaxOutputs outputs;
  FaxOutputsOpen(&outputs, basePath, wanted, count, nullptr, 0);
  // Black-and-white pages are read ahead as bits on threads of their own and go to the
  // files' writers, who fit them. Every other page is read here into one of the pool's
  // rasters and fitted by the writers, who keep it until they have taken what they need
  // of it.
  TIFFReadAhead ahead;
  TIFFReadAheadStart(&ahead, &reader, [&outputs](PageSamples* bits) { FaxOutputsReuseSamples(&outputs, bits); });
  Bmp pool[kTiffPageBuffers] = {};
  const int buffers = static_cast<int>(
      std::clamp<int64_t>(kRasterPoolBytes / std::max<int64_t>(reader.largest * 4, 1), 1, kTiffPageBuffers));
  int rasters = 0;
  PageSamples bits;
  int i = 0;
  for (; i < count; ++i) {
    int badPage = 0;
    rc = TIFFReadAheadTake(&ahead, i, &bits, &badPage);
    if (rc == 0) {
      FaxOutputsAddSamples(&outputs, &bits, i, true);
      continue;
    }
    if (rc == TIFFReadNotBilevel) {
      Bmp* page = &pool[rasters++ % buffers];
      FaxOutputsWaitForPage(&outputs, page);
      rc = TIFFPagesReadAt(&reader, i, page);
      badPage = reader.badPage;
      if (rc == 0) {
        FaxOutputsAddPage(&outputs, page, i, true);
        continue;
      }
    }
    FaxLogTiffRefusal(rc, badPage, count);
    break;
  }
  TIFFReadAheadStop(&ahead);
  PageSamplesFree(&bits);
  FaxFormatMask written = EndConversion(&outputs, i == count, count, pageCount);
  TIFFPagesClose(&reader);
  for (Bmp& b : pool) BmpFree(&b);
  return written;
}

FaxFormatMask ConvertTiffData(const uint8_t* data, int32_t length, const char* basePath, FaxFormatMask wanted,
                              int* pageCount) {
  char name[4096];
  if (!FaxWriteTempFile(data, length, "tif", name, sizeof name)) {
    LogPrintf("fax error: can't create temporary file");
    return 0;
  }
  FaxFormatMask written = ConvertTiffFile(name, basePath, wanted, pageCount);
  unlink(name);
  return written;
}

FaxFormatMask ConvertPdfData(const uint8_t* data, int32_t length, const char* basePath, FaxFormatMask wanted,
                             int* pageCount) {
  if (!FaxPdfSupported()) {
    LogPrintf("fax error: no PDF support");
    return 0;
  }
  char pdfName[4096], tiffName[4096];
  if (!FaxWriteTempFile(data, length, "pdf", pdfName, sizeof pdfName)) {
    LogPrintf("fax error: can't create temporary file");
    return 0;
  }
  // The converter's TIFF gets a name of its own, created exclusively like the PDF's: a
  // name derived from the PDF's could be taken by a link planted beforehand.
  if (!FaxWriteTempFile(nullptr, 0, "tif", tiffName, sizeof tiffName)) {
    unlink(pdfName);
    LogPrintf("fax error: can't create temporary file");
    return 0;
  }
  int rc = FaxPdfToTiff(tiffName, pdfName, kPdfResolution);
  unlink(pdfName);
  if (rc != 0) {
    LogPrintf("fax error: can't convert PDF to TIFF (error %d)", rc);
    unlink(tiffName);  // whatever the converter left half-written
    return 0;
  }
  FaxFormatMask written = ConvertTiffFile(tiffName, basePath, wanted, pageCount);
  unlink(tiffName);
  return written;
}

// SFF pages are written as they are; the SFF file is the input itself. A document cut
// short (a fax received from a remote machine) keeps the pages read.
FaxFormatMask ConvertSffData(const uint8_t* data, int32_t length, const char* basePath, FaxFormatMask wanted,
                             int* pageCount) {
  SFFPageReader reader;
  int count = SFFPagesOpen(&reader, data, static_cast<uint32_t>(length));
  if (count < 0) {
    LogPrintf("fax error: bad SFF format");
    return 0;
  }
  if (count == 0) {
    LogPrintf("fax error: can't parse SFF content or no content");
    return 0;
  }
  if (!FaxDocumentWithinBound(count, reader.pixels)) {
    FaxLogDocumentTooLarge(count);
    return 0;
  }
  if (reader.ending != SFFEndOfDocument)
    LogPrintf("fax error: SFF document ends after page %d: %s; the pages read are kept", count,
              SFFEndingText(reader.ending));
  FaxOutputs outputs;
  FaxOutputsOpen(&outputs, basePath, wanted, count, data, static_cast<size_t>(length));
  // Each page is decoded into bits (blocks of pages already written are reused) and
  // handed to the files' writers while the next one is decoded.
  PageSamples bits;
  int i = 0;
  for (; i < count; ++i) {
    FaxOutputsReuseSamples(&outputs, &bits);
    if (!SFFPagesReadBits(&reader, &bits)) {
      LogPrintf("fax error: out of memory at page %d", i + 1);
      break;
    }
    FaxOutputsAddSamples(&outputs, &bits, i, false);
  }
  FaxFormatMask written = EndConversion(&outputs, i == count, count, pageCount);
  PageSamplesFree(&bits);
  return written;
}

}  // namespace

void FaxLogDocumentTooLarge(int count) {
  if (count > FaxMaxDocumentPages)
    LogPrintf("fax error: document too large (more than %d pages)", FaxMaxDocumentPages);
  else
    LogPrintf("fax error: document too large (%d pages)", count);
}

void FaxLogTiffRefusal(int code, int page, int count) {
  switch (code) {
    case TIFFReadBadDirectory: LogPrintf("fax error: bad TIFF format: page %d can't be read", page); break;
    case TIFFReadNoMemory: LogPrintf("fax error: TIFF page %d too large or out of memory", page); break;
    case TIFFReadPageTooLarge: LogPrintf("fax error: TIFF page %d too large", page); break;
    case TIFFReadDocumentTooLarge: FaxLogDocumentTooLarge(count); break;
    default: LogPrintf("fax error: bad TIFF format: page %d can't be read (error %d)", page, code);
  }
}

int FaxDataKind(const uint8_t* data, int32_t length) {
  if (!data || length < 4) return FaxDataOther;
  if (memcmp(data, "II*\0", 4) == 0 || memcmp(data, "MM\0*", 4) == 0) return FaxDataTIFF;
  if (memcmp(data, "Sfff", 4) == 0) return FaxDataSFF;
  return FaxDataOther;
}

FaxFormatMask FaxConvert(const uint8_t* data, int32_t length, const char* basePath, FaxFormatMask wanted,
                         int* pageCount) {
  if (pageCount) *pageCount = 0;
  if (!data || length < 1 || !basePath) return 0;
  int kind = FaxDataKind(data, length);
  if (kind == FaxDataSFF) return ConvertSffData(data, length, basePath, wanted, pageCount);
  if (kind == FaxDataTIFF) return ConvertTiffData(data, length, basePath, wanted, pageCount);
  if (length >= 4 && memcmp(data, "%PDF", 4) == 0) return ConvertPdfData(data, length, basePath, wanted, pageCount);
  LogPrintf("fax error: input is not TIFF, SFF or PDF");
  return 0;
}
