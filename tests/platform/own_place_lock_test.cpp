// The lock of a file whose own name is as long as the file system allows: every copy
// that asks gets the one lock (its fallback in the runtime folder when "<name>.lock"
// does not fit), never none.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <limits.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "platform/own_place.h"
#include "tests/support/outside_tool.h"
#include "tests/support/unused_user.h"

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

// A user of the test's own whose default runtime folder /tmp/orva-<uid> another user
// took: a first process moves to the fallback in its home; once the default's name is
// free again, a later process still finds the fallback (its locks are there) and does
// not make the default afresh, nor moves to it when the temporary files made it again.
TEST(OwnPlaceLock, AFallbackInUseStaysThePlaceOnceTheDefaultIsFree) {
  ORVA_NEED(geteuid() == 0, "only root can act as another user");
  const uid_t user = TestUnusedUid();
  ASSERT_NE(user, 0u);
  char pattern[] = "/tmp/orva-own-fallback-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string root = pattern;
  const std::string home = root + "/home";
  const std::string taken = "/tmp/orva-" + std::to_string(user);
  ASSERT_EQ(0, chmod(root.c_str(), 0755));
  ASSERT_EQ(0, mkdir(home.c_str(), 0700));
  ASSERT_EQ(0, chown(home.c_str(), user, user));
  (void)!system(("rm -rf '" + taken + "'").c_str());
  ASSERT_EQ(0, mkdir(taken.c_str(), 0777));
  ASSERT_EQ(0, chown(taken.c_str(), 65534, 65534));
  // The runtime folder a process of the user gets, as the exit code of a child: 1 the
  // fallback in its home, 2 the default, 3 none.
  auto runtimeOfAProcess = [&] {
    pid_t child = fork();
    if (child == 0) {
      if (setgroups(0, nullptr) != 0 || setgid(user) != 0 || setuid(user) != 0) _exit(9);
      setenv("HOME", home.c_str(), 1);
      for (const char* name : {"ORVA_RUNTIME_DIR", "XDG_RUNTIME_DIR", "XDG_STATE_HOME"}) unsetenv(name);
      char folder[4096];
      if (!OwnPlaceRuntimeFolder(folder, sizeof folder)) _exit(3);
      _exit(std::string(folder) == home + "/.local/state/TELMORA/run" ? 1 : std::string(folder) == taken ? 2 : 4);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  };
  EXPECT_EQ(1, runtimeOfAProcess());
  ASSERT_EQ(0, rmdir(taken.c_str()));
  EXPECT_EQ(1, runtimeOfAProcess());
  struct stat st;
  EXPECT_NE(0, lstat(taken.c_str(), &st)) << "the default was made afresh";
  // The same name made again as the user's private temporary folder: still the fallback.
  ASSERT_EQ(0, mkdir(taken.c_str(), 0700));
  ASSERT_EQ(0, chown(taken.c_str(), user, user));
  EXPECT_EQ(1, runtimeOfAProcess());
  (void)!system(("rm -rf '" + taken + "' '" + root + "'").c_str());
}

}  // namespace
