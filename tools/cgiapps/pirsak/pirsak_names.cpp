// The names pirsak makes from dest and the one check of them all against the limits on
// their way: the service's recipient field, the conversion's working path, NAME_MAX and
// PATH_MAX.
#include "tools/cgiapps/pirsak/pirsak_names.h"

#include <limits.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <vector>

#include "common/file_replace.h"
#include "common/strings.h"
#include "fax/fax_outputs.h"
#include "standins/faxservice/fax_service.h"

namespace {

// Derives from dest the hidden names of a lock, a job folder and a put folder, which share one
// prefix hashed from dest's last component, and the visible names of the converted set. The path
// builders put dest's folder in front, so everything hidden stands beside dest. PirsakNamesFit
// builds its names with the same functions before anything is created, so a new kind of name has
// to be added there too. PirsakHiddenKindOf works the other way and tells the kind from a name
// found in a folder.
constexpr char kHiddenStart[] = ".pirsak-";
constexpr size_t kHiddenStartLength = sizeof kHiddenStart - 1;
constexpr size_t kHashDigits = 16;
// ".pirsak-", the digits and the '.' before the suffix.
constexpr size_t kPrefixLength = kHiddenStartLength + kHashDigits + 1;

bool IsRandomLetters(const char* text) {
  if (strlen(text) != kPirsakRandomLetters) return false;
  for (const char* p = text; *p; ++p) {
    if (!((*p >= '0' && *p <= '9') || (*p >= 'A' && *p <= 'Z') || (*p >= 'a' && *p <= 'z'))) return false;
  }
  return true;
}

// Needs no length check of its own, since a terminator is no digit and ends the loop. Upper-case
// letters are refused because %016llx writes lower case.
bool IsHashDigits(const char* text) {
  for (size_t i = 0; i < kHashDigits; ++i) {
    if (!((text[i] >= '0' && text[i] <= '9') || (text[i] >= 'a' && text[i] <= 'f'))) return false;
  }
  return true;
}

}  // namespace

// The null entry is no end mark: PirsakSetName turns it into dest's name as given, so loops must
// run over it as well.
const char* const kPirsakSetExtensions[kPirsakSetNames] = {".sff", ".pdf", ".tif", ".png", nullptr};

// The slash is kept, so a name can be appended directly: "/a/b.tif" gives "/a/", and a dest
// without a slash gives an empty string.
std::string PirsakDestFolder(const char* dest) {
  const char* slash = strrchr(dest, '/');
  return slash ? std::string(dest, static_cast<size_t>(slash - dest) + 1) : std::string();
}

const char* PirsakDestName(const char* dest) {
  const char* slash = strrchr(dest, '/');
  return slash ? slash + 1 : dest;
}

// The result has 25 characters however long dest's name is (8 + 16 + 1, the hash padded with
// zeros); PirsakHiddenKindOf relies on that fixed width.
std::string PirsakHiddenPrefix(const char* dest) {
  uint64_t hash = 14695981039346656037ull;  // FNV-1a
  for (const char* p = PirsakDestName(dest); *p; ++p) {
    hash ^= static_cast<unsigned char>(*p);
    hash *= 1099511628211ull;
  }
  char prefix[kPrefixLength + 1];
  snprintf(prefix, sizeof prefix, "%s%016llx.", kHiddenStart, static_cast<unsigned long long>(hash));
  return prefix;
}

std::string PirsakHiddenPath(const char* dest, const char* suffix) {
  return PirsakDestFolder(dest) + PirsakHiddenPrefix(dest) + suffix;
}

std::string PirsakPutPath(const char* dest, const char* letters) {
  std::string put = PirsakHiddenPath(dest, kPirsakPutSuffix);
  return letters ? put + "." + letters : put;
}

std::string PirsakRenderPath(const std::string& jobFolder, const char* dest) {
  return jobFolder + "/" + PirsakDestName(dest);
}

// As the conversion names its files: PathSetExtension on the render's path, whose last
// component is dest's name.
std::string PirsakSetName(const char* dest, const char* extension) {
  const char* name = PirsakDestName(dest);
  if (!extension) return name;
  // Leaves room for the whole extension to be appended: "fax" with ".sff" gets 9 bytes and needs 8
  // with the terminator.
  std::vector<char> buffer(strlen(name) + strlen(extension) + 2);
  memcpy(buffer.data(), name, strlen(name) + 1);
  PathSetExtension(buffer.data(), buffer.size(), extension);
  return buffer.data();
}

int PirsakNamesFit(const char* dest) {
  const std::string folder = PirsakDestFolder(dest);
  const std::string prefix = PirsakHiddenPrefix(dest);
  // The random pattern stands in for the letters chosen later, so lengths can be checked before a
  // folder exists.
  const std::string job = PirsakHiddenPath(dest, kPirsakRandomPattern);
  const std::string longestPut = PirsakPutPath(dest, kPirsakRandomPattern);
  const std::string render = PirsakRenderPath(job, dest);
  // The service takes the render's path in its recipient field, terminator included.
  if (render.size() >= kFaxNumberSize) return 0;
  std::vector<std::string> names = {prefix + kPirsakLockSuffix, prefix + kPirsakRandomPattern,
                                    longestPut.substr(folder.size())};
  std::vector<std::string> paths = {PirsakHiddenPath(dest, kPirsakLockSuffix), job, longestPut};
  for (const char* extension : kPirsakSetExtensions) {
    const std::string name = PirsakSetName(dest, extension);
    // The conversion writes each file at its working path, first as a new file of the
    // marked form beside it.
    const std::string newFile = "." + name + FileReplaceTempMarker + kPirsakRandomPattern;
    if ((job + "/" + name).size() >= FaxWorkPathSize) return 0;
    names.push_back(name);
    names.push_back(newFile);
    paths.push_back(job + "/" + name);
    paths.push_back(job + "/" + newFile);
    paths.push_back(longestPut + "/" + name);
    paths.push_back(folder + name);
  }
  for (const std::string& name : names) {
    // NAME_MAX does not count the terminator while PATH_MAX does, hence ">" here and ">=" below:
    // with a NAME_MAX of 255, a name of 255 characters still fits.
    if (name.size() > NAME_MAX) return 0;
  }
  for (const std::string& path : paths) {
    if (path.size() >= PATH_MAX) return 0;
  }
  return 1;
}

PirsakHiddenKind PirsakHiddenKindOf(const char* name, std::string* prefix) {
  // Something must follow the 25 prefix characters, so rest is not empty below; the length is
  // tested before the later bytes are read.
  if (strncmp(name, kHiddenStart, kHiddenStartLength) != 0 || strlen(name) <= kPrefixLength ||
      !IsHashDigits(name + kHiddenStartLength) || name[kPrefixLength - 1] != '.')
    return kPirsakNotHidden;
  const char* rest = name + kPrefixLength;
  PirsakHiddenKind kind = kPirsakNotHidden;
  const size_t putLength = sizeof kPirsakPutSuffix - 1;
  if (strcmp(rest, kPirsakLockSuffix) == 0) {
    kind = kPirsakLockName;
  } else if (IsRandomLetters(rest)) {
    kind = kPirsakJobName;
  } else if (strncmp(rest, kPirsakPutSuffix, putLength) == 0 &&
             (rest[putLength] == '\0' || (rest[putLength] == '.' && IsRandomLetters(rest + putLength + 1)))) {
    kind = kPirsakPutName;
  }
  // The prefix is handed out with its closing dot, ready for another suffix to be appended, and is
  // left untouched when the name is not recognised.
  if (kind != kPirsakNotHidden && prefix) prefix->assign(name, kPrefixLength);
  return kind;
}
