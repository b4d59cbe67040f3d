// Temporary files: the name form, the extension rule, the private folder, exclusive
// creation that does not follow a link planted at a name, and names planted in the
// shared temporary folder (the old predictable form, a squatter at the private
// folder's name) that never stop a caller, nor make a process leave a folder behind.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <set>
#include <string>
#include <vector>

#include "common/files.h"
#include "platform/own_place.h"
#include "support/temp_folder.h"

namespace {

// The temporary folder is fixed at the first call of a process: one for the program.
class TempEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    folder_ = new TempFolder;
    setenv("TMPDIR", folder_->Path().c_str(), 1);
  }
  void TearDown() override { delete folder_; }
  static TempFolder* folder_;
};
TempFolder* TempEnvironment::folder_ = nullptr;
const auto* const kTempEnvironment = ::testing::AddGlobalTestEnvironment(new TempEnvironment);

std::string Hex8(unsigned value) {
  char text[9];
  snprintf(text, sizeof text, "%08x", value);
  return text;
}

std::string PrivateFolder() { return TempEnvironment::folder_->Sub("orva-" + std::to_string(getuid())); }

bool IsHex(const std::string& text) { return text.find_first_not_of("0123456789abcdef") == std::string::npos; }

// While it lives, the temporary folder is a shared one (mode 1777, as /tmp): what others
// put there is not ours to clear away.
class SharedTempFolder {
 public:
  SharedTempFolder() { chmod(TempEnvironment::folder_->Path().c_str(), 01777); }
  ~SharedTempFolder() { chmod(TempEnvironment::folder_->Path().c_str(), 0700); }
};

// Files at the private folder's name and at every numbered fallback's name (for a
// squatter to plant); the private folder itself is kept aside meanwhile.
class AllPrivateNamesSquatted {
 public:
  AllPrivateNamesSquatted() : saved_(PrivateFolder() + ".saved") {
    rename(PrivateFolder().c_str(), saved_.c_str());
    for (const std::string& name : Names()) WriteFileBytes(name, "a squatter's file");
  }
  ~AllPrivateNamesSquatted() {
    for (const std::string& name : Names()) unlink(name.c_str());
    rename(saved_.c_str(), PrivateFolder().c_str());
  }
  static std::vector<std::string> Names() {
    std::vector<std::string> names = {PrivateFolder()};
    for (int n = 1; n <= kOwnPlaceFallbacks; ++n) names.push_back(PrivateFolder() + "-" + std::to_string(n));
    return names;
  }

 private:
  std::string saved_;
};

std::string MakeTemp(const char* extension) {
  char name[PATH_MAX];
  FILE* f = FileCreateTemp(name, sizeof name, extension);
  if (!f) return std::string();
  fclose(f);
  return name;
}

}  // namespace

TEST(FileCreateTemp, NameFormAndExtensions) {
  struct Row {
    const char* extension;
    const char* suffix;
  } rows[] = {{".tif", ".tif"}, {"tif", ".tif"}, {nullptr, ".tmp"}, {"", ".tmp"}};
  std::set<std::string> names;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.suffix);
    char name[PATH_MAX];
    FILE* f = FileCreateTemp(name, sizeof name, r.extension);
    ASSERT_NE(f, nullptr);
    const std::string path = name;
    const std::string folder = PrivateFolder() + "/";
    ASSERT_EQ(path.substr(0, folder.size()), folder);
    const std::string file = path.substr(folder.size());
    ASSERT_EQ(file.size(), 4u + 16u + 4u) << file;
    EXPECT_EQ(file.substr(0, 4), "orva");
    EXPECT_TRUE(IsHex(file.substr(4, 16))) << file;
    EXPECT_EQ(file.substr(20), r.suffix);
    names.insert(path);
    fputs("data", f);
    fclose(f);
    EXPECT_EQ(ReadFileBytes(name), "data");
    struct stat st;
    ASSERT_EQ(stat(name, &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(lstat(PrivateFolder().c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);
  }
  EXPECT_EQ(names.size(), 4u);
  FILE* unnamed = FileCreateTemp(nullptr, 0, "x");
  ASSERT_NE(unnamed, nullptr);
  fclose(unnamed);
  for (const std::string& n : names) unlink(n.c_str());
}

// Names in the old predictable form ("orva<thread><counter>") planted by the hundred
// thousand in the shared folder never stop a call.
TEST(FileCreateTemp, PlantedNamesNeverStopIt) {
  const std::string shared = TempEnvironment::folder_->Path() + "/";
  const std::string thread = Hex8(static_cast<unsigned>(gettid()));
  constexpr unsigned kPlanted = 100100;
  for (unsigned counter = 0; counter < kPlanted; ++counter) {
    int fd = open((shared + "orva" + thread + Hex8(counter) + ".tif").c_str(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    close(fd);
  }
  for (int i = 0; i < 20; ++i) {
    std::string made = MakeTemp("tif");
    ASSERT_FALSE(made.empty());
    EXPECT_EQ(made.substr(0, PrivateFolder().size()), PrivateFolder());
    unlink(made.c_str());
  }
  for (unsigned counter = 0; counter < kPlanted; ++counter) {
    unlink((shared + "orva" + thread + Hex8(counter) + ".tif").c_str());
  }
}

// Someone else's folder, a link or a file at the private folder's name in the shared
// folder: the files go to a private folder of this user's own instead, never
// through the link.
TEST(FileCreateTemp, SquattedPrivateFolderIsNotUsed) {
  SharedTempFolder shared;
  const std::string own = PrivateFolder();
  const std::string saved = own + ".saved";
  ASSERT_EQ(rename(own.c_str(), saved.c_str()), 0);
  TempFolder elsewhere;
  ASSERT_EQ(symlink(elsewhere.Path().c_str(), own.c_str()), 0);
  std::string made = MakeTemp("pdf");
  ASSERT_FALSE(made.empty());
  EXPECT_NE(made.substr(0, own.size() + 1), own + "/");
  const std::string folder = made.substr(0, made.rfind('/'));
  struct stat st;
  ASSERT_EQ(lstat(folder.c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_EQ(st.st_uid, getuid());
  unlink(made.c_str());
  ASSERT_EQ(unlink(own.c_str()), 0);
  ASSERT_EQ(rename(saved.c_str(), own.c_str()), 0);
  EXPECT_EQ(rmdir(folder.c_str()), 0);
  EXPECT_EQ(rmdir(elsewhere.Path().c_str()), 0) << "nothing went through the link";
  mkdir(elsewhere.Path().c_str(), 0700);
}

// Names in the shared temporary folder.
std::set<std::string> SharedNames() {
  std::set<std::string> names;
  if (DIR* dir = opendir(TempEnvironment::folder_->Path().c_str())) {
    while (dirent* e = readdir(dir)) names.insert(e->d_name);
    closedir(dir);
  }
  return names;
}

// A process that had to make a folder of its own beside a squatted private folder (and
// squatted fallbacks) takes it away again when it ends.
TEST(FileCreateTemp, FallbackFolderGoesWhenTheProcessEnds) {
  const std::string own = PrivateFolder();
  unlink(MakeTemp("tif").c_str());  // the private folder exists
  SharedTempFolder shared;
  AllPrivateNamesSquatted squatted;
  const std::set<std::string> before = SharedNames();
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const std::string made = MakeTemp("pdf");
    const bool elsewhere = !made.empty() && made.rfind(own + "/", 0) != 0;
    unlink(made.c_str());
    exit(elsewhere ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(SharedNames(), before);
}

// A forked child's exit removes only what the child made: the fallback folder its
// parent made, and still uses, stays.
TEST(FileCreateTemp, ChildExitLeavesTheParentsFallbackFolder) {
  unlink(MakeTemp("tif").c_str());
  SharedTempFolder shared;
  AllPrivateNamesSquatted squatted;
  const std::string made = MakeTemp("tif");
  ASSERT_FALSE(made.empty());
  const std::string folder = made.substr(0, made.rfind('/'));
  ASSERT_EQ(folder.rfind(PrivateFolder() + "."), 0u) << folder;  // the process's own
  ASSERT_EQ(unlink(made.c_str()), 0);  // the folder is empty, as at a process's end
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) exit(0);  // runs the exit handlers
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  struct stat st;
  EXPECT_EQ(lstat(folder.c_str(), &st), 0) << "the child removed its parent's folder";
  const std::string again = MakeTemp("tif");
  EXPECT_EQ(again.rfind(folder + "/", 0), 0u) << again;
  unlink(again.c_str());
}

TEST(FileCreateTemp, ANameThatDoesNotFitCreatesNothing) {
  char small[8] = "x";
  EXPECT_EQ(FileCreateTemp(small, sizeof small, "tif"), nullptr);
  EXPECT_STREQ(small, "");
}
