// Processes of one user that find something planted at a lock's name at the
// same time (a link, a FIFO, a folder, a file others may open) and clear it
// away together: the lock they then take is still one lock, held by one of them
// at a time.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <string>

#include "common/owner_lock.h"
#include "platform/own_place.h"

namespace {

constexpr int kCopies = 6;
constexpr int kRounds = 10;
constexpr uint32_t kHoldUs = 2000;

// The lock of guarded as the log and the binary log take it, without waiting:
// the descriptor, or -1 when another copy holds it.
int TakeLockOf(const std::string &guarded) {
  int fd = OwnPlaceOpenLock(guarded.c_str());
  if (fd >= 0 && !OwnerLockTake(fd, LOCK_EX, 0)) {
    close(fd);
    fd = -1;
  }
  return fd;
}

struct Shared {
  std::atomic<int> inside;
  std::atomic<int> most;
  std::atomic<int> entered;
};

class LockPlantedRaceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/orva-lock-race-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder_ = pattern;
    ASSERT_EQ(mkdir((folder_ + "/run").c_str(), 0700), 0);
    setenv("ORVA_RUNTIME_DIR", (folder_ + "/run").c_str(), 1);
    shared_ =
        static_cast<Shared *>(mmap(nullptr, sizeof(Shared), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(shared_, MAP_FAILED);
  }
  void TearDown() override {
    munmap(shared_, sizeof(Shared));
    std::string rm = "rm -rf '" + folder_ + "'";
    (void)!system(rm.c_str());
    unsetenv("ORVA_RUNTIME_DIR");
  }
  std::string folder_;
  Shared *shared_ = nullptr;
};

TEST_F(LockPlantedRaceTest, CopiesClearingOnePlantedEntryNeverHoldTheLockTogether) {
  const std::string guarded = folder_ + "/app.log";
  const std::string lock = guarded + ".lock";
  struct Planted {
    const char *what;
    std::function<int(const std::string &)> plant;
  };
  const Planted planted[] = {
      {"a link", [](const std::string &p) { return symlink("/nonexistent", p.c_str()); }},
      {"a FIFO", [](const std::string &p) { return mkfifo(p.c_str(), 0600); }},
      {"a folder", [](const std::string &p) { return mkdir(p.c_str(), 0700); }},
      {"a file others may open",
       [](const std::string &p) {
         int fd = open(p.c_str(), O_CREAT | O_EXCL | O_WRONLY, 0644);
         if (fd < 0) return -1;
         fchmod(fd, 0644);
         return close(fd);
       }},
  };
  for (const Planted &entry : planted) {
    SCOPED_TRACE(entry.what);
    shared_->most = 0;
    for (int round = 0; round < kRounds; ++round) {
      unlink(lock.c_str());
      rmdir(lock.c_str());
      ASSERT_EQ(entry.plant(lock), 0);
      int go[2];
      ASSERT_EQ(pipe(go), 0);
      pid_t pids[kCopies];
      for (int i = 0; i < kCopies; ++i) {
        pids[i] = fork();
        if (pids[i] == 0) {
          close(go[1]);
          char c;
          (void)!read(go[0], &c, 1);
          int fd = TakeLockOf(guarded);
          if (fd >= 0) {
            int now = ++shared_->inside;
            int seen = shared_->most.load();
            while (now > seen && !shared_->most.compare_exchange_weak(seen, now)) {
            }
            usleep(kHoldUs);
            --shared_->inside;
            close(fd);
          }
          _exit(0);
        }
      }
      close(go[0]);
      close(go[1]);  // every copy starts at once
      for (pid_t pid : pids) waitpid(pid, nullptr, 0);
    }
    EXPECT_EQ(shared_->most.load(), 1) << "two copies held the lock of " << guarded << " at once";
  }
}

}  // namespace
