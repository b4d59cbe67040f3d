// The stand-in fax service with Ghostscript as its device: an endless render is
// stopped by its processor time, memory or file size limit when nobody cancels it, a cancel by job id ends every
// process of the job and removes its folder, and documents that are no regular file
// are refused at once.
#include <gtest/gtest.h>
#include <errno.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "platform/last_error.h"
#include "standins/faxservice/fax_service.h"
#include "standins/faxservice/ghostscript_renderer.h"
#include "tests/tools/support/program_runner.h"

namespace {

const char kEndless[] = "%!PS\n{ } loop\n";
const char kOnePage[] = "%!PS\n/Helvetica findfont 24 scalefont setfont\n72 720 moveto (Seite) show showpage\n";

// Waits up to seconds for the child to end; its wait status, or -1 when it still runs.
int WaitForChild(pid_t pid, int seconds) {
  for (int i = 0; i < seconds * 20; ++i) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) return status;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return -1;
}

class FaxServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!GhostscriptFind()) GTEST_SKIP() << "Ghostscript missing";
    spool_ = folder_.File("spool");
    ASSERT_EQ(0, mkdir(spool_.c_str(), 0700));
  }
  std::string Upload(const std::string& name, const char* text) const {
    WriteFileBytes(folder_.File(name), text);
    return folder_.File(name);
  }
  // Submits document with the recipient spool/job.tif; the job id, 0 when refused.
  uint32_t Submit(const std::string& document) {
    FaxServerHandle server = 0;
    FaxJobParams* params = nullptr;
    FaxCoverPageInfo* cover = nullptr;
    uint32_t jobId = 0;
    EXPECT_EQ(1, FaxServiceConnect(nullptr, &server));
    EXPECT_EQ(1, FaxServiceCompleteJobParams(&params, &cover));
    snprintf(params->recipientNumber, sizeof params->recipientNumber, "%s/job.tif", spool_.c_str());
    if (!FaxServiceSendDocument(server, document.c_str(), params, nullptr, &jobId)) jobId = 0;
    error_ = PlatformGetLastError();
    FaxServiceFreeBuffer(params);
    FaxServiceFreeBuffer(cover);
    FaxServiceClose(server);
    return jobId;
  }
  int Abort(uint32_t jobId) {
    FaxServerHandle server = 0;
    EXPECT_EQ(1, FaxServiceConnect(nullptr, &server));
    int done = FaxServiceAbort(server, jobId);
    FaxServiceClose(server);
    return done;
  }

  TempFolder folder_;
  std::string spool_;
  uint32_t error_ = 0;
};

TEST_F(FaxServiceTest, CancelEndsEveryProcessOfTheJobAndRemovesItsFolder) {
  std::string upload = Upload("endless.ps", kEndless);
  uint32_t jobId = Submit(upload);
  ASSERT_NE(0u, jobId);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // gs is busy by now
  EXPECT_EQ(1, ProcessesNaming(upload, 0));
  EXPECT_EQ(1, Abort(jobId));
  // The job's process is reaped: it is no child of this process any more.
  EXPECT_EQ(-1, waitpid(static_cast<pid_t>(jobId), nullptr, WNOHANG));
  EXPECT_EQ(ECHILD, errno);
  EXPECT_EQ(0, ProcessesNaming(upload));
  EXPECT_EQ(std::vector<std::string>(), FolderNames(spool_));
  // The id is spent; one the service never handed out is refused too.
  EXPECT_EQ(0, Abort(jobId));
  EXPECT_EQ(0, Abort(jobId + 1));
}

TEST_F(FaxServiceTest, CancelAfterTheRenderEndedOnlyForgetsTheJob) {
  uint32_t jobId = Submit(Upload("page.ps", kOnePage));
  ASSERT_NE(0u, jobId);
  for (int i = 0; i < 200 && !FileExists(spool_ + "/job.tif"); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ASSERT_TRUE(FileExists(spool_ + "/job.tif"));
  EXPECT_EQ(1, Abort(jobId));
  EXPECT_EQ(std::vector<std::string>{"job.tif"}, FolderNames(spool_));
}

// Each limit stops a render that would run on for ever, with the others set far away.
TEST_F(FaxServiceTest, EndlessRenderStopsAtItsLimits) {
  const uint64_t kFar = uint64_t{1} << 30;
  const std::string densePages = "%!PS\n/Courier findfont 6 scalefont setfont\n/line (" + std::string(280, 'x') +
                                 ") def\n{ 0 3 840 { 0 exch moveto line show } for showpage } loop\n";
  struct {
    const char* name;
    std::string document;
    GhostscriptLimits limits;
  } cases[] = {
      {"processor time", kEndless, {1, kFar, kFar}},
      {"memory", "%!PS\n/keep [] def\n{ /keep [ keep 1048576 array ] def } loop\n", {600, 96u << 20, kFar}},
      {"file size", densePages, {600, kFar, 1u << 20}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string upload = Upload("endless.ps", c.document.c_str());
    std::string target = spool_ + "/job.tif";
    GhostscriptJob job;
    ASSERT_EQ(1, GhostscriptRenderInBackground(upload.c_str(), target.c_str(), c.limits, &job));
    int status = WaitForChild(job.process, 20);
    if (status == -1) GhostscriptCancel(job);
    ASSERT_NE(-1, status) << "the render ran on past its limit";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1);
    EXPECT_EQ(std::vector<std::string>(), FolderNames(spool_));
    EXPECT_EQ(0, ProcessesNaming(upload));
  }
}

TEST_F(FaxServiceTest, DocumentsThatAreNoRegularFileAreRefusedAtOnce) {
  std::string pipe = folder_.File("upload.ps");
  ASSERT_EQ(0, mkfifo(pipe.c_str(), 0600));
  for (const std::string& document : {pipe, folder_.path()}) {
    SCOPED_TRACE(document);
    EXPECT_EQ(0u, Submit(document));
    EXPECT_EQ(static_cast<uint32_t>(kErrorAccessDenied), error_);
  }
  EXPECT_EQ(std::vector<std::string>{}, FolderNames(spool_));
}

}  // namespace
