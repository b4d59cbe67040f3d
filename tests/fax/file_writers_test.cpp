// Every writer of a whole file, one table: a link planted at the output name leaves
// its victim untouched and is replaced by the new file; a file size limit makes the
// writer fail and leaves no file (and an older file as it was); new files get the mode
// of their kind, existing ones keep theirs; new files that killed writers left beside
// the target are cleared away, those of living writers stay.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "common/files.h"
#include "common/ini_file.h"
#include "common/zip.h"
#include "fax/fax_convert.h"
#include "fax/pdf_writer.h"
#include "fax/png_io.h"
#include "fax/sff.h"
#include "fax/tiff_io.h"
#include "tests/fax/support/fax_test_support.h"

namespace {

constexpr rlim_t kSmallFileLimit = 300;  // bytes: less than any writer below writes

// A page of noise, so that no writer can pack it below the size limit.
struct NoisePage {
  Bmp* page;
  NoisePage() : page(BmpNew(200, 120, 0xFFFFFFFFu)) {
    uint32_t state = 12345;
    for (int y = 0; y < page->height; ++y) {
      uint32_t* row = BmpRow(page, y);
      for (int x = 0; x < page->width; ++x) {
        state = state * 1103515245u + 12345u;
        row[x] = (state >> 16) & 1 ? 0xFF000000u : 0xFFFFFFFFu;
      }
    }
  }
  ~NoisePage() { BmpDelete(page); }
};

struct Writer {
  const char* name;
  mode_t newMode;  // under umask 022
  std::function<int(const std::string& path)> write;
};

std::vector<Writer> Writers(const Bmp* page, const std::string& source) {
  static const std::string bytes(4096, 'x');
  return {
      {"FileWriteAll", 0644, [](const std::string& p) { return FileWriteAll(p.c_str(), bytes.data(), bytes.size()); }},
      {"SFFWriteFile", 0644, [page](const std::string& p) { return SFFWriteFile(p.c_str(), page, 1); }},
      {"PDFWriteFile", 0644, [page](const std::string& p) { return PDFWriteFile(p.c_str(), page, 1); }},
      {"PNGWriteThumbnail", 0644, [page](const std::string& p) { return PNGWriteThumbnail(p.c_str(), page, 0, 0); }},
      {"TIFFWrite", 0644, [page](const std::string& p) { return TIFFWrite(p.c_str(), page, 1); }},
      {"zip archive", 0600,
       [source](const std::string& p) {
         ZipHandle* zip = ZipOpen(p.c_str(), 0);
         int added = zip && ZipAddFile(zip, source.c_str(), "entry");
         return ZipClose(zip) && added;
       }},
      {"profile", 0644,
       [](const std::string& p) { return IniWriteString(p.c_str(), "main", "key", bytes.c_str()); }},
  };
}

// Names in the folder, "." and ".." left out.
std::set<std::string> Names(const std::string& folder) {
  std::set<std::string> names;
  if (DIR* dir = opendir(folder.c_str())) {
    while (struct dirent* e = readdir(dir)) {
      std::string name = e->d_name;
      if (name != "." && name != "..") names.insert(name);
    }
    closedir(dir);
  }
  return names;
}

std::string Text(const std::string& path) {
  std::vector<uint8_t> bytes = ReadWholeFile(path);
  return std::string(bytes.begin(), bytes.end());
}

void Put(const std::string& path, const std::string& text) {
  ASSERT_TRUE(WriteWholeFile(path, text.data(), text.size())) << path;
}

mode_t ModeOf(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0 ? st.st_mode : 0;
}

// Runs body under a file size limit, with the signal that a cut write raises ignored.
int UnderSizeLimit(const std::function<int()>& body) {
  struct rlimit saved;
  getrlimit(RLIMIT_FSIZE, &saved);
  void (*oldHandler)(int) = signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = saved;
  small.rlim_cur = kSmallFileLimit;
  setrlimit(RLIMIT_FSIZE, &small);
  int result = body();
  setrlimit(RLIMIT_FSIZE, &saved);
  signal(SIGXFSZ, oldHandler);
  return result;
}

class FileWriters : public ::testing::Test {
 protected:
  void SetUp() override {
    oldMask = umask(022);
    Put(source.Path("source.bin"), std::string(4096, 's'));
    for (int i = 0; i < 4096; ++i) randomText.push_back(static_cast<char>(rand() & 0xFF));
    Put(source.Path("random.bin"), randomText);
  }
  void TearDown() override { umask(oldMask); }
  TestFolder source;
  NoisePage noise;
  std::string randomText;
  mode_t oldMask = 0;
};

TEST_F(FileWriters, PlantedLinkIsReplacedAndItsVictimKept) {
  for (const Writer& w : Writers(noise.page, source.Path("random.bin"))) {
    SCOPED_TRACE(w.name);
    TestFolder out;
    const std::string victim = out.Path("victim");
    const std::string target = out.Path("out.file");
    Put(victim, "victim's own bytes");
    ASSERT_EQ(symlink(victim.c_str(), target.c_str()), 0);
    EXPECT_EQ(w.write(target), 1);
    EXPECT_EQ(Text(victim), "victim's own bytes");
    EXPECT_TRUE(S_ISREG(ModeOf(target)));
    EXPECT_EQ(ModeOf(target) & 0777, w.newMode);
    EXPECT_EQ(Names(out.path()), (std::set<std::string>{"out.file", "victim"}));
  }
}

TEST_F(FileWriters, SizeLimitFailsAndLeavesNoFile) {
  for (const Writer& w : Writers(noise.page, source.Path("random.bin"))) {
    SCOPED_TRACE(w.name);
    TestFolder out;
    const std::string target = out.Path("out.file");
    EXPECT_EQ(UnderSizeLimit([&] { return w.write(target); }), 0);
    EXPECT_EQ(Names(out.path()), std::set<std::string>{});
    // An older file stays as it was, mode included.
    Put(target, "older content");
    ASSERT_EQ(chmod(target.c_str(), 0640), 0);
    EXPECT_EQ(UnderSizeLimit([&] { return w.write(target); }), 0);
    EXPECT_EQ(Text(target), "older content");
    EXPECT_EQ(ModeOf(target) & 0777, 0640u);
    EXPECT_EQ(Names(out.path()), std::set<std::string>{"out.file"});
  }
}

TEST_F(FileWriters, ExistingFileKeepsItsModeNeverWiderThanItsKind) {
  for (const Writer& w : Writers(noise.page, source.Path("random.bin"))) {
    SCOPED_TRACE(w.name);
    TestFolder out;
    const std::string target = out.Path("out.file");
    Put(target, "");
    ASSERT_EQ(chmod(target.c_str(), 0640), 0);
    EXPECT_EQ(w.write(target), 1);
    EXPECT_EQ(ModeOf(target) & 0777, w.newMode & 0640);
  }
}

// Makes path look modified ageSeconds ago.
void Age(const std::string& path, int ageSeconds) {
  struct timeval times[2];
  gettimeofday(&times[0], nullptr);
  times[0].tv_sec -= ageSeconds;
  times[1] = times[0];
  ASSERT_EQ(utimes(path.c_str(), times), 0);
}

// New files ".<target>.orva-new.XXXXXX": one a killed writer left (old, nobody holds
// it) goes with the next write of the target; a young one and an old one that a living
// writer holds (its flock) stay, and so do names of other targets and of other forms,
// above all the user's own files beside the target, however old.
TEST_F(FileWriters, NewFilesOfKilledWritersAreRemovedByTheNextWrite) {
  for (const Writer& w : Writers(noise.page, source.Path("random.bin"))) {
    SCOPED_TRACE(w.name);
    TestFolder out;
    const std::string target = out.Path("out.file");
    struct {
      const char* name;
      int ageSeconds;
      bool held;
      bool removed;
    } planted[] = {
        {".out.file.orva-new.Ab3xYz", 120, false, true},       // a killed writer's
        {".out.file.orva-new.k9Zq0w", 3600 * 24, false, true},  // one of yesterday's
        {".out.file.orva-new.Q1w2E3", 5, false, false},        // a writer at work a moment ago
        {".out.file.orva-new.Hold01", 120, true, false},       // a slow writer still at work
        {".out.file.orva-new.toolong1", 120, false, false},    // not a new-file name
        {".other.file.orva-new.Ab3xYz", 120, false, false},    // another target's
        {"out.file.backup", 3600, false, false},               // the user's own files
        {"out.file.BACKUP", 3600, false, false},
        {"out.file.202412", 3600, false, false},
        {"out.file.old123", 3600, false, false},
        {"out.file.Ab3xYz", 3600, false, false},
        {".out.file.Ab3xYz", 3600, false, false},
    };
    std::vector<int> holders;
    for (auto& p : planted) {
      Put(out.Path(p.name), "half a document");
      Age(out.Path(p.name), p.ageSeconds);
      if (p.held) {
        int fd = open(out.Path(p.name).c_str(), O_RDWR);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(flock(fd, LOCK_EX), 0);
        holders.push_back(fd);
      }
    }
    EXPECT_EQ(w.write(target), 1);
    for (auto& p : planted) EXPECT_EQ(ModeOf(out.Path(p.name)) == 0, p.removed) << p.name;
    EXPECT_TRUE(S_ISREG(ModeOf(target)));
    for (int fd : holders) close(fd);
  }
}

// A zip writer killed (SIGKILL) while its archive is half written leaves its new file
// behind; once that is two minutes old, the next write of the archive removes it.
TEST_F(FileWriters, NewFileOfAKilledZipWriterGoesWithTheNextWrite) {
  TestFolder out;
  const std::string target = out.Path("out.zip");
  const std::string entry = source.Path("random.bin");
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(ready[0]);
    ZipHandle* zip = ZipOpen(target.c_str(), 0);
    char added = zip && ZipAddFile(zip, entry.c_str(), "entry") ? '1' : '0';
    if (write(ready[1], &added, 1) == 1) pause();  // killed here, the archive never closed
    _exit(1);
  }
  close(ready[1]);
  char added = 0;
  EXPECT_EQ(read(ready[0], &added, 1), 1);  // or 0 should the child have died
  close(ready[0]);
  kill(child, SIGKILL);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_EQ(added, '1');
  const std::set<std::string> left = Names(out.path());
  ASSERT_EQ(left.size(), 1u);
  const std::string leftover = *left.begin();
  EXPECT_EQ(leftover.rfind(".out.zip.orva-new.", 0), 0u) << leftover;
  Age(out.Path(leftover), 120);
  ZipHandle* zip = ZipOpen(target.c_str(), 0);
  EXPECT_EQ(ZipAddFile(zip, entry.c_str(), "entry"), 1);
  EXPECT_EQ(ZipClose(zip), 1);
  EXPECT_EQ(Names(out.path()), std::set<std::string>{"out.zip"});
}

// A device or FIFO at the output name is neither written through nor replaced.
TEST_F(FileWriters, SpecialFilesAreLeftAlone) {
  TestFolder out;
  const std::string fifo = out.Path("fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  for (const Writer& w : Writers(noise.page, source.Path("random.bin"))) {
    SCOPED_TRACE(w.name);
    EXPECT_EQ(w.write(fifo), 0);
    EXPECT_TRUE(S_ISFIFO(ModeOf(fifo)));
    EXPECT_EQ(w.write(out.path() + "/"), 0);
  }
  EXPECT_EQ(Names(out.path()), std::set<std::string>{"fifo"});
}

// FaxConvert writes all four files beside one base path: links planted at each of the
// four names keep their victims, and a base path without a name writes nothing.
TEST_F(FileWriters, FaxConvertReplacesLinksAtEveryName) {
  uint32_t size = 0;
  uint8_t* sff = SFFWrite(noise.page, 1, &size);
  ASSERT_NE(sff, nullptr);
  TestFolder out;
  for (const char* ext : {".pdf", ".tif", ".png", ".sff"}) {
    Put(out.Path(std::string("victim") + ext), "victim");
    ASSERT_EQ(symlink(out.Path(std::string("victim") + ext).c_str(), out.Path(std::string("j") + ext).c_str()), 0);
  }
  EXPECT_EQ(FaxConvert(sff, static_cast<int32_t>(size), out.Path("j.tif").c_str(), 15, nullptr), 15);
  for (const char* ext : {".pdf", ".tif", ".png", ".sff"}) {
    EXPECT_EQ(Text(out.Path(std::string("victim") + ext)), "victim") << ext;
    EXPECT_TRUE(S_ISREG(ModeOf(out.Path(std::string("j") + ext)))) << ext;
  }
  EXPECT_EQ(FaxConvert(sff, static_cast<int32_t>(size), (out.path() + "/").c_str(), 15, nullptr), 0);
  EXPECT_EQ(Names(out.path()).size(), 8u);
  free(sff);
}

}  // namespace
