// Virtual web paths: a fixed prefix such as "/fax.in/" stands for a folder set in the
// profile. MapVirtualPath turns one web path into a file path and refuses one that
// would climb out of the folder or not fit; ReplaceVirtualPaths rewrites every prefix
// inside a text.
#include <limits.h>
#include <string.h>

#include <string>

#include "common/files.h"
#include "common/log.h"
#include "common/profile.h"
#include "common/strings.h"

const VirtualPathEntry VirtualPathTable[] = {
    {"/voice.in/", "spool", "voice.in"}, {"/voice.out/", "spool", "voice.out"},
    {"/mail.in/", "spool", "mail.in"},   {"/mail.out/", "spool", "mail.out"},
    {"/fax.in/", "spool", "fax.in"},     {"/fax.out/", "spool", "fax.out"},
    {"/record/", "tts", "pcm_record"},   {"/cgi-bin/", "http", "cgi-bin"},
    {nullptr, nullptr, nullptr},
};

namespace {

// The folder of a row; empty (logged) when the setting is empty.
std::string RowFolder(const VirtualPathEntry& row) {
  char folder[PATH_MAX];
  ProfileGetPath(row.section, row.key, folder, sizeof folder);
  if (!folder[0]) LogPrintf("error: %s/%s not specified", row.section, row.key);
  return folder;
}

// 1 when a component of the text (between '/' or '\') is "..".
bool ClimbsUp(const char* text) {
  const char* start = text;
  for (const char* p = text;; ++p) {
    if (*p == '/' || *p == '\\' || *p == 0) {
      if (p - start == 2 && start[0] == '.' && start[1] == '.') return true;
      if (*p == 0) return false;
      start = p + 1;
    }
  }
}

}  // namespace

char* MapVirtualPath(char* out, size_t size, const char* webPath) {
  if (!out || !webPath) return nullptr;
  const VirtualPathEntry* row = VirtualPathTable;
  while (row->prefix && !StrStartsWithNoCase(webPath, row->prefix)) ++row;
  if (!row->prefix) return nullptr;
  const char* rest = webPath + strlen(row->prefix);
  if (ClimbsUp(rest)) {
    LogPrintf("error: virtual path %s leaves its folder", webPath);
    return nullptr;
  }
  const std::string folder = RowFolder(*row);
  if (folder.empty()) return nullptr;
  const std::string path = folder + rest;
  if (path.size() >= size) {
    LogPrintf("error: virtual path %s does not fit (> %u)", webPath, static_cast<unsigned>(size ? size - 1 : 0));
    return nullptr;
  }
  StrLCopy(out, path.c_str(), size);
  return out;
}

int ReplaceVirtualPaths(char* text, size_t size) {
  if (!text || size == 0) return 0;
  // Built aside and copied back only when the whole result fits: a cut path would name
  // another file.
  std::string result = text;
  int replaced = 0;
  for (const VirtualPathEntry* row = VirtualPathTable; row->prefix; ++row) {
    const size_t prefixLength = strlen(row->prefix);
    size_t from = 0;
    for (;;) {
      const size_t at = result.find(row->prefix, from);
      if (at == std::string::npos) break;
      const std::string folder = RowFolder(*row);
      if (folder.empty()) break;
      result.replace(at, prefixLength, folder);
      ++replaced;
      from = at + folder.size();
    }
  }
  if (result.size() >= size) {
    LogPrintf("error: virtual path %s does not fit (> %u)", text, static_cast<unsigned>(size - 1));
    return 0;
  }
  if (replaced) StrLCopy(text, result.c_str(), size);
  return replaced > 0 ? 1 : 0;
}
