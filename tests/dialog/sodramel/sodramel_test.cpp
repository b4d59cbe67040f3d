// The fax queue dispatcher on the stand-in host with a virtual clock and a fake send
// module: which queue rows are due, the request built from a row, the requeue flag,
// and a pass that cannot go on (no spool folder, failed query, no host memory).
#include <gtest/gtest.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "dialog/framework/module_frame.h"
#include "common/profile.h"
#include "common/times.h"
#include "dialog/framework/queue_claim.h"
#include "platform/clock.h"
#include "standins/host/host_db.h"
#include "tests/dialog/module_support/module_test_host.h"
#include "tests/dialog/sodramel/support/fake_send_module.h"

namespace {

constexpr const char* kModule = "sodramel.zrd";
constexpr const char* kProfile = "[spool]\nfax.out=%DIR%/in/\n";

// A queue row with the given guid, status, next try and repeat count; the rest plain.
std::string QueueRow(const char* guid, int status, const char* nexttry, long long repeatCount = 0) {
  std::string next = nexttry ? std::string("'") + nexttry + "'" : "NULL";
  return "INSERT INTO sodramel (guid, status, options, filename, source, target, auth_type, userid, "
         "nexttry, repeat_count, repeat_max, repeat_timeout) VALUES ('" +
         std::string(guid) + "', " + std::to_string(status) + ", 0, 'f-" + guid + "', '0301', '0401', 1, 'u1', " +
         next + ", " + std::to_string(repeatCount) + ", 3, 10);";
}

class Sodramel : public testing::Test {
 protected:
  void SetUp() override {
    ModuleTestOpen(&t, kProfile, true);
    HostAddLinkedModule(t.host, kModule, GetInfo, StartRequest, Start);
    FakeSendModuleInstall(t.host);
  }
  void TearDown() override { ModuleTestClose(&t); }

  // Runs one pass; *pausedMs gets how far the clock moved.
  HostDialogResult Pass(uint32_t flags = 0, const char* scriptLine = nullptr, uint64_t* pausedMs = nullptr) {
    HostCall call;
    call.module = kModule;
    call.lineName = "Queue";
    call.callType = 0;
    call.flags = flags;
    if (scriptLine) ModuleTestScript(&call.script, {scriptLine});
    return ModuleTestRunClean(&t, call, pausedMs);
  }
  // The guids of the jobs handed on, sorted.
  std::vector<std::string> SentGuids() {
    std::vector<std::string> guids;
    for (const SentJob& job : FakeSendModuleJobs(t.host)) guids.push_back(job.request.guid);
    std::sort(guids.begin(), guids.end());
    return guids;
  }

  ModuleTestHost t;
};

TEST_F(Sodramel, DueRowsAreThoseNotFinishedNotInProgressAndReached) {
  // The clock stands at 05.03.2024 14:07:09.
  ModuleTestSql(&t, QueueRow("a-new", 0, nullptr) + QueueRow("b-past", 0, "05.03.2024 14:07:08") +
                        QueueRow("c-future", 0, "05.03.2024 14:07:10") + QueueRow("d-now", 0, "05.03.2024 14:07:09") +
                        QueueRow("e-taken", 105, nullptr) + QueueRow("f-100", 100, nullptr) +
                        QueueRow("g-199", 199, nullptr) + QueueRow("h-200", 200, nullptr) +
                        QueueRow("i-retry", 603, "05.03.2024 10:00:00", 2) +
                        QueueRow("j-finished", 0, nullptr, 0x10000002) +
                        QueueRow("k-last-year", 0, "31.12.2023 10:00:00") +
                        QueueRow("l-next-year", 0, "01.01.2025 00:00:00") +
                        QueueRow("m-below-finished", 0, nullptr, 0x0FFFFFFF));
  uint64_t paused = 0;
  Pass(0, nullptr, &paused);
  EXPECT_EQ(SentGuids(), (std::vector<std::string>{"a-new", "b-past", "h-200", "i-retry", "k-last-year",
                                                   "m-below-finished"}));
  EXPECT_EQ(paused, 1000u);
  // The pass takes up (105) what it hands on, and leaves the other rows as they were.
  EXPECT_EQ(ModuleTestRows(&t, "SELECT * FROM sodramel ORDER BY guid", {"guid", "status"}),
            (std::vector<std::string>{"a-new|105", "b-past|105", "c-future|0", "d-now|0", "e-taken|105", "f-100|100",
                                      "g-199|199", "h-200|105", "i-retry|105", "j-finished|0", "k-last-year|105",
                                      "l-next-year|0", "m-below-finished|105"}));
}

TEST_F(Sodramel, RequeueFlagMakesJobsInProgressDueAgain) {
  ModuleTestSql(&t, QueueRow("e-taken", 105, nullptr) + QueueRow("f-100", 100, nullptr) +
                        QueueRow("h-200", 200, "01.01.2025 00:00:00") + QueueRow("i-603", 603, "01.01.2025 00:00:00"));
  Pass();
  EXPECT_TRUE(SentGuids().empty());
  Pass(DialogFlagRequeueUnfinished);
  EXPECT_EQ(SentGuids(), (std::vector<std::string>{"e-taken", "f-100"}));
  EXPECT_EQ(ModuleTestRows(&t, "SELECT * FROM sodramel ORDER BY guid", {"guid", "status"}),
            (std::vector<std::string>{"e-taken|105", "f-100|105", "h-200|200", "i-603|603"}));
}

// A claim (taken up or transmitting) older than a send can last is held by no send: the
// job is due at every pass and made due by the requeue; a claim within that time stays
// with its send, also at the requeue. A row queued at an in-progress status and never
// taken waits for the requeue.
TEST_F(Sodramel, ClaimsOlderThanASendCanLastAreDue) {
  char text[32];
  const std::string dead =
      TimeFormatNumeric(static_cast<Time32>(kModuleTestNow - QueueClaimLifetimeSeconds - 1), text, sizeof text);
  // Still live a minute on, when the second pass runs (each pass pauses for a second).
  const std::string live =
      TimeFormatNumeric(static_cast<Time32>(kModuleTestNow - QueueClaimLifetimeSeconds + 60), text, sizeof text);
  ModuleTestSql(&t, QueueRow("a-dead-105", 105, nullptr) + QueueRow("b-dead-103", 103, nullptr, 1) +
                        QueueRow("c-live-105", 105, nullptr) + QueueRow("d-live-103", 103, nullptr, 1) +
                        QueueRow("e-never-taken", 105, nullptr) + "UPDATE sodramel SET changed = '" + dead +
                        "' WHERE guid LIKE '%-dead-%'; UPDATE sodramel SET changed = '" + live +
                        "' WHERE guid LIKE '%-live-%';");
  Pass();
  EXPECT_EQ(SentGuids(), (std::vector<std::string>{"a-dead-105", "b-dead-103"}));
  Pass(DialogFlagRequeueUnfinished);
  EXPECT_EQ(SentGuids(), std::vector<std::string>{"e-never-taken"});
  EXPECT_EQ(ModuleTestRows(&t, "SELECT * FROM sodramel ORDER BY guid", {"guid", "status", "changed"}),
            (std::vector<std::string>{"a-dead-105|105|05.03.2024 14:07:09", "b-dead-103|105|05.03.2024 14:07:09",
                                      "c-live-105|105|" + live, "d-live-103|103|" + live,
                                      "e-never-taken|105|05.03.2024 14:07:10"}));
}

TEST_F(Sodramel, RequestCarriesTheRowAndNothingOfTheDocument) {
  ModuleTestSql(&t,
                "INSERT INTO sodramel (guid, status, options, size, numpages, filename, source, clip, sourcename, "
                "target, targetname, auth_type, userid, account, email, clientip, clientid, useragent, tsid, "
                "nexttry, repeat_count, repeat_max, repeat_timeout) VALUES ('{0A1B}', 0, 162, 5000, 2, 'job1', "
                "'0301', '+49301', 'M\xFCller', '0401', 'Empf\xE4nger', 1, 'max', 'DOM/max', 'max@example.org', "
                "'192.168.1.7', 'client-7', 'Agent/1.0', '+49 30 1', NULL, 2, 5, 15);");
  Pass();
  std::vector<SentJob> jobs = FakeSendModuleJobs(t.host);
  ASSERT_EQ(jobs.size(), 1u);
  const JobRequest& r = jobs[0].request;
  EXPECT_EQ(jobs[0].lineName, "job-192.168.1.7");  // the row's client address is the origin
  EXPECT_EQ(r.version, 32);
  EXPECT_EQ(r.options, 0x22u | JobOptionSendQueuedNow);  // 0xA2 without 0x80; the host adds 0x100
  EXPECT_STREQ(r.guid, "{0A1B}");
  EXPECT_STREQ(r.sourceId, "0301");
  EXPECT_STREQ(r.clip, "+49301");
  EXPECT_STREQ(r.sourceName, "M\xFCller");
  EXPECT_STREQ(r.targetId, "0401");
  EXPECT_STREQ(r.targetName, "Empf\xE4nger");
  EXPECT_STREQ(r.email, "max@example.org");
  EXPECT_STREQ(r.client, "Agent/1.0");
  EXPECT_STREQ(r.clientId, "client-7");
  EXPECT_STREQ(r.tsid, "+49 30 1");
  EXPECT_EQ(r.RepeatAfter, 15);
  EXPECT_EQ(r.RepeatMax, 5);
  EXPECT_EQ(r.RepeatCount, 2u);
  EXPECT_EQ(r.authType, 1);
  EXPECT_STREQ(r.user, "max");
  EXPECT_STREQ(r.iwa_name, "");
  EXPECT_STREQ(r.iwa_domain, "");
  EXPECT_STREQ(r.iwa_sid, "");
  // Left zero: the send module reads the stored fax and logs the user in by userid.
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.progress, 0);
  EXPECT_EQ(r.data, nullptr);
  EXPECT_EQ(r.contentSize, 0);
  EXPECT_STREQ(r.contentType, "");
  EXPECT_STREQ(r.pass, "");
  EXPECT_EQ(r.ip, 0u);
  EXPECT_EQ(r.address.family, 0);
  EXPECT_EQ(r.responseBody, nullptr);
  EXPECT_EQ(r.responseLength, 0);
  EXPECT_EQ(r.responseType, nullptr);
}

TEST_F(Sodramel, LoginFieldsByAuthenticationType) {
  struct Case {
    int authType;
    const char* account;  // NULL: column NULL
    const char* user;
    const char* sid;
    const char* domain;
    const char* name;
  } cases[] = {
      {2, "DOM/max", "", "S-1-5-21-7", "DOM", "max"},
      {2, "max", "", "S-1-5-21-7", "", "max"},
      {2, "DOM/sub/max", "", "S-1-5-21-7", "DOM", "sub/max"},
      {2, "/max", "", "S-1-5-21-7", "", "max"},
      {2, nullptr, "", "S-1-5-21-7", "", ""},
      {1, "DOM/max", "S-1-5-21-7", "", "", ""},
      {0, "DOM/max", "", "", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.authType) + " " + (c.account ? c.account : "NULL"));
    std::string account = c.account ? std::string("'") + c.account + "'" : "NULL";
    ModuleTestSql(&t, "DELETE FROM sodramel; INSERT INTO sodramel (guid, status, filename, auth_type, userid, "
                      "account, repeat_count) VALUES ('g', 0, 'f', " +
                          std::to_string(c.authType) + ", 'S-1-5-21-7', " + account + ", 0);");
    Pass();
    std::vector<SentJob> jobs = FakeSendModuleJobs(t.host);
    ASSERT_EQ(jobs.size(), 1u);
    const JobRequest& r = jobs[0].request;
    EXPECT_EQ(jobs[0].lineName, "job-sodramel.zrd");  // no client address in the row
    EXPECT_STREQ(r.user, c.user);
    EXPECT_STREQ(r.iwa_sid, c.sid);
    EXPECT_STREQ(r.iwa_domain, c.domain);
    EXPECT_STREQ(r.iwa_name, c.name);
    EXPECT_STREQ(r.sourceId, "");  // NULL columns leave their fields empty
  }
}

TEST_F(Sodramel, LongColumnsAreCutToTheirFields) {
  std::string longText(300, 'x');
  std::string longDomain = std::string(70, 'd') + "/" + std::string(70, 'n');
  ModuleTestSql(&t, "INSERT INTO sodramel (guid, status, filename, auth_type, userid, account, target, "
                    "repeat_count) VALUES ('" + longText + "', 0, 'f', 2, '" + longText + "', '" + longDomain +
                        "', '" + longText + "', 0);");
  Pass();
  std::vector<SentJob> jobs = FakeSendModuleJobs(t.host);
  ASSERT_EQ(jobs.size(), 1u);
  const JobRequest& r = jobs[0].request;
  EXPECT_EQ(std::string(r.guid), std::string(39, 'x'));
  EXPECT_EQ(std::string(r.targetId), std::string(127, 'x'));
  EXPECT_EQ(std::string(r.iwa_sid), std::string(63, 'x'));  // a 64-byte bound inside the larger field
  EXPECT_EQ(std::string(r.iwa_domain), std::string(63, 'd'));
  EXPECT_EQ(std::string(r.iwa_name), std::string(63, 'n'));
}

TEST_F(Sodramel, QueryFailureEndsThePassAtOnce) {
  ModuleTestSql(&t, QueueRow("a", 0, nullptr));
  HostDbInjectFault(HostDatabase(t.host), "SELECT * FROM sodramel*", 0, -1);
  uint64_t paused = 0;
  HostDialogResult result = Pass(0, nullptr, &paused);
  EXPECT_EQ(paused, 0u);
  EXPECT_TRUE(SentGuids().empty());
  EXPECT_TRUE(ModuleTestTranscript(&t, result.dialogId, "Alloc").empty());
}

TEST_F(Sodramel, NoHostMemoryEndsThePassAndLeavesTheRowsDue) {
  ModuleTestSql(&t, QueueRow("a", 0, nullptr) + QueueRow("b", 0, nullptr) + QueueRow("c", 0, nullptr));
  uint64_t paused = 0;
  HostDialogResult result = Pass(0, "alloc-limit 1", &paused);
  EXPECT_EQ(SentGuids().size(), 1u);
  EXPECT_EQ(ModuleTestLogLines(&t), std::vector<std::string>{"Queue: error: no host memory for a job request, pass ended"});
  EXPECT_EQ(ModuleTestTranscript(&t, result.dialogId, "Alloc").size(), 2u);  // no try after the failure
  EXPECT_EQ(paused, 1000u);
  Pass();  // the job handed on before stays with its send
  EXPECT_EQ(SentGuids(), (std::vector<std::string>{"b", "c"}));
}

TEST_F(Sodramel, RowsWaitWhileTheOutgoingSpoolFolderIsNotConfigured) {
  // The host names its own folder in the profile when none is configured; take it away.
  ASSERT_EQ(ProfileSetString("spool", "fax.out", ""), 1);
  ModuleTestSql(&t, QueueRow("a", 0, nullptr) + QueueRow("b", 0, nullptr));
  uint64_t paused = 0;
  HostDialogResult result = Pass(0, nullptr, &paused);
  EXPECT_TRUE(SentGuids().empty());
  EXPECT_TRUE(ModuleTestTranscript(&t, result.dialogId, "Alloc").empty());
  EXPECT_EQ(paused, 1000u);
  EXPECT_EQ(ModuleTestLogLines(&t), (std::vector<std::string>{"error: spool/fax.out not specified",
                                                              "error: spool/fax.out not specified"}));
}

TEST_F(Sodramel, JobHandedOnIsNotHandedOnAgainByTheNextPass) {
  ModuleTestSql(&t, QueueRow("a", 0, nullptr) + QueueRow("b", 0, nullptr));
  Pass();
  EXPECT_EQ(SentGuids(), (std::vector<std::string>{"a", "b"}));
  // Nothing took the jobs up from the hand-over yet: the claim keeps them all the same.
  Pass();
  EXPECT_TRUE(SentGuids().empty());
  // A job whose row another pass changed between the query and the claim is skipped.
  ModuleTestSql(&t, "DELETE FROM sodramel;" + QueueRow("c", 0, nullptr));
  HostDbInjectFault(HostDatabase(t.host), "UPDATE sodramel SET status = 105*", 0, 1);
  Pass();
  EXPECT_TRUE(SentGuids().empty());
  Pass();
  EXPECT_EQ(SentGuids(), std::vector<std::string>{"c"});
}

}  // namespace
