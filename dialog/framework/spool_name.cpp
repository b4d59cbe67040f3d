// Spool names: the stem with the number part cut to fit, and the reservation by an
// exclusive create that steps to "_2", "_3", ... while a name is taken.
#include "dialog/framework/spool_name.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#include "common/strings.h"

namespace {

// Names tried before the plain one is given back unreserved.
constexpr int kMaxSuffix = 1000;

bool Exists(const std::string& path) {
  struct stat info;
  return lstat(path.c_str(), &info) == 0;
}

// The path with the extension of its file name replaced.
std::string WithExtension(const std::string& path, const char* from, const char* to) {
  std::string old = from;
  if (path.size() < old.size() || path.compare(path.size() - old.size(), old.size(), old) != 0) return path + to;
  return path.substr(0, path.size() - old.size()) + to;
}

}  // namespace

std::string SpoolNameStem(const SpoolNameForm& form, const char* suffix) {
  std::string head = form.head, number = form.number ? form.number : "", tail = form.tail;
  size_t fixed = head.size() + tail.size() + (suffix ? std::string(suffix).size() : 0);
  if (fixed >= form.maxStem) number.clear();
  else if (number.size() > form.maxStem - fixed) number.resize(form.maxStem - fixed);
  std::string stem = head + number + tail + (suffix ? suffix : "");
  if (stem.size() > form.maxStem) stem.resize(form.maxStem);
  std::vector<char> safe(stem.begin(), stem.end());
  safe.push_back(0);
  MakeFileNameSafe(safe.data());
  return safe.data();
}

std::string SpoolNameReserve(const SpoolNameForm& form, const SpoolPathOf& pathOf) {
  std::string plain = SpoolNameStem(form, "");
  for (int n = 1; n <= kMaxSuffix; ++n) {
    char suffix[16] = "";
    if (n > 1) snprintf(suffix, sizeof suffix, "_%d", n);
    std::string stem = n > 1 ? SpoolNameStem(form, suffix) : plain;
    std::string path = pathOf(stem + form.extension);
    if (path.empty()) return stem;
    bool taken = false;
    for (const char* const* other = form.companions; other && *other && !taken; ++other) {
      taken = Exists(WithExtension(path, form.extension, *other));
    }
    if (taken) continue;
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd >= 0) {
      close(fd);
      return stem;
    }
    if (errno != EEXIST) return stem;
  }
  return plain;
}

void SpoolNameDropEmpty(const std::string& path) {
  struct stat info;
  if (lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_size == 0) unlink(path.c_str());
}
