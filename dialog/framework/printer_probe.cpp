// The printer test over a replaceable probe.
#include "dialog/framework/printer_probe.h"

#include <atomic>

namespace {

uint32_t BuiltInProbe(const char*) { return kPrinterErrorUnknown; }

std::atomic<PrinterProbe> gProbe{BuiltInProbe};

}  // namespace

uint32_t PrinterTest(const char* printer) { return gProbe.load()(printer ? printer : ""); }

void PrinterProbeReplace(PrinterProbe probe) { gProbe.store(probe ? probe : BuiltInProbe); }
