// The lock of a file whose own name is as long as the file system allows: every copy
// that asks gets the one lock (its fallback in the runtime folder when "<name>.lock"
// does not fit), never none.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <limits.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "platform/own_place.h"

namespace {

TEST(OwnPlaceLock, LongestNamesStillHaveOneLock) {
  char pattern[] = "/tmp/orva-own-lock-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string folder = pattern;
  ASSERT_EQ(0, mkdir((folder + "/run").c_str(), 0700));
  setenv("ORVA_RUNTIME_DIR", (folder + "/run").c_str(), 1);
  struct {
    size_t length;  // of the guarded file's own name
    bool beside;    // its lock is "<name>.lock" beside it
  } cases[] = {
      {NAME_MAX - 5, true},  // "<name>.lock": NAME_MAX bytes
      {NAME_MAX - 4, false},
      {NAME_MAX, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.length);
    const std::string guarded = folder + "/" + std::string(c.length, 'g');
    int first = OwnPlaceOpenLock(guarded.c_str());
    int second = OwnPlaceOpenLock(guarded.c_str());
    ASSERT_GE(first, 0) << strerror(errno);
    ASSERT_GE(second, 0) << strerror(errno);
    struct stat a, b, beside;
    ASSERT_EQ(0, fstat(first, &a));
    ASSERT_EQ(0, fstat(second, &b));
    EXPECT_EQ(a.st_ino, b.st_ino);
    EXPECT_EQ(c.beside, lstat((guarded + ".lock").c_str(), &beside) == 0 && beside.st_ino == a.st_ino);
    ASSERT_EQ(0, flock(first, LOCK_EX | LOCK_NB));
    EXPECT_NE(0, flock(second, LOCK_EX | LOCK_NB));
    close(first);
    close(second);
  }
  unsetenv("ORVA_RUNTIME_DIR");
  std::string rm = "rm -rf '" + folder + "'";
  (void)!system(rm.c_str());
}

}  // namespace
