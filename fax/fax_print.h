// Fax output besides files: printing the pages of a fax through the spooler, and the
// German transmission report drawn over the first page of a sent fax and written as a
// one-page PDF.
#pragma once
#include <stdint.h>

#include "fax/bmp.h"

struct FaxReport;

// Prints count pages as one job named documentName (null: empty) on the printer, each
// page scaled by the first page's width to the printable width (profile [main]
// printmode 1: to the paper's whole width, its left edge on the paper's). 1 when every
// page was printed and the job ended; 0 otherwise (null pages or printer at once).
int PrintDoc(Bmp* pages, int count, const char* printer, const char* documentName);
// PrintDoc of the SFF document held in the slot; 0 for a bad index, a free slot, a slot
// without data or data that is not SFF.
int FaxSlotPrint(int index, const char* printer, const char* documentName);
// Writes the transmission report of the document (TIFF or SFF data): its first page
// moved down below the report frame, as a PDF at basePath with the extension
// "report.pdf". 1 when written, else 0.
int FaxWriteSendReport(const FaxReport* report, const uint8_t* data, int32_t length, const char* basePath);
// Prints "test.tif" of the current folder on the test printer and logs the result.
void PrintTest();
