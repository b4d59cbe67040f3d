// Temporary files: the name form, the extension rule, exclusive creation that does
// not follow a link planted at the next name.
#include <gtest/gtest.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "common/files.h"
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

}  // namespace

// First test of the program: the counter starts at 0.
TEST(FileCreateTemp, NameFormAndExtensions) {
  const TempFolder& tmp = *TempEnvironment::folder_;
  const std::string thread = Hex8(static_cast<unsigned>(gettid()));
  struct Row {
    const char* extension;
    std::string name;
  } rows[] = {
      {".tif", "orva" + thread + "00000000.tif"},
      {"tif", "orva" + thread + "00000001.tif"},
      {nullptr, "orva" + thread + "00000002.tmp"},
      {"", "orva" + thread + "00000003.tmp"},
  };
  for (const Row& r : rows) {
    char name[PATH_MAX];
    FILE* f = FileCreateTemp(name, sizeof name, r.extension);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(std::string(name), tmp.Sub(r.name));
    fputs("data", f);
    fclose(f);
    EXPECT_EQ(ReadFileBytes(name), "data");
    struct stat st;
    ASSERT_EQ(stat(name, &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
  }
  FILE* unnamed = FileCreateTemp(nullptr, 0, "x");
  ASSERT_NE(unnamed, nullptr);
  fclose(unnamed);
}

TEST(FileCreateTemp, TakenNamesAndPlantedLinksAreSkipped) {
  TempFolder tmp;
  char name[PATH_MAX];
  FILE* f = FileCreateTemp(name, sizeof name, "pdf");
  ASSERT_NE(f, nullptr);
  fclose(f);
  // Names are in the temporary folder chosen at the first call; plant at the next two.
  const std::string folder = std::string(name).substr(0, std::string(name).rfind('/') + 1);
  const std::string stem = std::string(name).substr(folder.size(), 12);
  unsigned counter = static_cast<unsigned>(std::stoul(std::string(name).substr(folder.size() + 12, 8), nullptr, 16));
  const std::string link = folder + stem + Hex8(counter + 1) + ".pdf";
  const std::string taken = folder + stem + Hex8(counter + 2) + ".pdf";
  const std::string target = tmp.Sub("target");
  ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
  WriteFileBytes(taken, "keep");
  f = FileCreateTemp(name, sizeof name, "pdf");
  ASSERT_NE(f, nullptr);
  fputs("new", f);
  fclose(f);
  EXPECT_EQ(std::string(name), folder + stem + Hex8(counter + 3) + ".pdf");
  EXPECT_FALSE(FileExists(target.c_str()));  // the link was not followed
  struct stat st;
  ASSERT_EQ(lstat(link.c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(ReadFileBytes(taken), "keep");
  unlink(link.c_str());
  unlink(taken.c_str());
  unlink(name);
}

TEST(FileCreateTemp, ANameThatDoesNotFitCreatesNothing) {
  char small[8] = "x";
  EXPECT_EQ(FileCreateTemp(small, sizeof small, "tif"), nullptr);
  EXPECT_STREQ(small, "");
}
