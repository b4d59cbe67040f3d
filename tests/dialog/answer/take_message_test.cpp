// Message taking: which number a message is for, the greeting or the spoken
// announcement, '#' and other keys during it, mailboxes that take no messages, the
// call-log row and the contacts handed to the recorder.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "tests/common/support/folder_files.h"
#include "tests/dialog/answer/support/answer_host.h"

namespace {

class TakeMessage : public AnswerHostTest {
 protected:
  void SetUp() override {
    AnswerHostTest::SetUp();
    Contact("u1", "c200", "200", "Schmidt");
    Mailbox("200", "4711");
  }
  // The call-log rows as userid|phone_local|called|result|record.
  std::vector<std::string> LogRows() {
    return Rows("SELECT * FROM [logfile] ORDER BY [sortid]", {"userid", "phone_local", "called", "result", "record"});
  }
};

TEST_F(TakeMessage, AnnouncementByNumberThenRecordingAndHangUp) {
  AnswerCallOutcome out = Run({"timeout", "record tone 3"});
  const auto& e = out.events;
  EXPECT_TRUE(HasRun(e, {"@700", "p_ab_thisismailboxofnr", "@200", "2", "@400", "0", "@400", "0", "@400", "@700",
                         "p_ab_noonehere", "@200", "p_ab_leaveyourmsg", "@200", "GetKey 0 0", "@500",
                         "p_ab_msgbeep", "WaitPlayed"}))
      << Joined(e);
  size_t record = IndexOf(e, "p_thankyou");
  ASSERT_LT(record, e.size()) << Joined(e);
  EXPECT_TRUE(HasRun(e, {"p_bye", "WaitPlayed", "HangUp"})) << Joined(e);
  EXPECT_EQ(e.back(), "HangUp");
  // The row written before the announcement is the one the recorder completes.
  std::vector<std::string> rows = LogRows();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].substr(0, rows[0].rfind('|')), "u1|200|Schmidt|Anrufbeantworter");
  EXPECT_NE(rows[0].substr(rows[0].rfind('|') + 1), "");
  EXPECT_EQ(out.result.callerNumber, "030123456");
}

TEST_F(TakeMessage, OwnGreetingReplacesTheAnnouncementUnlessRefused) {
  Sql("UPDATE [answer] SET [greeting] = 'greeting_200'");
  AnswerCallOutcome kept = Run({"timeout", "record tone 3"});
  EXPECT_TRUE(HasRun(kept.events, {"@700", "greeting_200", "GetKey 0 0", "@500", "p_ab_msgbeep"}))
      << Joined(kept.events);
  EXPECT_EQ(CountOf(kept.events, "p_ab_noonehere"), 0u);

  AnswerCallOutcome fallback = Run({"play-fail greeting_*", "timeout", "record tone 3"});
  EXPECT_TRUE(HasRun(fallback.events, {"greeting_200 (refused)", "p_ab_thisismailboxofnr"}))
      << Joined(fallback.events);
  EXPECT_EQ(CountOf(fallback.events, "p_ab_leaveyourmsg"), 1u);
}

TEST_F(TakeMessage, HashStartsTheRecordingOtherKeysLeadToTheLogin) {
  AnswerCallOutcome hash = Run({"key #", "record tone 3"});
  EXPECT_TRUE(HasRun(hash.events, {"GetKey 0 '#'", "@500", "p_ab_msgbeep"})) << Joined(hash.events);
  EXPECT_EQ(LogRows().size(), 1u);

  Sql("DELETE FROM [logfile]");
  // The caller wants to log in: the row is withdrawn and the PIN decides the mailbox.
  AnswerCallOutcome login = Run({"key 5", "keys 4711#", "key 0"});
  const auto& e = login.events;
  EXPECT_TRUE(HasRun(e, {"GetKey 0 '5'", "p_hello", "@500", "p_ab_iamthemailbox", "@500", "p_ab_enter_pin"}))
      << Joined(e);
  EXPECT_EQ(CountOf(e, "RecordStart /record/"), 0u);
  std::vector<std::string> rows = LogRows();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0], "0|200||AB-Abfrage|");
}

TEST_F(TakeMessage, MailboxDenyingMessagesAnnouncesItselfAndHangsUp) {
  Sql("UPDATE [answer] SET [deny_msg] = 'YES'");
  AnswerCallOutcome out = Run({"timeout"});
  const auto& e = out.events;
  EXPECT_TRUE(HasRun(e, {"p_ab_noonehere", "@200", "GetKey 0 0", "WaitPlayed", "HangUp"})) << Joined(e);
  EXPECT_EQ(CountOf(e, "p_ab_leaveyourmsg"), 0u);
  EXPECT_EQ(CountOf(e, "p_ab_msgbeep"), 0u);
  // Nothing recorded; the row of the call stays.
  EXPECT_EQ(LogRows(), std::vector<std::string>{"u1|200||Anrufbeantworter|"});
}

// A caller who would speak for longer than a message may last is cut off where the
// dialog stops the recording: 90 s of speech with a 60 s maximum leave 60 s on file.
TEST_F(TakeMessage, SpeechLongerThanTheLongestMessageIsCutThere) {
  Setting("answerphone_maxtime", "60");
  AnswerCallOutcome out = Run({"timeout", "record tone 90"});
  ASSERT_EQ(CountOf(out.events, "RecordStop"), 1u) << Joined(out.events);
  std::vector<std::string> recordings;
  for (const std::string& name : FolderFiles(t.dir + "/record")) {
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".pcm") == 0) recordings.push_back(name);
  }
  ASSERT_EQ(recordings.size(), 1u);
  struct stat info;
  ASSERT_EQ(stat(RecordFile(recordings[0]).c_str(), &info), 0);
  // 16 bytes a millisecond, and a round of the dialog's wait at most beyond the 60 s.
  EXPECT_GE(info.st_size, 60 * 16000);
  EXPECT_LE(info.st_size, 60100 * 16);
}

TEST_F(TakeMessage, RedirectingNumberWithoutContactsGoesToTheAdministrator) {
  Mailbox("300", "1234");
  AnswerCallOutcome out = Run({"timeout", "record tone 3"}, "999", "030123456", "300");
  EXPECT_TRUE(HasRun(out.events, {"p_ab_thisismailboxofnr", "@200", "3", "@400", "0", "@400", "0", "@400"}))
      << Joined(out.events);
  std::vector<std::string> rows = LogRows();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].substr(0, rows[0].rfind('|')), "0|300|(Administrator)|Anrufbeantworter");
}

TEST_F(TakeMessage, ContactsWithDifferentUsersGiveTheRowUserZero) {
  Contact("u2", "c200b", "200", "Meier");
  AnswerCallOutcome out = Run({"timeout", "record tone 3"});
  std::vector<std::string> rows = Rows("SELECT * FROM [logfile] ORDER BY [userid]", {"userid", "result"});
  // One row per contact once the message is kept; the first is the row of the call.
  ASSERT_EQ(rows.size(), 2u) << Joined(out.events);
  EXPECT_EQ(Rows("SELECT * FROM [logfile] WHERE [userid] = '0'", {"result"}).size(), 0u);
  // Before the recorder wrote the contacts into it, the row named user 0.
  Sql("DELETE FROM [logfile]");
  Sql("UPDATE [answer] SET [deny_msg] = 'yes'");
  Run({"timeout"});
  EXPECT_EQ(LogRows(), std::vector<std::string>{"0|200||Anrufbeantworter|"});
}

TEST_F(TakeMessage, NumberWithoutMailboxIsLoggedAndHungUp) {
  Contact("u3", "c400", "400", "Ohnebox");
  AnswerCallOutcome out = Run({"timeout"}, "400");
  EXPECT_EQ(out.events, (std::vector<std::string>{"@700", "HangUp"}));
  EXPECT_EQ(CountOf(out.log, "ISDN1-01: error: no entry for number '400'"), 1u) << Joined(out.log);
  EXPECT_EQ(LogRows(), std::vector<std::string>{"u3|400||Anrufbeantworter|"});
}

TEST_F(TakeMessage, CallerWhoIsTheCalledContactStillLeavesAMessage) {
  AnswerCallOutcome out = Run({"timeout", "record tone 3"}, "200", "200");
  EXPECT_TRUE(HasRun(out.events, {"p_ab_leaveyourmsg", "@200", "GetKey 0 0", "@500", "p_ab_msgbeep"}))
      << Joined(out.events);
  EXPECT_EQ(CountOf(out.events, "p_ab_mainmenu"), 0u);
}

TEST_F(TakeMessage, CalledNumberWithoutContactsAndNoRedirectionGoesToTheLogin) {
  AnswerCallOutcome out = Run({"key 0"}, "999", "200");
  EXPECT_EQ(IndexOf(out.events, "GetKey 0 0"), out.events.size());
  // The caller is a contact: logged in by number, no PIN asked.
  EXPECT_TRUE(HasRun(out.events, {"@700", "p_hello", "@500", "p_ab_nomsg", "@1000", "WaitPlayed", "p_ab_mainmenu"}))
      << Joined(out.events);
  EXPECT_EQ(LogRows(), std::vector<std::string>{"0|200||AB-Abfrage|"});
}

}  // namespace
