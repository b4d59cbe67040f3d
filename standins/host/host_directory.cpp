// Loading and reading the host's directory fixture.
#include "standins/host/host_directory.h"

#include <limits.h>

#include <fstream>

#include "standins/host/host_number.h"

namespace {

// Folds only A to Z, so other bytes, including those of UTF-8 letters, must match exactly; b must
// not be null.
bool EqualNoCase(const std::string& a, const char* b) {
  size_t i = 0;
  for (; i < a.size() && b[i]; ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x + 32);
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y + 32);
    if (x != y) return false;
  }
  // Both strings must end together: "mail" against "mailbox" stops at i = 4, where b still holds
  // 'b', and is unequal.
  return i == a.size() && b[i] == 0;
}

// The first entry of a repeated name wins. The pointer refers into the object and lasts only while
// its attributes stay unchanged.
const std::string* Attribute(const HostDirectoryObject& object, const char* name) {
  for (const auto& entry : object.attributes) {
    if (EqualNoCase(entry.first, name)) return &entry.second;
  }
  return nullptr;
}

}  // namespace

int HostDirectoryLoad(HostDirectory* directory, const std::string& path, std::string* error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    *error = path + ": cannot open";
    return 0;
  }
  // Set before reading, so a file without a state line counts as ready; a file that cannot be
  // opened leaves the state as it was.
  directory->state = 1;
  int number = 0;
  for (std::string line; std::getline(in, line);) {
    ++number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    if (line[0] == '[' && line.back() == ']') {
      directory->objects.push_back(HostDirectoryObject{line.substr(1, line.size() - 2), {}});
    } else if (line.rfind("state ", 0) == 0) {
      // Read as every number of a scenario is: the whole word, within an int.
      std::string why, word = line.substr(6);
      // For a blank word both searches give npos: this erases everything, and npos + 1 wraps to 0
      // in the next erase, which is harmless.
      word.erase(0, word.find_first_not_of(" \t"));
      word.erase(word.find_last_not_of(" \t") + 1);
      if (!HostReadInt(word, "state", INT_MIN, INT_MAX, &directory->state, &why)) {
        *error = path + ":" + std::to_string(number) + ": " + why;
        return 0;
      }
    } else if (line.find('=') != std::string::npos && !directory->objects.empty()) {
      // Only the first '=' splits, so "a=b=c" gives "a" and "b=c"; blanks around it are kept.
      size_t eq = line.find('=');
      directory->objects.back().attributes.emplace_back(line.substr(0, eq), line.substr(eq + 1));
    } else {
      *error = path + ":" + std::to_string(number) + ": expected [SID], name=value or state N";
      return 0;
    }
  }
  return 1;
}

int HostDirectoryGet(const HostDirectory& directory, const char* who, const char* attribute,
                     std::string* value) {
  if (!who || !attribute) return 0;
  for (const HostDirectoryObject& object : directory.objects) {
    const std::string* account = Attribute(object, "sAMAccountName");
    // The SID must match exactly, the account name without ASCII case.
    if (object.sid != who && !(account && EqualNoCase(*account, who))) continue;
    const std::string* found = Attribute(object, attribute);
    // The first matching object decides: if it lacks the attribute, later ones are not tried and
    // *value stays untouched.
    if (!found) return 0;
    *value = *found;
    return 1;
  }
  return 0;
}

std::vector<std::string> HostDirectorySearch(const HostDirectory& directory, const char* attribute,
                                             const char* value) {
  std::vector<std::string> sids;
  if (!attribute || !value) return sids;
  for (const HostDirectoryObject& object : directory.objects) {
    const std::string* found = Attribute(object, attribute);
    if (found && EqualNoCase(*found, value)) sids.push_back(object.sid);
  }
  return sids;
}
