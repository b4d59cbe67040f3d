// The support snapshot: one zip archive of the profile, the set-up log, the audio logs,
// the outgoing mail queue and the product's logs, for an installation to hand to its
// support. Entries carry names relative to the folder they were taken from.
#include <dirent.h>
#include <limits.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "common/file_replace.h"
#include "common/process_control.h"
#include "common/strings.h"
#include "common/system.h"
#include "common/times.h"
#include "common/zip.h"
#include "platform/clock.h"
#include "platform/folders.h"

namespace {

const char kCommentFile[] = "log/_comment.txt";

// Names of the regular files in folder that match pattern (ignoring ASCII case; null
// takes every file), sorted.
std::vector<std::string> FilesIn(const std::string& folder, const char* pattern) {
  std::vector<std::string> names;
  DIR* dir = opendir(folder.c_str());
  if (!dir) return names;
  while (struct dirent* entry = readdir(dir)) {
    struct stat st;
    std::string path = folder + "/" + entry->d_name;
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    if (pattern && !StrMatchWildcardNoCase(entry->d_name, pattern)) continue;
    names.emplace_back(entry->d_name);
  }
  closedir(dir);
  std::sort(names.begin(), names.end());
  return names;
}

// Adds base + "/" + relative folder's matching files as "<relative folder>/<name>".
void AddFolder(ZipHandle* zip, const std::string& base, const std::string& folder, const char* pattern) {
  for (const std::string& name : FilesIn(base + folder, pattern)) {
    ZipAddFile(zip, (base + folder + "/" + name).c_str(), (folder + "/" + name).c_str());
  }
}

// The archive's name in the user's private temporary folder (empty when there is none):
// it holds the profile, logs and mails, which no other user may read or replace.
std::string ArchivePath() {
  char temp[PATH_MAX];
  if (!PlatformPrivateTempFolder(temp, sizeof temp)) return std::string();
  Time32 now = TimeNow();
  char name[128];
  snprintf(name, sizeof name, "/TELMORA_Logfile_Snapshot_%04d_%02d_%02d_%02d.%02d_%08x.zip", TimeGetYear(now),
           TimeGetMonth(now), TimeGetDay(now), TimeGetHour(now), TimeGetMinute(now), PlatformTickCount());
  return std::string(temp) + name;
}

}  // namespace

int CreateLogSnapshot(char* out, size_t size, const char* comment) {
  if (!out || size == 0) return 0;
  std::string archive = ArchivePath();
  ZipHandle* zip = archive.empty() ? nullptr : ZipOpen(archive.c_str(), 0);
  if (!zip) return 0;

  // From the current folder.
  ZipAddFile(zip, "orva.zrp", "orva.zrp");
  ZipAddFile(zip, "Setup.log", "Setup.log");
  AddFolder(zip, "./", "audio", "*.log");
  AddFolder(zip, "./", "spool/mail/outgoing", nullptr);

  // From the product's application-data folder (with its trailing '/').
  char appData[PATH_MAX];
  std::string commentPath;
  if (AppDataFolder(appData, sizeof appData, 0)) {
    std::string base = appData;
    ZipAddFile(zip, (base + "orva.zrp").c_str(), "orva.zrp");
    if (comment && *comment) {
      std::string path = base + kCommentFile;
      if (FileReplaceWhole(path.c_str(), comment, strlen(comment), FileModePrivate)) commentPath = path;
    }
    AddFolder(zip, base, "log", nullptr);
  }

  int closed = ZipClose(zip);
  if (!commentPath.empty()) unlink(commentPath.c_str());
  if (!closed) return 0;
  StrLCopy(out, archive.c_str(), size);
  return 1;
}
