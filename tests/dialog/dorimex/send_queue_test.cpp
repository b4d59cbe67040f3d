// The fax send queue on the stand-in host: queueing a job (spool files and row), the
// status text of a job, cancelling, and sending a queued job as the dispatcher hands
// it back, with the repeat and finish rules and the row states they leave.
#include "dialog/dorimex/send_queue.h"

#include <gtest/gtest.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "common/strings.h"
#include "common/times.h"
#include "dialog/framework/queue_claim.h"
#include "fax/fax.h"
#include "fax/fax_pages.h"
#include "platform/clock.h"
#include "standins/host/host_db.h"
#include "tests/dialog/dorimex/support/dorimex_fixture.h"

namespace {

const std::string kGuid = "3f2504e0-4f89-11d3-9a0c-0305e82c3301";

// What a queue call gave back to the request.
struct QueueAnswer {
  JobStatus status = -1;
  uint32_t options = 0;
  std::string response;
  int32_t responseLength = -1;
  std::string responseType;
  DorimexRun run;
  std::vector<std::string> lines;  // the module's own log lines
};

class SendQueueTest : public DorimexTest {
 protected:
  // Runs QueueRequest for anna; sendNow sets JobOptions 0x100 as the host does for a
  // job handed back by the dispatcher.
  QueueAnswer Queue(const JobRequest& request, const std::string& document, bool sendNow = false,
                    const std::vector<std::string>& script = {}) {
    QueueAnswer answer;
    answer.run = RunBody(
        [&](DialogContext* ctx) {
          AccountRecord account = Anna();
          JobRequest* r = ctx->Request;
          if (sendNow) r->options |= JobOptionSendQueuedNow;
          answer.status = QueueRequest(ctx, r, &account);
          answer.options = ctx->Request->options;
          if (r->responseBody) answer.response = r->responseBody;
          answer.responseLength = r->responseLength;
          if (r->responseType) answer.responseType = r->responseType;
        },
        request, document, script);
    for (const std::string& line : answer.run.log) {
      if (line.rfind("Job1: ", 0) == 0) answer.lines.push_back(line);
    }
    return answer;
  }
  // A new queued job of anna with the given repeat settings; returns its file name.
  std::string QueueJob(int32_t repeatMax = 3, int32_t repeatAfter = 15, uint32_t options = 0x20) {
    JobRequest request = NewRequest();
    request.options = options;
    request.RepeatMax = repeatMax;
    request.RepeatAfter = repeatAfter;
    QueueAnswer answer = Queue(request, TiffDocument(), false, AllFormats());
    EXPECT_EQ(answer.status, 210);
    std::vector<std::string> names = Rows("SELECT filename FROM sodramel", {"filename"});
    return names.empty() ? "" : names.back();
  }
  // The request the dispatcher builds from the job's row (relayed: login by userid).
  JobRequest Dispatched() {
    JobRequest request;
    memset(&request, 0, sizeof request);
    request.version = 32;
    std::vector<std::string> row = Rows(
        "SELECT * FROM sodramel WHERE guid = '" + kGuid + "'",
        {"source", "target", "email", "sourcename", "tsid", "options", "repeat_timeout", "repeat_max", "repeat_count"});
    EXPECT_EQ(row.size(), 1u);
    if (row.empty()) return request;
    std::vector<std::string> f;
    size_t start = 0;
    for (size_t bar; (bar = row[0].find('|', start)) != std::string::npos; start = bar + 1) {
      f.push_back(row[0].substr(start, bar - start));
    }
    f.push_back(row[0].substr(start));
    StrLCopy(request.sourceId, f[0].c_str(), sizeof request.sourceId);
    StrLCopy(request.targetId, f[1].c_str(), sizeof request.targetId);
    StrLCopy(request.email, f[2].c_str(), sizeof request.email);
    StrLCopy(request.sourceName, f[3].c_str(), sizeof request.sourceName);
    StrLCopy(request.tsid, f[4].c_str(), sizeof request.tsid);
    StrLCopy(request.guid, kGuid.c_str(), sizeof request.guid);
    request.options = static_cast<uint32_t>(std::stoul(f[5])) & ~0x80u;
    request.RepeatAfter = std::stoi(f[6]);
    request.RepeatMax = std::stoi(f[7]);
    request.RepeatCount = static_cast<uint32_t>(std::stoul(f[8]));
    request.authType = JobAuthPassword;
    StrLCopy(request.user, "u-anna", sizeof request.user);
    return request;
  }
  // One attempt of the dispatched job with the host's send outcome.
  QueueAnswer Attempt(const std::string& sendLine) { return Queue(Dispatched(), "", true, {sendLine}); }
  std::string JobRow() {
    std::vector<std::string> rows =
        Rows("SELECT * FROM sodramel", {"status", "repeat_count", "changed", "nexttry"});
    return rows.size() == 1 ? rows[0] : "rows: " + std::to_string(rows.size());
  }
};

TEST_F(SendQueueTest, NewJobGetsSpoolFilesAndRow) {
  JobRequest request = NewRequest();
  request.options = 0x22;
  request.RepeatMax = 4;
  request.RepeatAfter = 10;
  StrLCopy(request.targetName, "Kanzlei Berg", sizeof request.targetName);
  QueueAnswer answer = Queue(request, TiffDocument(2), false, AllFormats());
  EXPECT_EQ(answer.status, 210);
  EXPECT_EQ(answer.lines, (std::vector<std::string>{"Job1: fax to Kanzlei Berg (0301234567) queued for sending"}));
  std::vector<std::string> rows = Rows(
      "SELECT * FROM sodramel", {"guid", "status", "options", "numpages", "source", "clip", "sourcename", "target",
                                 "targetname", "auth_type", "userid", "account", "email", "clientip", "clientid",
                                 "useragent", "tsid", "created", "changed", "nexttry", "repeat_count", "repeat_max",
                                 "repeat_timeout"});
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0], kGuid + "|0|34|2|0309876|0309876|Anna A.|0301234567|Kanzlei Berg|1|u-anna|anna.a|"
                             "anna@example.org|192.0.2.7|WS-17|FaxClient/2.1|+49 30 9876|" +
                         kDorimexNowText + "|<null>|<null>|0|4|10");
  std::string filename = Rows("SELECT filename FROM sodramel", {"filename"})[0];
  EXPECT_EQ(filename.size(), 36u);
  EXPECT_NE(filename, kGuid);  // the spool name is a GUID of its own
  EXPECT_EQ(Files(spool), (std::vector<std::string>{filename + ".pdf", filename + ".png", filename + ".tif"}));
  EXPECT_EQ(Rows("SELECT size FROM sodramel", {"size"})[0],
            std::to_string(ReadFile(TiffDocument(2)).size()));
}

TEST_F(SendQueueTest, NewJobWithoutTargetNameAndTheRequestsOwnStatus) {
  JobRequest request = NewRequest();
  request.options = 0x20;
  request.status = 150;  // stored as handed over: not due until the dispatcher resets it
  QueueAnswer answer = Queue(request, TiffDocument(), false, AllFormats());
  EXPECT_EQ(answer.status, 210);
  EXPECT_EQ(answer.lines, (std::vector<std::string>{"Job1: fax to 0301234567 queued for sending"}));
  EXPECT_EQ(Rows("SELECT status FROM sodramel", {"status"}), (std::vector<std::string>{"150"}));
}

TEST_F(SendQueueTest, RefusedNewJobs) {
  const struct {
    bool document;
    bool junk;
    const char* target;
    JobStatus status;
    std::vector<std::string> lines;
  } kCases[] = {
      {false, false, "0301234567", 400, {"Job1: error: unknown job GUID"}},
      {true, false, "", 604, {"Job1: error: no target number"}},
      {true, true, "0301234567", 400,
       {"Job1: warning: can't convert data to PDF file", "Job1: warning: can't convert data to PNG file",
        "Job1: error: can't convert data to TIFF file"}},
  };
  for (const auto& c : kCases) {
    JobRequest request = NewRequest();
    request.options = 0x20;
    StrLCopy(request.targetId, c.target, sizeof request.targetId);
    QueueAnswer answer = Queue(request, c.document ? (c.junk ? JunkDocument() : TiffDocument()) : "");
    EXPECT_EQ(answer.status, c.status) << c.lines[0];
    EXPECT_EQ(answer.lines, c.lines);
    EXPECT_TRUE(Rows("SELECT guid FROM sodramel", {"guid"}).empty());
  }
}

// The dispatcher hands a job on by its guid in the request's field: a guid that fills the
// whole field would come back cut short, its job never found, claimed again and again.
TEST_F(SendQueueTest, NewJobWhoseGuidFillsItsFieldIsRefused) {
  JobRequest request = NewRequest();
  request.options = 0x20;
  memset(request.guid, 'a', sizeof request.guid);
  QueueAnswer answer = Queue(request, TiffDocument(), false, AllFormats());
  EXPECT_EQ(answer.status, 400);
  EXPECT_EQ(answer.lines, (std::vector<std::string>{"Job1: error: job GUID too long"}));
  EXPECT_TRUE(Rows("SELECT guid FROM sodramel", {"guid"}).empty());
  EXPECT_TRUE(Files(spool).empty());
}

// A job queued where it can never be sent from would be a 210 that lies: without the
// outgoing spool folder nothing is written and no row made.
TEST_F(SendQueueTest, NewJobWithoutSpoolFolderIsRefused) {
  ConfigureSpool(false);
  JobRequest request = NewRequest();
  request.options = 0x20;
  QueueAnswer answer = Queue(request, TiffDocument(), false, AllFormats());
  EXPECT_EQ(answer.status, 611);
  EXPECT_EQ(answer.lines, (std::vector<std::string>{"Job1: error: no spool folder for outgoing faxes"}));
  EXPECT_TRUE(Rows("SELECT guid FROM sodramel", {"guid"}).empty());
  for (const std::string& line : HostTranscript(host)) EXPECT_EQ(line.find("FaxDataToFiles"), std::string::npos);
}

TEST_F(SendQueueTest, StatusOfAKnownJobIsAJsonText) {
  QueueJob(3);
  QueueAnswer answer = Queue(NewRequest(), "");
  EXPECT_EQ(answer.status, 211);
  // Never changed: the creation time; status 0 reads as queued (210).
  std::string json = "{\"RepeatCount\": 0, \"RepeatMax\": 3, \"DateChanged\": " + std::to_string(kDorimexNow) +
                     ", \"Status\": 210}";
  EXPECT_EQ(answer.response, json);
  EXPECT_EQ(answer.responseLength, static_cast<int32_t>(json.size() + 1));
  EXPECT_EQ(answer.responseType, "application/json");
}

TEST_F(SendQueueTest, StatusOfAJobFinishedAfterOneAttempt) {
  QueueJob(3);
  PlatformAdvanceClock(90000);
  EXPECT_EQ(Attempt("sendfax fail 0x3481").status, 604);
  QueueAnswer answer = Queue(NewRequest(), "");
  EXPECT_EQ(answer.status, 211);
  EXPECT_EQ(answer.response, "{\"RepeatCount\": 268435457, \"RepeatMax\": 3, \"DateChanged\": " +
                                 std::to_string(kDorimexNow + 90) + ", \"Status\": 604}");
}

TEST_F(SendQueueTest, AnotherUsersJobIsUnknown) {
  QueueJob(3);
  Sql("UPDATE sodramel SET userid = 'u-bert'");
  QueueAnswer status = Queue(NewRequest(), "");
  EXPECT_EQ(status.status, 400);
  EXPECT_EQ(status.lines, (std::vector<std::string>{"Job1: error: unknown job GUID"}));
  JobRequest cancel = NewRequest();
  cancel.options = 0x220;
  QueueAnswer answer = Queue(cancel, "");
  EXPECT_EQ(answer.lines, (std::vector<std::string>{"Job1: error: job GUID not found in database",
                                                    "Job1: error: unknown job GUID"}));
  EXPECT_EQ(JobRow(), "0|0|<null>|<null>");
}

TEST_F(SendQueueTest, CancelUnknownJobWithADocumentQueuesIt) {
  JobRequest request = NewRequest();
  request.options = 0x220;
  QueueAnswer answer = Queue(request, TiffDocument(), false, AllFormats());
  EXPECT_EQ(answer.status, 210);
  EXPECT_EQ(answer.lines, (std::vector<std::string>{"Job1: error: job GUID not found in database",
                                                    "Job1: fax to 0301234567 queued for sending"}));
}

TEST_F(SendQueueTest, CancelFinishesTheJobAndJournalsIt) {
  std::string filename = QueueJob(3, 15, 0x24);
  PlatformAdvanceClock(60000);
  JobRequest cancel = NewRequest();
  cancel.options = 0x220;
  QueueAnswer answer = Queue(cancel, "");
  // The client hears the job's status after the cancel.
  EXPECT_EQ(answer.status, 211);
  EXPECT_EQ(answer.response, "{\"RepeatCount\": 268435456, \"RepeatMax\": 3, \"DateChanged\": " +
                                 std::to_string(kDorimexNow + 60) + ", \"Status\": 201}");
  EXPECT_EQ(JobRow(), "201|268435456|05.03.2024 14:08:09|<null>");
  EXPECT_EQ(Rows("SELECT record, status FROM dorimex", {"record", "status"}),
            (std::vector<std::string>{filename + "|201"}));
  EXPECT_TRUE(answer.lines.empty()) << answer.lines[0];
  EXPECT_TRUE(Files(temp).empty());
}

TEST_F(SendQueueTest, CancelGoesOnWhenTheStoredTiffCannotBeRead) {
  std::string filename = QueueJob(3, 15, 0x34);
  EXPECT_EQ(unlink((spool + filename + ".tif").c_str()), 0);
  JobRequest cancel = NewRequest();
  cancel.options = 0x224;  // the canceller asks for failure mails
  QueueAnswer answer = Queue(cancel, "");
  EXPECT_EQ(answer.status, 211);
  // Without a document neither the journal's files nor the mail's can be written.
  std::vector<std::string> warnings = {"Job1: warning: can't convert data to PDF file",
                                       "Job1: warning: can't convert data to TIFF file",
                                       "Job1: warning: can't convert data to PNG file"};
  std::vector<std::string> lines = {"Job1: error reading TIFF input data"};
  lines.insert(lines.end(), warnings.begin(), warnings.end());
  lines.insert(lines.end(), warnings.begin(), warnings.end());
  EXPECT_EQ(answer.lines, lines);
  EXPECT_EQ(JobRow(), "201|268435456|05.03.2024 14:07:09|<null>");
  EXPECT_EQ(Rows("SELECT record, status FROM dorimex", {"record", "status"}),
            (std::vector<std::string>{filename + "|201"}));
  EXPECT_EQ(answer.run.mails.size(), 1u);
}

TEST_F(SendQueueTest, CancelOfAFinishedJobChangesNothing) {
  QueueJob(3);
  Sql("UPDATE sodramel SET repeat_count = 268435458, status = 602");
  JobRequest cancel = NewRequest();
  cancel.options = 0x220;
  QueueAnswer answer = Queue(cancel, "");
  EXPECT_EQ(answer.status, 211);
  EXPECT_EQ(JobRow(), "602|268435458|<null>|<null>");
  EXPECT_TRUE(Rows("SELECT record FROM dorimex", {"record"}).empty());
}

// A job that a send has under way (handed over: 105, transmitting: 103, claimed just
// now) cannot be cancelled now: the cancel changes nothing, writes no journal row and
// sends no mail, and the client hears the job's status as it stands.
TEST_F(SendQueueTest, CancelOfAJobUnderWayChangesNothing) {
  QueueJob(3, 15, 0x24);
  for (const auto& [state, status] : {std::pair{"status = 105, changed = NOW()", "105"},
                                      std::pair{"status = 103, repeat_count = 1, changed = NOW()", "103"}}) {
    Sql(std::string("UPDATE sodramel SET ") + state);
    std::string before = JobRow();
    JobRequest cancel = NewRequest();
    cancel.options = 0x224;
    QueueAnswer answer = Queue(cancel, "");
    EXPECT_EQ(answer.status, 211) << state;
    EXPECT_NE(answer.response.find(std::string("\"Status\": ") + status), std::string::npos) << answer.response;
    EXPECT_EQ(JobRow(), before) << state;
    EXPECT_EQ(answer.lines,
              std::vector<std::string>{"Job1: job " + kGuid + " is being sent or has moved on: not cancelled"});
    EXPECT_TRUE(answer.run.mails.empty()) << state;
  }
  EXPECT_TRUE(Rows("SELECT record FROM dorimex", {"record"}).empty());
  // Once the attempt is over and the job waits for its next try, the cancel holds.
  Sql("UPDATE sodramel SET status = 602");
  JobRequest cancel = NewRequest();
  cancel.options = 0x224;
  EXPECT_EQ(Queue(cancel, "").status, 211);
  EXPECT_EQ(JobRow().substr(0, 14), "201|268435457|");
  EXPECT_EQ(Rows("SELECT status FROM dorimex", {"status"}), std::vector<std::string>{"201"});
}

// A job at an in-progress status that no send holds (the claim is older than a send can
// last, or the row was queued so and never taken) is cancelled like a waiting one.
TEST_F(SendQueueTest, CancelOfAJobNoSendHoldsFinishesIt) {
  char text[32];
  const std::string dead =
      TimeFormatNumeric(static_cast<Time32>(kDorimexNow - QueueClaimLifetimeSeconds - 1), text, sizeof text);
  for (const std::string& state : {"status = 105, changed = '" + dead + "'",
                                  "status = 103, repeat_count = 1, changed = '" + dead + "'",
                                  std::string("status = 105, changed = NULL")}) {
    Sql("DELETE FROM sodramel; DELETE FROM dorimex;");
    std::string filename = QueueJob(3, 15, 0x24);
    Sql("UPDATE sodramel SET " + state);
    JobRequest cancel = NewRequest();
    cancel.options = 0x224;
    QueueAnswer answer = Queue(cancel, "");
    EXPECT_EQ(answer.status, 211) << state;
    EXPECT_EQ(JobRow().substr(0, 4), "201|") << state;
    EXPECT_EQ(Rows("SELECT record, status FROM dorimex", {"record", "status"}),
              (std::vector<std::string>{filename + "|201"}))
        << state;
    EXPECT_EQ(answer.run.mails.size(), 1u) << state;
  }
}

TEST_F(SendQueueTest, SentJobIsFinishedAndJournaled) {
  std::string filename = QueueJob(3, 15, 0x22);
  QueueAnswer answer = Attempt("sendfax ok");
  EXPECT_EQ(answer.status, 200);
  EXPECT_EQ(answer.lines, (std::vector<std::string>{"Job1: fax send OK (to 0301234567)"}));
  EXPECT_EQ(JobRow(), "200|268435457|" + std::string(kDorimexNowText) + "|<null>");
  EXPECT_EQ(Rows("SELECT record, status FROM dorimex", {"record", "status"}),
            (std::vector<std::string>{filename + "|<null>"}));
  EXPECT_EQ(answer.run.mails.size(), 1u);  // 0x02: mail on success
  // The host sent an SFF document rendered from the stored TIFF, held in host memory.
  std::vector<std::string> sent = Files(hostOut + "/sent");
  ASSERT_EQ(sent.size(), 1u);
  std::string sff = ReadFile(hostOut + "/sent/" + sent[0]);
  EXPECT_EQ(sff.substr(0, 4), "Sfff");
  // The headline stands at the top of the page, where the stored document is white.
  Bmp* pages = nullptr;
  ASSERT_EQ(SFFRead(&pages, reinterpret_cast<const uint8_t*>(sff.data()), static_cast<uint32_t>(sff.size())), 1);
  int black = 0;
  for (int y = 0; y < 40; ++y) {
    for (int x = 0; x < pages[0].width; ++x) black += !BmpPixelIsWhite(BmpGetPixel(&pages[0], x, y));
  }
  EXPECT_GT(black, 100);
  FaxPagesFree(pages, 1);
  bool alloc = false;
  for (const std::string& line : HostTranscript(host)) alloc |= line.find("] Alloc ") != std::string::npos;
  EXPECT_TRUE(alloc);
}

TEST_F(SendQueueTest, RemoteAbortCountsAsSentWithoutRetry) {
  QueueJob();
  QueueAnswer answer = Attempt("sendfax ok cause 0x3314");
  EXPECT_EQ(answer.status, 200);
  EXPECT_EQ(answer.lines,
            (std::vector<std::string>{"Job1: fax send failed: 3314 (to 0301234567), but no retry allowed"}));
}

TEST_F(SendQueueTest, RetryableFailuresRepeatUntilRepeatMax) {
  QueueJob(3, 15);
  const struct {
    const char* row;
    uint32_t bit;  // 0x08 repeated, 0x10 finished
  } kAttempts[] = {
      {"602|1|05.03.2024 14:07:09|05.03.2024 14:22:09", 0x08},
      {"602|2|05.03.2024 14:07:09|05.03.2024 14:22:09", 0x08},
      {"602|268435459|05.03.2024 14:07:09|<null>", 0x10},
  };
  for (const auto& a : kAttempts) {
    QueueAnswer answer = Attempt("sendfax fail 0x3491");
    EXPECT_EQ(answer.status, 602);
    EXPECT_EQ(answer.lines, (std::vector<std::string>{"Job1: fax send failed: 3491 (to 0301234567)"}));
    EXPECT_EQ(JobRow(), a.row);
    EXPECT_EQ(answer.options & 0x18u, a.bit);
  }
  // Only the final failure is journaled.
  EXPECT_EQ(Rows("SELECT status FROM dorimex", {"status"}), (std::vector<std::string>{"602"}));
}

TEST_F(SendQueueTest, NoFreeLineDoesNotCountAndIsDueAtOnce) {
  QueueJob(3, 15);
  for (int i = 0; i < 4; ++i) {
    QueueAnswer answer = Attempt("sendfax fail 0x34A2");
    EXPECT_EQ(answer.status, 601);
    EXPECT_EQ(answer.options & 0x18u, 0x08u);
    EXPECT_EQ(JobRow(), "601|0|05.03.2024 14:07:09|05.03.2024 14:07:09");
  }
}

TEST_F(SendQueueTest, FailureOutsideTheRetryableSetFinishesAtOnce) {
  QueueJob(3, 15);
  QueueAnswer answer = Attempt("sendfax fail 0x3481");
  EXPECT_EQ(answer.status, 604);
  EXPECT_EQ(answer.options & 0x18u, 0x10u);
  EXPECT_EQ(JobRow(), "604|268435457|05.03.2024 14:07:09|<null>");
}

TEST_F(SendQueueTest, FailureWithoutCause) {
  QueueJob(1, 15);
  QueueAnswer answer = Attempt("sendfax fail 0");
  EXPECT_EQ(answer.status, 606);
  EXPECT_EQ(answer.lines, (std::vector<std::string>{"Job1: fax send failed (to 0301234567)"}));
  EXPECT_EQ(JobRow(), "606|268435457|05.03.2024 14:07:09|<null>");
}

// An attempt that cannot reach the stored fax ends before the line like a failed send
// that may not be repeated: the job is finished with the failure, journaled and mailed,
// never left taken up.
TEST_F(SendQueueTest, AttemptThatCannotReachItsFaxFinishesTheJob) {
  const struct {
    const char* what;
    bool spoolConfigured;
    JobStatus status;
  } kCases[] = {
      {"stored TIFF missing", true, 500},
      {"no spool folder", false, 611},
  };
  for (const auto& c : kCases) {
    Sql("DELETE FROM sodramel; DELETE FROM dorimex;");
    ConfigureSpool(true);
    std::string filename = QueueJob(3, 15, 0x24);
    EXPECT_EQ(unlink((spool + filename + ".tif").c_str()), 0);
    ConfigureSpool(c.spoolConfigured);
    QueueAnswer answer = Attempt("sendfax ok");
    EXPECT_EQ(answer.status, c.status) << c.what;
    EXPECT_EQ(answer.options & 0x10u, 0x10u) << c.what;
    EXPECT_EQ(JobRow(), std::to_string(c.status) + "|268435457|05.03.2024 14:07:09|<null>") << c.what;
    EXPECT_EQ(Rows("SELECT status FROM dorimex", {"status"}), std::vector<std::string>{std::to_string(c.status)})
        << c.what;
    EXPECT_EQ(answer.run.mails.size(), 1u) << c.what;
    EXPECT_TRUE(Files(hostOut + "/sent").empty()) << c.what;
    // The cancel finds the job finished.
    JobRequest cancel = NewRequest();
    cancel.options = 0x224;
    QueueAnswer cancelled = Queue(cancel, "");
    EXPECT_EQ(cancelled.status, 211) << c.what;
    EXPECT_EQ(JobRow().substr(0, 14), std::to_string(c.status) + "|268435457|") << c.what;
    EXPECT_EQ(Rows("SELECT status FROM dorimex", {"status"}).size(), 1u) << c.what;
    EXPECT_TRUE(cancelled.run.mails.empty()) << c.what;
  }
}

TEST_F(SendQueueTest, DatabaseFailures) {
  QueueJob();
  HostDbInjectFault(HostDatabase(host), "SELECT * FROM [sodramel]*", 0, 1);
  EXPECT_EQ(Queue(NewRequest(), "").status, 500);
  EXPECT_EQ(Attempt("sendfax ok").status, 200);  // the fault was used up
  Sql("DELETE FROM sodramel");
  HostDbInjectFault(HostDatabase(host), "INSERT INTO [sodramel]*", 0, 1);
  JobRequest request = NewRequest();
  request.options = 0x20;
  QueueAnswer answer = Queue(request, TiffDocument(), false, AllFormats());
  EXPECT_EQ(answer.status, 500);
  EXPECT_EQ(answer.lines, (std::vector<std::string>{"Job1: error inserting fax job into output queue"}));
}

TEST_F(SendQueueTest, FailedUpdateIsLoggedWithItsStatement) {
  QueueJob();
  // Without taking the row up the job is not sent: it stays due for the next pass. Once
  // taken, a failed update of the result is logged and written again a second later
  // (the claim renewed meanwhile), so that the row holds the result.
  const struct {
    const char* failing;  // the update that fails, up to its first values
    JobStatus status;
    size_t lines;
    size_t errorLine;     // the line that logs the failed statement
    std::string lastLine;
    const char* row;
  } kCases[] = {
      {"UPDATE [sodramel] SET [repeat_count] = 0, [status] = 105", 500, 1, 0, "", "0|0|<null>|<null>"},
      {"UPDATE [sodramel] SET [repeat_count] = 1, [status] = 602", 602, 3, 1,
       "Job1: job " + kGuid + ": its outcome 602 is written again in 1000 ms",
       "602|1|05.03.2024 14:07:10|05.03.2024 14:22:10"},
  };
  for (const auto& c : kCases) {
    HostDbInjectFault(HostDatabase(host), (std::string(c.failing) + "*").c_str(), 0, 1);
    QueueAnswer answer = Attempt("sendfax fail 0x3491");
    EXPECT_EQ(answer.status, c.status);
    ASSERT_EQ(answer.lines.size(), c.lines);
    EXPECT_EQ(answer.lines[c.errorLine].rfind(std::string("Job1: ODBC error: ") + c.failing, 0), 0u)
        << answer.lines[c.errorLine];
    if (!c.lastLine.empty()) {
      EXPECT_EQ(answer.lines.back(), c.lastLine);
    }
    EXPECT_EQ(JobRow(), c.row);
  }
  EXPECT_EQ(Files(hostOut + "/sent").size(), 1u);
}

TEST_F(SendQueueTest, SecondHandOverOfOneJobIsNotSentAgain) {
  QueueJob();
  JobRequest handedOver = Dispatched();
  QueueAnswer first = Queue(handedOver, "", true, {"sendfax fail 0x3491"});
  EXPECT_EQ(first.status, 602);
  // A hand-over made before the attempt: the row has moved on (count 1, waiting).
  QueueAnswer second = Queue(handedOver, "", true, {"sendfax ok"});
  EXPECT_EQ(second.status, 500);
  EXPECT_EQ(Files(hostOut + "/sent").size(), 1u);
  EXPECT_EQ(second.lines, std::vector<std::string>{"Job1: job " + kGuid +
                                                   " is finished or taken by another send: not sent"});
  EXPECT_EQ(JobRow().substr(0, 6), "602|1|");

  // A job that another send is sending right now (103) is left to it, and so is a
  // finished one.
  for (const char* state : {"status = 103", "repeat_count = 268435457, status = 200"}) {
    Sql(std::string("UPDATE sodramel SET ") + state);
    QueueAnswer refused = Attempt("sendfax ok");
    EXPECT_EQ(refused.status, 500) << state;
  }
  EXPECT_EQ(Files(hostOut + "/sent").size(), 1u);
  EXPECT_TRUE(Rows("SELECT * FROM dorimex", {"record"}).empty());
}

}  // namespace
