// The text log under load: threads of two processes (8 or 32 each) append at once and
// every line arrives whole, exactly once; a rotation in one process while another appends
// (from one thread or many) loses nothing; the file is let go of once every thread has
// returned, and no line lands in a file opened after it was let go; each line is echoed
// once; deferred lines are written in order.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <dirent.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "common/log.h"
#include "common/profile.h"
#include "platform/clock.h"
#include "tests/common/support/log_capture.h"
#include "tests/common/support/log_test_env.h"
#include "tests/support/outside_tool.h"

namespace {

class LogThreadsTest : public LogFixture {};

constexpr int kProcesses = 2;
constexpr int kThreads = 8;
constexpr int kLines = 2000;

// Writes lines lines from each of count threads, all starting their first line
// together; the text pads each line to a different length.
void WriteFromThreads(int process, int count = kThreads, int lines = kLines) {
  std::vector<std::thread> threads;
  for (int t = 0; t < count; ++t) {
    threads.emplace_back([process, t, lines] {
      for (int i = 0; i < lines; ++i) {
        LogPrintf("p%d t%d n%d %.*s", process, t, i, (i * 7 + t) % 150, std::string(150, '.').c_str());
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
}

// Each of kProcesses child processes writes from count threads (WriteFromThreads);
// all of them must end well.
void WriteFromProcesses(int count = kThreads, int lines = kLines) {
  std::vector<pid_t> children;
  for (int p = 0; p < kProcesses; ++p) {
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      WriteFromThreads(p, count, lines);
      _exit(0);
    }
    children.push_back(child);
  }
  for (pid_t child : children) {
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
}

// Every line whole and each (process, thread, number) exactly once.
void ExpectEveryLineOnce(const std::vector<std::string>& lines, int threads = kThreads, int perThread = kLines) {
  ASSERT_EQ(lines.size(), static_cast<size_t>(kProcesses * threads * perThread));
  std::set<std::string> seen;
  for (const std::string& line : lines) {
    ASSERT_GE(line.size(), 22u) << line;
    std::string message = line.substr(22);
    int p, t, i;
    ASSERT_EQ(sscanf(message.c_str(), "p%d t%d n%d", &p, &t, &i), 3) << line;
    std::string expected = "p" + std::to_string(p) + " t" + std::to_string(t) + " n" + std::to_string(i) + " " +
                           std::string((i * 7 + t) % 150, '.');
    ASSERT_TRUE(IsLogLine(line, expected)) << line;
    ASSERT_TRUE(seen.insert(message).second) << "twice: " << line;
  }
}

// How many descriptors of this process are open on the file at path.
int DescriptorsOn(const std::string& path) {
  struct stat file;
  if (stat(path.c_str(), &file) != 0) return 0;
  int count = 0;
  DIR* dir = opendir("/proc/self/fd");
  if (!dir) return -1;
  while (struct dirent* entry = readdir(dir)) {
    struct stat open;
    int fd = atoi(entry->d_name);
    if (entry->d_name[0] == '.' || fd == dirfd(dir)) continue;
    if (fstat(fd, &open) == 0 && open.st_dev == file.st_dev && open.st_ino == file.st_ino) ++count;
  }
  closedir(dir);
  return count;
}


}  // namespace

// Each process sets its copy of the log up at its first line, and that set-up rotates a
// log grown past its limit: a process that starts late may find the other's lines over
// it, so the lines are looked for in the archives too.
TEST_F(LogThreadsTest, TwoProcessesOfEightThreadsLoseNoLine) {
  ORVA_NEED_TOOL("python3");  // reads the rotation archives
  ASSERT_NO_FATAL_FAILURE(WriteFromProcesses());
  std::string text = ReadFileBytes(LogPath());
  ASSERT_EQ(text.substr(text.size() - 2), "\r\n");
  ExpectEveryLineOnce(ArchivedAndLoggedLines(LogPath()));
}

// Many more threads than cores: threads come and go while the log is held open (and
// renewed), and no line is lost or written twice.
TEST_F(LogThreadsTest, TwoProcessesOfThirtyTwoThreadsLoseNoLine) {
  ORVA_NEED_TOOL("python3");  // reads the rotation archives
  constexpr int kManyThreads = 32, kLinesEach = 1000;
  ASSERT_NO_FATAL_FAILURE(WriteFromProcesses(kManyThreads, kLinesEach));
  std::string text = ReadFileBytes(LogPath());
  ASSERT_EQ(text.substr(text.size() - 2), "\r\n");
  ExpectEveryLineOnce(ArchivedAndLoggedLines(LogPath()), kManyThreads, kLinesEach);
}

// While threads keep logging, the log's shared lock stays taken from one line to the
// next; once every line is written and every thread has returned, nothing of this
// process holds it: another process's rotation gets the log exclusively at once.
TEST_F(LogThreadsTest, NoLockOnTheLogIsLeftOnceEveryThreadReturned) {
  for (int round = 0; round < 20; ++round) {
    WriteFromThreads(round, kThreads, 50);
    int fd = open(LogPath().c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(0, flock(fd, LOCK_EX | LOCK_NB)) << "round " << round;
    close(fd);
  }
}

// Starts a child process that sets up its copy of the log with "writer starts" and then
// runs writerBody, which writes a byte to the fd it gets once the child is at work; this
// copy's first line ("rotator") then rotates the log while the child appends. Waits for
// the child; true when it exited with 0.
bool RotateWhileAnotherProcessLogs(const std::function<void(int ready)>& writerBody) {
  int ready[2];
  if (pipe(ready) != 0) return false;
  pid_t writer = fork();
  if (writer < 0) return false;
  if (writer == 0) {
    LogPrintf("writer starts");  // set up (a 0-byte log does not rotate)
    writerBody(ready[1]);
    _exit(0);
  }
  char byte;
  bool started = read(ready[0], &byte, 1) == 1;
  if (started) LogPrintf("rotator");  // this copy's set-up rotates while the writer appends
  int status = 0;
  bool ended = waitpid(writer, &status, 0) == writer;
  close(ready[0]);
  close(ready[1]);
  return started && ended && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST_F(LogThreadsTest, RotationWhileAnotherProcessAppendsLosesNoLine) {
  ORVA_NEED_TOOL("python3");  // reads the rotation archives
  ASSERT_EQ(ProfileSetInt("main", "maxlogfilesize", 1), 1);
  std::string path = LogPath();
  ASSERT_TRUE(RotateWhileAnotherProcessLogs([](int ready) {
    (void)!write(ready, "r", 1);
    for (int i = 0; i < 3000; ++i) LogPrintf("w%d", i);
  }));

  std::string logged = ReadFileBytes(path);
  char folder[260];
  LogFolder(folder, sizeof folder);
  std::string archived = CommandOutput("python3 -c \"import zipfile,glob,sys; "
                                       "[sys.stdout.write(zipfile.ZipFile(a).read(zipfile.ZipFile(a).namelist()[0])"
                                       ".decode('latin-1')) for a in sorted(glob.glob(sys.argv[1] + '*.zip'))]\" '" +
                                       path + "'");
  std::vector<std::string> lines = SplitLogLines(archived + logged);
  std::set<std::string> messages;
  for (const std::string& line : lines) messages.insert(line.substr(22));
  EXPECT_EQ(lines.size(), 3002u);
  for (int i = 0; i < 3000; ++i) EXPECT_EQ(messages.count("w" + std::to_string(i)), 1u) << i;
  EXPECT_EQ(messages.count("rotator"), 1u);
  EXPECT_FALSE(archived.empty());  // a rotation did happen
}

// The log is held open only while threads are inside LogPrintf: once the last has
// returned, no descriptor of this process is left on it (one thread or eight, each round).
TEST_F(LogThreadsTest, NoHandleOnTheLogIsKeptOnceEveryThreadReturned) {
  for (int threads : {1, kThreads, 1}) {
    for (int round = 0; round < 5; ++round) {
      WriteFromThreads(round, threads, 100);
      EXPECT_EQ(DescriptorsOn(LogPath()), 0) << threads << " threads, round " << round;
    }
  }
}

// Threads log in short bursts, so the log is opened and closed again and again while
// lines are being written, and another thread keeps taking the descriptor numbers it
// lets go of for a file of its own: no line may land in that file, and every line lands
// in the log once.
TEST_F(LogThreadsTest, LinesNeverLandInAFileOpenedAfterTheLogWasLetGo) {
  const std::string other = env_.root() + "/other.txt";
  std::atomic<bool> done{false};
  std::atomic<long> strayBytes{0};
  std::thread opener([&] {
    while (!done.load()) {
      int fd = open(other.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
      if (fd < 0) continue;
      struct stat st;
      if (fstat(fd, &st) == 0 && st.st_size > 0) strayBytes += st.st_size;
      close(fd);
    }
  });
  constexpr int kRounds = 160, kBurstThreads = 4, kBurstLines = 50;
  for (int round = 0; round < kRounds; ++round) WriteFromThreads(round, kBurstThreads, kBurstLines);
  done = true;
  opener.join();
  EXPECT_EQ(strayBytes.load(), 0);
  // kRounds "processes" of kBurstThreads threads, counted as kProcesses of more threads.
  ExpectEveryLineOnce(SplitLogLines(ReadFileBytes(LogPath())), kRounds / kProcesses * kBurstThreads, kBurstLines);
}

// Another process rotates the log while eight threads of this one keep it open between
// their lines: every line lands once, in the archive or in the new log.
TEST_F(LogThreadsTest, RotationByAnotherProcessWhileThreadsLogLosesNoLine) {
  ORVA_NEED_TOOL("python3");  // reads the rotation archives
  ASSERT_EQ(ProfileSetInt("main", "maxlogfilesize", 1), 1);
  constexpr int kLinesEach = 1500;
  ASSERT_TRUE(RotateWhileAnotherProcessLogs([](int ready) {
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([t, ready] {
        for (int i = 0; i < kLinesEach; ++i) {
          LogPrintf("p0 t%d n%d %.*s", t, i, (i * 7 + t) % 150, std::string(150, '.').c_str());
          if (t == 0 && i == 10) (void)!write(ready, "r", 1);  // the threads are at work
        }
      });
    }
    for (std::thread& thread : threads) thread.join();
  }));

  std::vector<std::string> lines = ArchivedAndLoggedLines(LogPath());
  std::vector<std::string> threadLines;
  int others = 0;
  for (const std::string& line : lines) {
    if (line.compare(22, 2, "p0") == 0) {
      threadLines.push_back(line);
    } else {
      EXPECT_TRUE(IsLogLine(line, "writer starts") || IsLogLine(line, "rotator")) << line;
      ++others;
    }
  }
  EXPECT_EQ(others, 2);
  std::set<std::string> seen;
  for (const std::string& line : threadLines) EXPECT_TRUE(seen.insert(line.substr(22)).second) << line;
  EXPECT_EQ(threadLines.size(), static_cast<size_t>(kThreads * kLinesEach));
  char folder[260];
  LogFolder(folder, sizeof folder);
  EXPECT_NE(CommandOutput("ls '" + std::string(folder) + "' | grep -c '\\.zip$'"), "0\n");  // a rotation did happen
}

// Threads that log at once have their console echoes collected and written together:
// by the time the last of them returns, each line has been echoed exactly once.
TEST_F(LogThreadsTest, EveryLineOfThreadsIsEchoedOnceByTheTimeTheyReturn) {
  LogPrintf("set up");
  std::vector<std::string> echoed;
  {
    LogCapture console;
    WriteFromThreads(0, kThreads, 300);
    echoed = console.Lines();
  }
  std::set<std::string> seen;
  for (const std::string& message : echoed) EXPECT_TRUE(seen.insert(message).second) << "twice: " << message;
  EXPECT_EQ(echoed.size(), static_cast<size_t>(kThreads * 300));
  for (int t = 0; t < kThreads; ++t) {
    EXPECT_EQ(seen.count("p0 t" + std::to_string(t) + " n299 " + std::string((299 * 7 + t) % 150, '.')), 1u) << t;
  }
}

TEST_F(LogThreadsTest, DeferredLinesAreWrittenInOrder) {
  LogSetFlags(LogFlagDeferred);
  for (int i = 0; i < 50; ++i) LogPrintf("q%d", i);
  LogFlushAll();
  // The writer thread may have taken some first; together they keep the order.
  std::vector<std::string> lines = SplitLogLines(ReadFileBytes(LogPath()));
  ASSERT_EQ(lines.size(), 50u);
  for (int i = 0; i < 50; ++i) EXPECT_TRUE(IsLogLine(lines[i], "q" + std::to_string(i))) << lines[i];
  // Later lines are written by the writer thread without a flush.
  LogPrintf("late");
  for (int wait = 0; wait < 100 && SplitLogLines(ReadFileBytes(LogPath())).size() < 51; ++wait) PlatformSleepMs(50);
  EXPECT_TRUE(IsLogLine(SplitLogLines(ReadFileBytes(LogPath())).back(), "late"));
}
