// The built modules on one stand-in host and one database, several dialogs side by
// side, all in the same second (the wall clock of the host and of every module stands
// still): two callers for two mailboxes and a third who withdraws, two callback
// requests, two users faxing one target, two faxes from one number, two dispatcher
// passes over two due jobs; and orvahost's --together and --help.
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "common/strings.h"
#include "fax/fax.h"
#include "standins/host/host_internal.h"
#include "standins/host/host_together.h"
#include "tests/common/support/folder_files.h"
#include "tests/common/support/temp_folder.h"
#include "tests/dialog/dorimex/support/mail_summary.h"
#include "tests/dialog/module_support/module_test_host.h"
#include "tests/support/outside_tool.h"

namespace {

// Set before main, so that the first clock reading of every copy of the clock (the
// program's and each module's) finds it.
const bool kSameSecond = setenv("ORVA_TEST_WALL_TIME", std::to_string(kModuleTestNow).c_str(), 1) == 0;

// Two byte strings compared without printing them (attachments are binary).
testing::AssertionResult SameBytes(const std::string& got, const std::string& want) {
  if (got == want) return testing::AssertionSuccess();
  // Attachment hands back the text "<missing name>" when it could not save an attachment. That
  // text is printed as it is, while other content is reduced to its length.
  return testing::AssertionFailure() << got.size() << " bytes ("
                                     << (got.rfind("<missing", 0) == 0 ? got : "other content") << ") where "
                                     << want.size() << " bytes were expected";
}

// The whole line has to match, so MailTo does not take a line with more text behind the address
// for a hit.
bool Contains(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// The column values of one row text "a|b|c".
std::vector<std::string> Fields(const std::string& row) {
  // "0301|200|x" gives "0301", "200" and "x". The loop pushes what ends at a bar and the line
  // after it pushes the rest, so empty columns keep their place, a trailing bar gives an empty
  // last field and an empty row gives one empty field.
  std::vector<std::string> fields;
  size_t start = 0;
  for (size_t bar; (bar = row.find('|', start)) != std::string::npos; start = bar + 1) {
    fields.push_back(row.substr(start, bar - start));
  }
  fields.push_back(row.substr(start));
  return fields;
}

// One host for the whole program: a loaded module finds its profile once per process.
class Together : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Checked before the host is made: without the fixed wall time, whether two dialogs meet in
    // the same second would be left to chance.
    ASSERT_TRUE(kSameSecond);
    t = new ModuleTestHost;
    // The recordings go to the record folder below the host's own folder, where the mailbox test
    // looks for the .wav and .pcm files.
    ModuleTestOpen(t, "[tts]\npcm_record=%DIR%/record/\n", false, ORVA_MODULE_DIR);
  }
  static void TearDownTestSuite() {
    ModuleTestClose(t);
    delete t;
  }
  void SetUp() override {
    // The tests share one database, so the tables they fill are emptied here. Each test then adds
    // its own accounts, contacts and config rows.
    ModuleTestSql(t, "DELETE FROM logfile; DELETE FROM dorimex; DELETE FROM sodramel; DELETE FROM config;"
                     "DELETE FROM contact; DELETE FROM account; DELETE FROM answer;");
    // Mails of earlier tests stay in the folder. Their number marks where the mails of this test
    // begin, so it has to be taken before the first dialog runs.
    mailsBefore = FolderFiles(Out("mail")).size();
  }

  std::string Out(const std::string& sub) { return t->dir + "/out/" + sub; }
  std::string FaxIn() { return HostGetConfig(t->host).faxInDir; }
  std::string FaxOut() { return HostGetConfig(t->host).faxOutDir; }
  // The mail files written by this test, in order.
  std::vector<std::string> NewMails() {
    // The count from SetUp serves as the start index, which relies on FolderFiles listing later
    // mails behind the earlier ones. With 3 files before the test and 5 now, the files at index 3
    // and 4 are returned.
    std::vector<std::string> files = FolderFiles(Out("mail"));
    std::vector<std::string> paths;
    for (size_t i = mailsBefore; i < files.size(); ++i) paths.push_back(Out("mail") + "/" + files[i]);
    return paths;
  }
  // The mail of this test that goes to the address.
  std::string MailTo(const std::string& address) {
    std::string found;
    // The loop goes on after a hit so that a second mail to the same address is reported. With two
    // hits the later one is returned, with none an empty path; both are failures that let the test
    // run on.
    for (const std::string& mail : NewMails()) {
      if (Contains(MailSummary(mail), "to: " + address)) {
        EXPECT_TRUE(found.empty()) << "two mails to " << address;
        found = mail;
      }
    }
    EXPECT_FALSE(found.empty()) << "no mail to " << address;
    return found;
  }
  // The bytes of the mail's attachment with that name.
  std::string Attachment(const std::string& mail, const std::string& name) {
    // One scratch file serves for every attachment and is removed after reading, so bytes of an
    // earlier attachment cannot pass for those of the next one.
    std::string saved = t->dir + "/tmp/attachment";
    if (!MailSaveFile(mail, name, saved)) return "<missing " + name + ">";
    std::string bytes = ReadFileBytes(saved);
    remove(saved.c_str());
    return bytes;
  }
  static HostCall Call(const char* module, std::initializer_list<const char*> script) {
    HostCall call;
    call.module = module;
    ModuleTestScript(&call.script, script);
    return call;
  }
  static std::vector<HostDialogResult> RunTogether(const std::vector<HostCall>& calls) {
    std::vector<HostDialogResult> results;
    // A failed run is recorded without leaving the function, so callers get whatever results there
    // are. They read results[0] as the outcome of the first call and results[1] as that of the
    // second.
    EXPECT_EQ(HostRunDialogsTogether(t->host, calls, &results), 1);
    for (const HostDialogResult& result : results) {
      EXPECT_TRUE(result.findings.empty()) << result.module << ": " << result.findings[0];
    }
    return results;
  }
  // A fax document of the given pages, each with its own bar.
  std::string TiffDocument(const std::string& name, int pages) {
    std::vector<Bmp> bitmaps(static_cast<size_t>(pages));
    for (int p = 0; p < pages; ++p) {
      Bmp* page = &bitmaps[static_cast<size_t>(p)];
      EXPECT_EQ(BmpInit(page, 1728, 400, BmpWhite), 1);
      // The bar of page p covers the rows from 100 + 40p up to 139 + 40p: 100 to 139 on the first
      // page, 180 to 219 on the third. The 400 rows have room for the bars of seven pages.
      for (int y = 100 + 40 * p; y < 140 + 40 * p; ++y) {
        for (int x = 200; x < 1500; ++x) BmpSetPixel(page, x, y, BmpBlack);
      }
    }
    std::string path = t->dir + "/" + name;
    EXPECT_EQ(TIFFWrite(path.c_str(), bitmaps.data(), pages), 1);
    for (Bmp& page : bitmaps) BmpFree(&page);
    return path;
  }
  // The login and the password must equal those SendRequest puts into the request, as the send is
  // made under this account.
  void AddSender(const char* userid, const char* account, const char* login) {
    ModuleTestSql(t, std::string("INSERT INTO account VALUES ('") + userid + "', '" + account + "', '" + login +
                         "', 'Geheim1', 'yes', '', '', '');");
  }
  static JobRequest SendRequest(const char* login, const char* email) {
    JobRequest r;
    // Fields not set below stay zero or empty. Source and target are the same for every sender, so
    // two requests differ in login and mail address alone.
    memset(&r, 0, sizeof r);
    r.version = 32;
    r.authType = JobAuthPassword;
    StrLCopy(r.user, login, sizeof r.user);
    StrLCopy(r.pass, "Geheim1", sizeof r.pass);
    StrLCopy(r.sourceId, "0309876", sizeof r.sourceId);
    StrLCopy(r.targetId, "0301234567", sizeof r.targetId);
    StrLCopy(r.email, email, sizeof r.email);
    return r;
  }

  static ModuleTestHost* t;
  size_t mailsBefore = 0;
};

ModuleTestHost* Together::t = nullptr;

TEST_F(Together, TwoCallersForTwoMailboxesAndOneWhoWithdraws) {
  ORVA_NEED_TOOL("python3");  // reads the mails back
  ModuleTestSql(t,
                "INSERT INTO config VALUES ('', 'boolNoMP3', 'yes');"
                "INSERT INTO contact (userid, contactid, lastname1, phone_int, email, used) VALUES "
                "('u2', 'c2', 'Berg', '200', 'berg@example.org', 'yes'), "
                "('u3', 'c3', 'Tal', '300', 'tal@example.org', 'yes');"
                "INSERT INTO answer VALUES ('200', '1111', '', '', '', ''), ('300', '3333', '', '', '', '');");
  // The two scripts record different lengths, so the size comparison at the end of the test can
  // tell whose recording is whose.
  HostCall for200 = Call("answer.zrd", {"timeout", "record tone 2"});
  for200.calledNumber = "200";
  for200.callerNumber = "0301";
  HostCall for300 = Call("answer.zrd", {"timeout", "record tone 4"});
  for300.calledNumber = "300";
  for300.callerNumber = "0302";
  // The third caller presses a key during the announcement (to log in): its row goes.
  HostCall withdraws = Call("answer.zrd", {"key 1"});
  // The same mailbox as the first caller's: if the wrong row were removed, the row of 0301 would
  // be missing below.
  withdraws.calledNumber = "200";
  withdraws.callerNumber = "0303";
  RunTogether({for200, for300, withdraws});

  std::vector<std::string> rows = ModuleTestRows(
      t, "SELECT * FROM logfile ORDER BY phone_local", {"phone_remote", "phone_local", "result", "record", "rec_ext"});
  ASSERT_EQ(rows.size(), 2u) << ::testing::PrintToString(rows);
  std::vector<std::string> row200 = Fields(rows[0]), row300 = Fields(rows[1]);
  // The first 26 characters are caller, mailbox and result with their bars (4 + 1 + 3 + 1 + 16 +
  // 1). The record name behind them is not known in advance and is checked through the split
  // fields.
  EXPECT_EQ(rows[0].substr(0, 26), "0301|200|Anrufbeantworter|") << rows[0];
  EXPECT_EQ(rows[1].substr(0, 26), "0302|300|Anrufbeantworter|") << rows[1];
  // Both calls fall into the same second, so the time alone cannot keep the names apart. With
  // equal names one recording would take the other's place.
  EXPECT_NE(row200[3], row300[3]);
  EXPECT_EQ(row200[4], "wav");
  EXPECT_EQ(ModuleTestRows(t, "SELECT DISTINCT sortid FROM logfile", {"sortid"}).size(), 2u);

  // Each mailbox owner is mailed the own caller's recording, as it lies in the folder.
  for (const auto& [address, row] : {std::pair{std::string("berg@example.org"), row200},
                                     std::pair{std::string("tal@example.org"), row300}}) {
    // Index 3 is the record column of the query above. The name in the row leads to the file in
    // the folder and to the attachment in the mail, so all three have to agree.
    std::string wav = row[3] + ".wav";
    EXPECT_TRUE(SameBytes(Attachment(MailTo(address), wav), ReadFileBytes(t->dir + "/record/" + wav))) << address;
    struct stat info;
    EXPECT_EQ(stat((t->dir + "/record/" + row[3] + ".pcm").c_str(), &info), 0) << row[3];
  }
  EXPECT_LT(ReadFileBytes(t->dir + "/record/" + row200[3] + ".wav").size(),
            ReadFileBytes(t->dir + "/record/" + row300[3] + ".wav").size());
  // Two mails for three callers: the one who withdrew causes none.
  EXPECT_EQ(NewMails().size(), 2u);
}

TEST_F(Together, TwoCallbackRequestsKeepTheirOwnOutcome) {
  ModuleTestSql(t,
                "INSERT INTO account (userid, account, dbusername, dbpassword, allow_ext, allow_mobile, "
                "allow_special, allow_abroad) VALUES ('', 'Max Muster', 'max', 'Geheim1', 'yes', '', '', '');"
                "INSERT INTO config VALUES ('', 'number_prefix', '0'), ('', 'number_cc_prefix', '00');");
  std::vector<HostCall> calls;
  for (const auto& [source, target, outcome] :
       {std::tuple{"0301", "2001", "connect ok"}, std::tuple{"0302", "2002", "connect fail 0x3491"}}) {
    // Both calls dial successfully and part at the second step, so a mix-up of the two scripts
    // would show in the statuses and in the result texts.
    HostCall call = Call("quindar.zrd", {"dial ok", outcome});
    call.isRequest = true;
    JobRequest& r = call.request.fields;
    r.version = 32;
    StrLCopy(r.sourceId, source, sizeof r.sourceId);
    StrLCopy(r.targetId, target, sizeof r.targetId);
    StrLCopy(r.user, "max", sizeof r.user);
    StrLCopy(r.pass, "Geheim1", sizeof r.pass);
    calls.push_back(call);
  }
  std::vector<HostDialogResult> results = RunTogether(calls);
  // The connected call ends with 200 and the failed one with 602. The rows below are sorted by
  // caller, so it does not matter which dialog finishes first.
  EXPECT_EQ(results[0].status, 200);
  EXPECT_EQ(results[1].status, 602);
  EXPECT_EQ(ModuleTestRows(t, "SELECT * FROM logfile ORDER BY phone_remote", {"phone_remote", "phone_local", "result"}),
            (std::vector<std::string>{"0301|2001|Quindar", "0302|2002|Quindar: Anschluss besetzt"}));
}

TEST_F(Together, TwoUsersFaxingOneTargetEachGetTheirOwnPages) {
  ORVA_NEED_TOOL("python3");  // reads the mails back
  AddSender("u-anna", "anna.a", "anna");
  AddSender("u-bert", "bert.b", "bert");
  ModuleTestSql(t, "INSERT INTO config VALUES ('', 'number_prefix', '0'), ('', 'number_cc_prefix', '0');");
  HostCall anna = Call("dorimex.zrd", {"sendfax ok"});
  anna.isRequest = true;
  anna.request.fields = SendRequest("anna", "anna@example.org");
  anna.request.documentFile = TiffDocument("anna.tif", 1);
  // The copy takes over module, script and request flag. Fields and document must both be
  // replaced, or bert would send under anna's login or send her page.
  HostCall bert = anna;
  bert.request.fields = SendRequest("bert", "bert@example.org");
  bert.request.documentFile = TiffDocument("bert.tif", 3);
  std::vector<HostDialogResult> results = RunTogether({anna, bert});
  EXPECT_EQ(results[0].status, 200);
  EXPECT_EQ(results[1].status, 200);

  // Sorting by userid puts u-anna before u-bert, whichever dialog wrote its row first.
  std::vector<std::string> rows = ModuleTestRows(t, "SELECT * FROM dorimex ORDER BY userid", {"userid", "record", "sortid"});
  ASSERT_EQ(rows.size(), 2u);
  std::vector<std::string> annaRow = Fields(rows[0]), bertRow = Fields(rows[1]);
  EXPECT_EQ(annaRow[0], "u-anna");
  EXPECT_EQ(bertRow[0], "u-bert");
  // The record is also the name of the stored .pdf and .tif, so an equal name would let one user's
  // pages overwrite the other's.
  EXPECT_NE(annaRow[1], bertRow[1]);
  EXPECT_NE(annaRow[2], bertRow[2]);
  for (const auto& [address, record] : {std::pair{std::string("anna@example.org"), annaRow[1]},
                                        std::pair{std::string("bert@example.org"), bertRow[1]}}) {
    std::string mail = MailTo(address);
    for (const char* extension : {".pdf", ".tif"}) {
      std::string name = record + extension;
      EXPECT_TRUE(SameBytes(Attachment(mail, name), ReadFileBytes(FaxOut() + "/" + name))) << address << " " << name;
    }
  }
  // Three pages make the larger document.
  EXPECT_LT(ReadFileBytes(FaxOut() + "/" + annaRow[1] + ".tif").size(), ReadFileBytes(FaxOut() + "/" + bertRow[1] + ".tif").size());
}

TEST_F(Together, TwoFaxesFromOneNumberAreBothKept) {
  ORVA_NEED_TOOL("python3");  // reads the mails back
  ModuleTestSql(t,
                "INSERT INTO contact (userid, contactid, phone_int, phone_fax, email, used) "
                "VALUES ('ua', 'A', '0402', '0401', 'ua@example.org', 'yes');");
  std::vector<HostCall> calls;
  for (const char* content : {"%PDF-1.4 first fax", "%PDF-1.4 second fax"}) {
    // "%PDF-1.4 " is 9 characters long, so the next five give the file names "first.pdf" and
    // "secon.pdf".
    std::string file = t->dir + "/" + std::string(content).substr(9, 5) + ".pdf";
    // The unnamed stream is closed at the end of the statement, so the content is on disk before
    // the dialogs run.
    std::ofstream(file) << content;
    HostCall call = Call("lupesta.zrd", {"abort after 1200"});
    call.callType = CallTypeFax;
    // The called number belongs to no contact. The redirecting number is the contact's phone_fax
    // and so the link between this call and the contact row.
    call.calledNumber = "0999";
    call.redirectingNumber = "0401";
    call.callerNumber = "0309";
    call.faxHandle = 5;
    call.endCause = 0x3490;
    call.script.faxFiles[1] = file;
    calls.push_back(call);
  }
  RunTogether(calls);

  std::vector<std::string> records = ModuleTestRows(t, "SELECT * FROM logfile ORDER BY record", {"record"});
  ASSERT_EQ(records.size(), 2u);
  EXPECT_NE(records[0], records[1]);
  std::vector<std::string> contents;
  for (const std::string& record : records) {
    // Both names carry the caller's number, and the second is the same too, so something else in
    // the name has to tell them apart.
    EXPECT_NE(record.find("_(0309)"), std::string::npos) << record;
    contents.push_back(ReadFileBytes(FaxIn() + "/" + record + ".pdf"));
  }
  // Which of the two faxes got which name is left open, so the contents are compared in sorted
  // order.
  std::sort(contents.begin(), contents.end());
  EXPECT_EQ(contents, (std::vector<std::string>{"%PDF-1.4 first fax", "%PDF-1.4 second fax"}));
  // Each mail carries the fax its row names.
  std::vector<std::string> mails = NewMails();
  ASSERT_EQ(mails.size(), 2u);
  std::vector<std::string> mailed;
  for (const std::string& mail : mails) {
    std::vector<std::string> names = MailFileNames(mail);
    ASSERT_FALSE(names.empty());
    mailed.push_back(names[0]);
    EXPECT_TRUE(SameBytes(Attachment(mail, names[0]), ReadFileBytes(FaxIn() + "/" + names[0]))) << names[0];
  }
  std::sort(mailed.begin(), mailed.end());
  // Both sides are in name order, the records through the query and the mailed names through the
  // sort. Two mails with the same fax would fail here.
  EXPECT_EQ(mailed, (std::vector<std::string>{records[0] + ".pdf", records[1] + ".pdf"}));
}

TEST_F(Together, TwoDispatcherPassesSendEachJobOnce) {
  AddSender("u-anna", "anna.a", "anna");
  ModuleTestSql(t, "INSERT INTO config VALUES ('', 'number_prefix', '0'), ('', 'number_cc_prefix', '0');");
  for (const char* job : {"job1", "job2"}) {
    // The document is moved into the outgoing folder under the job's name with .tif added, while
    // the row's filename column holds the name without the extension.
    ASSERT_EQ(rename(TiffDocument(job, 1).c_str(), (FaxOut() + "/" + job + ".tif").c_str()), 0);
    ModuleTestSql(t, std::string("INSERT INTO sodramel (guid, status, options, filename, source, target, auth_type, "
                                 "userid, account, email, repeat_count, repeat_max, repeat_timeout) VALUES ('g-") +
                         job + "', 0, 34, '" + job + "', '0309876', '0301234567', 1, 'u-anna', 'anna.a', "
                         "'anna@example.org', 0, 3, 10);");
  }
  // Other tests of this program send faxes into the same folder, so the growth is compared and not
  // the total.
  size_t sentBefore = FolderFiles(Out("sent")).size();
  // The sending dialogs are started by the passes and are not in the list of calls, so their
  // script is set in the host's config, beginning from an empty one.
  t->host->config.startedScript = HostScript();
  ModuleTestScript(&t->host->config.startedScript, {"sendfax ok"});
  HostCall pass = Call("sodramel.zrd", {});
  pass.lineName = "Queue";
  pass.callType = 0;
  // Two equal passes run side by side over the same two due rows, so both may reach for the same
  // job.
  RunTogether({pass, pass});
  // The started dialogs write the folders and tables read below, so they are waited for first. The
  // script is cleared after that, when they no longer need it, and does not reach into other
  // tests.
  std::vector<HostDialogResult> started = HostWaitStartedDialogs(t->host);
  t->host->config.startedScript = HostScript();

  EXPECT_EQ(FolderFiles(Out("sent")).size() - sentBefore, 2u);
  EXPECT_EQ(ModuleTestRows(t, "SELECT * FROM sodramel ORDER BY guid", {"guid", "status", "repeat_count"}),
            (std::vector<std::string>{"g-job1|200|268435457", "g-job2|200|268435457"}));
  EXPECT_EQ(ModuleTestRows(t, "SELECT * FROM dorimex ORDER BY record", {"record"}),
            (std::vector<std::string>{"job1", "job2"}));
  EXPECT_EQ(NewMails().size(), 2u);
  size_t sends = 0;
  for (const HostDialogResult& result : started) {
    // Sends are counted by their status and not by the number of started dialogs, so a dialog that
    // ended without sending would not fail the test.
    if (result.status == 200) ++sends;
  }
  EXPECT_EQ(sends, 2u);
}

TEST_F(Together, OrvahostRunsScenariosTogetherAndShowsItsUsage) {
  int help = system((std::string(ORVA_ORVAHOST) + " --help > '" + t->dir + "/help.txt'").c_str());
  // system gives a wait status, and the exit code in it has a meaning after a normal exit alone,
  // hence this check first.
  ASSERT_TRUE(WIFEXITED(help));
  EXPECT_EQ(WEXITSTATUS(help), 0);
  // Searching backwards from position 0 can match at the very start and nowhere else, so this
  // tests how the text begins.
  EXPECT_EQ(ReadFileBytes(t->dir + "/help.txt").rfind("usage: orvahost", 0), 0u);

  std::string dir = t->dir + "/cli";
  mkdir(dir.c_str(), 0755);
  std::ofstream(dir + "/seed.sql") << "INSERT INTO account (userid, account, dbusername, dbpassword, allow_ext) "
                                      "VALUES ('', 'Max', 'max', 'Geheim1', 'yes');\n"
                                      "INSERT INTO config VALUES ('', 'number_prefix', '0');\n"
                                      "INSERT INTO config VALUES ('', 'number_cc_prefix', '00');\n";
  // The number goes into both phone numbers: scenario 1 calls from 0301 to 2001, scenario 2 from
  // 0302 to 2002. Both name the same seed file.
  for (const char* n : {"1", "2"}) {
    std::ofstream(dir + "/cb" + n + ".scenario")
        << "module quindar.zrd\nseed seed.sql\n[request]\nversion 32\nsourceId 030" << n
        << "\ntargetId 200" << n << "\nuser max\npass Geheim1\n[script]\ndial fail 0x3491\n";
  }
  // Error output joins the normal output in stdout.txt, which is shown when the exit status is not
  // 0.
  std::string command = std::string(ORVA_ORVAHOST) + " --modules " + ORVA_MODULE_DIR + " --out '" + dir +
                        "/out' --wall-time " + std::to_string(kModuleTestNow) + " --together '" + dir +
                        "/cb1.scenario' '" + dir + "/cb2.scenario' > '" + dir + "/stdout.txt' 2>&1";
  int status = system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << ReadFileBytes(dir + "/stdout.txt");
  std::string transcript1 = ReadFileBytes(dir + "/out/transcript-1.txt");
  std::string transcript2 = ReadFileBytes(dir + "/out/transcript-2.txt");
  EXPECT_NE(transcript1.find("Dial"), std::string::npos) << transcript1;
  EXPECT_NE(transcript2.find("Dial"), std::string::npos) << transcript2;
  // No line of the first transcript may bear the mark [2], so the two dialogs' lines must not run
  // into one file.
  EXPECT_EQ(transcript1.find("[2]"), std::string::npos);
  std::string database = ReadFileBytes(dir + "/out/database.sql");
  // Source and target are looked for side by side: had the dialogs mixed their requests, '0301'
  // would stand next to '2002'.
  EXPECT_NE(database.find("'0301', '2001'"), std::string::npos) << database;
  EXPECT_NE(database.find("'0302', '2002'"), std::string::npos) << database;
}

}  // namespace
