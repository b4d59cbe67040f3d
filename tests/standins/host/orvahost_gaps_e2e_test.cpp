// orvahost tells a newcomer what a scenario lacks or gets wrong: a refused request, a
// call not taken and a module's own row looked up in vain are findings naming the row or
// the status (exit 1); a wrong option, field value or fax file is named.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/common/support/temp_folder.h"

namespace {

class OrvahostGaps : public ::testing::Test {
 protected:
  TempFolder folder;
  const std::string dir = folder.Path();
  void SetUp() override {
    std::ofstream(dir + "/account.sql") << "INSERT INTO account (userid, account, dbusername, dbpassword, allow_ext) "
                                           "VALUES ('', 'Max', 'max', 'Geheim1', 'yes');\n";
    std::ofstream(dir + "/note.txt") << "this is no fax\n";
  }
  // Runs orvahost on the scenario text (extra arguments after it); its exit status, and in
  // *output what it printed followed by result.txt.
  int Run(const std::string& name, const std::string& scenario, const std::string& extra, std::string* output) {
    std::ofstream(dir + "/" + name + ".scenario") << scenario;
    std::string out = dir + "/" + name + "-out";
    std::string command = std::string(getenv("ORVA_BINARY_DIR")) + "/standins/host/orvahost --modules " +
                          ORVA_MODULE_DIR + " --out '" + out + "' '" + dir + "/" + name + ".scenario' " + extra +
                          " > '" + dir + "/" + name + ".txt' 2>&1";
    int status = system(command.c_str());
    *output = ReadFileBytes(dir + "/" + name + ".txt") + ReadFileBytes(out + "/result.txt");
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
};

TEST_F(OrvahostGaps, EachGapIsNamed) {
  const std::string fax = std::string(getenv("ORVA_SOURCE_DIR")) + "/standins/host/demo/fax.sff";
  const std::string quindar = "module quindar.zrd\n[request]\nversion 32\nsourceId 0301\ntargetId 2001\n";
  const std::string faxCall = "module lupesta.zrd\nseed lupesta.sql\n[call]\ncalled 0302\ncaller 0409876\n";
  std::ofstream(dir + "/lupesta.sql")
      << "INSERT INTO contact (userid, contactid, lastname1, phone_int, phone_fax, email, used) "
         "VALUES ('u2', 'c201', 'Keller', '201', '0302', 'bert@example.org', 'yes');\n";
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
  };
  // The runs mostly wait on the modules' pauses: they go side by side, each in its own
  // output folder on its own database.
  constexpr size_t kCases = sizeof cases / sizeof cases[0];
  int exits[kCases];
  std::string outputs[kCases];
  std::vector<std::thread> runs;
  for (size_t i = 0; i < kCases; ++i) {
    runs.emplace_back([&, i] { exits[i] = Run(cases[i].name, cases[i].scenario, cases[i].extra, &outputs[i]); });
  }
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
