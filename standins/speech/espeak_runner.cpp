// The espeak-ng program as the stand-in adapter's voice: started with an argument array
// (no shell), the text on its standard input through an in-memory file; it dies with
// the process that runs the adapter.
#include "standins/speech/espeak_runner.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "common/process_group.h"
#include "standins/program_search.h"

extern char** environ;

namespace {

std::string gEspeakPath;

uint32_t Le32(const unsigned char* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
uint16_t Le16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

bool ReadWhole(const char* path, std::vector<unsigned char>* bytes) {
  FILE* f = fopen(path, "rb");
  if (!f) return false;
  unsigned char buf[65536];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) bytes->insert(bytes->end(), buf, buf + n);
  bool ok = !ferror(f);
  fclose(f);
  return ok;
}

// An in-memory file holding text, positioned at its start; -1 on failure.
int TextAsFile(const char* text) {
  int fd = memfd_create("speech-text", MFD_CLOEXEC);
  if (fd < 0) return -1;
  size_t length = strlen(text);
  size_t done = 0;
  while (done < length) {
    ssize_t n = write(fd, text + done, length - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      close(fd);
      return -1;
    }
    done += static_cast<size_t>(n);
  }
  if (lseek(fd, 0, SEEK_SET) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

int EspeakFind() {
  gEspeakPath = StandinFindProgram("espeak-ng");
  return !gEspeakPath.empty();
}

int EspeakSpeak(const char* text, const char* path) {
  if (gEspeakPath.empty() || !text || !path) return 0;
  int input = TextAsFile(text);
  if (input < 0) return 0;
  // German voice, 8-bit input, the whole text from standard input, into the file.
  std::vector<std::string> args = {"espeak-ng", "-v", "de", "-b", "2", "--stdin", "-w", path};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const pid_t adapter = getpid();
  pid_t pid = fork();
  if (pid == 0) {
    // espeak-ng dies with the process that runs the adapter; its streams go nowhere.
    if (!ProcessDieWithParent(SIGKILL, adapter, 0)) _exit(127);
    int null = open("/dev/null", O_WRONLY);
    dup2(input, STDIN_FILENO);
    if (null >= 0) {
      dup2(null, STDOUT_FILENO);
      dup2(null, STDERR_FILENO);
    }
    execve(gEspeakPath.c_str(), argv.data(), environ);
    _exit(127);
  }
  close(input);
  if (pid < 0) return 0;
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return 0;
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

int WavStripToSamples(const char* path, uint32_t* hz) {
  std::vector<unsigned char> bytes;
  if (!ReadWhole(path, &bytes) || bytes.size() < 12 || memcmp(bytes.data(), "RIFF", 4) != 0 ||
      memcmp(bytes.data() + 8, "WAVE", 4) != 0)
    return 0;
  bool pcmMono16 = false;
  uint32_t rate = 0;
  size_t at = 12;
  while (at + 8 <= bytes.size()) {
    const unsigned char* chunk = bytes.data() + at;
    size_t length = Le32(chunk + 4);
    size_t body = at + 8;
    if (memcmp(chunk, "fmt ", 4) == 0 && length >= 16 && body + 16 <= bytes.size()) {
      pcmMono16 = Le16(bytes.data() + body) == 1 && Le16(bytes.data() + body + 2) == 1 &&
                  Le16(bytes.data() + body + 14) == 16;
      rate = Le32(bytes.data() + body + 4);
    } else if (memcmp(chunk, "data", 4) == 0) {
      if (!pcmMono16 || rate == 0) return 0;
      // A writer that streams may leave the length open; the file's end closes it.
      size_t available = bytes.size() - body;
      if (length > available) length = available;
      FILE* f = fopen(path, "wb");
      if (!f) return 0;
      bool ok = fwrite(bytes.data() + body, 1, length, f) == length;
      if (fclose(f) != 0) ok = false;
      *hz = rate;
      return ok;
    }
    at = body + length + (length & 1);
  }
  return 0;
}
