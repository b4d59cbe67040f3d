// Keys and paths that must come back as they went in: a key path that is empty once
// its separators are dropped names no key under any root, a stored relative path is
// read against the program's folder, a profile path set under a base folder reads
// back the same, and a replaced virtual path that does not fit is refused, not cut.
#include <gtest/gtest.h>
#include <limits.h>
#include <stdio.h>
#include <unistd.h>

#include <string>

#include "common/files.h"
#include "common/profile.h"
#include "common/registry.h"
#include "common/system.h"
#include "platform/last_error.h"
#include "platform/registry_store.h"
#include "support/log_capture.h"
#include "support/profile_fixture.h"

namespace {

std::string ProgramFolder() {
  char program[PATH_MAX];
  return ModuleFolder(nullptr, program, sizeof program) ? program : "";
}

// Runs with the current folder somewhere else, and back.
class ElsewhereFolder {
 public:
  explicit ElsewhereFolder(const char* folder) {
    if (!getcwd(saved_, sizeof saved_)) saved_[0] = 0;
    ok_ = chdir(folder) == 0;
  }
  ~ElsewhereFolder() {
    if (saved_[0] && chdir(saved_) != 0) perror("chdir");
  }
  bool ok() const { return ok_; }

 private:
  char saved_[PATH_MAX];
  bool ok_ = false;
};

}  // namespace

TEST_F(ProfileTest, KeyPathsThatNameNoKeyAreRefusedUnderEveryRoot) {
  EnvSetting user("XDG_DATA_HOME", tmp_.Sub("user").c_str());
  ASSERT_EQ(RegSetDefaultValue(HKEY_CLASSES_ROOT, ".zra", "ORVA.Adapter"), 1);
  ASSERT_EQ(RegCreateKeyPath(HKEY_CURRENT_USER, "SOFTWARE\\a"), 1);
  ASSERT_EQ(RegCreateKeyPath(HKEY_LOCAL_MACHINE, "SOFTWARE\\b"), 1);
  const RegKeyRoot roots[] = {HKEY_CLASSES_ROOT, HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE};
  const char* const subkeys[] = {"", "\\", "\\\\\\"};
  char buf[16];
  for (RegKeyRoot root : roots) {
    for (const char* subkey : subkeys) {
      SCOPED_TRACE(std::to_string(static_cast<int>(root)) + " '" + subkey + "'");
      struct {
        const char* what;
        int result;
      } calls[] = {
          {"RegDeleteKeyTree", RegDeleteKeyTree(root, subkey)},
          {"RegCreateKeyPath", RegCreateKeyPath(root, subkey)},
          {"RegSetDefaultValue", RegSetDefaultValue(root, subkey, "x")},
          {"RegWriteValue", RegWriteValue(root, subkey, "v", "x", -1, REG_SZ)},
          {"RegReadValue", RegReadValue(root, subkey, "v", buf, sizeof buf, nullptr)},
      };
      for (const auto& call : calls) EXPECT_EQ(call.result, 0) << call.what;
      EXPECT_EQ(RegDeleteKeyTree(root, subkey), 0);
      EXPECT_EQ(PlatformGetLastError(), kErrorInvalidParameter);
    }
  }
  EXPECT_EQ(PlatformRegKeyExists(RegRootLocalMachine, "SOFTWARE\\Classes\\.zra"), 1);
  EXPECT_EQ(PlatformRegKeyExists(RegRootCurrentUser, "SOFTWARE\\a"), 1);
  EXPECT_EQ(PlatformRegKeyExists(RegRootLocalMachine, "SOFTWARE\\b"), 1);
}

TEST_F(ProfileTest, StoredPathsComeBackAsTheyWentIn) {
  EnvSetting user("XDG_DATA_HOME", tmp_.Sub("user").c_str());
  const std::string program = ProgramFolder();
  ASSERT_FALSE(program.empty());
  struct Case {
    const char* basedir;  // null: none
    std::string path;
    const char* stored;   // what the profile holds afterwards
  } cases[] = {
      {nullptr, "/srv/x/spool/", "/srv/x/spool/"},
      {"/srv/orva/", "/srv/orva/spool/in/", "spool/in/"},
      {"/srv/orva/", "/SRV/ORVA/spool/in/", "spool/in/"},
      {"/srv/orva/", "/elsewhere/in/", "/elsewhere/in/"},
      {"/srv/orva", "/srv/orva/spool", "/srv/orva/spool"},  // the rest would not be relative
      {"/srv/orva", "/srv/orvaspool", "spool"},              // joined as text, as the getter does
      {"/srv/orva/", "/srv/orva/", "/srv/orva/"},            // nothing left to keep
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    WriteProfile(c.basedir ? std::string("[main]\r\nbasedir=") + c.basedir + "\r\n" : std::string());
    ProfileResetForTest();
    ASSERT_EQ(ProfileSetPath("spool", "fax.in", c.path.c_str()), 1);
    EXPECT_NE(ProfileText().find(std::string("fax.in=") + c.stored + "\r\n"), std::string::npos) << ProfileText();
    char buf[PATH_MAX];
    std::string expected = c.path;
    if (std::string(c.stored) == "spool/in/") expected = std::string(c.basedir) + "spool/in/";
    EXPECT_EQ(std::string(ProfileGetPath("spool", "fax.in", buf, sizeof buf)), expected);
  }

  // The registry keeps a path inside the program's folder relative to it, and reads it
  // back against that folder whatever the current folder.
  struct RegCase {
    std::string path;
    const char* stored;
  } regCases[] = {
      {program + "spool/x", "spool/x"},
      {program, ""},
      {"/elsewhere/y", "/elsewhere/y"},
  };
  ElsewhereFolder elsewhere("/");
  ASSERT_TRUE(elsewhere.ok());
  for (const RegCase& c : regCases) {
    SCOPED_TRACE(c.path);
    ASSERT_EQ(RegSetPath(1, "Paths\\p", c.path.c_str()), 1);
    char stored[PATH_MAX], buf[PATH_MAX];
    ASSERT_EQ(RegGetString("Paths\\p", stored, sizeof stored), 1);
    EXPECT_STREQ(stored, c.stored);
    ASSERT_EQ(RegGetPath("Paths\\p", buf, sizeof buf), 1);
    EXPECT_EQ(std::string(buf), c.path);
  }
}

TEST_F(ProfileTest, AReplacedVirtualPathThatDoesNotFitIsRefused) {
  WriteProfile("[spool]\r\nfax.out=/var/spool/orva/fax.out/\r\n");
  struct Case {
    const char* text;
    size_t size;
    const char* result;
    int replaced;
  } cases[] = {
      {"/fax.out/report.pdf", 64, "/var/spool/orva/fax.out/report.pdf", 1},
      {"/fax.out/report.pdf", 35, "/var/spool/orva/fax.out/report.pdf", 1},  // exactly fits
      {"/fax.out/report.pdf", 34, "/fax.out/report.pdf", 0},
      {"a /fax.out/1 b /fax.out/2", 40, "a /fax.out/1 b /fax.out/2", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " in " + std::to_string(c.size));
    LogCapture log;
    char text[128];
    snprintf(text, sizeof text, "%s", c.text);
    EXPECT_EQ(ReplaceVirtualPaths(text, c.size), c.replaced);
    EXPECT_STREQ(text, c.result);
    EXPECT_EQ(log.Contains("does not fit"), c.replaced == 0);
  }
}
