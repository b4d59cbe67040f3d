// Whether a name is a printer the spooler knows: the test that tells printers from
// folders among the print and copy targets of received faxes.
#pragma once
#include <stdint.h>

// Error code of the old platform for a name the spooler does not know.
constexpr uint32_t kPrinterErrorUnknown = 1801;

// 0 when the spooler opens a printer of that name (it is closed again at once), else
// the error code of the failed open.
uint32_t PrinterTest(const char* printer);

// The probe behind PrinterTest. Until the spooler interface of the fax printing is in
// place, the built-in probe knows no printer (kPrinterErrorUnknown for every name);
// tests put in one of their own. NULL goes back to the built-in probe.
typedef uint32_t (*PrinterProbe)(const char* printer);
void PrinterProbeReplace(PrinterProbe probe);
