// Error texts and the log line that reports a failed system call.
#include <gtest/gtest.h>

#include <string>

#include "common/system.h"
#include "support/log_capture.h"

// Checks the text looked up for an error code and the log lines built from a prefix, a code and a
// text. The tests run tables of codes through the functions, and the log tests open a new
// LogCapture per row, so each row must produce exactly one line. Where there is no text, the line
// ends with the code.
TEST(SystemErrorText, TextsOfKnownAndUnknownCodes) {
  struct Row {
    uint32_t code;
    const char* text;
  } rows[] = {
      {5, "Access is denied."},
      {2, "The system cannot find the file specified."},
      {0x80070005u, "Access is denied."},  // a wrapped plain code takes the plain code's text
      {0x80004005u, ""},
      {0xDEADu, ""},
  };
  for (const Row& r : rows) {
    // The old content shows that a code without a text empties the buffer.
    char buf[128] = "stale";
    EXPECT_EQ(SystemErrorText(r.code, buf, sizeof buf), buf);
    EXPECT_STREQ(buf, r.text) << r.code;
  }
}

TEST(SystemErrorText, BoundsAndNullBuffer) {
  // Room for six letters and the terminator: a long text is cut, not refused.
  char small[7];
  SystemErrorText(5, small, sizeof small);
  EXPECT_STREQ(small, "Access");
  EXPECT_EQ(SystemErrorText(5, nullptr, 10), nullptr);
}

// 0x80000000 itself is still written in decimal; 0x80070005 lies above it and appears in hex
// without a 0x prefix.
TEST(LogSystemError, DecimalUpToTheHighBitThenHex) {
  struct Row {
    uint32_t code;
    const char* line;
  } rows[] = {
      {5, "x 5 Access is denied."},
      {0x80000000u, "x 2147483648"},  // no text: the line ends with the code
      {0x80070005u, "x 80070005 Access is denied."},
      {0xDEADu, "x 57005"},
  };
  for (const Row& r : rows) {
    LogCapture log;
    LogSystemError("x", r.code);
    ASSERT_EQ(log.Lines().size(), 1u);
    EXPECT_EQ(log.Lines()[0], r.line);
  }
}

TEST(LogSystemErrorText, AGivenTextStandsForTheCodesOwn) {
  struct Row {
    uint32_t code;
    const char* text;
    const char* line;
  } rows[] = {
      {1801, "The printer or class does not exist.", "print error: 1801 The printer or class does not exist."},
      {63, "", "print error: 63"},
      {63, nullptr, "print error: 63"},
  };
  for (const Row& r : rows) {
    LogCapture log;
    LogSystemErrorText("print error:", r.code, r.text);
    ASSERT_EQ(log.Lines().size(), 1u);
    EXPECT_EQ(log.Lines()[0], r.line);
  }
}
