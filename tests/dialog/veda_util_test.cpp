// Quote sanitisers over texts and whole requests, and the "veda.log" request log.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include <fstream>
#include <sstream>
#include <string>

#include "dialog/framework/veda_util.h"
#include "platform/clock.h"

namespace {

TEST(QuoteToBacktick, TextInPlace) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {{"", ""}, {"plain", "plain"}, {"O'Brien", "O`Brien"}, {"'''", "```"},
               {"a\"b`c", "a\"b`c"}, {"\xFC'\xFC", "\xFC`\xFC"}};
  for (const auto& c : cases) {
    char text[32];
    strcpy(text, c.in);
    char* end = StrQuoteToBacktick(text);
    EXPECT_STREQ(text, c.out);
    EXPECT_EQ(end, text + strlen(c.in));
  }
}

// Writes "it's" into every text field of the request, clip included.
template <size_t N>
void Put(char (&field)[N]) {
  strcpy(field, "it's");
}

TEST(QuoteToBacktick, EveryRequestFieldButClip) {
  JobRequest request = {};
  Put(request.contentType); Put(request.sourceId); Put(request.targetId);
  Put(request.user); Put(request.pass); Put(request.email); Put(request.client);
  Put(request.clientId); Put(request.sourceName); Put(request.targetName);
  Put(request.guid); Put(request.tsid); Put(request.iwa_name); Put(request.iwa_domain);
  Put(request.iwa_sid); Put(request.clip);
  char* end = RequestQuoteToBacktick(&request);
  const char* changed[] = {request.contentType, request.sourceId, request.targetId,
                           request.user, request.pass, request.email, request.client,
                           request.clientId, request.sourceName, request.targetName,
                           request.guid, request.tsid, request.iwa_name,
                           request.iwa_domain, request.iwa_sid};
  for (const char* field : changed) EXPECT_STREQ(field, "it`s");
  EXPECT_STREQ(request.clip, "it's");
  EXPECT_EQ(end, request.iwa_sid + 4);
}

// A client may send fields that fill their array without a terminator: the routine
// stays inside each array and ends every field there.
TEST(QuoteToBacktick, UnterminatedFieldsStayInsideTheirArrays) {
  JobRequest request = {};
  memset(request.targetName, '\'', sizeof request.targetName);
  strcpy(request.guid, "g'1");
  memset(request.iwa_sid, 'S', sizeof request.iwa_sid);
  request.responseBody = reinterpret_cast<const char*>(0x1234);
  char* end = RequestQuoteToBacktick(&request);
  EXPECT_EQ(std::string(request.targetName), std::string(sizeof request.targetName - 1, '`'));
  EXPECT_STREQ(request.guid, "g`1");
  EXPECT_EQ(end, request.iwa_sid + sizeof request.iwa_sid - 1);
  EXPECT_EQ(*end, '\0');
  EXPECT_EQ(request.responseBody, reinterpret_cast<const char*>(0x1234));
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream all;
  all << in.rdbuf();
  return all.str();
}

// The log path is fixed at the first call, so one test walks through the cases.
TEST(VedaLog, AppendsTimeStampedLinesAndCutsLongTexts) {
  char dir[] = "/tmp/veda_log_XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  setenv("ORVA_COMMON_APPDATA", dir, 1);
  setenv("TZ", "UTC", 1);
  tzset();
  PlatformUseVirtualClock(1614607509, 0);  // 01.03.2021 14:05:09 UTC
  std::string logDir = std::string(dir) + "/log";
  std::string path = logDir + "/veda.log";

  // The file lies in the text log's folder, which is made when missing.
  VedaLogPrintf("job %s: %d", "abc", 42);
  VedaLogPrintf("%s", std::string(2000, 'x').c_str());
  std::string expected = "[01.03.2021 14:05:09] job abc: 42\n[01.03.2021 14:05:09] " +
                         std::string(1023, 'x') + "\n";
  EXPECT_EQ(ReadFile(path), expected);
  PlatformUseRealClock();
}

TEST(JobCounter, CountsUpByOne) {
  uint32_t first = JobCounterNext();
  EXPECT_GE(first, 0x10000u);
  EXPECT_LE(first, 0x1FFFFu);
  uint32_t second = JobCounterNext();
  EXPECT_EQ(second, first == 0x1FFFF ? 0x10000u : first + 1);
}

}  // namespace
