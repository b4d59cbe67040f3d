// The README's "Write your own scenario" section, run as printed: its shell blocks run
// in a folder that stands for the clone's root (build/ and standins/ link to the real
// ones), each call must end on its own with no finding, and leave what the text says.
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/common/support/folder_files.h"

namespace {

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The ```sh blocks between the section's heading and the next heading of its level.
std::vector<std::string> SectionBlocks(const std::string& readme, const std::string& heading) {
  std::vector<std::string> blocks;
  size_t start = readme.find("\n" + heading + "\n");
  if (start == std::string::npos) return blocks;
  size_t end = readme.find("\n## ", start + 1);
  std::istringstream lines(readme.substr(start, end == std::string::npos ? std::string::npos : end - start));
  std::string block;
  bool inside = false;
  for (std::string line; std::getline(lines, line);) {
    if (!inside && line == "```sh") {
      inside = true;
      block.clear();
    } else if (inside && line == "```") {
      inside = false;
      blocks.push_back(block);
    } else if (inside) {
      block += line + "\n";
    }
  }
  return blocks;
}

class ReadmeScenarios : public ::testing::Test {
 protected:
  std::string root;
  void SetUp() override {
    char tmpl[] = "/tmp/orva-readme-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    root = tmpl;
    ASSERT_EQ(symlink(getenv("ORVA_BINARY_DIR"), (root + "/build").c_str()), 0);
    ASSERT_EQ(symlink((std::string(getenv("ORVA_SOURCE_DIR")) + "/standins").c_str(), (root + "/standins").c_str()),
              0);
  }
  void TearDown() override { EXPECT_EQ(system(("rm -rf '" + root + "'").c_str()), 0); }
  // Runs one block with bash -e in the stand-in root; its exit status and output.
  int RunBlock(const std::string& block, std::string* output) {
    std::ofstream(root + "/block.sh") << "set -e\n" << block;
    // The bound only keeps a call that never ends from holding the test run; the calls
    // here end within seconds.
    std::string command = "cd '" + root + "' && timeout 300 bash block.sh > output.txt 2>&1";
    int status = system(command.c_str());
    *output = ReadText(root + "/output.txt");
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
};

TEST_F(ReadmeScenarios, BothRunAsPrintedAndEndOnTheirOwn) {
  std::string readme = ReadText(std::string(getenv("ORVA_SOURCE_DIR")) + "/README.md");
  std::vector<std::string> blocks = SectionBlocks(readme, "## Write your own scenario");
  ASSERT_EQ(blocks.size(), 2u) << "the section should hold the voice message and the fax reception";
  struct {
    const char* out;      // the output folder the block names
    const char* module;
    const char* folder;   // where the block's result lands
    std::vector<std::string> extensions;
  } expected[] = {
      {"my-scenarios/bert-out", "answer.zrd", "record", {".pcm", ".wav", ".mp3"}},
      {"my-scenarios/fax-out", "lupesta.zrd", "fax.in", {".pdf", ".tif", ".png"}},
  };
  for (size_t i = 0; i < blocks.size(); ++i) {
    SCOPED_TRACE(expected[i].out);
    std::string output;
    EXPECT_EQ(RunBlock(blocks[i], &output), 0) << output;
    EXPECT_NE(output.find(std::string(expected[i].module) + ": 1 dialog(s), 0 finding(s)"), std::string::npos)
        << output;
    const std::string out = root + "/" + expected[i].out;
    std::string transcript = ReadText(out + "/transcript.txt");
    EXPECT_NE(transcript.find("Start returned 0"), std::string::npos) << transcript;
    EXPECT_EQ(transcript.find("FINDING"), std::string::npos) << transcript;
    std::vector<std::string> files = FolderFiles(out + "/" + expected[i].folder);
    for (const std::string& extension : expected[i].extensions) {
      bool found = false;
      for (const std::string& name : files) {
        found = found || (name.size() > extension.size() &&
                          name.compare(name.size() - extension.size(), extension.size(), extension) == 0);
      }
      EXPECT_TRUE(found) << extension << " in " << expected[i].folder;
    }
    EXPECT_EQ(FolderFiles(out + "/mail"), std::vector<std::string>{"001-bert@example.org.eml"});
  }
}

}  // namespace
