// The profile across processes: where a program finds it, and writers in two
// processes at once.
#include <gtest/gtest.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "common/ini_text.h"
#include "common/profile.h"
#include "support/command_output.h"
#include "support/profile_fixture.h"

namespace {

// Everything a command writes, one '\n' after each line.
std::string CommandOutput(const std::string& command) {
  std::string out;
  for (const std::string& line : CommandOutputLines(command)) out += line + "\n";
  return out;
}

}  // namespace

// Run as a child of the search test: prints the profile path this program finds.
TEST(ProfileChild, PrintPath) {
  // The search test sets this variable when it starts its copy of the program. In an ordinary run
  // of the whole suite it is unset and the case is skipped.
  if (!getenv("ORVA_PROFILE_CHILD")) GTEST_SKIP() << "runs only as a child";
  printf("PROFILE=%s\n", ProfileGetFileName());
}

TEST_F(ProfileTest, SearchBesideTheProgramThenUpThenApplicationData) {
  char self[PATH_MAX];
  ASSERT_NE(realpath("/proc/self/exe", self), nullptr);
  const std::string bin = tmp_.Sub("a/b/bin");
  // The path is resolved before the shell runs, because inside the cp command /proc/self/exe would
  // name cp itself. The copy gives the child a folder of its own in which profiles can be planted.
  ASSERT_EQ(system(("mkdir -p " + bin + " && cp " + self + " " + bin + "/prog").c_str()), 0);
  const std::string run = "ORVA_PROFILE_CHILD=1 " + bin + "/prog --gtest_filter=ProfileChild.PrintPath";
  auto found = [&] {
    std::string out = CommandOutput(run);
    size_t at = out.find("PROFILE=");
    // The path stands between the 8 characters of "PROFILE=" and the next newline, amid gtest's
    // own output. With the mark at 100 and the newline at 130, 22 characters are taken.
    return at == std::string::npos ? std::string() : out.substr(at + 8, out.find('\n', at) - at - 8);
  };
  EXPECT_EQ(found(), ProfilePath());  // nothing beside the program
  // The files are planted from the farthest folder to the nearest and none is removed, so each new
  // one must win over those already there. Every call of found() starts a new process, so no
  // earlier result is carried over.
  WriteFileBytes(tmp_.Sub("a/orva.zrp"), "");
  EXPECT_EQ(found(), bin + "/../../orva.zrp");
  WriteFileBytes(tmp_.Sub("a/b/orva.zrp"), "");
  EXPECT_EQ(found(), bin + "/../orva.zrp");
  WriteFileBytes(bin + "/orva.zrp", "");
  EXPECT_EQ(found(), bin + "/orva.zrp");
}

TEST_F(ProfileTest, TwoProcessesSettingDifferentKeysLoseNeither) {
  WriteProfile("; settings\r\n[main]\r\n");
  ProfileResolve(nullptr);
  constexpr int kProcesses = 2, kKeys = 150;
  pid_t children[kProcesses];
  for (int p = 0; p < kProcesses; ++p) {
    children[p] = fork();
    ASSERT_GE(children[p], 0);
    if (children[p] == 0) {
      int ok = 1;
      for (int i = 0; i < kKeys; ++i) {
        const std::string key = "p" + std::to_string(p) + "_" + std::to_string(i);
        ok &= ProfileSetInt("race", key.c_str(), i);
        // The section is null, so this asks for a key missing from [main] and expects 0 while the
        // key is added there. Each child thus adds 300 keys, 150 to each section.
        ok &= ProfileGetInt(nullptr, key.c_str()) == 0;  // read-back writes too
      }
      // _exit keeps the child from running on into the parent's checks and the fixture's clean-up,
      // and from flushing output buffers copied by the fork.
      _exit(ok ? 0 : 1);
    }
  }
  for (pid_t child : children) {
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  const std::string text = ProfileText();
  IniDocument doc;
  IniParse(text.data(), text.size(), &doc);
  for (int p = 0; p < kProcesses; ++p) {
    for (int i = 0; i < kKeys; ++i) {
      const std::string key = "p" + std::to_string(p) + "_" + std::to_string(i);
      std::string value;
      EXPECT_EQ(IniFindValue(doc, "race", key.c_str(), &value), 1) << key;
      EXPECT_EQ(value, std::to_string(i)) << key;
      // Only the presence of the key counts here, since the read-back adds it without a value.
      EXPECT_EQ(IniFindValue(doc, "main", key.c_str(), &value), 1) << key;
    }
  }
  EXPECT_EQ(text.rfind("; settings\r\n", 0), 0u);
  // No temporary files stay behind.
  EXPECT_EQ(CommandOutput("ls " + tmp_.Sub("app")), "orva.zrp\n");
}
