// The log's rotation writes its archive as every whole-file writer does: the new files
// ".<archive>.orva-new.XXXXXX" that a rotation killed mid-write left are removed by the
// next rotation into the same archive name; a young one (a rotation at work) stays, and
// so does a user's file beside the archive.
#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <time.h>

#include <string>

#include "common/log.h"
#include "common/profile.h"
#include "tests/common/support/log_test_env.h"

namespace {

class LogRotateLeftovers : public LogFixture {};

// The archive name of the minute of when (as the rotation builds it).
std::string ArchiveOf(const std::string& log, time_t when) {
  struct tm local;
  localtime_r(&when, &local);
  char stamp[32];
  strftime(stamp, sizeof stamp, "%Y_%m_%d_%H_%M", &local);
  return log + "." + stamp + ".zip";
}

void PlantAged(const std::string& path, int ageSeconds) {
  WriteFileBytes(path, "half an archive");
  struct timeval times[2];
  gettimeofday(&times[0], nullptr);
  times[0].tv_sec -= ageSeconds;
  times[1] = times[0];
  ASSERT_EQ(utimes(path.c_str(), times), 0);
}

bool Exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

TEST_F(LogRotateLeftovers, NextRotationRemovesWhatAKilledOneLeft) {
  ASSERT_EQ(ProfileSetInt("main", "maxlogfilesize", 100), 1);
  LogFolder(nullptr, 0);
  const std::string log = LogPath();
  WriteFileBytes(log, std::string(500, 'x'));
  // The rotation may fall into this minute or the next: leftovers for both.
  const time_t now = time(nullptr);
  std::string archives[] = {ArchiveOf(log, now), ArchiveOf(log, now + 60)};
  auto newFile = [](const std::string& archive, const char* letters) {
    const size_t slash = archive.rfind('/') + 1;
    return archive.substr(0, slash) + "." + archive.substr(slash) + ".orva-new." + letters;
  };
  for (const std::string& a : archives) {
    PlantAged(newFile(a, "Ab3xYz"), 120);
    PlantAged(newFile(a, "Q1w2E3"), 5);
    PlantAged(a + ".backup", 3600);
  }
  LogPrintf("first line");
  const std::string& made = Exists(archives[0]) ? archives[0] : archives[1];
  ASSERT_TRUE(Exists(made));
  EXPECT_FALSE(Exists(newFile(made, "Ab3xYz")));
  EXPECT_TRUE(Exists(newFile(made, "Q1w2E3")));
  EXPECT_TRUE(Exists(made + ".backup"));
}

}  // namespace
