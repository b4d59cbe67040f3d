// The fax-send dialog through the stand-in host: the checks at entry, the request dump,
// the logins, the number check, the choice of road and the direct send with its
// results, journal rows, mails and option bits, under the virtual clock.
#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "common/strings.h"
#include "dialog/framework/job_status.h"
#include "dialog/framework/module_frame.h"
#include "standins/host/host_db.h"
#include "platform/clock.h"
#include "tests/dialog/dorimex/support/dorimex_fixture.h"

namespace {

// The module's own lines: its line name first, the dump's '#' lines, the moved-request
// warning and the clean-up line; the host's fax routines share the log.
std::vector<std::string> ModuleLines(const DorimexRun& run) {
  std::vector<std::string> lines;
  for (const std::string& line : run.log) {
    // rfind with position 0 matches only at the start of the line, so a host line that merely
    // contains "Job1: " further on is left out. The order of the log is kept, which lets the tests
    // compare the whole list and notice an extra line as well as a missing one.
    if (line.rfind("Job1: ", 0) == 0 || line.rfind("job-sodramel: ", 0) == 0 || line.rfind("Line1: ", 0) == 0 ||
        line.rfind("#", 0) == 0 || line.rfind(" warning: ", 0) == 0 || line.rfind("database cleanup", 0) == 0) {
      lines.push_back(line);
    }
  }
  return lines;
}

// Journal joins the columns of a row with '|', as in "name|604", and shows a NULL column as
// "<null>". Timed wraps RunRequest and reports only the time the dialog spent waiting on the
// virtual clock, so the tests can demand exact milliseconds.
class DorimexModuleTest : public DorimexTest {
 protected:
  std::vector<std::string> Journal() { return Rows("SELECT record, status FROM dorimex", {"record", "status"}); }
  // Milliseconds the virtual clock moved during the run.
  DorimexRun Timed(const JobRequest& request, const std::string& document, const std::vector<std::string>& script,
                   uint64_t* elapsed) {
    // The tick is read before the run because the clock is not reset between runs; only the
    // difference belongs to this request.
    uint64_t before = PlatformTickMs();
    DorimexRun run = RunRequest(request, document, script);
    *elapsed = PlatformTickMs() - before;
    return run;
  }
};

TEST_F(DorimexModuleTest, ExportsAndNoRequest) {
  int32_t info = 0;
  EXPECT_STREQ(GetInfo(&info), "TELMORA Faxversand");
  EXPECT_EQ(info, 0x00304612);
  // The info pointer is optional: with NULL the name is still returned and nothing is written.
  EXPECT_STREQ(GetInfo(nullptr), "TELMORA Faxversand");
  // isRequest is left unset, so the dialog starts on a line without a request. It must log that
  // and end with the start answer 0 and no findings.
  HostCall call;
  call.module = "dorimex.zrd";
  HostDialogResult result;
  // The run bypasses RunRequest, which otherwise collects the log, so the host's output is caught
  // from stderr here and must be fetched before anything is compared.
  testing::internal::CaptureStderr();
  ASSERT_EQ(HostRunDialog(host, call, &result), 1);
  std::string log = testing::internal::GetCapturedStderr();
  EXPECT_EQ(result.startRequestAnswer, 0);
  EXPECT_TRUE(result.findings.empty());
  EXPECT_NE(log.find("] Line1: error: no data\r"), std::string::npos) << log;
}

TEST_F(DorimexModuleTest, RequestDumpLogsEveryFieldButThePassword) {
  JobRequest request = NewRequest();
  // The word is written with a capital here and in lower case in other tests; both ask for the
  // dump.
  StrLCopy(request.targetId, "Info", sizeof request.targetId);
  // An unknown user still gets 200, which shows that the dump is answered before the login is
  // looked at.
  StrLCopy(request.user, "nobody", sizeof request.user);
  StrLCopy(request.contentType, "image/tiff", sizeof request.contentType);
  StrLCopy(request.targetName, "Kanzlei Berg", sizeof request.targetName);
  StrLCopy(request.iwa_sid, "S-1-5-21-1", sizeof request.iwa_sid);
  StrLCopy(request.iwa_name, "anna", sizeof request.iwa_name);
  StrLCopy(request.iwa_domain, "BUERO", sizeof request.iwa_domain);
  request.options = 0x22;
  request.RepeatCount = 2;
  request.RepeatMax = 5;
  request.RepeatAfter = 30;
  uint64_t elapsed = 0;
  DorimexRun run = Timed(request, TiffDocument(), {}, &elapsed);
  EXPECT_EQ(run.result.status, 200);
  std::string size = std::to_string(ReadFile(TiffDocument()).size());
  // The version is printed in hexadecimal, so 32 appears as 20, and the options as eight
  // hexadecimal digits. The size is taken from the document itself, so the test does not depend on
  // how the fixture writes its TIFF.
  EXPECT_EQ(ModuleLines(run),
            (std::vector<std::string>{
                "Job1: request packet info:", "#version: 20", "#client: FaxClient/2.1", "#client id: WS-17",
                "#user: nobody", "#email: anna@example.org", "#ip: 192.0.2.7", "#content type: image/tiff",
                "#content size: " + size + " bytes", "#options: 0x00000022",
                "#guid: 3f2504e0-4f89-11d3-9a0c-0305e82c3301", "#source id: 0309876", "#source name: Anna A.",
                "#target id: Info", "#target name: Kanzlei Berg", "#RepeatCount: 2", "#RepeatMax: 5",
                "#RepeatAfter: 30", "#tsid: +49 30 9876", "#clip: 0309876", "#authType: 1",
                "#iwa_sid: S-1-5-21-1", "#iwa_name: anna", "#iwa_domain: BUERO"}));
  for (const std::string& line : run.log) EXPECT_EQ(line.find("Geheim1"), std::string::npos) << line;
  // The dump holds the dialog for one second, the same as a direct send, whereas a refused login
  // costs no time.
  EXPECT_EQ(elapsed, 1000u);
  // The host's database journal lists the statements it was given. None of them may mention the
  // account table, as a dump must not depend on a login.
  for (const std::string& line : HostDbJournal(HostDatabase(host))) {
    EXPECT_EQ(line.find("[account]"), std::string::npos) << "no login: " << line;
  }
}

TEST_F(DorimexModuleTest, RequestDumpFollowsTheVersion) {
  JobRequest request = NewRequest();
  // At version 16 the fields that came later are left out of the dump: no options, guid, names,
  // repeat values, station id or login type. The request still carries values for some of them, so
  // a dump that ignored the version would show up as extra lines.
  request.version = 16;
  // With no IPv4 address, and a version too old for the address record, the ip line is dropped
  // altogether.
  request.ip = 0;
  // 99999 is the other target that asks for the dump, for clients that can only enter digits.
  StrLCopy(request.targetId, "99999", sizeof request.targetId);
  DorimexRun run = RunRequest(request, "");
  EXPECT_EQ(run.result.status, 200);
  EXPECT_EQ(ModuleLines(run),
            (std::vector<std::string>{"Job1: request packet info:", "#version: 10", "#client: FaxClient/2.1",
                                      "#client id: WS-17", "#user: anna", "#email: anna@example.org",
                                      "#content type: ", "#content size: 0 bytes", "#source id: 0309876",
                                      "#target id: 99999"}));
  // Version 32 without an IPv4 address shows the address record.
  request = NewRequest();
  request.ip = 0;
  request.address.family = IpFamilyV6;
  // The bytes 20 01 0d b8, eleven zero bytes and 01 are printed as 2001:db8::1, with the run of
  // zero groups shortened to "::" and brackets around the address.
  request.address.address[0] = 0x20;
  request.address.address[1] = 0x01;
  request.address.address[2] = 0x0d;
  request.address.address[3] = 0xb8;
  request.address.address[15] = 1;
  StrLCopy(request.targetId, "info", sizeof request.targetId);
  run = RunRequest(request, "");
  EXPECT_TRUE(HasLine(ModuleLines(run), "#ip: [2001:db8::1]"));
}

TEST_F(DorimexModuleTest, LoginRefusals) {
  const struct {
    int32_t version;
    int32_t authType;
    const char* user;
    const char* pass;
    JobStatus status;
    // The expected line is the whole of the module's output for the case, so a refusal may neither
    // log a second line nor go on to the send.
    const char* line;
  } kCases[] = {
      {32, 1, "nobody", "Geheim1", 401, "Job1: user <nobody> not found"},
      {32, 1, "", "", 401, "Job1: user <> not found"},  // never the account without a login
      {16, 0, "", "", 401, "Job1: user <> not found"},
      {32, 1, "anna", "Geheim2", 401, "Job1: wrong password"},
      {32, 1, "anna", "geheim1", 401, "Job1: wrong password"},  // case counts
      {32, 1, "anna", "Geheim1 ", 401, "Job1: wrong password"},
      {32, 1, "anna", "Geheim", 401, "Job1: wrong password"},
      {32, 1, "anna", "", 401, "Job1: wrong password"},
      {16, 0, "anna", "Geheim2", 401, "Job1: wrong password"},  // no authType before 32
      {32, 3, "anna", "Geheim1", 403, "Job1: authentication type not understood"},
      {32, 0, "anna", "Geheim1", 403, "Job1: authentication type not understood"},
  };
  // The account with an empty login exists for all cases, so the two requests with an empty user
  // name would find a row if the lookup did not exclude it.
  AddAccount("u-nologin", "ohne Login", "", "");
  for (const auto& c : kCases) {
    JobRequest request = NewRequest();
    // The same authType 0 means different things by version: at 16 the field is not looked at and
    // the password decides, at 32 it is an unknown type and gives 403.
    request.version = c.version;
    request.authType = c.authType;
    StrLCopy(request.user, c.user, sizeof request.user);
    StrLCopy(request.pass, c.pass, sizeof request.pass);
    uint64_t elapsed = 0;
    DorimexRun run = Timed(request, TiffDocument(), {}, &elapsed);
    EXPECT_EQ(run.result.status, c.status) << c.line;
    EXPECT_EQ(ModuleLines(run), (std::vector<std::string>{c.line}));
    EXPECT_EQ(elapsed, 0u) << "a refusal returns at once";
    // Searching for an empty string succeeds at position 0 of every line, so the case without a
    // password looks for the character 1 instead, which the log does not contain.
    for (const std::string& line : run.log) EXPECT_EQ(line.find(c.pass[0] ? c.pass : "\x01"), std::string::npos);
  }
  // Checked once after the loop: the sent folder collects over all runs, so one file from any case
  // would fail here.
  EXPECT_TRUE(Files(hostOut + "/sent").empty());
}

TEST_F(DorimexModuleTest, OldRequestLogsInByName) {
  JobRequest request = NewRequest();
  request.version = 16;
  // At version 16 the type 0 does not matter and the login goes by name and password. At version
  // 32 the same value is refused with 403.
  request.authType = 0;
  DorimexRun run = RunRequest(request, TiffDocument(), {"sendfax ok"});
  EXPECT_EQ(run.result.status, 200);
}

TEST_F(DorimexModuleTest, WindowsLogin) {
  LoadDirectory("state 1\n[S-1-5-21-7-8-9-1001]\nsAMAccountName=anna.w\n");
  const struct {
    const char* useAd;
    int state;
    const char* sid;
    JobStatus status;
    const char* line;
  } kCases[] = {
      {"", 1, "S-1-5-21-7-8-9-1001", 403, "Job1: IWA login not possible, enable AD"},
      {"yes", 1, "", 401, "Job1: windows authentication failed"},
      {"yes", -1, "S-1-5-21-7-8-9-1001", 403, "Job1: AD profile not configured"},
      {"yes", 0, "S-1-5-21-7-8-9-1001", 403, "Job1: error retrieving AD information from server"},
      {"yes", 1, "S-1-5-21-7-8-9-4711", 403, "Job1: no AD entry for user BUERO/anna.w"},
      {"yes", 1, "S-1-5-21-7-8-9-1001", 200, "Job1: fax send OK (to 0301234567)"},
  };
  for (const auto& c : kCases) {
    // The setting is removed first so that every case starts from the same state; an empty useAd
    // then stands for a configuration that has no such row.
    Sql("DELETE FROM config WHERE label = 'boolUseAD'");
    if (*c.useAd) Setting("boolUseAD", c.useAd);
    // The directory's state is replaced for each case: -1 gives the answer for a missing profile,
    // 0 the one for a failed query, and 1 lets the SID be looked up. The last two cases differ
    // only in whether that SID has an entry.
    LoadDirectory(std::string("state ") + std::to_string(c.state) + "\n[S-1-5-21-7-8-9-1001]\nsAMAccountName=anna.w\n");
    JobRequest request = NewRequest();
    request.authType = JobAuthWindows;
    // The user name is blanked so that the login can rest on nothing but the SID, the account name
    // and the domain of the request.
    StrLCopy(request.user, "", sizeof request.user);
    StrLCopy(request.iwa_sid, c.sid, sizeof request.iwa_sid);
    StrLCopy(request.iwa_name, "anna.w", sizeof request.iwa_name);
    StrLCopy(request.iwa_domain, "BUERO", sizeof request.iwa_domain);
    // Only the last case gets as far as the send, which is why exactly one journal row is expected
    // after the loop.
    DorimexRun run = RunRequest(request, TiffDocument(), {"sendfax ok"});
    EXPECT_EQ(run.result.status, c.status) << c.line;
    EXPECT_EQ(ModuleLines(run), (std::vector<std::string>{c.line}));
  }
  // The directory user is journaled under the SID and the account name.
  EXPECT_EQ(Rows("SELECT userid, account FROM dorimex", {"userid", "account"}),
            (std::vector<std::string>{"S-1-5-21-7-8-9-1001|anna.w"}));
}

TEST_F(DorimexModuleTest, RelayedJobLogsInByUseridWithoutPassword) {
  JobRequest request = NewRequest();
  // On the relayed road the user field holds a userid and no password is asked for, so an unknown
  // id is the reason for this refusal. The log line begins with job-sodramel instead of Job1.
  StrLCopy(request.user, "u-nobody", sizeof request.user);
  StrLCopy(request.pass, "", sizeof request.pass);
  DorimexRun run = RunRelayed(request);
  EXPECT_EQ(run.result.status, 403);
  EXPECT_EQ(ModuleLines(run), (std::vector<std::string>{"job-sodramel: userid <u-nobody> not found"}));
  // A client that sets 0x100 itself does not get this road: the host clears the bit.
  request = NewRequest();
  request.options = 0x100;
  // u-anna is a userid and not a login name. Taken as a relayed job it would be found, but on the
  // client's road it is looked up as a name and fails with 401.
  StrLCopy(request.user, "u-anna", sizeof request.user);
  run = RunRequest(request, TiffDocument());
  EXPECT_EQ(run.result.status, 401);
  EXPECT_EQ(ModuleLines(run), (std::vector<std::string>{"Job1: user <u-anna> not found"}));
}

TEST_F(DorimexModuleTest, NumberCheck) {
  // Without this right anna may dial internal numbers only. 0301234567 is refused, and the refusal
  // comes before any waiting, so the clock stands still.
  Sql("UPDATE account SET allow_ext = ''");
  uint64_t elapsed = 0;
  DorimexRun run = Timed(NewRequest(), TiffDocument(), {"sendfax ok"}, &elapsed);
  EXPECT_EQ(run.result.status, 403);
  EXPECT_EQ(ModuleLines(run), (std::vector<std::string>{"Job1: target number <0301234567> is forbidden"}));
  EXPECT_EQ(elapsed, 0u);
  EXPECT_TRUE(Files(hostOut + "/sent").empty());
  // An internal number passes.
  JobRequest request = NewRequest();
  // 2345 does not begin with the 0 that leads to an outside line, so it is allowed although the
  // right was taken away.
  StrLCopy(request.targetId, "2345", sizeof request.targetId);
  EXPECT_EQ(RunRequest(request, TiffDocument(), {"sendfax ok"}).result.status, 200);
}

// A number is judged on the digits dialled, whatever blanks, separators or service
// codes it is written with; what is allowed is dialled as the client wrote it.
TEST_F(DorimexModuleTest, NumberCheckJudgesTheDigits) {
  // For the check, "0-0900-123" shrinks to 00900123, and "0*31#0900123" loses its service code and
  // becomes the same number. In "0*0900123" the '*' opens a code that no '#' closes, so the number
  // is refused instead of being reduced to its digits.
  const struct {
    const char* target;
    JobStatus status;
  } kCases[] = {
      {"000900123", 403},   {"0 0900123", 403},     {"0-0900-123", 403}, {" 00900123", 403},
      {"*31#00900123", 403}, {"0*31#0900123", 403}, {"+49900123", 403},  {"0 112", 403},
      {"", 403},            {"0301234,5", 403}, {"0 30 1234-567", 200}, {"*31#0301234", 200},
      // A '*' or '#' that closes no service code is no way past the rules.
      {"0*0900123", 403},   {"0#0900123", 403},     {"0*110", 403},      {"0#110", 403},
      {"0**110", 403},      {"0*#110", 403},        {"*0900123", 403},   {"0*31#301234", 200},
  };
  for (const auto& c : kCases) {
    JobRequest request = NewRequest();
    StrLCopy(request.targetId, c.target, sizeof request.targetId);
    DorimexRun run = RunRequest(request, TiffDocument(), {"sendfax ok"});
    EXPECT_EQ(run.result.status, c.status) << c.target;
    // Both log lines carry the target as the client wrote it, blanks and codes included, not the
    // digits it was judged on.
    std::string line = c.status == 403 ? std::string("Job1: target number <") + c.target + "> is forbidden"
                                       : std::string("Job1: fax send OK (to ") + c.target + ")";
    EXPECT_TRUE(HasLine(ModuleLines(run), line)) << line;
  }
  // Three rows of the table expect 200, so three faxes must lie in the folder; a refused target
  // that was dialled all the same would raise the number.
  EXPECT_EQ(Files(hostOut + "/sent").size(), 3u);
}

// The forms refused above stay refused for a user with every right, where the same
// number without the open code is allowed.
TEST_F(DorimexModuleTest, OpenServiceCodeIsRefusedWhateverTheRights) {
  // With every right granted, a refusal can no longer come from the kind of number, only from the
  // way it is written.
  Sql("UPDATE account SET allow_mobile = 'yes', allow_special = 'yes', allow_abroad = 'yes'");
  // The first and last targets have the same digits: 0*0900123 is refused because of its open '*',
  // while 00900123 passes under these rights.
  for (const auto& [target, status] : {std::pair{"0*0900123", 403}, std::pair{"0#0900123", 403},
                                       std::pair{"0*00049301", 403}, std::pair{"00900123", 200}}) {
    JobRequest request = NewRequest();
    StrLCopy(request.targetId, target, sizeof request.targetId);
    EXPECT_EQ(RunRequest(request, TiffDocument(), {"sendfax ok"}).result.status, status) << target;
  }
  // Only 00900123 may have been sent.
  EXPECT_EQ(Files(hostOut + "/sent").size(), 1u);
}

// Test mode spares the number check only where the send is simulated: a queued job and
// a fax for the mail gateway are dialled as they are, so their targets are checked.
TEST_F(DorimexModuleTest, TestModeTargetIsCheckedWhereItIsDialled) {
  const char* target = "00000900123";  // test mode, and a premium number behind the prefix
  JobRequest queued = NewRequest();
  // The queue bit turns a target that would otherwise be simulated into one that is dialled later,
  // so the check has to come before the row is written.
  queued.options = 0x20;
  StrLCopy(queued.targetId, target, sizeof queued.targetId);
  DorimexRun run = RunRequest(queued, TiffDocument(), AllFormats());
  EXPECT_EQ(run.result.status, 403);
  EXPECT_EQ(ModuleLines(run), (std::vector<std::string>{"Job1: target number <00000900123> is forbidden"}));
  EXPECT_TRUE(Rows("SELECT guid FROM sodramel", {"guid"}).empty());

  // The second half takes the other road that really delivers: these settings send the fax to the
  // mail gateway. The request has no queue bit, so nothing but the settings chooses the road.
  UserSetting("u-anna", "f2mEnabled", "yes");
  UserSetting("u-anna", "f2mDomain", "fax.example.net");
  UserSetting("u-anna", "f2mFrom", "faxgw@example.org");
  JobRequest mailed = NewRequest();
  StrLCopy(mailed.targetId, target, sizeof mailed.targetId);
  run = RunRequest(mailed, TiffDocument(), AllFormats());
  EXPECT_EQ(run.result.status, 403);
  EXPECT_TRUE(run.mails.empty());
  EXPECT_TRUE(Files(hostOut + "/sent").empty());
}

TEST_F(DorimexModuleTest, DirectSendResults) {
  const struct {
    const char* send;
    JobStatus status;
    // Bit 0x10 and a journal row go together among the failures: 604 gets both, while 602, 601,
    // 606 and 600 get neither. The two successful cases get a journal row without the bit.
    uint32_t finished;  // JobOptions 0x10 afterwards
    const char* line;
    const char* journal;  // status column of the journal row, or NULL for none
    size_t mails;
  } kCases[] = {
      {"sendfax ok", 200, 0, "Job1: fax send OK (to 0301234567)", "<null>", 1},
      {"sendfax ok cause 0x3314", 200, 0, "Job1: fax send failed: 3314 (to 0301234567), but no retry allowed",
       "<null>", 1},
      {"sendfax fail 0x3481", 604, 0x10, "Job1: fax send failed: 3481 (to 0301234567)", "604", 1},
      {"sendfax fail 0x3491", 602, 0, "Job1: fax send failed: 3491 (to 0301234567)", nullptr, 1},
      {"sendfax fail 0x34a2", 601, 0, "Job1: fax send failed: 34a2 (to 0301234567)", nullptr, 1},
      {"sendfax fail 0", 606, 0, "Job1: fax send failed (to 0301234567)", nullptr, 1},
      {"sendfax fail 0x3301", 600, 0, "Job1: fax send failed: 3301 (to 0301234567)", nullptr, 1},
  };
  for (const auto& c : kCases) {
    // The journal is emptied for every case, so a row found afterwards comes from this run.
    Sql("DELETE FROM dorimex");
    uint64_t elapsed = 0;
    DorimexRun run = Timed(NewRequest(), TiffDocument(), {c.send}, &elapsed);
    EXPECT_EQ(run.result.status, c.status) << c.send;
    EXPECT_EQ(run.result.options & 0x10u, c.finished) << c.send;
    EXPECT_EQ(ModuleLines(run), (std::vector<std::string>{c.line}));
    std::vector<std::string> journal = Journal();
    if (c.journal) {
      // The size is asserted first because the next line reads row 0, which does not exist if the
      // journal is empty.
      ASSERT_EQ(journal.size(), 1u) << c.send;
      // The row reads record and status joined by '|', and the record name differs from run to
      // run. Cutting after the last '|' turns "name|604" into "604".
      EXPECT_EQ(journal[0].substr(journal[0].rfind('|') + 1), c.journal);
    } else {
      EXPECT_TRUE(journal.empty()) << c.send;
    }
    EXPECT_EQ(run.mails.size(), c.mails) << c.send;
    // Success and failure alike hold the dialog for one second.
    EXPECT_EQ(elapsed, 1000u) << c.send;
  }
  // Whatever way the sends ended, no working file of any case may remain.
  EXPECT_TRUE(Files(temp).empty());
}

TEST_F(DorimexModuleTest, AnOldRequestWithTheQueueBitIsSentDirectly) {
  JobRequest request = NewRequest();
  // The queue bit does not count at version 18, so the request takes the direct road, is answered
  // with 200 and leaves sodramel empty.
  request.version = 18;
  request.options = 0x20;
  DorimexRun run = RunRequest(request, TiffDocument(), {"sendfax ok"});
  EXPECT_EQ(run.result.status, 200);
  EXPECT_EQ(Files(hostOut + "/sent").size(), 1u);
  EXPECT_TRUE(Rows("SELECT guid FROM sodramel", {"guid"}).empty());
  EXPECT_TRUE(run.mails.empty());  // 0x20 without 0x02
}

TEST_F(DorimexModuleTest, QueueRoad) {
  JobRequest request = NewRequest();
  // The same bit at version 32 is obeyed: 210, one row, and no fax sent yet. The send itself
  // belongs to a later relayed run.
  request.options = 0x20;
  DorimexRun run = RunRequest(request, TiffDocument(), AllFormats());
  EXPECT_EQ(run.result.status, 210);
  EXPECT_EQ(ModuleLines(run), (std::vector<std::string>{"Job1: fax to 0301234567 queued for sending"}));
  EXPECT_EQ(Rows("SELECT guid FROM sodramel", {"guid"}).size(), 1u);
  EXPECT_TRUE(Files(hostOut + "/sent").empty());
}

TEST_F(DorimexModuleTest, RelayedQueuedJobIsSent) {
  JobRequest request = NewRequest();
  request.options = 0x22;
  request.RepeatMax = 2;
  ASSERT_EQ(RunRequest(request, TiffDocument(), AllFormats()).result.status, 210);
  JobRequest relayed;
  // The relayed request is built from zeros, so a field not set below is empty, the target number
  // and the password among them. The number in the expected log line can therefore only come from
  // the queued row, which is found by the guid.
  memset(&relayed, 0, sizeof relayed);
  relayed.version = 32;
  relayed.authType = JobAuthPassword;
  relayed.options = 0x22;
  relayed.RepeatMax = 2;
  // A relayed job names its user by userid, not by the login name the client used.
  StrLCopy(relayed.user, "u-anna", sizeof relayed.user);
  StrLCopy(relayed.guid, request.guid, sizeof relayed.guid);
  StrLCopy(relayed.email, request.email, sizeof relayed.email);
  DorimexRun run = RunRelayed(relayed, {"sendfax ok"});
  EXPECT_EQ(run.result.status, 200);
  EXPECT_EQ(ModuleLines(run), (std::vector<std::string>{"job-sodramel: fax send OK (to 0301234567)"}));
  // The count starts at 0 and ends at 268435457, which is 0x10000001: one attempt in the low part,
  // and bit 28 set with the final status.
  EXPECT_EQ(Rows("SELECT status, repeat_count FROM sodramel", {"status", "repeat_count"}),
            (std::vector<std::string>{"200|268435457"}));
  EXPECT_EQ(run.mails.size(), 1u);
}

TEST_F(DorimexModuleTest, FaxToMailRoad) {
  // These settings alone move a plain request from the telephone line to the mail gateway. Its
  // success is 220 instead of 200, and the fax is journaled without a file in the sent folder.
  UserSetting("u-anna", "f2mEnabled", "yes");
  UserSetting("u-anna", "f2mDomain", "fax.example.net");
  UserSetting("u-anna", "f2mFrom", "faxgw@example.org");
  DorimexRun run = RunRequest(NewRequest(), TiffDocument(), AllFormats());
  EXPECT_EQ(run.result.status, 220);
  EXPECT_EQ(ModuleLines(run), (std::vector<std::string>{"Job1: fax queued to mail service (to 0301234567)"}));
  EXPECT_EQ(Journal().size(), 1u);
  EXPECT_EQ(run.mails.size(), 2u);  // to the gateway, and the result mail
  EXPECT_TRUE(Files(hostOut + "/sent").empty());

  Sql("DELETE FROM config_local WHERE label = 'f2mDomain'");
  // The first half left its row in the journal; it has to go so that the check below speaks only
  // of the failed run.
  Sql("DELETE FROM dorimex");
  // Without the gateway's domain the fax fails with 609 and is not sent over the line instead.
  // Neither a journal row nor a result mail follows.
  run = RunRequest(NewRequest(), TiffDocument(), AllFormats());
  EXPECT_EQ(run.result.status, 609);
  EXPECT_EQ(ModuleLines(run), (std::vector<std::string>{"Job1: error: receiving domain for fax2mail not set",
                                                        "Job1: fax queueing to mail service failed (to 0301234567)"}));
  EXPECT_TRUE(Journal().empty());
  EXPECT_TRUE(run.mails.empty());
  EXPECT_TRUE(Files(temp).empty());
}

TEST_F(DorimexModuleTest, TestModeSimulatesWithoutLineJournalOrMail) {
  Sql("UPDATE account SET allow_ext = ''");  // no number check in test mode
  // Whether a simulated send succeeds or is busy varies between runs, so the loop accepts both and
  // counts the busy ones. The check after the loop asks for at least one success among the twelve.
  int busy = 0;
  for (int i = 0; i < 12; ++i) {
    JobRequest request = NewRequest();
    // Even rounds use the form with leading zeros and odd rounds the form with the word TEST, so
    // both spellings of test mode get six runs.
    StrLCopy(request.targetId, i % 2 ? "TEST-0301" : "00000123", sizeof request.targetId);
    uint64_t elapsed = 0;
    // The wall clock is read before the run because the expected aliveTime is worked out from this
    // start.
    int64_t start = PlatformWallSeconds();
    DorimexRun run = Timed(request, TiffDocument(), {}, &elapsed);
    std::string target = request.targetId;
    if (run.result.status == 602) {
      ++busy;
      EXPECT_EQ(ModuleLines(run), (std::vector<std::string>{"Job1: fax send failed: 3491 (to " + target + ")"}));
      // A busy result ends after three seconds.
      EXPECT_EQ(elapsed, 3000u);
    } else {
      EXPECT_EQ(run.result.status, 200);
      EXPECT_EQ(ModuleLines(run), (std::vector<std::string>{"Job1: fax send OK (to " + target + ")"}));
      EXPECT_GE(elapsed, 13000u);  // 2 s, 10 to 19 s dialling, the transfer, 1 s
      EXPECT_LE(elapsed, 22000u);
      // The last second of the transfer began 2 s before the end.
      EXPECT_EQ(run.result.aliveTime, static_cast<int32_t>(start + (elapsed - 2000) / 1000));
    }
  }
  EXPECT_LT(busy, 12);
  EXPECT_TRUE(Journal().empty());
  EXPECT_TRUE(Files(hostOut + "/mail").empty());
  EXPECT_TRUE(Files(hostOut + "/sent").empty());
}

TEST_F(DorimexModuleTest, MovedRequestIsAnsweredInAHostCopyOfTheSavedRequest) {
  const struct {
    const char* send;
    JobStatus status;
    uint32_t options;
  } kCases[] = {
      {"sendfax ok moverequest", 200, 0},
      {"sendfax fail 0x3481 moverequest", 604, 0x10},
  };
  for (const auto& c : kCases) {
    // The moverequest word makes the host move the request record while the fax is being sent.
    // Status and options must still reach the host, both after a success and after a failure.
    DorimexRun run = RunRequest(NewRequest(), TiffDocument(), {c.send});
    EXPECT_EQ(run.result.status, c.status) << c.send;
    EXPECT_EQ(run.result.options, c.options) << c.send;
    std::vector<std::string> lines = ModuleLines(run);
    // The list must have a line before lines[0] is read below.
    ASSERT_GE(lines.size(), 1u);
    // The addresses differ from run to run, so only the fixed text before and between them is
    // compared.
    EXPECT_EQ(lines[0].rfind(" warning: veda data pointer changed (0x", 0), 0u) << lines[0];
    EXPECT_NE(lines[0].find(" -> 0x"), std::string::npos) << lines[0];
  }
  int allocs = 0;
  // The comparison yields true or false and adds 1 or 0, so this counts the matching allocations.
  // Two runs give 2, one copy for each moved request.
  for (const std::string& line : HostTranscript(host)) allocs += line.find("] Alloc 1872") != std::string::npos;
  EXPECT_EQ(allocs, 2);
}

TEST_F(DorimexModuleTest, DailyCleanupRunsAfterTheRequest) {
  // With this value the cleanup is due at once. The request must still get its own 200, and the
  // cleanup's line appears in the same log; with nothing old to remove both of its counts are 0.
  Setting("nextCleanup", "1");
  DorimexRun run = RunRequest(NewRequest(), TiffDocument(), {"sendfax ok"});
  EXPECT_EQ(run.result.status, 200);
  EXPECT_TRUE(HasLine(ModuleLines(run), "database cleanup: 0 entries updated, 0 files deleted"));
}

}  // namespace
