// Fax printing when the CUPS scheduler the test started stalls, ends or outlives a
// printing process: every exchange is given up at its deadline with an error of its
// own, nothing of a job that broke off stays queued, and a job the server took whole
// but did not answer for is reported as one that may still print.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "fax/fax_print.h"
#include "platform/print_queue_memory.h"
#include "platform/print_spooler.h"
#include "tests/common/support/log_capture.h"
#include "tests/fax/support/cups_print_fixture.h"

namespace {

// The deadline of the tests' exchanges with the server, in seconds.
constexpr int kTimeout = 3;

// A spooler that is the CUPS spooler but runs a step of the test when page 2 starts,
// or when the document ends (before it is sent).
void (*gAtSecondPage)() = nullptr;
void (*gAtEnd)() = nullptr;
int gPagesStarted = 0;
int StartPageWithStep(void* printer) {
  if (++gPagesStarted == 2 && gAtSecondPage) gAtSecondPage();
  return PrintSpoolerCups()->startPage(printer);
}
int EndDocWithStep(void* printer) {
  if (gAtEnd) gAtEnd();
  return PrintSpoolerCups()->endDoc(printer);
}
PrintSpooler StepSpooler() {
  PrintSpooler s = *PrintSpoolerCups();
  s.startPage = StartPageWithStep;
  s.endDoc = EndDocWithStep;
  return s;
}
const PrintSpooler kStepSpooler = StepSpooler();

// A scheduler per test, for stopping and stalling it.
class CupsServerTrouble : public CupsPrinting {
 protected:
  void SetUp() override {
    CupsPrinting::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    gAtSecondPage = nullptr;
    gAtEnd = nullptr;
    gPagesStarted = 0;
    setenv("ORVA_PRINT_TIMEOUT", std::to_string(kTimeout).c_str(), 1);
    PrintQueueForgetAll();  // every open asks the server
  }
  void TearDown() override {
    PrintSpoolerReplace(nullptr);
    unsetenv("ORVA_PRINT_TIMEOUT");
    if (server_) server_->Resume();
  }
  // PrintDoc of a framed page and a noise page on the queue; its result, the log lines
  // and the seconds it took go to the outs.
  static int Print(const std::string& title, std::vector<std::string>* lines, double* seconds, int count = 2) {
    Bmp pages[2] = {FramedPage(), NoisePage()};
    LogCapture log;
    auto start = std::chrono::steady_clock::now();
    int result = PrintDoc(pages, count, kBorderless, title.c_str());
    *seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    *lines = log.Lines();
    BmpFree(&pages[0]);
    BmpFree(&pages[1]);
    return result;
  }
  static bool LineStartsWith(const std::vector<std::string>& lines, const std::string& start) {
    for (const std::string& l : lines)
      if (l.rfind(start, 0) == 0 && l.back() != ' ') return true;
    return false;
  }
};

TEST_F(CupsServerTrouble, AStalledServerIsGivenUpWithinTheBound) {
  std::vector<std::string> lines;
  double seconds = 0;
  // Before the job: opening the printer waits for the server's answer.
  server_->Pause();
  EXPECT_EQ(Print(Title("stalled"), &lines, &seconds), 0);
  EXPECT_LT(seconds, kTimeout + 3);
  EXPECT_TRUE(LineStartsWith(lines, "print error: CreateDC(): 1460 the print server did not answer"))
      << testing::PrintToString(lines) << ServerLogs();
  server_->Resume();
  // In the middle of the job: sending the document waits for the server to take it.
  std::string title = Title("stalledjob");
  PrintSpoolerReplace(&kStepSpooler);
  gAtSecondPage = [] { server_->Pause(); };
  EXPECT_EQ(Print(title, &lines, &seconds), 0);
  EXPECT_LT(seconds, kTimeout + 3);
  EXPECT_TRUE(LineStartsWith(lines, "print error: 1460 ")) << testing::PrintToString(lines) << ServerLogs();
  server_->Resume();
  std::this_thread::sleep_for(std::chrono::seconds(1));
  cups_job_t job = {};
  EXPECT_FALSE(FindJob(kBorderless, title, &job)) << "job " << job.id << " state " << job.state;
  EXPECT_TRUE(OpenJobs(kBorderless).empty());
}

TEST_F(CupsServerTrouble, AServerThatEndsIsNotAnUnknownPrinter) {
  std::vector<std::string> lines;
  double seconds = 0;
  // The server ends in the middle of the job; once it is back, nothing of the job is
  // queued.
  std::string title = Title("serverdied");
  PrintSpoolerReplace(&kStepSpooler);
  gAtSecondPage = [] { server_->Stop(); };
  EXPECT_EQ(Print(title, &lines, &seconds), 0);
  EXPECT_LT(seconds, kTimeout + 3);
  EXPECT_TRUE(LineStartsWith(lines, "print error: 1722 cannot reach the print server: "))
      << testing::PrintToString(lines) << ServerLogs();
  PrintSpoolerReplace(nullptr);
  // With no server at all the printer cannot be opened, at once.
  PrintQueueForgetAll();
  EXPECT_EQ(Print(Title("noserver"), &lines, &seconds), 0);
  EXPECT_LT(seconds, 2);
  EXPECT_TRUE(LineStartsWith(lines, "print error: CreateDC(): 1722 cannot reach the print server: "))
      << testing::PrintToString(lines) << ServerLogs();
  ASSERT_TRUE(server_->Start(folder_->Path("cups")));
  cups_job_t job = {};
  EXPECT_FALSE(FindJob(kBorderless, title, &job)) << "job " << job.id << " state " << job.state;
  EXPECT_TRUE(OpenJobs(kBorderless).empty());
}

// The server ends while the job is being sent: the connection is lost, which is said.
TEST_F(CupsServerTrouble, AServerThatEndsWhileTheJobIsSentCannotBeReached) {
  static std::atomic<bool> sending{false};
  sending = false;
  std::thread stopper([] {
    while (!sending) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));  // the send is blocked
    server_->Stop();
  });
  PrintSpoolerReplace(&kStepSpooler);
  gAtEnd = [] {
    server_->Pause();  // takes nothing more until it ends
    sending = true;
  };
  std::vector<std::string> lines;
  double seconds = 0;
  std::string title = Title("diedsending");
  EXPECT_EQ(Print(title, &lines, &seconds), 0);
  stopper.join();
  EXPECT_LT(seconds, kTimeout + 3);
  EXPECT_TRUE(LineStartsWith(lines, "print error: 1722 cannot reach the print server: "))
      << testing::PrintToString(lines) << ServerLogs();
  ASSERT_TRUE(server_->Start(folder_->Path("cups")));
  cups_job_t job = {};
  EXPECT_FALSE(FindJob(kBorderless, title, &job)) << "job " << job.id << " state " << job.state;
}

// The server halts once the job was sent whole: the call ends at its deadline with 0,
// and its error says the job may still print, for the server may take it up when it
// goes on.
TEST_F(CupsServerTrouble, AJobSentWholeButNotAnsweredMayStillPrintAndSaysSo) {
  std::vector<std::string> lines;
  double seconds = 0;
  std::string title = Title("unanswered");
  PrintSpoolerReplace(&kStepSpooler);
  gAtEnd = [] { server_->Pause(); };
  EXPECT_EQ(Print(title, &lines, &seconds, 1), 0);  // one framed page: a few kilobytes
  EXPECT_LT(seconds, kTimeout + 3);
  ASSERT_EQ(lines.size(), 1u) << testing::PrintToString(lines) << ServerLogs();
  EXPECT_EQ(lines[0], "print error: 1460 the print server did not answer within " + std::to_string(kTimeout) +
                          " s; the job may still print");
}

// A process killed while its job is half sent leaves nothing queued: the server is
// halted while the job is sent, so that the process is surely killed in the middle.
TEST_F(CupsServerTrouble, AKilledPrintLeavesNoJob) {
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  std::string title = Title("killed");
  // The queue is known already, so that the process's first word to the halted server
  // is its job.
  PrintError error = {};
  void* printer = PrintSpoolerCups()->open(kBorderless, &error);
  ASSERT_NE(printer, nullptr) << error.reason;
  PrintSpoolerCups()->close(printer);
  setenv("ORVA_PRINT_TIMEOUT", "30", 1);  // the process gives nothing up before the kill
  server_->Pause();
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    static int signalFd;
    signalFd = ready[1];
    static PrintSpooler signalling = *PrintSpoolerCups();
    signalling.endDoc = [](void* printer) {
      (void)!write(signalFd, "x", 1);
      return PrintSpoolerCups()->endDoc(printer);
    };
    PrintSpoolerReplace(&signalling);
    Bmp pages[3] = {NoisePage(), NoisePage(), NoisePage()};
    PrintDoc(pages, 3, kBorderless, title.c_str());
    _exit(0);
  }
  close(ready[1]);
  char byte;
  ASSERT_EQ(read(ready[0], &byte, 1), 1);
  // Past the library's wait of a second for the server's go-ahead, so that the pages
  // are being sent: three pages of noise do not fit into the socket's buffers, and the
  // send is still blocked when the process is killed.
  std::this_thread::sleep_for(std::chrono::seconds(2));
  close(ready[0]);
  kill(child, SIGKILL);
  int status;
  waitpid(child, &status, 0);
  server_->Resume();
  std::this_thread::sleep_for(std::chrono::seconds(1));
  cups_job_t job = {};
  EXPECT_FALSE(FindJob(kBorderless, title, &job)) << "job " << job.id << " state " << job.state;
  EXPECT_TRUE(OpenJobs(kBorderless).empty());
}

}  // namespace
