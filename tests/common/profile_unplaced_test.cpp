// A process whose common application data cannot be made: the profile has no place,
// and the log has to go somewhere else. The first profile access must not hang (the
// log's set-up reads the profile again), the failure is logged once, and the log lands
// in the user's state folder, never beside the program.
#include <gtest/gtest.h>
#include <limits.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "common/log.h"
#include "common/profile.h"
#include "common/system.h"
#include "tests/common/support/log_test_env.h"

namespace {

class ProfileUnplacedTest : public LogFixture {
 protected:
  void SetUp() override {
    // A file where the common application-data folder would have to be made.
    std::string blocker = env_.root() + "/blocker";
    std::ofstream(blocker) << "not a folder";
    appData_ = std::make_unique<EnvSetting>("ORVA_COMMON_APPDATA", (blocker + "/common").c_str());
    LogFixture::SetUp();
  }
  void TearDown() override {
    LogFixture::TearDown();
    appData_.reset();
  }
  std::unique_ptr<EnvSetting> appData_;
};

int CountOf(const std::string& text, const std::string& what) {
  int count = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++count;
  return count;
}

}  // namespace

TEST_F(ProfileUnplacedTest, FirstAccessEndsAndTheFailureIsLoggedOnce) {
  // On a thread of its own, so that a hang fails the test instead of the whole run.
  auto done = std::make_shared<std::atomic<bool>>(false);
  std::thread([done] {
    for (int i = 0; i < 3; ++i) ProfileGetInt(nullptr, "somekey");
    *done = true;
  }).detach();
  auto start = std::chrono::steady_clock::now();
  while (!*done && std::chrono::steady_clock::now() - start < std::chrono::seconds(10)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_TRUE(*done) << "the first profile access hangs";
  EXPECT_EQ(ProfileResolve(nullptr), 0);
  EXPECT_STREQ(ProfileGetFileName(), "");

  std::string log = ReadFileBytes(LogPath());
  EXPECT_EQ(CountOf(log, "error: config: no place for the profile orva.zrp"), 1) << log;
}

TEST_F(ProfileUnplacedTest, TheLogGoesToTheUsersStateFolderNotBesideTheProgram) {
  LogPrintf("a line");
  std::string path = LogPath();
  EXPECT_EQ(path.rfind(env_.root() + "/state/TELMORA/log/", 0), 0u) << path;
  char program[PATH_MAX];
  ASSERT_EQ(ModuleFolder(nullptr, program, sizeof program), 1);
  EXPECT_NE(path.rfind(program, 0), 0u) << path;
  EXPECT_NE(ReadFileBytes(path).find("a line"), std::string::npos);
}
