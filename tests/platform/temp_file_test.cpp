// Named temporary files: prefix and extension kept, unique, private, and a clear
// refusal when the folder is missing or the name does not fit.
#include "platform/temp_file.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <set>
#include <string>

namespace {

// Creates temporary files in a fresh folder named by TMPDIR, so that whole paths can be compared
// and removing the folder removes the files. The tests look at the form of the name, the state of
// the new file and its uniqueness. For refused calls they check that the path buffer comes back
// empty.
class TempFileTest : public ::testing::Test {
 protected:
  std::string dir;
  void SetUp() override {
    char tmpl[] = "/tmp/orva-tempfile-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
    setenv("TMPDIR", dir.c_str(), 1);
  }
  void TearDown() override { EXPECT_EQ(system(("rm -rf '" + dir + "'").c_str()), 0); }
};

TEST_F(TempFileTest, NamesCarryPrefixAndExtension) {
  struct Case {
    const char* prefix;
    const char* extension;
    // The expected ending, dot included. A null and an empty extension both mean that not even a
    // dot is added.
    const char* suffix;
  } cases[] = {{"faxTmp", "tif", ".tif"}, {"VM_", "tmp", ".tmp"}, {"x", nullptr, ""}, {"", "", ""}};
  for (const Case& c : cases) {
    char path[512];
    ASSERT_EQ(PlatformCreateTempFile(path, sizeof path, c.prefix, c.extension), 1) << c.prefix;
    std::string name = path;
    std::string head = dir + "/" + c.prefix;
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // test.
    EXPECT_EQ(name.rfind(head, 0), 0u) << name;
    // Six unique characters stand between prefix and suffix: for faxTmp and tif the file name has
    // 6 + 6 + 4 = 16 characters.
    EXPECT_EQ(name.size(), head.size() + 6 + strlen(c.suffix)) << name;
    EXPECT_EQ(name.substr(name.size() - strlen(c.suffix)), c.suffix) << name;
    struct stat st;
    ASSERT_EQ(stat(path, &st), 0);
    EXPECT_EQ(st.st_size, 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
  }
}

TEST_F(TempFileTest, EveryCallMakesANewFile) {
  std::set<std::string> names;
  for (int i = 0; i < 200; ++i) {
    char path[512];
    ASSERT_EQ(PlatformCreateTempFile(path, sizeof path, "fax", "tif"), 1);
    // The set drops duplicates, so a repeated path would leave fewer than 200 entries.
    names.insert(path);
  }
  EXPECT_EQ(names.size(), 200u);
}

TEST_F(TempFileTest, RefusesWhatCannotBeMade) {
  // Eight bytes cannot hold the folder's path, let alone the name; the starting x shows whether
  // the buffer is emptied.
  char small[8] = "x";
  EXPECT_EQ(PlatformCreateTempFile(small, sizeof small, "faxTmp", "tif"), 0);
  EXPECT_STREQ(small, "");
  // A missing folder makes the call fail; it is not created on the way.
  setenv("TMPDIR", (dir + "/missing").c_str(), 1);
  char path[512] = "x";
  EXPECT_EQ(PlatformCreateTempFile(path, sizeof path, "fax", "tif"), 0);
  EXPECT_STREQ(path, "");
}

}  // namespace
