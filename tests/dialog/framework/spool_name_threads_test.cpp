// Spool names: the number part is what gets shortened, a taken name (or a companion
// file of it, or a link planted at it) moves the new document to "_2", "_3", ..., and
// dialogs that reserve the same name at the same moment all end up with names of
// their own.
#include "dialog/framework/spool_name.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

const char* const kCompanions[] = {".tif", ".png", nullptr};

class SpoolName : public testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/spool_name_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir = pattern;
  }
  void TearDown() override { EXPECT_EQ(system(("rm -rf '" + dir + "'").c_str()), 0); }
  SpoolPathOf InFolder() {
    return [this](const std::string& fileName) { return dir + "/" + fileName; };
  }
  void Touch(const std::string& name, const std::string& content = "") {
    std::ofstream(dir + "/" + name) << content;
  }
  std::string Read(const std::string& name) {
    std::ifstream in(dir + "/" + name);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  std::string dir;
};

TEST_F(SpoolName, NumberPartIsShortenedNeverTheRest) {
  const struct {
    const char* number;
    const char* suffix;
    size_t maxStem;
    const char* stem;
  } kCases[] = {
      {"0301", "", 59, "fax_(0301)"},
      {"+49 30/12", "", 59, "fax_(p49_30s12)"},                // made safe as a file name
      {"0123456789", "", 12, "fax_(012345)"},                  // the closing bracket stays
      {"0123456789", "_2", 12, "fax_(0123)_2"},                // room for the suffix
      {"0123456789", "_1000", 8, "fax_()_1"},                  // only the fixed parts fit: cut at the end
  };
  for (const auto& c : kCases) {
    SpoolNameForm form = {"fax_(", c.number, ")", c.maxStem, ".pdf", kCompanions};
    EXPECT_EQ(SpoolNameStem(form, c.suffix), c.stem) << c.number << " " << c.suffix;
  }
}

TEST_F(SpoolName, TakenNamesMoveTheNewDocumentOn) {
  const struct {
    std::vector<std::string> present;
    const char* stem;
  } kCases[] = {
      {{}, "msg"},
      {{"msg.pdf"}, "msg_2"},
      {{"msg.tif"}, "msg_2"},  // a companion left by an earlier document
      {{"msg.pdf", "msg_2.png"}, "msg_3"},
      {{"other.pdf"}, "msg"},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(system(("rm -f '" + dir + "'/*").c_str()), 0);
    for (const std::string& name : c.present) Touch(name, "old");
    SpoolNameForm form = {"msg", "", "", 59, ".pdf", kCompanions};
    std::string stem = SpoolNameReserve(form, InFolder());
    EXPECT_EQ(stem, c.stem);
    struct stat info;
    ASSERT_EQ(lstat((dir + "/" + stem + ".pdf").c_str(), &info), 0) << stem;
    EXPECT_TRUE(S_ISREG(info.st_mode));
    EXPECT_EQ(info.st_size, 0);  // the reserving file is new and empty
    for (const std::string& name : c.present) EXPECT_EQ(Read(name), "old") << name;
  }
}

TEST_F(SpoolName, LinkPlantedAtTheNameIsNeitherFollowedNorUsed) {
  Touch("victim", "keep me");
  ASSERT_EQ(symlink((dir + "/victim").c_str(), (dir + "/msg.pdf").c_str()), 0);
  ASSERT_EQ(symlink((dir + "/nowhere").c_str(), (dir + "/msg_2.pdf").c_str()), 0);  // dangling
  SpoolNameForm form = {"msg", "", "", 59, ".pdf", kCompanions};
  EXPECT_EQ(SpoolNameReserve(form, InFolder()), "msg_3");
  EXPECT_EQ(Read("victim"), "keep me");
  struct stat info;
  EXPECT_NE(stat((dir + "/nowhere").c_str(), &info), 0);
}

TEST_F(SpoolName, WithoutAFolderThePlainNameIsGiven) {
  SpoolNameForm form = {"msg", "", "", 59, ".pdf", kCompanions};
  EXPECT_EQ(SpoolNameReserve(form, [](const std::string&) { return std::string(); }), "msg");
}

TEST_F(SpoolName, EmptyReservingFileGoesWhenNoDocumentWasWritten) {
  Touch("empty.pdf");
  Touch("written.pdf", "%PDF");
  SpoolNameDropEmpty(dir + "/empty.pdf");
  SpoolNameDropEmpty(dir + "/written.pdf");
  struct stat info;
  EXPECT_NE(stat((dir + "/empty.pdf").c_str(), &info), 0);
  EXPECT_EQ(Read("written.pdf"), "%PDF");
}

TEST_F(SpoolName, DialogsReservingAtOnceGetNamesOfTheirOwn) {
  constexpr int kDialogs = 16;
  std::vector<std::string> stems(kDialogs);
  std::vector<std::thread> threads;
  for (int i = 0; i < kDialogs; ++i) {
    threads.emplace_back([this, i, &stems] {
      SpoolNameForm form = {"fax_20240305_140709_(", "0309", ")", 123, ".pdf", kCompanions};
      stems[static_cast<size_t>(i)] = SpoolNameReserve(form, InFolder());
    });
  }
  for (std::thread& thread : threads) thread.join();
  std::set<std::string> distinct(stems.begin(), stems.end());
  EXPECT_EQ(distinct.size(), static_cast<size_t>(kDialogs));
  EXPECT_EQ(distinct.count("fax_20240305_140709_(0309)"), 1u);
  EXPECT_EQ(distinct.count("fax_20240305_140709_(0309)_16"), 1u);
}

}  // namespace
