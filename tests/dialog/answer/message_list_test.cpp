// The owner's messages: how their number is announced, the day and time of each (today,
// yesterday with midnight itself, weekday and date), and the message menu's keys.
#include <gtest/gtest.h>

#include <string>

#include "tests/dialog/answer/support/answer_host.h"

namespace {

class MessageList : public AnswerHostTest {
 protected:
  void SetUp() override {
    AnswerHostTest::SetUp();
    Contact("u1", "c200", "200", "Schmidt");
    Mailbox("200", "4711");
  }
  // The owner calls from the mailbox's own number.
  AnswerCallOutcome Listen(std::vector<std::string> script) { return Run(std::move(script), "999", "200"); }
  std::vector<std::string> Played() {
    return Rows("SELECT * FROM [logfile] WHERE [played] = 'yes' ORDER BY [record]", {"record"});
  }
};

TEST_F(MessageList, CountIsAnnounced) {
  struct {
    int messages;
    std::vector<const char*> announcement;
  } cases[] = {
      {1, {"p_ab_youhaveonemsg", "@500", "p_ab_nowplaying1msg", "@500", "ClearKeys", "p_ab_received"}},
      {3, {"p_ab_youhave", "3", "p_ab_newmsg", "@500", "p_ab_nowplayingmsg", "@500", "ClearKeys"}},
      {59, {"p_ab_youhave", "59", "p_ab_newmsg"}},
      {60, {"p_ab_youhave", "p_ab_more_than", "59", "p_ab_newmsg"}},
  };
  for (auto& c : cases) {
    Sql("DELETE FROM [logfile]");
    for (int i = 0; i < c.messages; ++i) {
      Message("200", kAnswerTestNow - 3600 - i, ("m" + std::to_string(i)).c_str());
    }
    AnswerCallOutcome out = Listen({"key 0"});
    EXPECT_TRUE(HasRun(out.events, c.announcement)) << c.messages << "\n" << Joined(out.events);
  }
}

TEST_F(MessageList, DayOfEachMessage) {
  const int64_t m = kAnswerTestMidnight;  // Tuesday, 5 March 2024
  struct {
    int64_t when;
    std::vector<const char*> said;
  } cases[] = {
      {m + 1, {"p_ab_received", "p_today", "@500", "p_attime", "0", "p_clock", "0", "@1000", "m.pcm (refused)",
               "@1000"}},
      {kAnswerTestNow - 60, {"p_ab_received", "p_today", "@500", "p_attime", "14", "p_clock", "6", "@1000"}},
      {m, {"p_ab_received", "p_yesterday", "@500", "p_attime", "0", "p_clock", "0"}},  // midnight itself
      {m - 86400 + 1, {"p_ab_received", "p_yesterday", "@500"}},
      {m - 86400, {"p_ab_received", "Montag", "@100", "p_den", "@100", "4.", "@100", "M\xE4rz", "@100",
                   "p_attime", "0"}},
      {m - 40 * 86400 + 13 * 3600 + 5 * 60, {"Donnerstag", "@100", "p_den", "@100", "25.", "@100", "Januar", "@100",
                                             "p_attime", "13", "p_clock", "5", "@1000"}},
  };
  for (auto& c : cases) {
    Sql("DELETE FROM [logfile]");
    Message("200", c.when, "m");
    AnswerCallOutcome out = Listen({"key 0"});
    EXPECT_TRUE(HasRun(out.events, c.said)) << c.when << "\n" << Joined(out.events);
  }
}

TEST_F(MessageList, KeysOfTheMessageMenu) {
  // Newest first: m1, m2, m3, m4.
  Message("200", kAnswerTestNow - 100, "m1");
  Message("200", kAnswerTestNow - 200, "m2");
  Message("200", kAnswerTestNow - 300, "m3");
  Message("200", kAnswerTestNow - 400, "m4");
  // m1: again, then keep; m2: mark heard; m3: a time-out offers the menu again, then an
  // invalid key moves on; m4: back to the main menu.
  AnswerCallOutcome out = Listen({"key 1", "key 2", "key 3", "timeout", "key 9", "key 0", "key 3"});
  const auto& e = out.events;
  EXPECT_EQ(CountOf(e, "m1.pcm (refused)"), 2u) << Joined(e);
  EXPECT_TRUE(HasRun(e, {"p_ab_msg_again", "@200", "p_ab_press1", "@1000", "p_ab_msg_save", "@200", "p_ab_press2",
                         "@1000", "p_ab_msg_next", "@200", "p_ab_press3", "@1000", "p_ab_returntomain", "@200",
                         "p_ab_press0", "@1000", "@10000", "GetKey 0 '1'", "m1.pcm (refused)", "@1000"}))
      << Joined(e);
  EXPECT_TRUE(HasRun(e, {"GetKey 0 '2'", "p_ab_msg_saved", "@1000", "p_ab_nextmsg", "@1000", "ClearKeys",
                         "p_ab_received"}))
      << Joined(e);
  EXPECT_TRUE(HasRun(e, {"GetKey 0 0", "p_ab_invalidchoice", "@2000", "p_ab_msg_again"})) << Joined(e);
  EXPECT_TRUE(HasRun(e, {"GetKey 0 '9'", "p_ab_invalidchoice", "@2000", "p_ab_nextmsg"})) << Joined(e);
  EXPECT_TRUE(HasRun(e, {"GetKey 0 '0'", "ClearKeys", "p_ab_mainmenu"})) << Joined(e);
  EXPECT_EQ(CountOf(e, "m3.pcm (refused)"), 1u);
  EXPECT_EQ(CountOf(e, "m4.pcm (refused)"), 1u);
  // Only '3' marks a message heard; the main menu's '3' then leads to a new login.
  EXPECT_EQ(Played(), std::vector<std::string>{"m2"});
  EXPECT_TRUE(HasRun(e, {"GetKey 10000 '3'", "p_ab_enter_pin"})) << Joined(e);
}

TEST_F(MessageList, LeavingEarlySkipsTheRestAndHangingUpEndsTheMenus) {
  Message("200", kAnswerTestNow - 100, "m1");
  Message("200", kAnswerTestNow - 200, "m2");
  AnswerCallOutcome leave = Listen({"key 0"});
  EXPECT_EQ(CountOf(leave.events, "m2.pcm (refused)"), 0u) << Joined(leave.events);

  // A caller gone during the first message: the second is still announced, but no menu
  // is offered and the dialog ends at the main menu.
  AnswerCallOutcome gone = Listen({"hangup"});
  const auto& e = gone.events;
  EXPECT_EQ(CountOf(e, "p_ab_msg_again"), 1u) << Joined(e);
  EXPECT_EQ(CountOf(e, "m2.pcm (refused)"), 1u) << Joined(e);
  EXPECT_EQ(CountOf(e, "p_ab_mainmenu"), 0u) << Joined(e);
  EXPECT_TRUE(Played().empty());
}

TEST_F(MessageList, MessagesOfOtherMailboxesAndHeardOnesAreNotListed) {
  Message("200", kAnswerTestNow - 100, "mine");
  Message("201", kAnswerTestNow - 200, "other");
  Message("200", kAnswerTestNow - 300, "heard");
  Sql("UPDATE [logfile] SET [played] = 'yes' WHERE [record] = 'heard'");
  AnswerCallOutcome out = Listen({"key 3"});
  EXPECT_TRUE(HasRun(out.events, {"p_ab_youhaveonemsg"})) << Joined(out.events);
  EXPECT_EQ(CountOf(out.events, "other.pcm (refused)"), 0u);
  EXPECT_EQ(Played(), (std::vector<std::string>{"heard", "mine"}));
  EXPECT_EQ(Rows("SELECT * FROM [logfile] WHERE [record] = 'other' AND [played] = 'yes'", {"record"}).size(), 0u);
}

}  // namespace
