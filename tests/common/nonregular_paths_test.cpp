// Paths that name no regular file, given to the readers of outside paths: a FIFO with no
// writer and a folder. Each reader answers at once with its failure (a reader that
// opened the FIFO for reading would wait for a writer for ever). The per-user private
// folder is used only when it is a real folder of this user closed to others. The
// profile writer clears away new files of writers that died.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "common/file_replace.h"
#include "common/files.h"
#include "common/ini_file.h"
#include "common/system.h"
#include "common/zip.h"
#include "platform/folders.h"
#include "platform/last_error.h"
#include "platform/regular_file.h"
#include "support/temp_folder.h"

namespace {

struct Reader {
  const char* name;
  std::function<int(const std::string& path)> fails;  // 1 when the reader refused the path
};

const Reader kReaders[] = {
    {"FileGetSize", [](const std::string& p) { return FileGetSize(p.c_str()) == 0; }},
    {"FileReadAll",
     [](const std::string& p) {
       int32_t size = -5;
       char* block = FileReadAll(p.c_str(), &size);
       free(block);
       return block == nullptr && size == -5;
     }},
    {"FileGetWriteTime", [](const std::string& p) { return FileGetWriteTime(p.c_str()) == 0; }},
    {"FileGetVersion",
     [](const std::string& p) {
       uint32_t file = 0, product = 0;
       return FileGetVersion(p.c_str(), &file, &product) == 0;
     }},
    {"ZipAddFile",
     [](const std::string& p) {
       TempFolder out;
       ZipHandle* zip = ZipOpen(out.Sub("a.zip").c_str(), 0);
       int added = ZipAddFile(zip, p.c_str(), "entry");
       ZipClose(zip);
       return zip && !added;
     }},
    {"profile read",
     [](const std::string& p) {
       std::string value;
       return IniGetString(p.c_str(), "main", "key", &value) == 0;
     }},
    {"PlatformOpenRegularFile",
     [](const std::string& p) {
       int fd = PlatformOpenRegularFile(p.c_str(), nullptr);
       if (fd >= 0) close(fd);
       return fd < 0 && PlatformGetLastError() == kErrorAccessDenied;
     }},
};

TEST(SpecialPaths, ReadersRefuseFifosAndFoldersAtOnce) {
  TempFolder folder;
  const std::string fifo = folder.Sub("fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  ASSERT_EQ(mkdir(folder.Sub("dir").c_str(), 0700), 0);
  for (const Reader& r : kReaders) {
    for (const std::string& path : {fifo, folder.Sub("dir")}) {
      SCOPED_TRACE(std::string(r.name) + " " + path);
      EXPECT_TRUE(r.fails(path));
    }
  }
}

// A regular file comes back blocking as usual, with the status flags it was opened with.
TEST(SpecialPaths, RegularFileKeepsItsOpenFlagsWithoutNonBlocking) {
  TempFolder folder;
  const std::string path = folder.Sub("log");
  int fd = PlatformOpenRegularNoFollow(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600, nullptr);
  ASSERT_GE(fd, 0);
  int flags = fcntl(fd, F_GETFL);
  EXPECT_EQ(flags & O_NONBLOCK, 0);
  EXPECT_NE(flags & O_APPEND, 0);
  EXPECT_EQ(flags & O_ACCMODE, O_WRONLY);
  EXPECT_NE(fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
  close(fd);
}

// The private temporary folder is made 0700 when missing. Anything else at its name (a
// folder others may enter, a link, a file, another user's folder) is cleared away and the
// folder made afresh where the temporary folder is ours; in a shared one (mode 1777, as
// /tmp) it stays, and the first numbered fallback is used. A link is never followed.
TEST(SpecialPaths, PrivateFolderOnlyWhenItIsPrivate) {
  TempFolder temp;
  EnvSetting tmp("TMPDIR", temp.Path().c_str());
  const std::string own = temp.Sub("orva-" + std::to_string(getuid()));
  const std::string fallback = own + "-1";
  TempFolder elsewhere;
  struct Case {
    const char* what;
    std::function<void()> plant;
    bool cleared;  // in a temporary folder of ours: own is made afresh (else it stays)
  } cases[] = {
      {"missing: made", [] {}, false},
      {"already made", [&] { ASSERT_EQ(mkdir(own.c_str(), 0700), 0); }, false},
      {"open to others",
       [&] {
         ASSERT_EQ(mkdir(own.c_str(), 0700), 0);
         ASSERT_EQ(chmod(own.c_str(), 0750), 0);
       },
       false},
      {"a link to a folder", [&] { ASSERT_EQ(symlink(elsewhere.Path().c_str(), own.c_str()), 0); }, true},
      {"a file", [&] { WriteFileBytes(own, ""); }, true},
      {"another user's folder",
       [&] {
         ASSERT_EQ(mkdir(own.c_str(), 0700), 0);
         ASSERT_EQ(chown(own.c_str(), 65534, 65534), 0);
       },
       true},
  };
  for (mode_t tempMode : {0700, 01777}) {
    for (Case& c : cases) {
      if (std::string(c.what) == "another user's folder" && geteuid() != 0) continue;  // only root can hand it over
      SCOPED_TRACE(std::string(c.what) + (tempMode == 0700 ? ", temporary folder ours" : ", shared"));
      ASSERT_EQ(chmod(temp.Path().c_str(), 0700), 0);
      rmdir(own.c_str());
      unlink(own.c_str());
      rmdir(fallback.c_str());
      c.plant();
      ASSERT_EQ(chmod(temp.Path().c_str(), tempMode), 0);
      const bool shared = tempMode != 0700;
      const std::string want = shared && c.cleared ? fallback : own;
      char buf[4096] = "x";
      EXPECT_EQ(PlatformPrivateTempFolder(buf, sizeof buf), 1);
      EXPECT_EQ(std::string(buf), want);
      struct stat st;
      ASSERT_EQ(lstat(want.c_str(), &st), 0);
      EXPECT_TRUE(S_ISDIR(st.st_mode));
      EXPECT_EQ(st.st_mode & 0777, 0700u);
      EXPECT_EQ(st.st_uid, geteuid());
      EXPECT_EQ(rmdir(elsewhere.Path().c_str()), 0) << "nothing made through the link";
      mkdir(elsewhere.Path().c_str(), 0700);
    }
  }
  chmod(temp.Path().c_str(), 0700);
}

// New files ".<profile>.orva-new.XXXXXX" older than a minute were left by a writer that
// died; the next writer removes them and leaves younger ones (a writer at work) and
// others alone, the user's own files beside the profile among them.
TEST(SpecialPaths, ProfileWriterRemovesStaleNewFiles) {
  TempFolder folder;
  const std::string profile = folder.Sub("orva.zrp");
  struct {
    const char* name;
    int ageSeconds;
    bool removed;
  } files[] = {
      {".orva.zrp.orva-new.Ab3xYz", 120, true},
      {".orva.zrp.orva-new.Q1w2E3", 5, false},
      {".orva.zrp.orva-new.toolong1", 120, false},
      {".other.zrp.orva-new.Ab3xYz", 120, false},
      {"orva.zrp.backup", 3600, false},
      {"orva.zrp.old123", 3600, false},
  };
  for (auto& f : files) {
    WriteFileBytes(folder.Sub(f.name), "half");
    struct timeval times[2];
    gettimeofday(&times[0], nullptr);
    times[0].tv_sec -= f.ageSeconds;
    times[1] = times[0];
    ASSERT_EQ(utimes(folder.Sub(f.name).c_str(), times), 0);
  }
  ASSERT_EQ(IniWriteString(profile.c_str(), "main", "a", "1"), 1);
  for (auto& f : files) {
    struct stat st;
    EXPECT_EQ(stat(folder.Sub(f.name).c_str(), &st) != 0, f.removed) << f.name;
  }
  EXPECT_NE(ReadFileBytes(profile).find("a=1"), std::string::npos);
}

}  // namespace
