// The directory the host reads for the directory slots: objects named by their SID
// text, each with attributes, loaded from a small fixture file:
//   state 1                      (1 ready, 0 the server cannot be read; no file: -1;
//                                 a number as scenarios write them, within an int)
//   [S-1-5-21-1-2-3-1001]        (one object per section)
//   sAMAccountName=anna
//   mail=anna@example.org
#pragma once
#include <string>
#include <utility>
#include <vector>

struct HostDirectoryObject {
  std::string sid;
  std::vector<std::pair<std::string, std::string>> attributes;
};

struct HostDirectory {
  int state = -1;  // AdProfileState: below 0 none configured, 0 unreadable, above 0 ready
  std::vector<HostDirectoryObject> objects;
};

// Reads the fixture; 1 on success, 0 with *error naming the file and line (a state that
// is no number or lies outside an int among them).
int HostDirectoryLoad(HostDirectory* directory, const std::string& path, std::string* error);
// The attribute (name without ASCII case) of the object whose SID or sAMAccountName is
// who; 1 and *value when found, else 0.
int HostDirectoryGet(const HostDirectory& directory, const char* who, const char* attribute,
                     std::string* value);
// SIDs of the objects whose attribute equals value (ASCII case ignored), in file order.
std::vector<std::string> HostDirectorySearch(const HostDirectory& directory, const char* attribute,
                                             const char* value);
