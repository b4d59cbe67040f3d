// Scenario files and script lines: what a scenario sets, and the line number and
// reason of each mistake.
#include "standins/host/host_scenario.h"

#include <gtest/gtest.h>
#include <limits.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

#include "standins/host/host_directory.h"

namespace {

// Feeds short texts to the scenario parser, the number parser and the directory loader, and checks
// either the fields they fill or the message they give. The parser takes the text, a base folder
// for relative paths, the scenario to fill and an error string, and answers 1 or 0. Messages are
// matched as substrings, so a table may give just the start of one. Tables with both good and bad
// input mark the good by an empty error or a flag.
TEST(HostScenario, ReadsEverySection) {
  const char* text =
      "# demo\n"
      "module answer.zrd\n"
      "seed seed.sql\n"
      "directory /fixtures/dir.txt\n"
      "fault 1 -1 *FROM sodramel*\n"
      "[call]\n"
      "line \" ISDN 1 \"\n"
      "called 200\n"
      "type fax\n"
      "flags 0x20000000\n"
      "end-cause 0x3314\n"
      "[request]\n"
      "version 32\n"
      "targetId 0301234\n"
      "options 0x120\n"
      "ip 192.168.1.2\n"
      "address fe80::1\n"
      "document doc.tif\n"
      "[script]\n"
      "keys 12#\n"
      "timeout\n"
      "record tone 3 hangup 500\n"
      "sendfax ok rate 9600 pages 2 station \"+49 30 1\" hires\n"
      "connect fail 0x3491 hangup\n"
      "fax-file tif in.tif\n"
      "fax-fail png report\n"
      "abort at GetKey 2\n"
      "alloc-limit 3\n"
      "[started-script]\n"
      "sendfax fail 0x3491 hold 8000\n";
  HostScenario s;
  std::string error;
  // The checks below read what the parser filled in, so the test stops here if it failed. The base
  // folder is just put in front of relative names; nothing has to exist there.
  ASSERT_EQ(HostScenarioParse(text, "/base", &s, &error), 1) << error;
  EXPECT_EQ(s.call.module, "answer.zrd");
  // A relative file name is joined to the base folder, while the absolute directory path below
  // stays as it is. The module's name is no path here and is kept unchanged.
  EXPECT_EQ(s.seeds, (std::vector<std::string>{"/base/seed.sql"}));
  EXPECT_EQ(s.directoryFile, "/fixtures/dir.txt");
  // The size is asserted before the element is touched, here and for the other lists, because
  // indexing an empty vector is undefined.
  ASSERT_EQ(s.faults.size(), 1u);
  EXPECT_EQ(s.faults[0].pattern, "*FROM sodramel*");
  // In "fault 1 -1 *FROM sodramel*" the first number is skip and the second is times. The rest of
  // the line is the pattern, blank included.
  EXPECT_EQ(s.faults[0].skip, 1);
  EXPECT_EQ(s.faults[0].times, -1);
  // The quotes protect the blanks at both ends, which belong to the name.
  EXPECT_EQ(s.call.lineName, " ISDN 1 ");
  EXPECT_EQ(s.call.callType, CallTypeFax);
  EXPECT_EQ(s.call.flags, 0x20000000u);
  EXPECT_EQ(s.call.endCause, 0x3314);
  EXPECT_TRUE(s.call.isRequest);
  const JobRequest& r = s.call.request.fields;
  EXPECT_EQ(r.version, 32);
  // A number to dial is text, not a value: its leading zero must survive.
  EXPECT_STREQ(r.targetId, "0301234");
  EXPECT_EQ(r.options, 0x120u);  // the host clears 0x100 when it builds the request
  // The first part of the address sits in the lowest byte: 192 is C0, 168 is A8, then 01 and 02,
  // which reads as 0x0201A8C0.
  EXPECT_EQ(r.ip, 0x0201A8C0u);
  EXPECT_EQ(r.address.family, IpFamilyV6);
  EXPECT_EQ(s.call.request.documentFile, "/base/doc.tif");
  // "keys 12#" adds one entry per character and "timeout" appends to the same list, so the order
  // in the script is the order of the entries: 1, 2, # and the timeout.
  ASSERT_EQ(s.call.script.keys.size(), 4u);
  EXPECT_EQ(s.call.script.keys[2].key, '#');
  EXPECT_EQ(s.call.script.keys[3].kind, ScriptKey::Timeout);
  ASSERT_EQ(s.call.script.recordings.size(), 1u);
  // The tone is given in seconds and stored in milliseconds, 3 becoming 3000. The hangup value is
  // in milliseconds already and is taken as written.
  EXPECT_EQ(s.call.script.recordings[0].toneMs, 3000);
  EXPECT_EQ(s.call.script.recordings[0].hangUpAfterMs, 500);
  ASSERT_EQ(s.call.script.faxSends.size(), 1u);
  EXPECT_EQ(s.call.script.faxSends[0].rate, 9600);
  EXPECT_EQ(s.call.script.faxSends[0].pages, 2);
  EXPECT_EQ(s.call.script.faxSends[0].station, "+49 30 1");
  EXPECT_TRUE(s.call.script.faxSends[0].highResolution);
  ASSERT_EQ(s.call.script.connects.size(), 1u);
  EXPECT_FALSE(s.call.script.connects[0].ok);
  EXPECT_EQ(s.call.script.connects[0].cause, 0x3491);
  // For connect, hangup is a bare word that sets a flag; for record the same word takes a time.
  EXPECT_TRUE(s.call.script.connects[0].callerHungUp);
  EXPECT_EQ(s.call.script.faxFiles[2], "/base/in.tif");
  // png and report stand on one fax-fail line but go to different fields: png gives the 8 here,
  // report sets the flag checked next.
  EXPECT_EQ(s.call.script.faxConvertFails, 8);
  EXPECT_TRUE(s.call.script.faxReportFails);
  ASSERT_EQ(s.call.script.aborts.size(), 1u);
  EXPECT_EQ(s.call.script.aborts[0].slot, "GetKey");
  EXPECT_EQ(s.call.script.allocLimit, 3);
  ASSERT_EQ(s.startedScript.faxSends.size(), 1u);
  // The two sections fill separate scripts. The hold of 8000 belongs to the started one; the
  // call's own sendfax names no hold and must stay at 0.
  EXPECT_EQ(s.startedScript.faxSends[0].holdMs, 8000);
  EXPECT_EQ(s.call.script.faxSends[0].holdMs, 0);
}

TEST(HostScenario, MistakesNameTheirLine) {
  struct Case {
    const char* text;
    const char* error;
  } cases[] = {
      {"[call]\ncalled 1\n", "no module named"},
      {"module a.zrd\n[calls]\n", "line 2: unknown section"},
      {"module a.zrd\n[call]\ncolour red\n", "line 3: unknown call field colour"},
      {"module a.zrd\n[request]\nversion x\n", "line 3: not a number"},
      {"module a.zrd\n[request]\nguid 0123456789012345678901234567890123456789\n", "line 3: guid longer than 39 bytes"},
      {"module a.zrd\n[script]\nkey 5x\n", "line 3: not a DTMF key: x"},
      {"module a.zrd\n[script]\ndial maybe\n", "line 3: expected ok or fail"},
      {"module a.zrd\n[script]\nsendfax fail\n", "line 3: fail needs a cause"},
      {"module a.zrd\n[script]\nrecord tone\n", "line 3: record option tone needs a value"},
      {"module a.zrd\n[script]\nabort at GetKey 0\n", "line 3: abort at needs"},
      {"module a.zrd\n[script]\nwhistle\n", "line 3: unknown script line"},
      {"module a.zrd\n[script]\nfax-fail jpg\n", "line 3: fax-fail takes"},
      {"module a.zrd\n[script]\nalloc-limit -1\n", "line 3: alloc-limit needs"},
      {"module a.zrd\nfault 1\n", "line 2: fault needs"},
      // The field's name is checked before its value: a phone number is no number field.
      {"module a.zrd\n[request]\ntarget 0409876\n", "line 3: unknown request field target (a [request] takes"},
      {"module a.zrd\n[request]\nversion 0x\n", "line 3: not a number: 0x (version)"},
      {"module a.zrd\n[call]\ntype data\n", "line 3: unknown value data for type (voice|fax)"},
      {"module a.zrd\n[call]\nflags 09z\n", "line 3: not a number: 09z (flags)"},
      {"module a.zrd\n[script]\nfax-file png fax.png\n", "line 3: fax-file takes sff, tif or pdf"},
      {"module a.zrd\n[script]\nsendfax ok hold 3600001\n",
       "line 3: hold needs a number from 0 to 3600000, not 3600001"},
      {"module a.zrd\n[script]\nsendfax ok hold -1\n", "line 3: hold needs a number from 0 to 3600000, not -1"},
      {"module a.zrd\n[script]\ndial ok hold 10\n", "line 3: unknown option hold"},
  };
  for (const Case& c : cases) {
    HostScenario s;
    std::string error;
    EXPECT_EQ(HostScenarioParse(c.text, "/base", &s, &error), 0) << c.text;
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
  }
}

// Every number of a scenario is decimal, leading zeros and all, or hex with 0x: never
// octal, as strtoll's base 0 would read it.
TEST(HostScenario, NumbersAreDecimalOrHex) {
  // A refused text must give 0 as its value as well as a false flag. The last one is refused
  // because it does not fit into a long long.
  struct Case {
    const char* text;
    bool ok;
    long long value;
  } cases[] = {
      {"010", true, 10},   {"09", true, 9},     {"0", true, 0},       {"-1", true, -1},
      {"0x10", true, 16},  {"0X1f", true, 31},  {"-0x10", true, -16}, {"0409876", true, 409876},
      {"", false, 0},      {"0x", false, 0},    {"1a", false, 0},     {"0x1g", false, 0},
      {" 1", false, 0},    {"-", false, 0},     {"99999999999999999999", false, 0},
  };
  for (const Case& c : cases) {
    // The flag starts as the opposite of what is expected, so a parser that forgets to set it
    // fails the test in either direction.
    bool ok = !c.ok;
    EXPECT_EQ(HostParseNumber(c.text, &ok), c.value) << c.text;
    EXPECT_EQ(ok, c.ok) << c.text;
  }
}

// Every number is read against the range of the field it fills: one outside it is named
// with its line and the range, never cut, wrapped or overflowed into the field; the
// edges of each range are taken.
TEST(HostScenario, NumbersOutsideTheirFieldsRangeAreNamed) {
  // Many values are picked so that a careless conversion would give something plausible: cut to 16
  // bits 65537 becomes 1, and cut to 32 bits 4294967297 does too. The tone's limit follows from
  // its storage in milliseconds: 2147483 seconds are 2147483000 and fit into an int, 2147484
  // seconds are 2147484000 and do not. A number too long even for a long long is reported with the
  // range, not as a word that is no number.
  struct Case {
    const char* section;
    const char* line;
    const char* error;  // empty: taken
  } cases[] = {
      {"[script]", "record tone 2147484", "line 3: record tone needs a number from 0 to 2147483, not 2147484"},
      {"[script]", "record tone 9223372036854775807", "line 3: record tone needs a number from 0 to 2147483"},
      {"[script]", "record tone 2000000000", "line 3: record tone needs a number from 0 to 2147483"},
      {"[script]", "record tone 99999999999999999999", "line 3: record tone needs a number from 0 to 2147483"},
      {"[script]", "record tone 2147483", ""},
      {"[script]", "record tone-ms 2147483648", "line 3: record tone-ms needs a number from 0 to 2147483647"},
      {"[script]", "record tone 3 hangup -1", "line 3: record hangup needs a number from 0 to 2147483647, not -1"},
      {"[script]", "sendfax ok rate 144000 pages 65537",
       "line 3: sendfax rate needs a number from 0 to 65535, not 144000"},
      {"[script]", "sendfax ok pages 65537", "line 3: sendfax pages needs a number from 0 to 65535, not 65537"},
      {"[script]", "sendfax ok rate 65535 pages 0xFFFF", ""},
      {"[script]", "dial fail 0x100000000", "line 3: dial fail needs a number from -2147483648 to 2147483647"},
      {"[script]", "connect fail 0x3491 cause 4294967296", "line 3: connect cause needs a number from -2147483648"},
      {"[script]", "abort after 4294967296", "line 3: abort after needs a number from 0 to 2147483647, not 4294967296"},
      {"[script]", "abort after 2147483647", ""},
      {"[script]", "abort at GetKey 4294967297", "line 3: abort at needs a number from 1 to 2147483647"},
      {"[script]", "alloc-limit 4294967296", "line 3: alloc-limit needs a number from 0 to 2147483647, not 4294967296"},
      {"[script]", "fax-pages -1", "line 3: fax-pages needs a number from 0 to 2147483647, not -1"},
      {"[script]", "fax-pages x", "line 3: not a number: x (fax-pages)"},
      {"[request]", "version 2147483648",
       "line 3: version needs a number from -2147483648 to 2147483647, not 2147483648"},
      {"[request]", "options 0x100000000", "line 3: options needs a number from 0 to 4294967295, not 0x100000000"},
      {"[request]", "RepeatCount -1", "line 3: RepeatCount needs a number from 0 to 4294967295, not -1"},
      {"[request]", "options 0xFFFFFFFF", ""},
      {"[request]", "RepeatMax -2147483648", ""},
      {"[call]", "flags -1", "line 3: flags needs a number from 0 to 4294967295, not -1"},
      {"[call]", "incoming 4294967296", "line 3: incoming needs a number from -2147483648 to 2147483647"},
      {"[call]", "end-cause 0x80000000", "line 3: end-cause needs a number from -2147483648 to 2147483647"},
      {"[call]", "callback 2", "line 3: callback needs a number from 0 to 1, not 2"},
      {"#", "fault 1 4294967297 *X*", "line 3: fault times needs a number from -1 to 2147483647, not 4294967297"},
      {"#", "fault -2 1 *X*", "line 3: fault skip needs a number from 0 to 2147483647, not -2"},
      {"#", "fault 0 -2 *X*", "line 3: fault times needs a number from -1 to 2147483647, not -2"},
  };
  for (const Case& c : cases) {
    std::string text = std::string("module a.zrd\n") + c.section + "\n" + c.line + "\n";
    HostScenario s;
    std::string error;
    int parsed = HostScenarioParse(text, "/base", &s, &error);
    // The accepted lines are checked by the return value alone; what they store is left to the
    // test of the sections.
    EXPECT_EQ(parsed, c.error[0] ? 0 : 1) << c.line << ": " << error;
    if (c.error[0]) {
      EXPECT_NE(error.find(c.error), std::string::npos) << c.line << ": " << error;
    }
  }
}

// The demo call with its recording written as "record tone 010" records ten seconds.
TEST(HostScenario, DemoRecordingWithALeadingZeroIsDecimal) {
  // ORVA_SOURCE_DIR must be set, as a std::string cannot be built from a null pointer.
  std::string demoDir = std::string(getenv("ORVA_SOURCE_DIR")) + "/standins/host/demo";
  std::ifstream in(demoDir + "/voicemail.scenario");
  std::stringstream text;
  text << in.rdbuf();
  std::string scenarioText = text.str();
  // The replacement depends on the demo containing exactly this wording. If the demo is changed,
  // the assertion below says so and prints the text.
  size_t at = scenarioText.find("record tone 3");
  ASSERT_NE(at, std::string::npos) << scenarioText;
  scenarioText.replace(at, strlen("record tone 3"), "record tone 010");
  HostScenario s;
  std::string error;
  ASSERT_EQ(HostScenarioParse(scenarioText, demoDir, &s, &error), 1) << error;
  ASSERT_EQ(s.call.script.recordings.size(), 1u);
  // Read as octal, 010 would be 8 and give 8000 here.
  EXPECT_EQ(s.call.script.recordings[0].toneMs, 10000);
}

// The directory fixture's state is read as the scenario's numbers are: a word that is no
// number, or one outside an int, is named with its file and line, never cut or read as 0.
TEST(HostScenario, DirectoryStateOutsideAnIntIsNamed) {
  char folder[] = "/tmp/orva-directory-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  const std::string path = std::string(folder) + "/directory.txt";
  // Blanks around the number are accepted in this file, although HostParseNumber itself refuses "
  // 1". An empty state leaves nothing between the colon and the bracketed name, which is why that
  // message has two blanks in a row.
  struct Case {
    const char* state;
    int value;          // when taken
    const char* error;  // empty: taken
  } cases[] = {
      {"1", 1, ""},
      {"0x10", 16, ""},
      {"-2147483648", INT_MIN, ""},
      {" 2147483647\t", 2147483647, ""},
      {"4294967297", 0, "directory.txt:2: state needs a number from -2147483648 to 2147483647, not 4294967297"},
      {"2147483648", 0, "directory.txt:2: state needs a number from -2147483648 to 2147483647, not 2147483648"},
      {"abc", 0, "directory.txt:2: not a number: abc (state)"},
      {"1x", 0, "directory.txt:2: not a number: 1x (state)"},
      {"", 0, "directory.txt:2: not a number:  (state)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.state);
    std::ofstream(path) << "# one user\nstate " << c.state << "\n[S-1-5-21-1-2-3-1001]\nmail=anna@example.org\n";
    // A fresh object per case keeps an earlier state from passing for the one just read.
    HostDirectory directory;
    std::string error;
    EXPECT_EQ(HostDirectoryLoad(&directory, path, &error), c.error[0] ? 0 : 1) << error;
    if (c.error[0]) {
      EXPECT_NE(error.find(c.error), std::string::npos) << error;
    } else {
      EXPECT_EQ(directory.state, c.value);
    }
  }
  // rmdir removes empty folders only, so the file has to go first.
  unlink(path.c_str());
  rmdir(folder);
}

}  // namespace
