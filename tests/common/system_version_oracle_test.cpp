// The version record of a file, checked against records that binutils' objcopy puts
// into ELF files (64 and 32 bit) and against the bytes objcopy finds in this program.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "common/system.h"
#include "common/version_record.h"
#include "platform/last_error.h"
#include "support/temp_folder.h"
#include "tests/support/outside_tool.h"

// Checks the version readers against records that are made without them. This macro places a
// record in the test program, which the tests read back through /proc/self/exe and compare with
// the bytes objcopy extracts. RecordBytes builds the same layout by hand, and objcopy puts such
// bytes, whole, cut short or with a wrong signature, into copies of /bin/true and into object
// files. The macro's numbers must match the words the tests expect: 3, 0, 20, 26 become 0x00030000
// and 0x0014001A.
ORVA_VERSION_RECORD(3, 0, 20, 26, 3, 1, 2, 4);

namespace {

// Lowest byte first, whatever the machine's own order: 0x00050002 becomes 02 00 05 00.
std::string Word(uint32_t v) {
  std::string s(4, '\0');
  for (int i = 0; i < 4; ++i) s[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
  return s;
}

// A 52-byte record as little-endian words; shorter when cut is given.
std::string RecordBytes(uint32_t signature, uint32_t fh, uint32_t fl, uint32_t ph, uint32_t pl) {
  // These six words make 24 bytes; seven zero words then fill the record up to 52.
  std::string r = Word(signature) + Word(0x00010000u) + Word(fh) + Word(fl) + Word(ph) + Word(pl);
  while (r.size() < 52) r += Word(0);
  return r;
}

// Gives the shell's status, 0 for success.
int RunQuiet(const std::string& command) { return system((command + " >/dev/null 2>&1").c_str()); }

}  // namespace

TEST(FileGetVersion, ReadsTheRecordOfThisProgram) {
  uint32_t fileVersion = 0, productVersion = 0;
  ASSERT_EQ(FileGetVersion("/proc/self/exe", &fileVersion, &productVersion), 1);
  EXPECT_EQ(fileVersion, 0x00030000u);
  EXPECT_EQ(productVersion, 0x00030001u);
  uint32_t v[4] = {};
  ASSERT_EQ(FileGetVersionFull("/proc/self/exe", &v[0], &v[1], &v[2], &v[3]), 1);
  // Each version is a pair of words with two 16-bit numbers apiece, so 20 and 26 give 0x0014001A
  // in the second.
  EXPECT_EQ(v[1], 0x0014001Au);
  EXPECT_EQ(v[3], 0x00020004u);
  // Null outs are allowed.
  EXPECT_EQ(FileGetVersionFull("/proc/self/exe", nullptr, nullptr, nullptr, nullptr), 1);
}

TEST(FileGetVersion, TheMacroWritesTheRecordObjcopyFinds) {
  ORVA_NEED_TOOL("objcopy");
  TempFolder tmp;
  const std::string out = tmp.Sub("section.bin");
  char self[4096];
  ASSERT_NE(realpath("/proc/self/exe", self), nullptr);  // the child's /proc/self is its own
  // The binary format writes the bare section contents without any ELF headers, so the whole
  // output can be compared.
  ASSERT_EQ(RunQuiet(std::string("objcopy -O binary --only-section=" ORVA_VERSION_SECTION " ") + self + " " + out), 0);
  EXPECT_EQ(ReadFileBytes(out), RecordBytes(0xFEEF04BDu, 0x00030000u, 0x0014001Au, 0x00030001u, 0x00020004u));
}

TEST(FileGetVersion, RecordsAddedByObjcopy) {
  ORVA_NEED_TOOL("objcopy");
  TempFolder tmp;
  const std::string good = RecordBytes(0xFEEF04BDu, 0x00050002u, 7, 0x00030000u, 9);
  struct Row {
    const char* what;
    std::string section;  // bytes of the section, or empty for none
    const char* format;   // objcopy output format for a relocatable file, or null: a copy of /bin/true
    int result;
  } rows[] = {
      {"program with record", good, nullptr, 1},
      {"64-bit object", good, "elf64-x86-64", 1},
      {"32-bit object", good, "elf32-i386", 1},
      {"longer section", good + std::string(12, 'x'), nullptr, 1},
      {"record cut short", good.substr(0, 51), nullptr, 0},
      {"wrong signature", RecordBytes(0x12345678u, 1, 2, 3, 4), nullptr, 0},
      {"program without record", "", nullptr, 0},
  };
  int n = 0;
  for (const Row& r : rows) {
    const std::string file = tmp.Sub("f" + std::to_string(n++));
    const std::string data = file + ".rec";
    WriteFileBytes(data, r.section);
    if (r.format) {
      // Reading the input as binary puts its bytes into .data of a new object file; the renaming
      // gives that section the name of the version section.
      ASSERT_EQ(RunQuiet(std::string("cd ") + tmp.Path() + " && objcopy -I binary -O " + r.format +
                    " --rename-section .data=" ORVA_VERSION_SECTION " " + data + " " + file),
                0);
    } else if (!r.section.empty()) {
      // The program is copied with the record as an extra section; /bin/true itself stays
      // unchanged.
      ASSERT_EQ(RunQuiet("objcopy --add-section " ORVA_VERSION_SECTION "=" + data + " /bin/true " + file), 0);
    } else {
      ASSERT_EQ(RunQuiet("cp /bin/true " + file), 0);
    }
    // Two different marker values, so that a failing call that writes to either out is noticed.
    uint32_t fileVersion = 0xAAAAAAAAu, productVersion = 0xBBBBBBBBu;
    EXPECT_EQ(FileGetVersion(file.c_str(), &fileVersion, &productVersion), r.result) << r.what;
    if (r.result) {
      // Only the high words come back here; the low words 7 and 9 of the record are not part of
      // this call's results.
      EXPECT_EQ(fileVersion, 0x00050002u) << r.what;
      EXPECT_EQ(productVersion, 0x00030000u) << r.what;
    } else {
      EXPECT_EQ(fileVersion, 0xAAAAAAAAu) << r.what;  // outs untouched
      EXPECT_EQ(productVersion, 0xBBBBBBBBu) << r.what;
    }
  }
}

TEST(FileGetVersion, FilesThatAreNoProgram) {
  TempFolder tmp;
  // The literal is split because "\x7FE" would be read as one longer hex escape. The file starts
  // with the ELF magic, but no valid header follows.
  WriteFileBytes(tmp.Sub("text"), "\x7F" "ELF but not really");
  uint32_t v = 1;
  EXPECT_EQ(FileGetVersion(tmp.Sub("text").c_str(), &v, nullptr), 0);
  EXPECT_EQ(FileGetVersion(tmp.Sub("missing").c_str(), &v, nullptr), 0);
  // The code for a file that cannot be found.
  EXPECT_EQ(PlatformGetLastError(), 2u);
  EXPECT_EQ(FileGetVersion(tmp.Path().c_str(), &v, nullptr), 0);
  EXPECT_EQ(FileGetVersion(nullptr, &v, nullptr), 0);
  // None of the failed calls may have written to the out value.
  EXPECT_EQ(v, 1u);
}
