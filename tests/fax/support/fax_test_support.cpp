// Helpers of the fax tests (see fax_test_support.h).
#include "fax_test_support.h"

#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

// Gives the fax tests scratch folders, child processes, whole-file access and black-and-white page
// pictures. The PBM functions go through the whole-file ones and turn packed bits into pixels and
// back. The process environment is shared state: TestFolder redirects TMPDIR, and RunTool hands
// the current environment to its child, so a tool started while such a folder lives inherits that
// setting.
extern char** environ;

TestFolder::TestFolder() {
  const char* base = getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/faxtest-XXXXXX";
  // mkdtemp writes the final name over the X's, so it needs a writable buffer with its own
  // terminating null.
  std::vector<char> buf(pattern.begin(), pattern.end());
  buf.push_back('\0');
  if (mkdtemp(buf.data())) path_ = buf.data();
  // Copied before setenv, which may invalidate the pointer from getenv. The flag tells an empty
  // TMPDIR from an unset one when it is put back.
  if (base) {
    hadTmp_ = true;
    oldTmp_ = base;
  }
  setenv("TMPDIR", path_.c_str(), 1);
}

TestFolder::~TestFolder() {
  // Each folder restores the value it found, so nested ones must end in reverse order.
  if (hadTmp_)
    setenv("TMPDIR", oldTmp_.c_str(), 1);
  else
    unsetenv("TMPDIR");
  std::error_code ec;
  // The path is empty when mkdtemp failed; the error_code form keeps a failed removal from
  // throwing out of the destructor.
  if (!path_.empty()) std::filesystem::remove_all(path_, ec);
}

int RunTool(const std::vector<std::string>& argv, std::string* out) {
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  int pipefd[2];
  if (pipe(pipefd) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipefd[1], 1);
  posix_spawn_file_actions_addclose(&actions, pipefd[0]);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid;
  int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent must drop its write end before reading, or the loop below would never see the end
  // of the output.
  close(pipefd[1]);
  if (rc != 0) {
    close(pipefd[0]);
    return -1;
  }
  char buf[65536];
  ssize_t n;
  // Drained even when out is null, and before waitpid: a child facing a full pipe would block and
  // never exit.
  while ((n = read(pipefd[0], buf, sizeof buf)) > 0)
    if (out) out->append(buf, static_cast<size_t>(n));
  close(pipefd[0]);
  int status = 0;
  if (waitpid(pid, &status, 0) < 0 || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// A file that cannot be opened gives an empty vector, just as an empty file does.
std::vector<uint8_t> ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool WriteWholeFile(const std::string& path, const void* data, size_t size) {
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = fwrite(data, 1, size, f) == size;
  // fclose stands first so that the file is closed after a short write too; its own failure
  // counts, since buffered data may be written only then.
  return fclose(f) == 0 && ok;
}

std::vector<std::string> FolderNames(const std::string& path) {
  std::vector<std::string> names;
  if (DIR* dir = opendir(path.c_str())) {
    while (dirent* e = readdir(dir)) {
      const std::string name = e->d_name;
      if (name != "." && name != ".." && name.rfind("orva-logcapture", 0) != 0) names.push_back(name);
    }
    closedir(dir);
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<uint8_t> OneLinePagesSff(int count) {
  // The count is stored low byte first: 300 becomes 0x2C, 0x01. The resize then pads these 12
  // bytes with zeros to 20.
  std::vector<uint8_t> doc = {'S', 'f', 'f', 'f', 1, 0, 0, 0, uint8_t(count), uint8_t(count >> 8), 20, 0};
  doc.resize(20, 0);
  const uint8_t header[18] = {254, 16, 1, 0, 0, 0, 0xC0, 0x06, 1, 0};
  for (int i = 0; i < count; ++i) {
    doc.insert(doc.end(), header, header + 18);
    doc.push_back(217);  // one white line
  }
  const uint8_t end[18] = {254, 0};
  doc.insert(doc.end(), end, end + 18);
  return doc;
}

namespace {

// Next header number of a PNM file, skipping blanks and comments.
bool PnmNumber(const std::vector<uint8_t>& d, size_t& pos, long& value) {
  // A comment is skipped up to its newline, which the next turn takes as a blank.
  while (pos < d.size()) {
    if (d[pos] == '#') {
      while (pos < d.size() && d[pos] != '\n') ++pos;
    } else if (isspace(d[pos])) {
      ++pos;
    } else {
      break;
    }
  }
  if (pos >= d.size() || !isdigit(d[pos])) return false;
  value = 0;
  while (pos < d.size() && isdigit(d[pos])) value = value * 10 + (d[pos++] - '0');
  return true;
}

}  // namespace

Bmp* ReadPbm(const std::string& path) {
  std::vector<uint8_t> d = ReadWholeFile(path);
  if (d.size() < 3 || d[0] != 'P' || d[1] != '4') return nullptr;
  size_t pos = 2;
  long w, h;
  if (!PnmNumber(d, pos, w) || !PnmNumber(d, pos, h)) return nullptr;
  // Exactly one byte is skipped, because the first picture byte may itself look like a blank or a
  // '#'.
  ++pos;  // the single blank after the height
  // Rows are padded to whole bytes: a width of 10 takes 2.
  size_t stride = static_cast<size_t>((w + 7) / 8);
  if (d.size() < pos + stride * static_cast<size_t>(h)) return nullptr;
  Bmp* page = BmpNew(static_cast<int>(w), static_cast<int>(h), BmpWhite);
  if (!page) return nullptr;
  for (long y = 0; y < h; ++y) {
    const uint8_t* src = &d[pos + stride * static_cast<size_t>(y)];
    uint32_t* row = BmpRow(page, static_cast<int>(y));
    // The highest bit is the leftmost pixel: x = 10 tests 0x20 in byte 1. Clear bits need no work,
    // as the page starts white.
    for (long x = 0; x < w; ++x)
      if (src[x >> 3] & (0x80 >> (x & 7))) row[x] = BmpBlack;
  }
  return page;
}

bool WritePbm(const std::string& path, const Bmp* page) {
  std::string out = "P4\n" + std::to_string(page->width) + " " + std::to_string(page->height) + "\n";
  size_t stride = static_cast<size_t>((page->width + 7) / 8);
  std::vector<uint8_t> bits(stride * static_cast<size_t>(page->height), 0);
  for (int y = 0; y < page->height; ++y) {
    const uint32_t* row = BmpRow(page, y);
    // Bits start at 0, which is white, so a grey or coloured pixel is written as white.
    for (int x = 0; x < page->width; ++x)
      if ((row[x] & 0xFFFFFF) == 0) bits[stride * y + (x >> 3)] |= static_cast<uint8_t>(0x80 >> (x & 7));
  }
  out.append(bits.begin(), bits.end());
  return WriteWholeFile(path, out.data(), out.size());
}

std::string ItuChartFolder() {
  const char* d = getenv("ORVA_TEST_DATA");
  return std::string(d ? d : "") + "/itu/";
}

std::string ItuChartPath(int n) { return ItuChartFolder() + "itu" + std::to_string(n) + ".pbm"; }

long CountColourDifferences(const Bmp* a, const Bmp* b, int cols, int rows) {
  long diff = 0;
  for (int y = 0; y < rows; ++y)
    for (int x = 0; x < cols; ++x) {
      // The bounds are tested before the pixel is read. With widths 10 and 12 and cols 12, columns
      // 10 and 11 count only where the wider page is not white.
      uint32_t pa = (x < a->width && y < a->height) ? BmpGetPixel(a, x, y) : BmpWhite;
      uint32_t pb = (x < b->width && y < b->height) ? BmpGetPixel(b, x, y) : BmpWhite;
      if ((pa ^ pb) & 0xFFFFFF) ++diff;
    }
  return diff;
}
