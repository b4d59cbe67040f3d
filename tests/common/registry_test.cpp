// Registry access on the platform store: value paths split at their last '\', the
// buffer rules of a read, the user-before-machine order of the typed getters, lists,
// numbers, paths kept relative to the program's folder, keys and their enumeration.
#include <gtest/gtest.h>
#include <limits.h>
#include <string.h>
#include <unistd.h>

#include <string>

#include "common/registry.h"
#include "common/system.h"
#include "platform/last_error.h"
#include "platform/registry_store.h"
#include "tests/common/support/temp_folder.h"

namespace {

// Runs the registry routines on a store that the fixture redirects into a temporary folder through
// two environment variables. A test writes through the Reg functions and checks in one of two
// ways: with the matching getter, or with Stored, which asks the platform store directly and so
// shows the real key and exact bytes. The tables pair an input with its result and often with the
// error code, which is read right after the call because a later call may replace it. In the
// setters' first argument, 1 selects the user's root and 0 the machine's.
class Registry : public ::testing::Test {
 protected:
  // Must stay the first member. Members are initialised in declaration order and destroyed in
  // reverse, so the folder is there before both settings take paths from it and outlives them.
  TempFolder temp;
  // The two roots get separate subfolders, so a user value and a machine value of the same path
  // stay distinct.
  EnvSetting machine{"ORVA_COMMON_APPDATA", temp.Sub("machine").c_str()};
  EnvSetting user{"XDG_DATA_HOME", temp.Sub("user").c_str()};
};

// The stored bytes of a value, or "<missing>".
std::string Stored(RegRoot root, const std::string& key, const char* name, uint32_t* type = nullptr) {
  char buf[1024];
  // Goes in as the capacity and comes back as the stored length.
  uint32_t size = sizeof buf;
  uint32_t storedType = 0;
  // A failed read of whatever cause ends here, so a value above 1024 bytes would also count as
  // missing.
  if (!PlatformRegGetValue(root, key.c_str(), name, &storedType, buf, &size)) return "<missing>";
  if (type) *type = storedType;
  // Built from the length, not up to the first zero, so terminators and embedded zeroes take part
  // in comparisons: the text "abc" comes back as four bytes.
  return std::string(buf, size);
}

// A std::string so that subkeys can be joined at run time; the macro itself serves where literals
// are pasted together.
const std::string kProduct = REG_PRODUCT_KEY;

TEST_F(Registry, ValuePathSplitsAtItsLastBackslash) {
  struct Case {
    const char* valuePath;
    std::string key;
    const char* name;
  } cases[] = {
      {"Name", kProduct, "Name"},
      {"sub\\Name", kProduct + "\\sub", "Name"},
      {"a\\b\\Name", kProduct + "\\a\\b", "Name"},
      {"sub\\", kProduct + "\\sub", ""},  // the key's default value
  };
  // Each path is also the text stored under it, so a value that landed in the wrong key would show
  // the wrong content.
  for (const Case& c : cases) {
    ASSERT_EQ(RegSetString(1, c.valuePath, c.valuePath), 1) << c.valuePath;
    EXPECT_EQ(PlatformGetLastError(), kErrorSuccess);
    // The terminator belongs to the stored value: "Name" occupies five bytes.
    EXPECT_EQ(Stored(RegRootCurrentUser, c.key, c.name), std::string(c.valuePath) + '\0') << c.valuePath;
    char buf[64];
    ASSERT_EQ(RegGetString(c.valuePath, buf, sizeof buf), 1);
    EXPECT_STREQ(buf, c.valuePath);
  }
}

TEST_F(Registry, ReadLeavesZeroesOrTheBufferAsTheKeyAllows) {
  // The length -1 takes the size from the zero-terminated text. That works for REG_SZ; a REG_DWORD
  // written this way is refused, as a later test shows.
  ASSERT_EQ(RegWriteValue(HKEY_LOCAL_MACHINE, "K", "v", "abc", -1, REG_SZ), 1);
  // With its 20 characters this value cannot fit the 8-byte buffer used below.
  ASSERT_EQ(RegWriteValue(HKEY_LOCAL_MACHINE, "K", "big", std::string(20, 'b').c_str(), -1, REG_SZ), 1);
  struct Case {
    const char* key;
    const char* value;
    int result;
    uint32_t error;
    std::string buffer;
  } cases[] = {
      {"K", "v", 1, kErrorSuccess, std::string("abc\0\0\0\0\0", 8)},
      {"K", "none", 0, kErrorFileNotFound, std::string(8, '\0')},   // key opens: zeroed
      {"K", "big", 0, kErrorMoreData, std::string(8, '\0')},        // too large: zeroed
      {"Nokey", "v", 0, kErrorFileNotFound, std::string(8, '#')},   // key missing: untouched
      {"K\\deeper", "v", 0, kErrorFileNotFound, std::string(8, '#')},
  };
  for (const Case& c : cases) {
    char buf[8];
    // The filler tells the two failures apart: zeroes mean that the key was opened, '#' that the
    // call gave up before touching the buffer.
    memset(buf, '#', sizeof buf);
    uint32_t type = 99;
    EXPECT_EQ(RegReadValue(HKEY_LOCAL_MACHINE, c.key, c.value, buf, sizeof buf, &type), c.result) << c.value;
    EXPECT_EQ(PlatformGetLastError(), c.error) << c.key << " " << c.value;
    // Compares all 8 bytes by length; a C string comparison would stop at the first zero and miss
    // what lies behind it.
    EXPECT_EQ(std::string(buf, sizeof buf), c.buffer) << c.key << " " << c.value;
    // The type is written only on success; after a failure the caller's 99 must still be there.
    EXPECT_EQ(type, c.result ? REG_SZ : 99u);
  }
}

TEST_F(Registry, MissingPathsAndOverlongNamesAreRefused) {
  // The limit of 260 covers key, backslash, name and terminator. With a key of 20 characters the
  // name gets 239: 20 + 1 + 239 is 260, and the terminator makes 261.
  std::string longName(260 - kProduct.size() - 1, 'n');  // joined text would need 261 bytes
  struct Case {
    const char* key;
    const char* value;
  } cases[] = {{nullptr, "v"}, {"", "v"}, {"K", nullptr}, {"K", ""}, {REG_PRODUCT_KEY, longName.c_str()}};
  // Write, read and delete must refuse the same arguments with the same error.
  for (const Case& c : cases) {
    char buf[4];
    EXPECT_EQ(RegWriteValue(HKEY_CURRENT_USER, c.key, c.value, "x", -1, REG_SZ), 0);
    EXPECT_EQ(PlatformGetLastError(), kErrorInvalidParameter);
    EXPECT_EQ(RegReadValue(HKEY_CURRENT_USER, c.key, c.value, buf, sizeof buf, nullptr), 0);
    EXPECT_EQ(PlatformGetLastError(), kErrorInvalidParameter);
    EXPECT_EQ(RegDeleteValuePath(HKEY_CURRENT_USER, c.key, c.value), 0);
    EXPECT_EQ(PlatformGetLastError(), kErrorInvalidParameter);
  }
  // The last case names the product key itself, so a write that created the key before checking
  // the length would be caught here.
  EXPECT_EQ(PlatformRegKeyExists(RegRootCurrentUser, REG_PRODUCT_KEY), 0);
  // One character less makes the joined text exactly 260 bytes with its terminator, the longest
  // accepted.
  std::string fits(longName.size() - 1, 'n');
  EXPECT_EQ(RegWriteValue(HKEY_CURRENT_USER, REG_PRODUCT_KEY, fits.c_str(), "x", -1, REG_SZ), 1);
  uint32_t one = 1;
  // A number has no terminator to measure by, so it needs an explicit length and -1 is an invalid
  // parameter.
  EXPECT_EQ(RegWriteValue(HKEY_CURRENT_USER, "K", "n", &one, -1, REG_DWORD), 0);
  EXPECT_EQ(PlatformGetLastError(), kErrorInvalidParameter);
}

TEST_F(Registry, GettersReadTheUserBeforeTheMachine) {
  ASSERT_EQ(RegSetString(1, "both", "user"), 1);
  ASSERT_EQ(RegSetString(0, "both", "machine"), 1);
  ASSERT_EQ(RegSetString(0, "machineOnly", "machine"), 1);
  ASSERT_EQ(RegSetString(1, "userOnly", "user"), 1);
  // These 14 characters and their terminator need 15 bytes, more than the 10 offered below. The
  // user's value then fails to read and the getter goes on to the machine's, just as if the user
  // had none.
  ASSERT_EQ(RegSetString(1, "userTooBig", "a text too big"), 1);
  ASSERT_EQ(RegSetString(0, "userTooBig", "fits"), 1);
  struct Case {
    const char* valuePath;
    int result;
    const char* text;
  } cases[] = {{"both", 1, "user"},       {"machineOnly", 1, "machine"}, {"userOnly", 1, "user"},
               {"userTooBig", 1, "fits"}, {"neither", 0, ""}};
  for (const Case& c : cases) {
    // Left uninitialised on purpose of the check below: for "neither" the getter itself has to
    // leave an empty text although it returns 0.
    char buf[10];
    EXPECT_EQ(RegGetString(c.valuePath, buf, sizeof buf), c.result) << c.valuePath;
    EXPECT_STREQ(buf, c.text) << c.valuePath;
  }
  ASSERT_EQ(RegSetInt(0, "n", 7), 1);
  EXPECT_EQ(RegGetInt("n"), 7u);
  // The user's number now hides the machine's 7; the largest 32-bit value also shows that nothing
  // is lost to a sign.
  ASSERT_EQ(RegSetInt(1, "n", 0xFFFFFFFFu), 1);
  EXPECT_EQ(RegGetInt("n"), 0xFFFFFFFFu);
  // A missing number reads as 0, so the result alone does not tell it from a stored 0.
  EXPECT_EQ(RegGetInt("none"), 0u);
  // Only the user's value goes, which is why the machine's text shows through in the next read.
  ASSERT_EQ(RegSetString(1, "both", nullptr), 1);  // null deletes
  char buf[10];
  EXPECT_EQ(RegGetString("both", buf, sizeof buf), 1);
  EXPECT_STREQ(buf, "machine");
}

TEST_F(Registry, StringGetterEndsTheTextWithinTheBuffer) {
  ASSERT_EQ(RegWriteValue(HKEY_CURRENT_USER, REG_PRODUCT_KEY, "raw", "abcd", 4, REG_SZ), 1);  // no terminator
  char buf[4];
  // Four stored bytes fill the buffer completely, so the getter gives up the last one for a
  // terminator and still reports success.
  EXPECT_EQ(RegGetString("raw", buf, sizeof buf), 1);
  EXPECT_EQ(std::string(buf, 4), std::string("abc\0", 4));
}

TEST_F(Registry, MultiStringFromAPlainTextNeedsRoomForTheSecondTerminator) {
  ASSERT_EQ(RegSetString(1, "sz", "abc"), 1);
  // The length is passed explicitly because the text contains zeroes: "a", "bc" and the closing
  // empty entry make 6 bytes.
  ASSERT_EQ(RegSetMultiString(1, "multi", "a\0bc\0\0", 6), 1);
  ASSERT_EQ(RegSetBinary(1, "bin", "\x01\x02", 2), 1);
  // A plain "abc" is stored in 4 bytes but becomes a list of one entry, which needs a second
  // terminator. Size 5 therefore succeeds and size 4 fails with kErrorMoreData, although the
  // stored bytes alone would fit.
  struct Case {
    const char* valuePath;
    size_t size;
    int result;
    uint32_t error;
    std::string bytes;
  } cases[] = {
      {"sz", 5, 1, kErrorSuccess, std::string("abc\0\0", 5)},
      {"sz", 4, 0, kErrorMoreData, ""},
      {"multi", 8, 1, kErrorSuccess, std::string("a\0bc\0\0\0\0", 8)},
      {"bin", 3, 1, kErrorSuccess, std::string("\x01\x02\0", 3)},  // other types as read
  };
  for (const Case& c : cases) {
    char buf[16];
    EXPECT_EQ(RegGetMultiString(c.valuePath, buf, c.size), c.result) << c.valuePath << c.size;
    EXPECT_EQ(PlatformGetLastError(), c.error) << c.valuePath << c.size;
    // After a failure the content of the buffer is left open; only result and error count.
    if (c.result) {
      EXPECT_EQ(std::string(buf, c.size), c.bytes) << c.valuePath;
    }
  }
}

TEST_F(Registry, BinaryBlocksRoundTripAndNullDeletes) {
  // Zeroes inside the block would cut it short if it were handled as text anywhere on the way.
  const uint8_t block[5] = {0, 1, 0xFF, 0, 7};
  ASSERT_EQ(RegSetBinary(0, "sub\\blk", block, sizeof block), 1);
  uint32_t type = 0;
  EXPECT_EQ(Stored(RegRootLocalMachine, kProduct + "\\sub", "blk", &type), std::string("\0\1\xFF\0\7", 5));
  EXPECT_EQ(type, REG_BINARY);
  uint8_t buf[8];
  // The filler proves that the getter clears the rest: 5 bytes are stored, and the last 3 of the 8
  // must come back as zero.
  memset(buf, 0xAA, sizeof buf);
  ASSERT_EQ(RegGetBinary("sub\\blk", buf, sizeof buf), 1);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), 8), std::string("\0\1\xFF\0\7\0\0\0", 8));
  ASSERT_EQ(RegSetBinary(0, "sub\\blk", nullptr, 0), 1);
  EXPECT_EQ(RegGetBinary("sub\\blk", buf, sizeof buf), 0);
}

TEST_F(Registry, PathsAreStoredRelativeToTheProgramFolder) {
  char folder[PATH_MAX];
  ASSERT_EQ(ModuleFolder(nullptr, folder, sizeof folder), 1);
  std::string upper = folder;
  // The cast matters because toupper is undefined for negative char values, which bytes above 0x7F
  // may have.
  for (char& ch : upper) ch = static_cast<char>(toupper(static_cast<unsigned char>(ch)));
  // Only a path that begins with the program's folder is shortened. Others, absolute or relative,
  // are stored as given.
  struct Case {
    std::string path;
    const char* stored;
  } cases[] = {
      {std::string(folder) + "spool/x", "spool/x"},
      {upper + "spool/y", "spool/y"},  // the folder compares ignoring case
      {"/elsewhere/spool/x", "/elsewhere/spool/x"},
      {"relative/z", "relative/z"},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(RegSetPath(1, "p", c.path.c_str()), 1) << c.path;
    EXPECT_EQ(Stored(RegRootCurrentUser, kProduct, "p"), std::string(c.stored) + '\0');
  }
  // Even without the folder, 260 characters remain, which is too long to store.
  std::string tooLong = std::string(folder) + std::string(260, 'x');
  EXPECT_EQ(RegSetPath(1, "p", tooLong.c_str()), 0);
  EXPECT_EQ(PlatformGetLastError(), kErrorFilenameExcedRange);
  // The refused call leaves the old value in place, here the one from the last case: 10 characters
  // and the terminator.
  EXPECT_EQ(Stored(RegRootCurrentUser, kProduct, "p"), std::string("relative/z\0", 11));
}

TEST_F(Registry, PathGetterMakesTheStoredPathAbsolute) {
  char current[PATH_MAX];
  ASSERT_NE(getcwd(current, sizeof current), nullptr);
  // Relative paths are resolved against the current folder, which is why getcwd supplies the
  // expected prefix. Resolving also drops "." and doubled slashes, lets ".." remove the part
  // before it, keeps a trailing slash and stops at the root: "/../.." gives "/".
  struct Case {
    const char* stored;
    std::string absolute;
  } cases[] = {
      {"spool/x", std::string(current) + "/spool/x"},
      {"./a/../b/", std::string(current) + "/b/"},
      {"/var//log/./orva/../x", "/var/log/x"},
      {"/../..", "/"},
  };
  for (const Case& c : cases) {
    // Written as a plain string so that the text reaches the store unchanged, without the
    // shortening that RegSetPath does.
    ASSERT_EQ(RegSetString(1, "p", c.stored), 1);
    char buf[PATH_MAX];
    ASSERT_EQ(RegGetPath("p", buf, sizeof buf), 1) << c.stored;
    EXPECT_EQ(std::string(buf), c.absolute) << c.stored;
  }
  char small[4];
  ASSERT_EQ(RegSetString(1, "p", "spool/x"), 1);
  EXPECT_EQ(RegGetPath("p", small, sizeof small), 0);
  EXPECT_EQ(PlatformGetLastError(), kErrorMoreData);
  EXPECT_EQ(RegGetPath("none", small, sizeof small), 0);
}

TEST_F(Registry, KeysAreCreatedEnumeratedAndDeletedAsTrees) {
  // Creating "Lines\B\deep" also creates the keys above it, so "Lines" later lists A and B.
  for (const char* k : {REG_PRODUCT_KEY "\\Lines\\A", REG_PRODUCT_KEY "\\Lines\\B\\deep", REG_PRODUCT_KEY "\\Other"}) {
    ASSERT_EQ(RegCreateKeyPath(HKEY_LOCAL_MACHINE, k), 1) << k;
  }
  ASSERT_EQ(RegCreateKeyPath(HKEY_CURRENT_USER, REG_PRODUCT_KEY "\\Mine"), 1);
  // The first root that has the key supplies all the names; the two lists are not merged. With
  // "Mine" at index 0, index 1 already ends the list although the machine holds "Lines" and
  // "Other". A caller counts up from 0 until kErrorNoMoreItems, while a key that neither root has
  // gives kErrorInvalidParameter.
  struct Case {
    const char* subkeyPath;
    uint32_t index;
    int result;
    const char* name;
    uint32_t error;
  } cases[] = {
      {"", 0, 1, "Mine", kErrorSuccess},  // the user's product key hides the machine's
      {"", 1, 0, "", kErrorNoMoreItems},
      {"Lines", 0, 1, "A", kErrorSuccess},  // only the machine has it
      {"Lines", 1, 1, "B", kErrorSuccess},
      {"Lines", 2, 0, "", kErrorNoMoreItems},
      {"Nowhere", 0, 0, "", kErrorInvalidParameter},
  };
  for (const Case& c : cases) {
    char name[32] = "";
    EXPECT_EQ(RegEnumProductSubkey(c.subkeyPath, c.index, name, sizeof name), c.result) << c.subkeyPath << c.index;
    EXPECT_EQ(PlatformGetLastError(), c.error) << c.subkeyPath << c.index;
    if (c.result) {
      EXPECT_STREQ(name, c.name);
    }
  }

  ASSERT_EQ(RegSetDefaultValue(HKEY_LOCAL_MACHINE, REG_PRODUCT_KEY "\\Lines\\B", "bee"), 1);
  EXPECT_EQ(Stored(RegRootLocalMachine, kProduct + "\\Lines\\B", ""), std::string("bee\0", 4));
  // Written in lower case on purpose: key names compare ignoring case, and the keys below go with
  // the deleted one.
  EXPECT_EQ(RegDeleteKeyTree(HKEY_LOCAL_MACHINE, REG_PRODUCT_KEY "\\lines"), 1);
  EXPECT_EQ(PlatformRegKeyExists(RegRootLocalMachine, REG_PRODUCT_KEY "\\Lines\\B\\deep"), 0);
  EXPECT_EQ(PlatformRegKeyExists(RegRootLocalMachine, REG_PRODUCT_KEY "\\Other"), 1);
  // Deleting a key that is already gone fails instead of passing as done.
  EXPECT_EQ(RegDeleteKeyTree(HKEY_LOCAL_MACHINE, REG_PRODUCT_KEY "\\Lines"), 0);
  EXPECT_EQ(PlatformGetLastError(), kErrorInvalidParameter);
}

TEST_F(Registry, ClassesRootIsTheMachinesClassesKey) {
  ASSERT_EQ(RegSetDefaultValue(HKEY_CLASSES_ROOT, ".zrd", "ORVA.Dialog"), 1);
  EXPECT_EQ(Stored(RegRootLocalMachine, "SOFTWARE\\Classes\\.zrd", ""), std::string("ORVA.Dialog\0", 12));
  char buf[16];
  // The value argument may carry a subkey as well. ".ZRD\" splits at its last backslash into the
  // subkey ".ZRD" and an empty name, which is the default value; a plain empty name is refused.
  ASSERT_EQ(RegReadValue(HKEY_LOCAL_MACHINE, "SOFTWARE\\classes", ".ZRD\\", buf, sizeof buf, nullptr), 1);
  EXPECT_STREQ(buf, "ORVA.Dialog");
  // A root outside the known ones is reported as an invalid handle, not as an invalid parameter.
  EXPECT_EQ(RegWriteValue(static_cast<RegKeyRoot>(7), "K", "v", "x", -1, REG_SZ), 0);
  EXPECT_EQ(PlatformGetLastError(), kErrorInvalidHandle);
}

}  // namespace
