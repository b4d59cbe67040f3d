// Runs a program with an exact environment and input and collects its output.
#include "tests/tools/support/program_runner.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace {

// Runs child programs for tests and supplies the helpers around them: temporary folders,
// whole-file reads and writes, and searches of /proc by command line. RunProgram feeds and drains
// a child until it ends or its time is up. StartProgram returns while the child may still be
// running, and FinishProgram then has to be called to collect its output and exit code. Both start
// the child through ForkProgram, and both leave SIGPIPE ignored in the test process.
std::vector<char*> CStrings(std::vector<std::string>& texts) {
  std::vector<char*> out;
  for (std::string& t : texts) out.push_back(t.data());
  out.push_back(nullptr);
  return out;
}

// Starts program with exactly env, its standard streams on the three descriptors.
pid_t ForkProgram(const std::string& program, const std::vector<std::string>& args,
                  const std::vector<std::string>& env, int in, int out, int err) {
  std::vector<std::string> argvTexts{program};
  argvTexts.insert(argvTexts.end(), args.begin(), args.end());
  std::vector<std::string> envTexts(env);
  // The arrays point into argvTexts and envTexts, so those vectors must stay alive and unchanged
  // until execve has run.
  std::vector<char*> argv = CStrings(argvTexts);
  std::vector<char*> envp = CStrings(envTexts);
  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    // The copies made by dup2 do not carry close-on-exec, so streams 0 to 2 survive execve while
    // the pipe ends opened with O_CLOEXEC close by themselves.
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    // An ignored signal stays ignored across execve, so without this the program would inherit the
    // SIG_IGN set by the callers.
    signal(SIGPIPE, SIG_DFL);
    execve(program.c_str(), argv.data(), envp.data());
    // Reached only if execve fails. _exit skips the exit handlers and the unflushed stdio buffers
    // copied from the test process; the caller sees exit code 127.
    _exit(127);
  }
  return pid;
}

}  // namespace

ProgramResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                         const std::vector<std::string>& env, const std::string& input, unsigned timeoutMs) {
  signal(SIGPIPE, SIG_IGN);  // a program that stops reading its input must not end the test
  int inPipe[2], outPipe[2], errPipe[2];
  if (pipe2(inPipe, O_CLOEXEC) || pipe2(outPipe, O_CLOEXEC) || pipe2(errPipe, O_CLOEXEC))
    throw std::runtime_error("pipe failed");
  pid_t pid = ForkProgram(program, args, env, inPipe[0], outPipe[1], errPipe[1]);
  // The parent must drop the child's ends: while it held a write end itself, reading the output
  // would never reach end of file.
  close(inPipe[0]);
  close(outPipe[1]);
  close(errPipe[1]);
  // A blocking write of large input could hang both sides, with the child waiting for its own full
  // output pipe to be drained.
  fcntl(inPipe[1], F_SETFL, O_NONBLOCK);
  ProgramResult result;
  size_t written = 0;
  int inFd = inPipe[1];
  // Closing at once gives the child end of file on its first read.
  if (input.empty()) {
    close(inFd);
    inFd = -1;
  }
  int outFd = outPipe[0], errFd = errPipe[0];
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (outFd >= 0 || errFd >= 0) {
    // poll skips negative descriptors, so a stream set to -1 keeps its slot and the indexes below
    // stay valid.
    pollfd fds[3] = {{outFd, POLLIN, 0}, {errFd, POLLIN, 0}, {inFd, POLLOUT, 0}};
    int wait = -1;
    // The wait is worked out anew each round, so steady output cannot extend the limit: with 5000
    // ms allowed and 1200 gone, poll waits at most 3800. A timeoutMs of 0 leaves -1, which waits
    // without limit.
    if (timeoutMs) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      wait = left.count() > 0 ? static_cast<int>(left.count()) : 0;
    }
    int ready = poll(fds, 3, wait);
    if (ready < 0) {
      if (errno == EINTR) continue;
      break;
    }
    // Output read up to this point stays in the result, and the killed child is still reaped by
    // the waitpid below.
    if (ready == 0 && timeoutMs) {
      kill(pid, SIGKILL);
      result.timedOut = true;
      for (int* fd : {&outFd, &errFd, &inFd}) {
        if (*fd >= 0) close(*fd);
        *fd = -1;
      }
      break;
    }
    char buf[65536];
    for (int i = 0; i < 2; ++i) {
      int& fd = i == 0 ? outFd : errFd;
      // A hangup also leads to a read, because bytes may still be in the pipe; the stream is
      // closed only once read returns 0 or fails.
      if (fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      ssize_t n = read(fd, buf, sizeof buf);
      if (n > 0) {
        (i == 0 ? result.out : result.err).append(buf, static_cast<size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        close(fd);
        fd = -1;
      }
    }
    if (inFd >= 0 && (fds[2].revents & (POLLOUT | POLLERR | POLLHUP))) {
      ssize_t n = write(inFd, input.data() + written, input.size() - written);
      if (n > 0) written += static_cast<size_t>(n);
      // A child that closed its input shows up here as EPIPE. The rest of the input is dropped,
      // but its output is still collected.
      if ((n < 0 && errno != EAGAIN && errno != EINTR) || written == input.size()) {
        close(inFd);
        inFd = -1;
      }
    }
  }
  if (inFd >= 0) close(inFd);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // A child ended by a signal has no exit code and is reported as -1.
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

// The child's error output goes to /dev/null. The returned pid and outFd belong to the caller
// until FinishProgram takes them back.
StartedProgram StartProgram(const std::string& program, const std::vector<std::string>& args,
                            const std::vector<std::string>& env, const std::string& input) {
  signal(SIGPIPE, SIG_IGN);
  int inPipe[2], outPipe[2];
  if (pipe2(inPipe, O_CLOEXEC) || pipe2(outPipe, O_CLOEXEC)) throw std::runtime_error("pipe failed");
  int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
  pid_t pid = ForkProgram(program, args, env, inPipe[0], outPipe[1], null);
  close(null);
  close(inPipe[0]);
  close(outPipe[1]);
  if (!input.empty() && write(inPipe[1], input.data(), input.size()) < 0) {
    // the program need not read it
  }
  close(inPipe[1]);
  StartedProgram started;
  started.pid = pid;
  started.outFd = outPipe[0];
  return started;
}

// Reads to end of file before waiting, since a child blocked on a full pipe would never exit.
// Afterwards pid and outFd are -1, marking the program as collected.
ProgramResult FinishProgram(StartedProgram* started) {
  ProgramResult result;
  char buf[65536];
  for (;;) {
    ssize_t n = read(started->outFd, buf, sizeof buf);
    if (n > 0) {
      result.out.append(buf, static_cast<size_t>(n));
    } else if (n == 0 || errno != EINTR) {
      break;
    }
  }
  close(started->outFd);
  int status = 0;
  while (waitpid(started->pid, &status, 0) < 0 && errno == EINTR) {
  }
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  started->pid = -1;
  started->outFd = -1;
  return result;
}

namespace {

std::string FindOnPath(const std::string& name) {
  const char* path = getenv("PATH");
  std::stringstream folders(path ? path : "/usr/bin:/bin");
  std::string folder;
  while (std::getline(folders, folder, ':')) {
    std::string candidate = folder + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return "";
}

}  // namespace

// The tool gets PATH as its only environment variable, so settings such as the locale do not reach
// it from the test's surroundings.
ProgramResult RunTool(const std::string& name, const std::vector<std::string>& args) {
  const char* path = getenv("PATH");
  std::string found = FindOnPath(name);
  if (found.empty()) throw std::runtime_error(name + " not found on PATH");
  return RunProgram(found, args, {std::string("PATH=") + (path ? path : "/usr/bin:/bin")});
}

TempFolder::TempFolder() {
  const char* base = getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/orva-test-XXXXXX";
  // mkdtemp writes the chosen name over the X's in place, so pattern holds the real folder path
  // afterwards.
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempFolder::~TempFolder() {
  // The error_code form keeps a failed removal from throwing out of the destructor.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

// A file that cannot be opened reads as an empty string. The /proc searches rely on this, as a
// process may vanish between the listing and the read.
std::string ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

void WriteFileBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

bool FileExists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

// Names come in the order readdir gives them, unsorted. A folder that cannot be opened looks the
// same as an empty one.
std::vector<std::string> FolderNames(const std::string& path) {
  std::vector<std::string> names;
  if (DIR* dir = opendir(path.c_str())) {
    while (dirent* e = readdir(dir)) {
      std::string name = e->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    closedir(dir);
  }
  return names;
}

namespace {

int CountProcessesNaming(const std::string& text) {
  int count = 0;
  for (const std::string& name : FolderNames("/proc")) {
    // Only the all-digit entries of /proc are processes.
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    if (ReadFileBytes("/proc/" + name + "/cmdline").find(text) != std::string::npos) ++count;
  }
  return count;
}

}  // namespace

std::vector<int> ProcessIdsNaming(const std::string& text) {
  std::vector<int> ids;
  for (const std::string& name : FolderNames("/proc")) {
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    // Arguments in cmdline are separated by zero bytes, not spaces, so text has to lie within a
    // single argument to match.
    if (ReadFileBytes("/proc/" + name + "/cmdline").find(text) != std::string::npos) ids.push_back(std::stoi(name));
  }
  return ids;
}

// Looks before it checks the deadline, so a waitMs of 0 still makes one search. Returns -1 if
// nothing turned up in time.
int ProcessNamingWithin(const std::string& text, unsigned waitMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
  for (;;) {
    std::vector<int> ids = ProcessIdsNaming(text);
    if (!ids.empty()) return ids.front();
    if (std::chrono::steady_clock::now() >= deadline) return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

std::string ProcessLimit(int pid, const std::string& name) {
  std::string limits = ReadFileBytes("/proc/" + std::to_string(pid) + "/limits");
  size_t at = limits.find(name);
  if (at == std::string::npos) return "";
  // Takes the rest of the line after the name: for "Max open files" followed by 1024, 4096 and a
  // unit, the result is "1024 4096".
  std::stringstream line(limits.substr(at + name.size(), limits.find('\n', at) - at - name.size()));
  std::string soft, hard;
  line >> soft >> hard;
  return soft + " " + hard;
}

// Returns 0 as soon as no match is left, otherwise the last count taken once graceMs has passed.
int ProcessesNaming(const std::string& text, unsigned graceMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(graceMs);
  int count = CountProcessesNaming(text);
  while (count > 0 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    count = CountProcessesNaming(text);
  }
  return count;
}
