// Registering the file types, read back from the store files by python3's sqlite3
// module: the class keys with the program's icon, the product defaults, ORVAPATH in
// the machine's environment key and the version, the same after a second run, and
// the machine's keys still written when the user's store cannot be written.
#include <gtest/gtest.h>
#include <limits.h>
#include <stdio.h>
#include <sys/stat.h>

#include <set>
#include <string>

#include "common/registry.h"
#include "common/system.h"
#include "tests/common/support/command_output.h"
#include "tests/common/support/temp_folder.h"
#include "tests/support/outside_tool.h"

namespace {

class RegistryFileTypes : public ::testing::Test {
 protected:
  TempFolder temp;
  EnvSetting machine{"ORVA_COMMON_APPDATA", temp.Sub("machine").c_str()};
  EnvSetting user{"XDG_DATA_HOME", temp.Sub("user").c_str()};
};

// Every value of a store file as "key|name|type|hex of data", read by python3.
std::set<std::string> Dump(const std::string& file) {
  std::string command =
      "python3 -c \"import sqlite3,sys\n"
      "db = sqlite3.connect(sys.argv[1])\n"
      "for p, n, t, d in db.execute('SELECT path, name, type, data FROM reg_value'):\n"
      "    print('%s|%s|%d|%s' % (p, n, t, bytes(d).hex()))\" '" +
      file + "'";
  std::vector<std::string> lines = CommandOutputLines(command);
  return std::set<std::string>(lines.begin(), lines.end());
}

std::string Hex(const std::string& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char ch : bytes) {
    out += digits[ch >> 4];
    out += digits[ch & 15];
  }
  return out;
}

std::string Sz(const std::string& key, const std::string& name, const std::string& text) {
  return key + "|" + name + "|1|" + Hex(text + '\0');
}

TEST_F(RegistryFileTypes, ClassKeysDefaultsPathAndVersion) {
  ORVA_NEED_TOOL("python3");  // reads the store files
  char folder[PATH_MAX], name[PATH_MAX];
  ASSERT_EQ(ModuleFolder(nullptr, folder, sizeof folder), 1);
  ASSERT_EQ(ModuleFileName(nullptr, name, sizeof name), 1);
  std::string icon = std::string(folder) + name + ",0";
  std::set<std::string> machineRows = {
      Sz("SOFTWARE\\Classes\\.zra", "", "ORVA.Adapter"),
      Sz("SOFTWARE\\Classes\\ORVA.Adapter", "", "ORVA Adapter"),
      Sz("SOFTWARE\\Classes\\ORVA.Adapter\\DefaultIcon", "", icon),
      Sz("SOFTWARE\\Classes\\.zrd", "", "ORVA.Dialog"),
      Sz("SOFTWARE\\Classes\\ORVA.Dialog", "", "ORVA Dialog"),
      Sz("SOFTWARE\\Classes\\ORVA.Dialog\\DefaultIcon", "", icon),
      Sz("SOFTWARE\\Classes\\.zrp", "", "ORVA.Profil"),
      Sz("SOFTWARE\\Classes\\ORVA.Profil", "", "ORVA Profil"),
      Sz("SOFTWARE\\Classes\\ORVA.Profil\\DefaultIcon", "", icon),
      Sz("SOFTWARE\\KORRIDAN WORKS\\ORVADM", "", "ORVA Dialogmanager"),
      Sz("System\\CurrentControlSet\\Control\\Session Manager\\Environment", "ORVAPATH", folder),
      "SOFTWARE\\KORRIDAN WORKS\\ORVADM|Version|4|14000300",
  };
  std::set<std::string> userRows = {Sz("SOFTWARE\\KORRIDAN WORKS\\ORVADM", "", "ORVA Client")};

  RegisterFileTypes();
  EXPECT_EQ(Dump(temp.Sub("machine/registry.sqlite")), machineRows);
  EXPECT_EQ(Dump(temp.Sub("user/TELMORA/registry.sqlite")), userRows);
  RegisterFileTypes();
  EXPECT_EQ(Dump(temp.Sub("machine/registry.sqlite")), machineRows);
  EXPECT_EQ(Dump(temp.Sub("user/TELMORA/registry.sqlite")), userRows);
}

TEST_F(RegistryFileTypes, OldVersionIsRaisedAndAFailedStepStopsNothing) {
  ORVA_NEED_TOOL("python3");  // reads the store files
  ASSERT_EQ(RegSetInt(0, "Version", 0x00020000), 1);
  WriteFileBytes(temp.Sub("blocker"), "");
  EnvSetting noUserStore("XDG_DATA_HOME", temp.Sub("blocker/below").c_str());  // cannot be created
  RegisterFileTypes();
  EXPECT_EQ(RegGetInt("Version"), kRegProductVersion);
  std::set<std::string> rows = Dump(temp.Sub("machine/registry.sqlite"));
  EXPECT_EQ(rows.size(), 12u);
  char folder[PATH_MAX];
  ASSERT_EQ(ModuleFolder(nullptr, folder, sizeof folder), 1);
  EXPECT_EQ(rows.count(Sz("System\\CurrentControlSet\\Control\\Session Manager\\Environment", "ORVAPATH", folder)), 1u);
  struct stat st;
  EXPECT_NE(stat(temp.Sub("user").c_str(), &st), 0);
}

}  // namespace
