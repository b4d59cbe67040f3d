// The paper a print server states for its queue: sizes and margins outside what is
// printed on refuse the printer with an error that says so, and no job is sent; a media
// name that would not fit the job whole is replaced by the PWG name of its size.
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
