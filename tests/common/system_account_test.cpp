// The account texts, and the desktop services that a server here does not have.
#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/mman.h>
#include <unistd.h>

#include <string.h>

#include <string>
#include <vector>

#include "common/system.h"
#include "support/command_output.h"
#include "support/log_capture.h"

namespace {

// The first line a command writes.
std::string CommandOutput(const std::string& command) {
  const std::vector<std::string> lines = CommandOutputLines(command);
  return lines.empty() ? std::string() : lines[0];
}

}  // namespace

TEST(SystemUserText, StreamLogAndBuffer) {
  // Host and user come from shell commands, so the expected text does not depend on the code under
  // test.
  const std::string sam = CommandOutput("hostname") + "\\" + CommandOutput("id -un");
  char line[256] = {0};
  // One byte less than the array, so the last zero stays and line is terminated even when the
  // stream fills up.
  FILE* stream = fmemopen(line, sizeof line - 1, "w");
  char buf[256];
  SystemUserText(stream, buf, sizeof buf);
  // The stream is buffered: its text is sure to be in line only after the close.
  fclose(stream);
  EXPECT_EQ(std::string(line), sam + "\n");
  EXPECT_EQ(std::string(buf), "User: " + sam);

  LogCapture log;
  SystemUserText(nullptr, nullptr, 0);
  ASSERT_EQ(log.Lines().size(), 1u);
  EXPECT_EQ(log.Lines()[0], "logged in as " + sam);
}

TEST(GetUserSamName, FormAndBounds) {
  const std::string sam = CommandOutput("hostname") + "\\" + CommandOutput("id -un");
  char buf[256];
  ASSERT_EQ(GetUserSamName(buf, sizeof buf), 1);
  EXPECT_EQ(std::string(buf), sam);
  // Even a one-letter host and user need four bytes, with the backslash and the terminator, so
  // three can never do.
  char small[3] = "xy";
  EXPECT_EQ(GetUserSamName(small, sizeof small), 0);
  EXPECT_STREQ(small, "");  // emptied first
  EXPECT_EQ(GetUserSamName(nullptr, 10), 0);
  EXPECT_EQ(GetUserSamName(buf, 0), 0);
}

TEST(DesktopServices, AllReportMissing) {
  EXPECT_EQ(ClipboardSetText("x"), 0);
  EXPECT_EQ(ClipboardSetText(nullptr), 0);
  EXPECT_EQ(AllowWindowMessage(nullptr, 0x4A, 1), 0);
  EXPECT_EQ(ShutdownBlockReason(nullptr, "busy"), 0);
  EXPECT_EQ(DwmCompositionEnabled(), 0);
  // The cast compares bit patterns; in a signed 32-bit result this code would be negative.
  EXPECT_EQ(static_cast<uint32_t>(WindowSetTheme(nullptr, u"Explorer", nullptr)), 0x80070005u);
}

TEST(SectionSize, SizeOfAMemoryObject) {
  int fd = memfd_create("section", 0);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(ftruncate(fd, 5000), 0);
  EXPECT_EQ(SectionSize(fd), 5000u);
  // Growing the object by ftruncate touches no pages, so a size above 4 GiB costs no such memory.
  ASSERT_EQ(ftruncate(fd, (1ll << 32) + 7), 0);
  EXPECT_EQ(SectionSize(fd), 7u);  // the low 32 bits
  close(fd);
  EXPECT_EQ(SectionSize(-1), 0u);
}

TEST(GetUserSamNameW, WideFormAndBounds) {
  char narrow[256];
  ASSERT_EQ(GetUserSamName(narrow, sizeof narrow), 1);
  char16_t wide[256];
  ASSERT_EQ(GetUserSamNameW(wide, 256), 1);
  // Each byte becomes one char16_t, which is the right wide form for an ASCII name.
  std::u16string expected(narrow, narrow + strlen(narrow));
  EXPECT_EQ(std::u16string(wide), expected);
  char16_t small[2] = {u'x', 0};
  // The size counts char16_t units, not bytes: two hold one character and the terminator.
  EXPECT_EQ(GetUserSamNameW(small, 2), 0);
  EXPECT_EQ(small[0], 0);
}

TEST(SystemCpuText, AgreesWithTheProcessorTable) {
  // grep -c prints 0 but exits with 1 when nothing matches; "|| true" turns that into success.
  const std::string count = CommandOutput("grep -c '^model name' /proc/cpuinfo || true");
  // Takes the last of at most 64 names, drops everything up to the colon, and reduces runs of
  // spaces to one.
  const std::string name =
      CommandOutput("grep -m64 '^model name' /proc/cpuinfo | tail -1 | sed 's/^[^:]*: *//; s/  */ /g; s/ *$//'");
  if (count == "0" || count.empty()) GTEST_SKIP() << "no processor names here";
  // One processor gives "CPU: name", eight give "CPU: 8 x name".
  std::string expected = count == "1" ? "CPU: " + name : "CPU: " + count + " x " + name;
  if (CommandOutput("grep -c ' hypervisor' /proc/cpuinfo || true") != "0") expected += " (virtualized)";
  // The cut to 127 characters comes after the suffix, so a long name can lose part of
  // "(virtualized)".
  expected = expected.substr(0, 127);
  char buf[256];
  LogCapture log;
  SystemCpuText(nullptr, buf, sizeof buf);
  EXPECT_EQ(std::string(buf), expected);
  ASSERT_EQ(log.Lines().size(), 1u);
  EXPECT_EQ(log.Lines()[0], expected);
}

TEST(SystemOsText, NameAndKernelRelease) {
  // The shell sources os-release itself, which takes care of the quotes around the value.
  const std::string expected = CommandOutput(". /etc/os-release; echo \"$PRETTY_NAME ($(uname -r))\"");
  char line[512] = {0};
  FILE* stream = fmemopen(line, sizeof line - 1, "w");
  char buf[512];
  SystemOsText(stream, buf, sizeof buf);
  fclose(stream);
  EXPECT_EQ(std::string(line), expected + "\n");
  EXPECT_EQ(std::string(buf), expected);
  LogCapture log;
  SystemOsText(nullptr, nullptr, 0);
  ASSERT_EQ(log.Lines().size(), 1u);
  EXPECT_EQ(log.Lines()[0], "running on " + expected);
}
