// Virtual web paths mapped to the spool, speech and web folders of the profile.
#include <gtest/gtest.h>
#include <limits.h>

#include <string>

#include "common/files.h"
#include "support/log_capture.h"
#include "support/profile_fixture.h"

namespace {
// This profile gives each folder setting a different state: absolute, relative with backslashes,
// empty, or absent as mail.in is. The tests write it out, then map single web paths or rewrite
// paths inside a text, and compare the result together with the log lines. A refusal has to leave
// no path or an unchanged text, and the log shows whether it was a configuration or path error or
// simply no match.
const char* kProfile =
    "[main]\r\nbasedir=/srv/orva/\r\n"
    "[spool]\r\nfax.in=/var/spool/fax.in/\r\nfax.out=spool\\fax.out\\\r\nvoice.in=\r\n"
    "[tts]\r\npcm_record=/rec/\r\n"
    "[http]\r\ncgi-bin=/www/cgi/\r\n";
}

// The prefix matches in either case but needs its closing slash, so "/fax.in" is no match and is
// not logged, just like an unknown folder. Dots are refused only as a whole path component:
// "a..b.pdf" passes, while "x/.." and "..\x" do not, so a backslash counts as a separator too.
TEST_F(ProfileTest, MapVirtualPathTable) {
  WriteProfile(kProfile);
  struct Row {
    const char* web;
    const char* path;     // null: no path
    const char* message;  // the log line, or null for none
  } rows[] = {
      {"/fax.in/a.pdf", "/var/spool/fax.in/a.pdf", nullptr},
      {"/FAX.IN/a.pdf", "/var/spool/fax.in/a.pdf", nullptr},
      {"/fax.in/", "/var/spool/fax.in/", nullptr},
      {"/fax.out/x.tif", "/srv/orva/spool/fax.out/x.tif", nullptr},  // relative folder on basedir
      {"/record/m.pcm", "/rec/m.pcm", nullptr},
      {"/cgi-bin/run", "/www/cgi/run", nullptr},
      {"/fax.in/a..b.pdf", "/var/spool/fax.in/a..b.pdf", nullptr},
      {"/fax.in", nullptr, nullptr},
      {"/other/x", nullptr, nullptr},
      {"/voice.in/x", nullptr, "error: spool/voice.in not specified"},
      {"/mail.in/x", nullptr, "error: spool/mail.in not specified"},  // missing key
      {"/fax.in/../../etc/passwd", nullptr, "error: virtual path /fax.in/../../etc/passwd leaves its folder"},
      {"/fax.in/x/..", nullptr, "error: virtual path /fax.in/x/.. leaves its folder"},
      {"/fax.in/..\\x", nullptr, "error: virtual path /fax.in/..\\x leaves its folder"},
  };
  for (const Row& r : rows) {
    // A new capture for each row keeps one row's messages out of the next row's count.
    LogCapture log;
    // The old content shows that a successful call really wrote the path.
    char out[PATH_MAX] = "stale";
    char* result = MapVirtualPath(out, sizeof out, r.web);
    if (r.path) {
      EXPECT_EQ(result, out) << r.web;
      EXPECT_STREQ(out, r.path) << r.web;
    } else {
      EXPECT_EQ(result, nullptr) << r.web;
    }
    if (r.message) {
      // Must stop the test on a mismatch, since the next line reads element 0.
      ASSERT_EQ(log.Lines().size(), 1u) << r.web;
      EXPECT_EQ(log.Lines()[0], r.message);
    } else {
      EXPECT_TRUE(log.Lines().empty()) << r.web;
    }
  }
  // Relies on the mail.in row above having run: looking up the absent key adds it to the profile
  // with an empty value.
  EXPECT_NE(ProfileText().find("mail.in=\r\n"), std::string::npos);  // read back into the profile
}

TEST_F(ProfileTest, MapVirtualPathRefusesWhatDoesNotFit) {
  WriteProfile(kProfile);
  // The folder "/var/spool/fax.in/" takes 18 bytes, so "abcd" makes 22 and fits, while
  // "abcdef.tif" makes 28 against a limit of 23, the size less the terminator.
  char out[24];
  EXPECT_NE(MapVirtualPath(out, sizeof out, "/fax.in/abcd"), nullptr);  // 22 bytes + NUL
  LogCapture log;
  EXPECT_EQ(MapVirtualPath(out, sizeof out, "/fax.in/abcdef.tif"), nullptr);
  ASSERT_EQ(log.Lines().size(), 1u);
  EXPECT_EQ(log.Lines()[0], "error: virtual path /fax.in/abcdef.tif does not fit (> 23)");
  EXPECT_EQ(MapVirtualPath(nullptr, 10, "/fax.in/a"), nullptr);
  EXPECT_EQ(MapVirtualPath(out, sizeof out, nullptr), nullptr);
}

// The result is a flag, not a count: two replaced paths still give 1. An unconfigured folder named
// twice is logged once and the text stays as it was.
TEST_F(ProfileTest, ReplaceVirtualPathsInAText) {
  WriteProfile(kProfile);
  struct Row {
    const char* text;
    // The size the routine is told, which may be less than the real 256 bytes. With 16, the 25
    // characters of "/srv/orva/spool/fax.out/y" do not fit although the array has room.
    size_t size;
    const char* result;
    int replaced;
    int messages;
  } rows[] = {
      {"play /record/a.pcm then /record/b.pcm", 256, "play /rec/a.pcm then /rec/b.pcm", 1, 0},
      {"/fax.in/x and /fax.out/y", 256, "/var/spool/fax.in/x and /srv/orva/spool/fax.out/y", 1, 0},
      {"/FAX.IN/x", 256, "/FAX.IN/x", 0, 0},  // case-sensitive here
      {"no prefix at all", 256, "no prefix at all", 0, 0},
      {"/voice.in/a /voice.in/b", 256, "/voice.in/a /voice.in/b", 0, 1},
      {"/fax.out/y", 16, "/fax.out/y", 0, 1},  // does not fit: refused whole, not cut
  };
  for (const Row& r : rows) {
    LogCapture log;
    char text[256];
    snprintf(text, sizeof text, "%s", r.text);
    EXPECT_EQ(ReplaceVirtualPaths(text, r.size), r.replaced) << r.text;
    EXPECT_STREQ(text, r.result) << r.text;
    EXPECT_EQ(log.Lines().size(), static_cast<size_t>(r.messages)) << r.text;
  }
  EXPECT_EQ(ReplaceVirtualPaths(nullptr, 10), 0);
  char empty[4] = "x";
  EXPECT_EQ(ReplaceVirtualPaths(empty, 0), 0);
}
