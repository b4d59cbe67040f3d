// Test support for printing against the test's own CUPS scheduler: a scheduler with
// cups-pdf queues (A4 without margins, A4 with the margins of a laser printer in its
// PPD, Letter with margins beside a same-size Letter entry without, and a class of two
// Letter printers with margins), the jobs it holds, the pages cups-pdf wrote for a job rendered by
// pdftoppm, and fax pages made to be recognised on paper.
#pragma once
#include <cups/cups.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fax/bmp.h"
#include "tests/fax/support/cups_test_server.h"
#include "tests/fax/support/fax_test_support.h"

constexpr const char* kBorderless = "A4Pdf";
constexpr const char* kLaser = "A4Laser";
constexpr const char* kLetterTwin = "LetterTwin";
constexpr const char* kLetterClass = "LetterClass";

// A fax page with a black frame along its four edges and a black square in its middle.
Bmp FramedPage(int height = 2338);
// A page of noise: it does not compress, so sending it fills a connection.
Bmp NoisePage();

// A rendered page, one byte of gray per pixel.
struct Gray {
  int width = 0, height = 0;
  std::vector<uint8_t> pixels;
  bool Dark(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x] < 128; }
};

struct Box {
  int left, top, right, bottom;  // points, right and bottom included
};

// The box around every dark pixel; all -1 for a white page.
Box DarkBox(const Gray& g);
// Share of dark pixels on the line from (x0, y0) to (x1, y1) (one of them equal).
double DarkShare(const Gray& g, int x0, int y0, int x1, int y1);

// A scheduler for the test program's suites (started once per suite, stopped after
// it); a test is skipped when the machine cannot run one (and fails instead under
// CI=true) and fails when it did not come up. Jobs are sent as a user the machine does not know, so that cups-pdf writes
// its files to the folder of anonymous jobs, never into a home folder.
class CupsPrinting : public ::testing::Test {
 protected:
  static void SetUpTestSuite();
  static void TearDownTestSuite();
  void SetUp() override;

  // A new enabled cups-pdf queue of A4 whose PPD states the printable area as area
  // ("left bottom right top" in points from the paper's bottom left corner).
  static bool AddA4AreaQueue(const char* name, const std::string& area);
  // A title no other job of this machine has.
  static std::string Title(const std::string& what);
  // The newest job of the title on the queue; false when there is none. Only the
  // numbers of *out are valid afterwards.
  static bool FindJob(const char* queue, const std::string& title, cups_job_t* out);
  // FindJob once the job has ended (or is there at all, when ended is false), waiting
  // up to 60 s.
  static bool WaitForJob(const char* queue, const std::string& title, cups_job_t* out, bool ended = true);
  // The pages cups-pdf wrote for the job (its file name starts with the title and ends
  // with the job number), rendered at 72 dots per inch (one pixel per point); removes
  // the files.
  static std::vector<Gray> PrintedPages(const std::string& title, int jobId);
  // The job's "media" attribute as the server holds it ("" when it has none).
  static std::string JobMedia(int jobId);
  // The numbers of the queue's jobs that have not ended.
  static std::vector<int> OpenJobs(const char* queue);
  // The last lines of the scheduler's error and access logs, for a failure's message.
  static std::string ServerLogs();

  static std::string missing_;  // what this machine lacks to run a scheduler
  static std::string failed_;   // why the scheduler did not come up
  static TestFolder* folder_;
  static CupsTestServer* server_;
};
