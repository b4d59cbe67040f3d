// orvahost tells a newcomer what a scenario lacks or gets wrong: a refused request, a
// call not taken, a module's own row looked up in vain, a fax call without a readable fax
// and a document to send that is no fax are findings naming the row, the status or the
// file (exit 1); a wrong option, field value or number is named (exit 2).
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "fax/bmp.h"
#include "fax/tiff_io.h"
#include "tests/common/support/temp_folder.h"

namespace {

// Starts the real orvahost program on small scenarios and checks its exit status and what it says.
// SetUp fills a temporary folder with account rows and with files that are no fax or a damaged
// one. Run writes a scenario there, starts the program through the shell and gathers its output
// together with result.txt. The test builds its table from shared scenario beginnings, runs all
// cases at once in threads and looks at the results after the last has ended.
class OrvahostGaps : public ::testing::Test {
 protected:
  TempFolder folder;
  // Members are initialised in the order they are declared, so folder must stay above dir.
  const std::string dir = folder.Path();
  void SetUp() override {
    std::ofstream(dir + "/account.sql") << "INSERT INTO account (userid, account, dbusername, dbpassword, allow_ext) "
                                           "VALUES ('', 'Max', 'max', 'Geheim1', 'yes');\n";
    std::ofstream(dir + "/note.txt") << "this is no fax\n";
    // Differs from account.sql by allow_abroad alone. The scenarios that send a document are
    // seeded with this one.
    std::ofstream(dir + "/sender.sql") << "INSERT INTO account (userid, account, dbusername, dbpassword, allow_ext, "
                                          "allow_abroad) VALUES ('', 'Max', 'max', 'Geheim1', 'yes', 'yes');\n";
    std::ofstream(dir + "/hello.txt") << "hello";
    // The length is given because the literal contains zero bytes; without it the string would end
    // after "II*". These 8 bytes are a TIFF header whose offset to the first image directory is 0,
    // so the file looks like a TIFF but has no page.
    std::ofstream(dir + "/empty.tif", std::ios::binary) << std::string("II*\0\0\0\0\0", 8);
    // The fixed seed gives the same bytes on every run, so the file cannot by chance begin like a
    // known format in one of them.
    std::mt19937 draws(40);
    std::string random(3000, '\0');
    for (char& byte : random) byte = static_cast<char>(draws() & 0xFF);
    std::ofstream(dir + "/random.bin", std::ios::binary) << random;
    // The file begins as a PDF does, so it is recognised as one, but it holds no page objects. The
    // failure is therefore expected in the conversion.
    std::ofstream(dir + "/fax.pdf") << "%PDF-1.4\n% a fax page\n%%EOF\n";
    // A one-page fax TIFF cut in half.
    Bmp page;
    ASSERT_EQ(BmpInit(&page, 1728, 200, BmpWhite), 1);
    for (int x = 100; x < 1600; ++x) BmpSetPixel(&page, x, 100, BmpBlack);
    ASSERT_EQ(TIFFWrite((dir + "/whole.tif").c_str(), &page, 1), 1);
    BmpFree(&page);
    std::string whole = ReadFileBytes(dir + "/whole.tif");
    // The first half keeps the TIFF header. The expected finding is thus that the file cannot be
    // read, not that it is no fax.
    std::ofstream(dir + "/cut.tif", std::ios::binary) << whole.substr(0, whole.size() / 2);
  }
  // Runs orvahost on the scenario text (extra arguments after it); its exit status, and in
  // *output what it printed followed by result.txt.
  int Run(const std::string& name, const std::string& scenario, const std::string& extra, std::string* output) {
    std::ofstream(dir + "/" + name + ".scenario") << scenario;
    // The output folder, the scenario and the captured text all carry the case's name. Names must
    // therefore be unique, or runs side by side would overwrite each other's files.
    std::string out = dir + "/" + name + "-out";
    // The fax routines' temporary files go into the test's folder.
    std::string command = "TMPDIR='" + dir + "' " + std::string(getenv("ORVA_BINARY_DIR")) +
                          "/standins/host/orvahost --modules " +
                          ORVA_MODULE_DIR + " --out '" + out + "' '" + dir + "/" + name + ".scenario' " + extra +
                          " > '" + dir + "/" + name + ".txt' 2>&1";
    int status = system(command.c_str());
    *output = ReadFileBytes(dir + "/" + name + ".txt") + ReadFileBytes(out + "/result.txt");
    // system returns a wait status, not the exit code. If the shell did not end normally the
    // result is -1, which no case expects.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
};

TEST_F(OrvahostGaps, EachGapIsNamed) {
  // This has to be a full path: relative names in a scenario are looked up beside the scenario,
  // which lies in the temporary folder.
  const std::string fax = std::string(getenv("ORVA_SOURCE_DIR")) + "/standins/host/demo/fax.sff";
  // The text ends inside [request], so a case can add further fields directly.
  const std::string quindar = "module quindar.zrd\n[request]\nversion 32\nsourceId 0301\ntargetId 2001\n";
  const std::string faxCall = "module lupesta.zrd\nseed lupesta.sql\n[call]\ncalled 0302\ncaller 0409876\n";
  const std::string dorimex = "module dorimex.zrd\nseed sender.sql\n[request]\nversion 32\nauthType 1\nuser max\n"
                              "pass Geheim1\ntargetId 2001\ndocument ";
  // The fax number 0302 is the one the calls are made to, so the module finds its contact. The
  // no-contact case leaves this seed out and gets the finding about the missing row.
  std::ofstream(dir + "/lupesta.sql")
      << "INSERT INTO contact (userid, contactid, lastname1, phone_int, phone_fax, email, used) "
         "VALUES ('u2', 'c201', 'Keller', '201', '0302', 'bert@example.org', 'yes');\n";
  // All texts in said must appear in the output, in any order. Exit 1 goes with findings of a run,
  // exit 2 with a scenario or option that was not accepted. The wrong password differs from the
  // stored one in a single capital letter and must give exactly one finding, as the account row
  // itself exists.
  struct Case {
    const char* name;
    std::string scenario;
    const char* extra;
    int exit;
    std::vector<std::string> said;
  } cases[] = {
      {"no-account", quindar + "user max\npass Geheim1\n[script]\ndial ok\n", "", 1,
       {"refused its request with status 403", "no row in account where [dbusername] = 'max'", "finding(s)"}},
      {"wrong-password", "module quindar.zrd\nseed account.sql\n[request]\nversion 32\nsourceId 0301\n"
                         "targetId 2001\nuser max\npass geheim1\n",
       "", 1, {"refused its request with status 403", "findings: 1\n"}},
      {"no-target", "module quindar.zrd\nseed account.sql\n[request]\nversion 32\nsourceId 0301\nuser max\n",
       "", 1, {"refused its request with status 400"}},
      {"no-contact", "module lupesta.zrd\n[call]\ncalled 0302\ncaller 0409876\ntype fax\n[script]\nfax-file sff " +
                         fax + "\n",
       "", 1,
       {"StartRequest answered 1: the module did not take the call",
        "no row in contact where [phone_fax] = '0302' AND [used] = 'yes'"}},
      {"no-mervola", "module mervola.zrd\n[call]\ncalled 500\ncaller 0409876\n[script]\ntimeout\n", "", 1,
       {"no row in mervola where [phone_remote] = '0409876'", "no row in mervola where [phone_remote] = '*'"}},
      {"no-fax", faxCall + "type fax\n[script]\nfax-file pdf note.txt\n", "", 1,
       {"the fax file " + dir + "/note.txt is no fax (neither SFF, TIFF nor PDF): nothing was received"}},
      {"fax-in-voice-call", faxCall + "type voice\n[script]\nfax-file sff " + fax + "\n", "", 1,
       {"fax-file " + fax + " is never on the line: the call is a voice call"}},
      {"type-data", faxCall + "type data\n", "", 2, {"line 6: unknown value data for type (voice|fax)"}},
      {"unknown-option", faxCall, "--foo", 2, {"unknown option --foo"}},
      {"missing-value", faxCall, "--wall-time", 2, {"option --wall-time needs a value"}},
      {"wall-time-abc", faxCall, "--wall-time abc", 2, {"not a number: abc (--wall-time)"}},
      {"wall-time-negative", faxCall, "--wall-time -5", 2, {"--wall-time needs a number from 0 to 2147483647, not -5"}},
      {"tone-too-long", faxCall + "type voice\n[script]\nrecord tone 2147484\n", "", 2,
       {"line 8: record tone needs a number from 0 to 2147483, not 2147484"}},
      // The fax service refuses a document that is no fax: the module sees the failure.
      {"document-hello", dorimex + "hello.txt\n[script]\nsendfax ok\n", "", 1,
       {"SendFax: the request's document is no fax (neither SFF, TIFF nor PDF): the fax service refused it",
        "request status 606"}},
      {"document-random", dorimex + "random.bin\n[script]\nsendfax ok\n", "", 1,
       {"SendFax: the request's document is no fax", "request status 606"}},
      {"document-empty-tiff", dorimex + "empty.tif\n[script]\nsendfax ok\n", "", 1,
       {"SendFax: the request's document is no readable fax", "request status 606"}},
      {"fax-call-without-fax", faxCall + "type fax\n", "", 1,
       {"FaxRxToFiles: no fax on the line: the script of this fax call names no fax-file"}},
      {"fax-cut-short", faxCall + "type fax\n[script]\nfax-file tif cut.tif\n", "", 1,
       {"the fax file " + dir + "/cut.tif cannot be read as a fax", "nothing was received"}},
      {"fax-pdf", faxCall + "type fax\n[script]\nfax-file pdf fax.pdf\n", "", 1,
       {"the fax file " + dir + "/fax.pdf could not be converted to tif, png"}},
  };
  // The runs mostly wait on the modules' pauses: they go side by side, each in its own
  // output folder on its own database.
  constexpr size_t kCases = sizeof cases / sizeof cases[0];
  // Each thread writes to its own element of these two arrays, so no lock is needed.
  int exits[kCases];
  std::string outputs[kCases];
  std::vector<std::thread> runs;
  for (size_t i = 0; i < kCases; ++i) {
    // The index is copied because the loop moves on while the thread runs. The rest is captured by
    // reference, which holds because the threads are joined before these variables go out of
    // scope.
    runs.emplace_back([&, i] { exits[i] = Run(cases[i].name, cases[i].scenario, cases[i].extra, &outputs[i]); });
  }
  // All runs must have ended before the results are read. The checks then happen in one thread,
  // where the trace names the case they belong to.
  for (std::thread& run : runs) run.join();
  for (size_t i = 0; i < kCases; ++i) {
    SCOPED_TRACE(cases[i].name);
    EXPECT_EQ(exits[i], cases[i].exit) << outputs[i];
    for (const std::string& part : cases[i].said) {
      EXPECT_NE(outputs[i].find(part), std::string::npos) << part << "\n" << outputs[i];
    }
  }
}

}  // namespace
