// garrowin's answers when the request lacks a value, byte for byte with exit codes.
#include <gtest/gtest.h>

#include "tests/tools/cgiapps/garrowin/garrowin_support.h"

namespace {

const char kNoFile[] = "Systemfehler: Parameter 'file' fehlt\n";
const char kNoDest[] = "Systemfehler: Parameter 'dest' fehlt\n";
const char kFailed[] = "Konvertierungs- oder Formatfehler\n";

TEST(Garrowin, MissingValuesAreAnsweredWithTheirExitCode) {
  const std::string longValue(260, 'a');  // 259 characters fit the 260-byte buffer
  struct {
    const char* name;
    std::vector<std::string> env;
    int exitCode;
    std::string answer;
  } cases[] = {
      {"nothing set", {}, 1, kNoFile},
      {"only dest", {"dest=/tmp/x.pcm"}, 1, kNoFile},
      {"empty file", {"file=", "dest=/tmp/x.pcm"}, 1, kNoFile},
      {"file too long", {"file=" + longValue, "dest=/tmp/x.pcm"}, 1, kNoFile},
      {"only file", {"file=/nonexistent/upload.wav"}, 2, kNoDest},
      {"empty dest", {"file=/nonexistent/upload.wav", "dest="}, 2, kNoDest},
      {"dest too long", {"file=/nonexistent/upload.wav", "dest=" + longValue}, 2, kNoDest},
      {"other case is another variable", {"FILE=/tmp/a.wav", "DEST=/tmp/x.pcm"}, 1, kNoFile},
      {"259 characters fit", {"file=/nonexistent/" + longValue.substr(0, 259 - 13), "dest=/nonexistent/x.pcm"}, 3,
       kFailed},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ProgramResult r = RunGarrowin(c.env);
    EXPECT_EQ(c.exitCode, r.exitCode);
    EXPECT_EQ(c.answer, r.out);
  }
}

TEST(Garrowin, DiscardsTheRequestBodyFirst) {
  // A body larger than any pipe buffer: the tool must read it all before answering.
  ProgramResult r = RunGarrowin({}, std::string(1 << 20, 'b'));
  EXPECT_EQ(1, r.exitCode);
  EXPECT_EQ(kNoFile, r.out);
}

}  // namespace
