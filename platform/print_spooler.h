// Printing through the system's spooler: a printer is opened by name, a document is
// started as a job, each page is handed over as a picture placed by a scale and a left
// shift, and the job ends or is aborted. The spooler is CUPS unless a test replaces it
// with a fake of its own.
#pragma once
#include <stdint.h>

#include "platform/text_render.h"

// Device pixels of the printer's page. Positions handed to drawPicture count from the
// printable area's top left corner, as on a printer's device context.
struct PrinterMetrics {
  int32_t physicalWidth;    // the paper's whole width
  int32_t physicalHeight;   // the paper's whole height
  int32_t printableWidth;   // the width the printer can print on
  int32_t physicalOffsetX;  // from the paper's left edge to the printable area's
  int32_t physicalOffsetY;  // from the paper's top edge to the printable area's
};

// A failure of the spooler: an error code of the old platform (1801 unknown printer,
// 1722 the print server cannot be reached, 1460 it did not answer in time, 63 the job
// was refused or broken off, 8 short memory) and the spooler's own reason, or empty.
struct PrintError {
  uint32_t code;
  char reason[256];
};

// One spooler. Each call gets the printer state that open returned; results above 0
// mean success unless said otherwise.
struct PrintSpooler {
  // The printer's state, or null with *error set.
  void* (*open)(const char* printer, PrintError* error);
  // Starts a job named documentName: above 0 (the job number when the spooler knows it
  // already), else 0 or below with the reason kept for lastError.
  int (*startDoc)(void* printer, const char* documentName);
  void (*metrics)(void* printer, PrinterMetrics* out);
  int (*startPage)(void* printer);
  // Takes the top left width x height part of source, placed at (x, y) of the page in
  // device pixels after mapping every point (x, y) to (scale * x - offsetX, scale * y).
  int (*drawPicture)(void* printer, int x, int y, const DrawSurface* source, int width, int height, float scale,
                     float offsetX);
  int (*endPage)(void* printer);
  // Ends the job: its number (> 0) once the spooler holds it whole.
  int (*endDoc)(void* printer);
  void (*abortDoc)(void* printer);
  void (*close)(void* printer);
  // The error of the last failed call on the printer.
  void (*lastError)(void* printer, PrintError* error);
};

// The spooler in use: CUPS unless replaced.
const PrintSpooler* PrintSpoolerCurrent();
// Makes spooler the one in use; null goes back to CUPS. For tests.
void PrintSpoolerReplace(const PrintSpooler* spooler);
// The CUPS spooler.
const PrintSpooler* PrintSpoolerCups();
