// Several fax requests run by the host at once, each Start on its own host thread with
// its own record: every request gets its own result, journal row, mail and sent fax.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "common/strings.h"
#include "tests/dialog/dorimex/support/dorimex_fixture.h"

namespace {

// Four threads call the host at the same moment, each with its own request, line name and script
// but with one shared document, database and output folder. The results are compared only after
// all threads have ended, so a mix-up between requests shows as a missing or repeated row.
class DorimexThreadsTest : public DorimexTest {};

TEST_F(DorimexThreadsTest, RequestsRunSideBySide) {
  constexpr int kRequests = 4;
  std::string document = TiffDocument();
  std::vector<std::string> script = AllFormats();
  script.push_back("sendfax ok");
  // The vector has its full size before the threads start, so each one writes its own element and
  // nothing is moved under them.
  std::vector<HostDialogResult> results(kRequests);
  std::vector<std::thread> threads;
  for (int i = 0; i < kRequests; ++i) {
    // i is captured by value because the loop changes it while the threads run.
    threads.emplace_back([&, i] {
      HostCall call;
      call.module = "dorimex.zrd";
      call.isRequest = true;
      call.lineName = "Job" + std::to_string(i);
      call.request.fields = NewRequest();
      StrLCopy(call.request.fields.targetId, ("03012345" + std::to_string(i)).c_str(),
               sizeof call.request.fields.targetId);
      call.request.documentFile = document;
      for (const std::string& line : script) {
        std::string error;
        HostScriptAddLine(&call.script, line, dir, &error);
      }
      HostRunDialog(host, call, &results[static_cast<size_t>(i)]);
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (const HostDialogResult& result : results) {
    EXPECT_EQ(result.status, 200);
    EXPECT_TRUE(result.findings.empty()) << result.findings[0];
  }
  // Sorting by number makes the order in which the threads finish irrelevant.
  std::vector<std::string> targets = Rows("SELECT phone_remote FROM dorimex ORDER BY phone_remote", {"phone_remote"});
  EXPECT_EQ(targets, (std::vector<std::string>{"030123450", "030123451", "030123452", "030123453"}));
  EXPECT_EQ(Files(hostOut + "/mail").size(), static_cast<size_t>(kRequests));
  EXPECT_EQ(Files(hostOut + "/sent").size(), static_cast<size_t>(kRequests));
}

}  // namespace
