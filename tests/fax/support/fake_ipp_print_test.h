// Print tests against the fake IPP server: the CUPS client and the print code's queue
// cache pointed at a socket of the test's own, and the print deadline set. Kept in the
// header: only the tests that include it link the common tests' log capture.
#pragma once
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <string>
#include <vector>

#include <cups/cups.h>

#include "fax/fax_print.h"
#include "platform/print_queue_memory.h"
#include "platform/print_spooler.h"
#include "tests/common/support/log_capture.h"
#include "tests/fax/support/cups_print_fixture.h"
#include "tests/fax/support/fake_ipp_server.h"
#include "tests/fax/support/temp_folder.h"

class FakeIppPrintTest : public ::testing::Test {
 protected:
  // socketName: a file name in the process's temp folder; deadlineSeconds: the print
  // deadline ($ORVA_PRINT_TIMEOUT) while the test runs.
  FakeIppPrintTest(const char* socketName, int deadlineSeconds)
      : socket_(ProcessTempFolder() + "/" + socketName), deadlineSeconds_(deadlineSeconds) {}
  void SetUp() override {
    setenv("ORVA_PRINT_TIMEOUT", std::to_string(deadlineSeconds_).c_str(), 1);
    setenv("CUPS_SERVER", socket_.c_str(), 1);
    cupsSetServer(nullptr);
    PrintSpoolerReplace(nullptr);
    PrintQueueForgetAll();
  }
  void TearDown() override {
    server_.Stop();
    unsetenv("ORVA_PRINT_TIMEOUT");
  }
  // PrintDoc of a framed page on the fake server's queue "Fake": its result and log
  // lines; the seconds it took in *seconds when given.
  static int PrintFramedPage(std::vector<std::string>* lines, double* seconds = nullptr) {
    Bmp page = FramedPage();
    LogCapture log;
    auto start = std::chrono::steady_clock::now();
    int result = PrintDoc(&page, 1, "Fake", "Fax");
    if (seconds) *seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    *lines = log.Lines();
    BmpFree(&page);
    return result;
  }

  const std::string socket_;
  const int deadlineSeconds_;
  FakeIppServer server_;
};
