// anna's send queue on one stand-in host with the built modules: the jobs, the cancel
// and pass dialogs, and the check of a job's one outcome.
#include "tests/dialog/together/support/queue_jobs.h"

#include <stdlib.h>

#include <fstream>
#include <vector>

#include "common/strings.h"
#include "fax/fax.h"
#include "standins/host/host_internal.h"
#include "tests/common/support/folder_files.h"
#include "tests/common/support/temp_folder.h"
#include "tests/dialog/dorimex/support/mail_summary.h"
#include "tests/support/outside_tool.h"

namespace {

// Set before main, so that the first clock reading of every copy of the clock (the
// program's and each module's) finds it.
const bool kSameSecond = setenv("ORVA_TEST_WALL_TIME", std::to_string(kModuleTestNow).c_str(), 1) == 0;

// Returns the line with its "subject: " prefix, which ExpectOneOutcome compares too. Without a
// subject the text names the mail and cannot match, so the failure shows which mail it was.
std::string MailSubject(const std::string& mail) {
  for (const std::string& line : MailSummary(mail)) {
    if (line.rfind("subject: ", 0) == 0) return line;
  }
  return "no subject in " + mail;
}

}  // namespace

ModuleTestHost* QueueJobsTest::t = nullptr;
std::string QueueJobsTest::document;

void QueueJobsTest::OpenHost(const char* moduleDir) {
  ASSERT_TRUE(kSameSecond);
  t = new ModuleTestHost;
  ModuleTestOpen(t, "", false, moduleDir);
  // The values anna and Geheim1 come back as user and pass in CancelCall, so change them in both
  // places.
  ModuleTestSql(t, "INSERT INTO account VALUES ('u-anna', 'anna.a', 'anna', 'Geheim1', 'yes', '', '', '');"
                   "INSERT INTO config VALUES ('', 'number_prefix', '0'), ('', 'number_cc_prefix', '0');");
  Bmp page;
  ASSERT_EQ(BmpInit(&page, 1728, 400, BmpWhite), 1);
  for (int y = 100; y < 140; ++y) {
    for (int x = 200; x < 1500; ++x) BmpSetPixel(&page, x, y, BmpBlack);
  }
  // QueueJob copies this page for each job, so a test may overwrite one job's stored fax without
  // spoiling the page for later jobs.
  document = t->dir + "/page.tif";
  EXPECT_EQ(TIFFWrite(document.c_str(), &page, 1), 1);
  BmpFree(&page);
}

void QueueJobsTest::CloseHost() {
  ModuleTestClose(t);
  delete t;
  t = nullptr;
}

void QueueJobsTest::SetUp() { ORVA_NEED_TOOL("python3"); }

// The host outlives the single test, so a script left here would also steer the sends of the next
// one.
void QueueJobsTest::TearDown() { t->host->config.startedScript = HostScript(); }

std::string QueueJobsTest::Out(const std::string& sub) { return t->dir + "/out/" + sub; }

std::string QueueJobsTest::StoredFax(const std::string& job) {
  return HostGetConfig(t->host).faxOutDir + "/" + job + ".tif";
}

void QueueJobsTest::QueueJob(const std::string& job) {
  // The temporary stream is closed at the end of this statement, so the file is complete before
  // the row that names it exists.
  std::ofstream(StoredFax(job), std::ios::binary) << ReadFileBytes(document);
  // JobRow shows this start as "0|0", the state a job must be back in after a failed hand-over.
  ModuleTestSql(t, "INSERT INTO sodramel (guid, status, options, filename, source, target, auth_type, userid, "
                   "account, email, repeat_count, repeat_max, repeat_timeout) VALUES ('g-" + job + "', 0, 38, '" +
                       job + "', '0309876', '0301234567', 1, 'u-anna', 'anna.a', 'anna@example.org', 0, 3, 10);");
}

HostCall QueueJobsTest::CancelCall(const std::string& job) {
  HostCall cancel;
  cancel.module = "dorimex.zrd";
  cancel.isRequest = true;
  cancel.lineName = "Cancel";
  JobRequest& r = cancel.request.fields;
  r.version = 32;
  r.authType = JobAuthPassword;
  r.options = 0x224;
  StrLCopy(r.user, "anna", sizeof r.user);
  StrLCopy(r.pass, "Geheim1", sizeof r.pass);
  StrLCopy(r.email, "anna@example.org", sizeof r.email);
  StrLCopy(r.guid, ("g-" + job).c_str(), sizeof r.guid);
  return cancel;
}

HostCall QueueJobsTest::Pass(uint32_t flags) {
  HostCall pass;
  pass.module = "sodramel.zrd";
  pass.lineName = "Queue";
  pass.callType = 0;
  pass.flags = flags;
  return pass;
}

void QueueJobsTest::SendsGoOut() {
  // Replaces the whole script, so a side dialog hung on an earlier send is dropped. A test that
  // wants one must add it after this call.
  t->host->config.startedScript = HostScript();
  ModuleTestScript(&t->host->config.startedScript, {"sendfax ok"});
}

std::string QueueJobsTest::JobRow(const std::string& job) {
  std::vector<std::string> rows =
      ModuleTestRows(t, "SELECT * FROM sodramel WHERE guid = 'g-" + job + "'", {"status", "repeat_count"});
  // Any count but one comes back as text, such as "rows: 0", so the caller's comparison fails and
  // shows it.
  return rows.size() == 1 ? rows[0] : "rows: " + std::to_string(rows.size());
}

size_t QueueJobsTest::Mails() { return FolderFiles(Out("mail")).size(); }
size_t QueueJobsTest::SentFaxes() { return FolderFiles(Out("sent")).size(); }

void QueueJobsTest::ExpectOneOutcome(const std::string& job, bool sent, size_t mailsBefore, size_t sentBefore,
                                     const std::string& journalStatus) {
  std::vector<std::string> journal =
      ModuleTestRows(t, "SELECT * FROM dorimex WHERE record = '" + job + "'", {"record", "status"});
  ASSERT_EQ(journal.size(), 1u) << job;
  if (!journalStatus.empty()) {
    EXPECT_EQ(journal[0], job + "|" + journalStatus);
  }
  std::vector<std::string> mails = FolderFiles(Out("mail"));
  // Stops unless exactly one mail is new, which also keeps mails.back() from reading an empty
  // list. The last entry is taken as the new mail, so this depends on the order FolderFiles
  // returns.
  ASSERT_EQ(mails.size() - mailsBefore, 1u) << job;
  std::string subject = MailSubject(Out("mail") + "/" + mails.back());
  // Only the start is compared. Neither prefix begins with the other, so a failure mail cannot
  // pass for a success mail.
  EXPECT_EQ(subject.rfind(sent ? "subject: Fax versandt an" : "subject: Fax nicht versandt an", 0), 0u) << subject;
  EXPECT_EQ(SentFaxes() - sentBefore, sent ? 1u : 0u) << job;
}
