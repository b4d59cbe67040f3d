// A print job written as a PDF stream while its pages are drawn: every page has the
// medium's size and shows the pictures placed on it, each an image of 1-bit, gray or
// RGB samples compressed with zlib, so that a fax page costs tens of kilobytes. Bytes go
// to a sink as they are made; nothing but the object offsets is kept.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "platform/text_render.h"

// Takes the next bytes of the document; false ends the job.
typedef bool (*PrintJobSink)(void* state, const char* data, size_t size);

struct PrintJobPdf {
  PrintJobSink sink;
  void* sinkState;
  double pageWidth;   // points
  double pageHeight;  // points
  uint64_t written;                    // bytes handed to the sink
  std::vector<uint64_t> offsets;       // of objects 1, 2, ... (0 while not written)
  std::vector<int> pageObjects;        // the page objects, in page order
  std::vector<int> pageImages;         // the image objects of the page being drawn
  std::string pageContent;             // its content stream
};

// Sets up the job for pages of width x height points and writes the file header. The
// sink is called with state. False when the sink refuses.
bool PrintJobPdfBegin(PrintJobPdf* job, PrintJobSink sink, void* state, double pageWidth, double pageHeight);
// Starts a page (after Begin or the end of the previous page).
void PrintJobPdfStartPage(PrintJobPdf* job);
// Writes the top left width x height part of source as an image and shows it on the
// page with its top left corner left, top points from the paper's top left corner and
// widthPt x heightPt points large. False when the picture cannot be packed or the sink
// refuses.
bool PrintJobPdfDrawImage(PrintJobPdf* job, const DrawSurface* source, int width, int height, double left,
                          double top, double widthPt, double heightPt);
// Writes the page's content and page object. False when the sink refuses.
bool PrintJobPdfEndPage(PrintJobPdf* job);
// Writes the page tree, the catalog, the cross-reference table and the trailer. False
// when the sink refuses.
bool PrintJobPdfEnd(PrintJobPdf* job);
