// The paper a print queue holds: its size and margins as the spooler reports them, and
// the device pixels of the page that the fax printing lays out on. The real spooler and
// the test spoolers take their page metrics from here.
#pragma once
#include <stdint.h>

#include "platform/print_spooler.h"

// Device pixels per inch of the page the printing lays out on.
constexpr int PrintDotsPerInch = 300;

// A medium: its name (a PWG self-describing name such as "iso_a4_210x297mm") and its
// size and unprintable margins in hundredths of millimetres.
struct PrintMedia {
  char name[128];
  int32_t width;
  int32_t length;
  int32_t left;
  int32_t right;
  int32_t top;
  int32_t bottom;
};

// The sides of paper that is printed on, in hundredths of millimetres: 2 cm to 2 m.
constexpr int32_t PrintMediaMinSide = 2000;
constexpr int32_t PrintMediaMaxSide = 200000;
// The least width and height the margins leave to print on: 1 cm each way.
constexpr int32_t PrintMediaMinPrintable = 1000;

// A4 without margins: the paper assumed when a queue names none.
PrintMedia PrintMediaA4();
// True when both sides lie within PrintMediaMinSide..PrintMediaMaxSide and the margins
// are not negative and leave at least PrintMediaMinPrintable of the paper inside them
// each way (width - left - right, length - top - bottom, taken in 64 bits).
bool PrintMediaUsable(const PrintMedia& media);
// Device pixels of the medium at PrintDotsPerInch: the paper, the printable width and
// the offsets of the printable area from the paper's left and top edges.
PrinterMetrics PrintMediaMetrics(const PrintMedia& media);
// Hundredths of millimetres as PDF points (1/72 inch), and device pixels as points.
double PrintMediaPoints(int32_t hundredthsOfMm);
double PrintDotsToPoints(double dots);
