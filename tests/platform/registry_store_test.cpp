// The SQLite registry store: Windows key rules, typed values, size answers, trees.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "platform/last_error.h"
#include "platform/registry_store.h"

namespace {
// Runs the registry store on two fresh folders, one for the machine root and one for the user
// root, so every test starts without keys. Tests write through the store's functions and read back
// through them or through Text. A failing call returns 0 and leaves its reason in the last error,
// which the tests read straight afterwards, before another call can replace it.
class RegistryStore : public ::testing::Test {
 protected:
  std::string dir;
  void SetUp() override {
    char tmpl[] = "/tmp/orva-reg-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
    setenv("ORVA_COMMON_APPDATA", (dir + "/machine").c_str(), 1);
    setenv("XDG_DATA_HOME", (dir + "/user").c_str(), 1);
  }
  void TearDown() override { EXPECT_EQ(system(("rm -rf '" + dir + "'").c_str()), 0); }
};

std::string Text(RegRoot root, const char* key, const char* name) {
  char buf[256];
  uint32_t size = sizeof buf - 1, type = 0;
  if (!PlatformRegGetValue(root, key, name, &type, buf, &size)) return "<missing>";
  // The size includes a text's terminating zero, so comparisons must include it too.
  return std::string(buf, size);
}
}  // namespace

TEST_F(RegistryStore, KeysAndNamesIgnoreCase) {
  EXPECT_EQ(PlatformRegKeyExists(RegRootLocalMachine, "SOFTWARE\\A"), 0);
  EXPECT_EQ(PlatformGetLastError(), kErrorFileNotFound);
  ASSERT_EQ(PlatformRegCreateKey(RegRootLocalMachine, "SOFTWARE\\Korridan Works\\ORVADM"), 1);
  EXPECT_EQ(PlatformRegKeyExists(RegRootLocalMachine, "software\\KORRIDAN WORKS"), 1);  // parents exist too
  // A leading and a trailing backslash do not change which key is meant.
  EXPECT_EQ(PlatformRegKeyExists(RegRootLocalMachine, "\\software\\korridan works\\orvadm\\"), 1);
  EXPECT_EQ(PlatformRegKeyExists(RegRootCurrentUser, "SOFTWARE\\Korridan Works\\ORVADM"), 0);  // another root
  // Size 2 is the letter and its terminating zero; the store keeps the bytes it is given.
  ASSERT_EQ(PlatformRegSetValue(RegRootLocalMachine, "software\\korridan works\\orvadm", "Path", RegTypeSz, "x", 2), 1);
  EXPECT_EQ(Text(RegRootLocalMachine, "SOFTWARE\\KORRIDAN WORKS\\ORVADM", "PATH"), std::string("x\0", 2));
}

TEST_F(RegistryStore, ValuesKeepTypeAndSize) {
  ASSERT_EQ(PlatformRegCreateKey(RegRootCurrentUser, "K"), 1);
  uint32_t seven = 7;
  ASSERT_EQ(PlatformRegSetValue(RegRootCurrentUser, "K", "n", RegTypeDword, &seven, 4), 1);
  // Begins with a zero byte, so a store that treated the data as text would lose all three bytes.
  ASSERT_EQ(PlatformRegSetValue(RegRootCurrentUser, "K", "b", RegTypeBinary, "\0\1\2", 3), 1);
  // The size works both ways: it goes in as the buffer's capacity and comes back as the value's
  // length.
  uint32_t type = 0, value = 0, size = sizeof value;
  ASSERT_EQ(PlatformRegGetValue(RegRootCurrentUser, "K", "N", &type, &value, &size), 1);
  EXPECT_EQ(type, RegTypeDword);
  EXPECT_EQ(value, 7u);
  char two[2];
  size = sizeof two;
  // Too small a buffer fails, yet size becomes 3, so a caller can make room and ask again.
  EXPECT_EQ(PlatformRegGetValue(RegRootCurrentUser, "K", "b", &type, two, &size), 0);
  EXPECT_EQ(PlatformGetLastError(), kErrorMoreData);
  EXPECT_EQ(size, 3u);
  size = 0;
  // With no buffer this is a pure question for the size, and it succeeds even though size goes in
  // as 0.
  EXPECT_EQ(PlatformRegGetValue(RegRootCurrentUser, "K", "b", &type, nullptr, &size), 1);
  EXPECT_EQ(size, 3u);
  EXPECT_EQ(PlatformRegGetValue(RegRootCurrentUser, "K", "none", &type, two, &size), 0);
  EXPECT_EQ(PlatformGetLastError(), kErrorFileNotFound);
  // Setting a value does not create its key; PlatformRegCreateKey has to come first.
  EXPECT_EQ(PlatformRegSetValue(RegRootCurrentUser, "Missing", "n", RegTypeDword, &seven, 4), 0);
  EXPECT_EQ(PlatformGetLastError(), kErrorFileNotFound);
  EXPECT_EQ(PlatformRegDeleteValue(RegRootCurrentUser, "K", "B"), 1);
  EXPECT_EQ(PlatformRegDeleteValue(RegRootCurrentUser, "K", "B"), 0);
}

TEST_F(RegistryStore, DeleteTreeTakesOnlyItsOwnSubkeys) {
  // The siblings are names that a loose match for A\B would take along: BB shares its beginning
  // without a backslash following, and _ and % are wildcards in an SQL LIKE pattern.
  for (const char* k : {"A\\B\\C", "A\\B_x", "A\\BB", "A\\B%"}) ASSERT_EQ(PlatformRegCreateKey(RegRootLocalMachine, k), 1);
  uint32_t one = 1;
  ASSERT_EQ(PlatformRegSetValue(RegRootLocalMachine, "A\\B\\C", "v", RegTypeDword, &one, 4), 1);
  EXPECT_EQ(PlatformRegDeleteKeyTree(RegRootLocalMachine, "a\\b"), 1);
  EXPECT_EQ(PlatformRegKeyExists(RegRootLocalMachine, "A\\B\\C"), 0);
  EXPECT_EQ(PlatformRegKeyExists(RegRootLocalMachine, "A\\B"), 0);
  EXPECT_EQ(Text(RegRootLocalMachine, "A\\B\\C", "v"), "<missing>");
  for (const char* k : {"A\\B_x", "A\\BB", "A\\B%"}) EXPECT_EQ(PlatformRegKeyExists(RegRootLocalMachine, k), 1) << k;
  // The tree is already gone, and deleting a missing key reports failure.
  EXPECT_EQ(PlatformRegDeleteKeyTree(RegRootLocalMachine, "A\\B"), 0);
}

TEST_F(RegistryStore, EnumeratesDirectSubkeysInOrder) {
  // Creating P\two\deep also creates P\two, which must be listed once, while deep itself is no
  // direct subkey of P.
  for (const char* k : {"P\\one", "P\\two\\deep", "P\\three", "Q\\other"}) ASSERT_EQ(PlatformRegCreateKey(RegRootLocalMachine, k), 1);
  char name[16];
  std::string seen;
  for (uint32_t i = 0; PlatformRegEnumSubkey(RegRootLocalMachine, "p", i, name, sizeof name); ++i) seen += std::string(name) + ",";
  // This is the order of creation; sorting by name would put three before two.
  EXPECT_EQ(seen, "one,two,three,");
  // The loop ends on any 0, so this tells a finished list from a call that failed.
  EXPECT_EQ(PlatformGetLastError(), kErrorNoMoreItems);
  char small[3];
  // Index 2 is "three", which needs six bytes with its zero. The answer must be that the buffer is
  // short, not that the list has ended.
  EXPECT_EQ(PlatformRegEnumSubkey(RegRootLocalMachine, "P", 2, small, sizeof small), 0);
  EXPECT_EQ(PlatformGetLastError(), kErrorMoreData);
}

TEST_F(RegistryStore, UnwritableStoreFailsWithAnError) {
  std::string file = dir + "/plain-file";
  ASSERT_EQ(system(("touch '" + file + "'").c_str()), 0);
  setenv("ORVA_COMMON_APPDATA", (file + "/sub").c_str(), 1);  // a folder below a file cannot exist
  EXPECT_EQ(PlatformRegCreateKey(RegRootLocalMachine, "K"), 0);
  EXPECT_NE(PlatformGetLastError(), 0u);
  // An unreachable store answers that the key does not exist.
  EXPECT_EQ(PlatformRegKeyExists(RegRootLocalMachine, "K"), 0);
}
