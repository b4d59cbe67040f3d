// Printing through the system's spooler: a printer is opened by name, a document is
// started as a job, each page is handed over as a picture placed by a scale and a left
// shift, and the job ends or is aborted. The spooler is CUPS unless a test replaces it
// with a fake of its own.
#pragma once
#include <stdint.h>

#include "platform/text_render.h"

// Device pixels of the printer's page.
struct PrinterMetrics {
  int32_t physicalWidth;    // the paper's whole width
  int32_t physicalHeight;   // the paper's whole height
  int32_t printableWidth;   // the width the printer can print on
  int32_t physicalOffsetX;  // from the paper's left edge to the printable area's
};

// One spooler. Each call gets the printer state that open returned; results above 0
// mean success unless said otherwise.
struct PrintSpooler {
  // The printer's state, or null with *error set to an error code of the old platform
  // (1801: unknown printer).
  void* (*open)(const char* printer, uint32_t* error);
  // Starts a job named documentName: its job number (> 0), else 0 or below.
  int (*startDoc)(void* printer, const char* documentName);
  void (*metrics)(void* printer, PrinterMetrics* out);
  int (*startPage)(void* printer);
  // Takes the top left width x height part of source, placed at (x, y) of the page in
  // device pixels after mapping every point (x, y) to (scale * x - offsetX, scale * y).
  int (*drawPicture)(void* printer, int x, int y, const DrawSurface* source, int width, int height, float scale,
                     float offsetX);
  int (*endPage)(void* printer);
  int (*endDoc)(void* printer);
  void (*abortDoc)(void* printer);
  void (*close)(void* printer);
  // The error code of the last failed call on the printer.
  uint32_t (*lastError)(void* printer);
};

// The spooler in use: CUPS unless replaced.
const PrintSpooler* PrintSpoolerCurrent();
// Makes spooler the one in use; null goes back to CUPS. For tests.
void PrintSpoolerReplace(const PrintSpooler* spooler);
// The CUPS spooler.
const PrintSpooler* PrintSpoolerCups();
