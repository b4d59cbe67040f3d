// Folders of the program, of a loaded library and of the product's application data.
#include <dlfcn.h>
#include <errno.h>
#include <gtest/gtest.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <string>

#include "common/log.h"
#include "common/system.h"
#include "support/temp_folder.h"

namespace {

// stat follows symbolic links, so a link to a folder counts; a missing path gives false.
bool IsFolder(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The file that /proc/self/maps shows mapped at address.
std::string MappedFileAt(const void* address) {
  std::ifstream maps("/proc/self/maps");
  std::string line;
  const uintptr_t a = reinterpret_cast<uintptr_t>(address);
  while (std::getline(maps, line)) {
    unsigned long from, to;
    // The range is half open: an address equal to its end belongs to the next mapping, if any.
    if (sscanf(line.c_str(), "%lx-%lx", &from, &to) != 2 || a < from || a >= to) continue;
    // The fields before the path hold no slash, so the first one starts the path. The address must
    // therefore lie in a mapping of a file.
    return line.substr(line.find('/'));
  }
  return "";
}

}  // namespace

TEST(ModuleFolder, TheProgramItself) {
  char folder[PATH_MAX], name[PATH_MAX];
  ASSERT_EQ(ModuleFolder(nullptr, folder, sizeof folder), 1);
  ASSERT_EQ(ModuleFileName(nullptr, name, sizeof name), 1);
  // The shell that started the test named the program by its path.
  char invoked[PATH_MAX];
  // realpath resolves a relative name against the current folder, so this relies on the folder
  // being the one the program was started from.
  ASSERT_NE(realpath(program_invocation_name, invoked), nullptr);
  // The folder ends with a slash, so folder and name join into the full path.
  EXPECT_EQ(std::string(folder) + name, invoked);
  EXPECT_STREQ(name, "t_common_system_folders_test");
}

TEST(ModuleFolder, ALibraryNamedByAnAddressInside) {
  // Any address inside a library identifies it; a function's address is an easy one to get.
  void* inLibc = dlsym(RTLD_DEFAULT, "getpid");
  ASSERT_NE(inLibc, nullptr);
  const std::string mapped = MappedFileAt(inLibc);
  ASSERT_FALSE(mapped.empty());
  char folder[PATH_MAX], name[PATH_MAX];
  ASSERT_EQ(ModuleFolder(inLibc, folder, sizeof folder), 1);
  ASSERT_EQ(ModuleFileName(inLibc, name, sizeof name), 1);
  EXPECT_EQ(std::string(folder) + name, mapped);
}

TEST(ModuleFolder, RefusesWhatDoesNotFitAndUnknownAddresses) {
  char tiny[4] = "abc";
  EXPECT_EQ(ModuleFolder(nullptr, tiny, sizeof tiny), 0);
  EXPECT_STREQ(tiny, "");
  strcpy(tiny, "abc");
  EXPECT_EQ(ModuleFileName(nullptr, tiny, sizeof tiny), 0);
  EXPECT_STREQ(tiny, "");
  char buf[PATH_MAX];
  // A local variable lies on the stack, which belongs to no loaded module.
  int onStack = 0;
  EXPECT_EQ(ModuleFolder(&onStack, buf, sizeof buf), 0);
}

TEST(AppDataFolder, ModesPickAndCreateTheFolder) {
  TempFolder tmp;
  // Neither var nor var/lib exists in the new folder, so the missing parents have to be created
  // too.
  const std::string common = tmp.Sub("var/lib/TELMORA");
  EnvSetting c("ORVA_COMMON_APPDATA", common.c_str());
  EnvSetting x("XDG_DATA_HOME", tmp.Sub("data").c_str());
  // The log mode outlives this test, so it is put back after the loop.
  const int savedMode = LogGetMode();
  struct Row {
    int mode;
    int logMode;
    std::string folder;
  } rows[] = {
      {AppDataModeCommon, LogModeCommonAppData, common + "/"},
      {AppDataModeUser, LogModeCommonAppData, tmp.Sub("data/TELMORA/")},
      {3, LogModeUserAppData, common + "/"},
      {0, LogModeCommonAppData, common + "/"},
      {0, LogModeUserAppData, tmp.Sub("data/TELMORA/")},
  };
  // Mode 0 follows the log mode, while the common and user modes override it. Mode 3 gives the
  // common folder even when the log mode says user.
  for (const Row& r : rows) {
    LogSetMode(r.logMode);
    char buf[PATH_MAX];
    ASSERT_EQ(AppDataFolder(buf, sizeof buf, r.mode), 1) << r.mode;
    EXPECT_EQ(buf, r.folder) << r.mode;
    EXPECT_TRUE(IsFolder(r.folder));
  }
  LogSetMode(savedMode);
  char buf[PATH_MAX];
  ASSERT_EQ(CommonAppDataFolder(buf, sizeof buf), 1);
  EXPECT_EQ(buf, common + "/");
}

TEST(AppDataFolder, Failures) {
  TempFolder tmp;
  WriteFileBytes(tmp.Sub("file"), "x");
  char buf[PATH_MAX];
  {
    // The parent is a regular file, so no folder can be created below it. The inner scope restores
    // the variable before the next setting is made.
    EnvSetting c("ORVA_COMMON_APPDATA", tmp.Sub("file/TELMORA").c_str());
    EXPECT_EQ(AppDataFolder(buf, sizeof buf, AppDataModeCommon), 0);
  }
  EnvSetting c("ORVA_COMMON_APPDATA", tmp.Sub("TELMORA").c_str());
  // The folder could be created from here on, so only the buffer can cause the failures.
  EXPECT_EQ(AppDataFolder(nullptr, 10, AppDataModeCommon), 0);
  EXPECT_EQ(AppDataFolder(buf, 0, AppDataModeCommon), 0);
  // The temporary folder's own name is already longer than eight bytes. The refusal must also
  // clear the old "x".
  char small[8] = "x";
  EXPECT_EQ(AppDataFolder(small, sizeof small, AppDataModeCommon), 0);
  EXPECT_STREQ(small, "");
}
