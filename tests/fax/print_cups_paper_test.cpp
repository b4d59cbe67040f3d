// The paper a print server states for its queue: sizes and margins outside what is
// printed on (a printable area below 1 cm each way, sides of 0 or less) refuse the
// printer with an error that says so, and no job is sent; a media name that would not
// fit the job whole, or holds bytes no keyword holds, is replaced by the PWG name of its
// size.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "tests/fax/support/fake_ipp_print_test.h"

namespace {

constexpr int kLargest = 2147483647;  // the largest IPP integer

class PrintPaper : public FakeIppPrintTest {
 protected:
  PrintPaper() : FakeIppPrintTest("paper-ipp.sock", 10) {}
};

TEST_F(PrintPaper, PaperOutsideWhatIsPrintedOnIsRefused) {
  struct Case {
    const char* what;
    FakeIppPaper paper;
    const char* stated;  // how the error states the paper
  } cases[] = {
      {"0.01 mm", {"", 1, 1, 0}, "0.01 x 0.01 mm, margins 0.00, 0.00, 0.00, 0.00 mm"},
      {"10 m", {"", 1000000, 1000000, 0}, "10000.00 x 10000.00 mm"},
      {"the largest integer", {"", kLargest, kLargest, 0}, "21474836.47 x 21474836.47 mm"},
      {"A4 with the largest margins", {"iso_a4_210x297mm", 21000, 29700, kLargest},
       "210.00 x 297.00 mm, margins 21474836.47, 21474836.47, 21474836.47, 21474836.47 mm"},
      {"a name of 10 m", {"custom_big_10000x10000mm", 0, 0, 0}, "10000.00 x 10000.00 mm"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PrintQueueForgetAll();
    ASSERT_TRUE(server_.Start(socket_, FakeIppServer::Pace::kPrompt, c.paper));
    std::vector<std::string> lines;
    EXPECT_EQ(PrintFramedPage(&lines), 0);
    server_.Stop();
    EXPECT_EQ(server_.jobsTaken(), 0);
    const std::string line = lines.size() == 1 ? lines[0] : testing::PrintToString(lines);
    EXPECT_EQ(line.rfind("print error: CreateDC(): 1902 the print server states paper of ", 0), 0u) << line;
    EXPECT_NE(line.find(c.stated), std::string::npos) << line;
    EXPECT_NE(line.find("; printed is paper of 20 to 2000 mm a side, margins inside"), std::string::npos) << line;
  }
}

// What a refused printer leaves: no result, no job, and one line with the 1902 that
// states the paper as the server gave it.
void ExpectRefused(const std::vector<std::string>& lines, int result, int jobs, const char* stated) {
  EXPECT_EQ(result, 0);
  EXPECT_EQ(jobs, 0);
  const std::string line = lines.size() == 1 ? lines[0] : testing::PrintToString(lines);
  EXPECT_EQ(line.rfind("print error: CreateDC(): 1902 the print server states paper of ", 0), 0u) << line;
  EXPECT_NE(line.find(stated), std::string::npos) << line;
  EXPECT_NE(line.find("; printed is paper of 20 to 2000 mm a side, margins inside that leave 10 x 10 mm or more"),
            std::string::npos)
      << line;
}

// Margins that leave less than 1 cm to print on, across or down, and sides of 0 or less,
// with a name of A4 beside them or none: the paper is refused, not replaced.
TEST_F(PrintPaper, ASliverToPrintOnAndSidesOfZeroOrLessAreRefused) {
  struct Case {
    const char* what;
    FakeIppPaper paper;
    const char* stated;
  } cases[] = {
      {"0.01 mm across", {"", 21000, 29700, 0, 10500, 10499},
       "210.00 x 297.00 mm, margins 105.00, 104.99, 0.00, 0.00 mm"},
      {"0.1 mm across", {"", 21000, 29700, 0, 10000, 10990}, "margins 100.00, 109.90, 0.00, 0.00 mm"},
      {"1 mm across", {"", 21000, 29700, 0, 10000, 10900}, "margins 100.00, 109.00, 0.00, 0.00 mm"},
      {"9.99 mm across", {"", 21000, 29700, 0, 10000, 10001}, "margins 100.00, 100.01, 0.00, 0.00 mm"},
      {"0.01 mm down", {"", 21000, 29700, 0, -1, -1, 14850, 14849}, "margins 0.00, 0.00, 148.50, 148.49 mm"},
      {"0.1 mm down", {"", 21000, 29700, 0, -1, -1, 14000, 15690}, "margins 0.00, 0.00, 140.00, 156.90 mm"},
      {"1 mm down", {"iso_a4_210x297mm", 21000, 29700, 0, -1, -1, 14000, 15600},
       "margins 0.00, 0.00, 140.00, 156.00 mm"},
      {"a width of 0", {"", 0, 29700, 0}, "0.00 x 297.00 mm"},
      {"a width of -1", {"", -1, 29700, 0}, "-0.01 x 297.00 mm"},
      {"a length of 0 beside a name of A4", {"iso_a4_210x297mm", 21000, 0, 0}, "210.00 x 0.00 mm"},
      {"a length of -1 beside a name of A4", {"iso_a4_210x297mm", 21000, -1, 0}, "210.00 x -0.01 mm"},
      {"a name of a width of 0", {"custom_zero_0x297mm", 0, 0, 0}, "0.00 x 297.00 mm"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PrintQueueForgetAll();
    ASSERT_TRUE(server_.Start(socket_, FakeIppServer::Pace::kPrompt, c.paper));
    std::vector<std::string> lines;
    int result = PrintFramedPage(&lines);
    server_.Stop();
    ExpectRefused(lines, result, server_.jobsTaken(), c.stated);
  }
}

// A default name with bytes no keyword holds stands for A4 all the same: the job names
// its paper by A4's own PWG name, never by the server's bytes.
TEST_F(PrintPaper, AMediaNameThatIsNoCleanTokenGivesWayToThePwgNameOfItsSize) {
  struct Case {
    std::string name;
    int width, length;  // the size stated beside the name; 0 x 0: the name alone
  } cases[] = {
      {"iso_a4\x01_210x297mm", 21000, 29700},   {"iso_a4\x7f_210x297mm", 21000, 29700},
      {"iso_a4\r\n_210x297mm", 21000, 29700},   {"iso_a4\r\n_210x297mm", 0, 0},
      {"iso_a4_210x297mm\r\n", 21000, 29700},   {"iso_a4 plain_210x297mm", 21000, 29700},
      {"iso_a4\xff_210x297mm", 21000, 29700},    {"iso_a4\xc3\xa4_210x297mm", 21000, 29700},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.name) + (c.width ? " with a size" : " alone"));
    PrintQueueForgetAll();
    ASSERT_TRUE(server_.Start(socket_, FakeIppServer::Pace::kPrompt, {c.name, c.width, c.length, 0}));
    std::vector<std::string> lines;
    EXPECT_GT(PrintFramedPage(&lines), 0) << testing::PrintToString(lines);
    server_.Stop();
    EXPECT_EQ(server_.jobsTaken(), 1);
    EXPECT_EQ(server_.jobMedia(), "iso_a4_210x297mm");
  }
}

// A name of 3000 characters that stands for A4: the job gets A4's own PWG name, whole.
TEST_F(PrintPaper, AMediaNameTooLongForTheJobGivesWayToThePwgNameOfItsSize) {
  const std::string longName = "iso_" + std::string(2986, 'a') + "_210x297mm";
  ASSERT_EQ(longName.size(), 3000u);
  ASSERT_TRUE(server_.Start(socket_, FakeIppServer::Pace::kPrompt, {longName, 21000, 29700, 0}));
  std::vector<std::string> lines;
  EXPECT_GT(PrintFramedPage(&lines), 0) << testing::PrintToString(lines);
  EXPECT_EQ(server_.jobsTaken(), 1);
  EXPECT_EQ(server_.jobMedia(), "iso_a4_210x297mm");
}

}  // namespace
