// garrowin's answers when the request lacks a value or names a path it must not take,
// byte for byte with exit codes.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/audio/support/audio_bytes.h"
#include "tests/tools/cgiapps/garrowin/garrowin_support.h"
#include "tests/support/outside_tool.h"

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
      {"upper-case names when the lower-case ones are unset", {"FILE=/nonexistent/a.wav", "DEST=/nonexistent/x.pcm"},
       3, kFailed},
      {"an empty lower-case name hides the upper-case one", {"file=", "FILE=/nonexistent/a.wav"}, 1, kNoFile},
      {"file climbs out of its folder", {"file=/srv/uploads/../../etc/passwd", "dest=/tmp/x.pcm"}, 1, kNoFile},
      {"file climbs out with backslashes", {"file=uploads\\..\\..\\secret.wav", "dest=/tmp/x.pcm"}, 1, kNoFile},
      {"dest climbs out of its folder", {"file=/nonexistent/upload.wav", "dest=/srv/prompts/../../x.pcm"}, 2, kNoDest},
      {"dest is a step up", {"file=/nonexistent/upload.wav", "dest=.."}, 2, kNoDest},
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

TEST(Garrowin, UploadThatIsNoRegularFileIsRefusedAtOnce) {
  TempFolder folder;
  std::string pipe = folder.File("upload.wav");
  ASSERT_EQ(0, mkfifo(pipe.c_str(), 0600));
  std::string dest = folder.File("prompt.pcm");
  for (const std::string& file : {pipe, folder.path(), std::string("/dev/zero")}) {
    SCOPED_TRACE(file);
    ProgramResult r = RunGarrowin({"file=" + file, "dest=" + dest});
    EXPECT_FALSE(r.timedOut);
    EXPECT_EQ(3, r.exitCode);
    EXPECT_EQ(kFailed, r.out);
    EXPECT_FALSE(FileExists(dest));
  }
}

// A header rate above what a format code carries is refused, not played as the low
// rate it would wrap round to; the highest rate that fits is converted.
TEST(Garrowin, UploadRateAboveTheFormatsRangeIsRefused) {
  TempFolder folder;
  std::string samples;
  for (int i = 0; i < 4000; ++i) samples += (i / 20) % 2 ? "\x10\x27" : "\xF0\xD8";  // +-10000, 400 Hz at 8 kHz
  struct {
    uint32_t hz;
    int exitCode;
  } cases[] = {{255000, 0}, {256000, 3}, {264000, 3}, {300000, 3}, {0xFFFFFFFFu, 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.hz);
    std::string upload = folder.File("upload.wav"), dest = folder.File("prompt.pcm");
    unlink(dest.c_str());
    WriteFileBytes(upload, WavFile(1, 1, c.hz, 16, samples));
    ProgramResult r = RunGarrowin({"file=" + upload, "dest=" + dest});
    EXPECT_EQ(c.exitCode, r.exitCode);
    EXPECT_EQ(c.exitCode == 0 ? std::string("OK") : kFailed, r.out);
    EXPECT_EQ(c.exitCode == 0, FileExists(dest));
  }
}

TEST(Garrowin, DiscardsTheRequestBodyFirst) {
  // A body larger than any pipe buffer: the tool must read it all before answering.
  ProgramResult r = RunGarrowin({}, std::string(1 << 20, 'b'));
  EXPECT_EQ(1, r.exitCode);
  EXPECT_EQ(kNoFile, r.out);
}

// The web server starts garrowin once per upload: it needs no shared library at its
// start, does not carry the MP3 encoder's loading (it writes 16-bit prompts only), and
// the libraries behind the log and the profile (database, printing, fonts) are not
// linked in either.
TEST(Garrowin, LoadsNoSharedLibrary) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "a sanitizer build links its runtimes";
#endif
  ORVA_NEED_TOOL("readelf");
  ORVA_NEED_TOOL("nm");
  ProgramResult r = RunTool("readelf", {"--dynamic", "--wide", GarrowinPath()});
  ASSERT_EQ(0, r.exitCode) << r.err;
  EXPECT_EQ(std::string::npos, r.out.find("Shared library: [")) << r.out;
  r = RunTool("nm", {"--defined-only", GarrowinPath()});
  ASSERT_EQ(0, r.exitCode) << r.err;
  for (const char* symbol : {" sqlite3_open", " cupsGetDests", " FT_Init_FreeType", " Mp3SetEncoderLibrary"})
    EXPECT_EQ(std::string::npos, r.out.find(symbol)) << symbol;
  std::string binary = ReadFileBytes(GarrowinPath());
  EXPECT_EQ(std::string::npos, binary.find("libmp3lame"));
}

}  // namespace
