// The fixture of the fax-send module's tests: host, folders, profile, clock and the
// helpers that run a request and read back what it left.
#include "tests/dialog/dorimex/support/dorimex_fixture.h"

#include <dirent.h>
#include <unistd.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "common/profile.h"
#include "common/strings.h"
#include "dialog/framework/module_frame.h"
#include "fax/fax.h"
#include "platform/clock.h"
#include "standins/host/host_directory.h"
#include "standins/host/host_internal.h"
#include "tests/dialog/module_support/module_test_host.h"

namespace {

// The process's temporary folder: the common library fixes its temporary folder at
// the first temporary file, so every test of the program shares this one.
// The common application data with the profile: a loaded module resolves its profile
// path once per process, so every test of the program keeps the same folder and
// writes its own profile into it.
char gAppFolder[] = "/tmp/dorimex-app-XXXXXX";
// The static initialiser makes the folder on the first call, and later calls return the same path.
// mkdtemp writes the finished name into gAppFolder itself, which is what lets the exit handler use
// the array.
const std::string& ProcessAppFolder() {
  static const std::string folder = [] {
    // Returning here skips the atexit registration, so the shared /tmp never becomes the target of
    // the rm -rf below.
    if (!mkdtemp(gAppFolder)) return std::string("/tmp");
    // Registered while the string is still being initialised. Exit work runs in reverse order, so
    // the string is destroyed first and the handler must not touch it.
    atexit([] {
      // Runs after the static strings are gone: only the plain array is used.
      char command[64];
      // The command needs 33 bytes: 8 for the text up to the opening quote, 23 for the path, the
      // closing quote and the terminator.
      snprintf(command, sizeof command, "rm -rf '%s'", gAppFolder);
      if (system(command) != 0) fprintf(stderr, "could not remove %s\n", gAppFolder);
    });
    return std::string(gAppFolder);
  }();
  return folder;
}

const std::string& ProcessTempFolder() {
  static const std::string folder = [] {
    char pattern[] = "/tmp/dorimex-tmp-XXXXXX";
    std::string made = mkdtemp(pattern) ? pattern : "/tmp";
    // TMPDIR has to be set before the first temporary file is made, so SetUp calls this function
    // before anything else.
    setenv("TMPDIR", made.c_str(), 1);
    atexit([] {
      const char* t = getenv("TMPDIR");
      // The path is read back from the environment, so the 17-character prefix is checked before
      // deleting: the fallback "/tmp", or a TMPDIR changed since, is left alone.
      if (t && strncmp(t, "/tmp/dorimex-tmp-", 17) == 0) {
        std::string command = std::string("rm -rf '") + t + "'";
        if (system(command.c_str()) != 0) fprintf(stderr, "could not remove %s\n", t);
      }
    });
    return made;
  }();
  return folder;
}

// The helper module whose Start runs the body a test hands over.
std::function<void(DialogContext*)> gBody;
const char* BodyGetInfo(int32_t* info) {
  if (info) *info = 0;
  return "dorimex test body";
}
int32_t BodyStartRequest(DialogContext*) { return 0; }
// Looks up gBody when the dialog runs, not when the module is linked, so one registration in SetUp
// serves every body of the test. With no body set the dialog just declares its interface and ends.
int32_t BodyStart(DialogContext* ctx) {
  DialogDeclareInterface(ctx);
  if (gBody) gBody(ctx);
  return 0;
}

// Makes log lines comparable as whole strings: a trailing CR goes, then the 22-character stamp
// (bracket, 19 characters of date and time, bracket, blank). Only the brackets and the blank are
// checked. Empty lines stay in the result.
std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // "[dd.mm.yyyy hh:mm:ss] " in front of every message
    if (line.size() >= 22 && line[0] == '[' && line[20] == ']' && line[21] == ' ') line.erase(0, 22);
    lines.push_back(line);
  }
  return lines;
}

}  // namespace

void DorimexTest::SetUp() {
  temp = ProcessTempFolder();
  char pattern[] = "/tmp/dorimex-test-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  dir = pattern;
  spool = dir + "/spool/";
  hostOut = dir + "/host";
  mkdir((dir + "/spool").c_str(), 0755);
  // Fixes local time to UTC, so times in logs and files do not depend on the machine; tzset makes
  // the C library take up the new value.
  setenv("TZ", "UTC", 1);
  tzset();
  setenv("ORVA_COMMON_APPDATA", ProcessAppFolder().c_str(), 1);
  // The profile is written into the folder named by ORVA_COMMON_APPDATA before the host is
  // created.
  ConfigureSpool(true);
  // The virtual clock goes with the linked module only; with a module directory given, the real
  // clock stays in use.
  if (realModuleDir.empty()) PlatformUseVirtualClock(kDorimexNow, 0);
  HostConfig config;
  config.outputDir = hostOut;
  config.moduleDir = realModuleDir.empty() ? dir + "/modules" : realModuleDir;
  std::string error;
  host = HostCreate(config, &error);
  ASSERT_NE(host, nullptr) << error;
  // Registers the functions linked into the test program under the module's file name. Otherwise
  // dorimex.zrd is left to config.moduleDir.
  if (realModuleDir.empty()) HostAddLinkedModule(host, "dorimex.zrd", GetInfo, StartRequest, Start);
  HostAddLinkedModule(host, "body.zrd", BodyGetInfo, BodyStartRequest, BodyStart);
  // Must agree with the user and password in NewRequest and with the record from Anna.
  AddAccount("u-anna", "anna.a", "anna", "Geheim1");
  // Outside line 0, international 00 (0 again after the outside line).
  Setting("number_prefix", "0");
  Setting("number_cc_prefix", "0");
}

// The host goes first, because its output folder lies inside dir, which is removed last. The two
// process-wide folders stay for the next test.
void DorimexTest::TearDown() {
  HostDestroy(host);
  PlatformUseRealClock();
  ProfileResetForTest();
  gBody = nullptr;
  EXPECT_EQ(system(("rm -rf '" + dir + "'").c_str()), 0);
}

// Rewrites the whole profile, so a call with false leaves an empty [spool] section and drops an
// earlier fax.out.
void DorimexTest::ConfigureSpool(bool configured) {
  std::ofstream profile(ProcessAppFolder() + "/orva.zrp");
  profile << "[spool]\n";
  if (configured) profile << "fax.out=" << spool << "\n";
  // Closing puts the text on disk before the reset, so that a later read finds the new content.
  profile.close();
  ProfileResetForTest();
}

// The shared module-test routines work on the host alone.
void DorimexTest::Sql(const std::string& sql) {
  ModuleTestHost view;
  view.host = host;
  ModuleTestSql(&view, sql);
}

std::vector<std::string> DorimexTest::Rows(const std::string& sql, std::initializer_list<const char*> columns) {
  ModuleTestHost view;
  view.host = host;
  return ModuleTestRows(&view, sql, columns);
}

// Adds a row and changes none. SetUp has already inserted number_prefix and number_cc_prefix, so a
// test setting these again must reckon with the existing rows.
void DorimexTest::Setting(const std::string& label, const std::string& value) {
  Sql("INSERT INTO config VALUES ('', '" + label + "', '" + value + "')");
}

void DorimexTest::UserSetting(const std::string& userid, const std::string& label, const std::string& value) {
  Sql("INSERT INTO config_local VALUES ('" + userid + "', '*', '" + label + "', '" + value + "')");
}

void DorimexTest::AddAccount(const std::string& userid, const std::string& account, const std::string& login,
                             const std::string& password) {
  Sql("INSERT INTO account VALUES ('" + userid + "', '" + account + "', '" + login + "', '" + password +
      "', 'yes', '', '', '')");
}

// A complete request that a test alters field by field. The memset leaves every field not named
// here zero or empty.
JobRequest DorimexTest::NewRequest() {
  JobRequest request;
  memset(&request, 0, sizeof request);
  request.version = 32;
  request.authType = JobAuthPassword;
  StrLCopy(request.user, "anna", sizeof request.user);
  StrLCopy(request.pass, "Geheim1", sizeof request.pass);
  StrLCopy(request.targetId, "0301234567", sizeof request.targetId);
  StrLCopy(request.sourceId, "0309876", sizeof request.sourceId);
  StrLCopy(request.sourceName, "Anna A.", sizeof request.sourceName);
  StrLCopy(request.email, "anna@example.org", sizeof request.email);
  StrLCopy(request.tsid, "+49 30 9876", sizeof request.tsid);
  StrLCopy(request.clip, "0309876", sizeof request.clip);
  StrLCopy(request.client, "FaxClient/2.1", sizeof request.client);
  StrLCopy(request.clientId, "WS-17", sizeof request.clientId);
  StrLCopy(request.guid, "3f2504e0-4f89-11d3-9a0c-0305e82c3301", sizeof request.guid);
  // The first octet sits in the lowest byte: 192, 0, 2, 7 give 0x070200C0.
  request.ip = 7u << 24 | 2u << 16 | 192u;  // 192.0.2.7
  return request;
}

AccountRecord DorimexTest::Anna() {
  AccountRecord account;
  memset(&account, 0, sizeof account);
  StrLCopy(account.userid, "u-anna", sizeof account.userid);
  StrLCopy(account.account, "anna.a", sizeof account.account);
  StrLCopy(account.dbusername, "anna", sizeof account.dbusername);
  StrLCopy(account.dbpassword, "Geheim1", sizeof account.dbpassword);
  account.allow.allow_ext = 1;
  return account;
}

// Script errors are reported with their line but do not stop the run.
DorimexRun DorimexTest::Run(const std::string& module, const JobRequest& fields, const std::string& documentFile,
                            const std::vector<std::string>& script) {
  HostCall call;
  call.module = module;
  call.isRequest = true;
  call.lineName = "Job1";
  call.callerNumber = "client-7";
  call.request.fields = fields;
  call.request.documentFile = documentFile;
  for (const std::string& line : script) {
    std::string error;
    EXPECT_EQ(HostScriptAddLine(&call.script, line, dir, &error), 1) << line << ": " << error;
  }
  DorimexRun run;
  setenv("ORVA_LOG_STDERR", "1", 1);
  // The capture spans just the dialog, so run.log holds the output of this one run.
  testing::internal::CaptureStderr();
  EXPECT_EQ(HostRunDialog(host, call, &run.result), 1);
  run.log = SplitLines(testing::internal::GetCapturedStderr());
  // findings[0] is evaluated only when the check fails, that is, when the list is not empty.
  EXPECT_TRUE(run.result.findings.empty()) << run.result.findings[0];
  CollectMails(&run);
  return run;
}

// Picks out the mails added since the last call by position in the sorted list: with mailsSeen at
// 2 and three files present, only the third is taken. This needs new names to sort after old ones
// and no mail to be deleted between runs.
void DorimexTest::CollectMails(DorimexRun* run) {
  std::vector<std::string> mails = Files(hostOut + "/mail");
  for (size_t i = mailsSeen; i < mails.size(); ++i) run->mails.push_back(hostOut + "/mail/" + mails[i]);
  mailsSeen = mails.size();
}

// Runs the module as a dialog started by another one: body.zrd starts dorimex.zrd with a copy of
// the request, and the result returned is that of the started dialog.
DorimexRun DorimexTest::RunRelayed(const JobRequest& fields, const std::vector<std::string>& script) {
  host->config.startedScript = HostScript();
  for (const std::string& line : script) {
    std::string error;
    EXPECT_EQ(HostScriptAddLine(&host->config.startedScript, line, dir, &error), 1) << line << ": " << error;
  }
  // The list also holds dialogs started by earlier calls, so the count taken now shows later
  // whether exactly one was added.
  size_t before = HostWaitStartedDialogs(host).size();
  JobRequest copy = fields;
  gBody = [&copy](DialogContext* ctx) {
    // The request is allocated through the context and not on the body's stack, since the started
    // dialog may outlast the body.
    auto* request = static_cast<JobRequest*>(ctx->Alloc(static_cast<int32_t>(sizeof(JobRequest))));
    memcpy(request, &copy, sizeof copy);
    ctx->StartModule("sodramel", "dorimex.zrd", request);
  };
  HostCall call;
  call.module = "body.zrd";
  call.isRequest = true;
  DorimexRun run;
  setenv("ORVA_LOG_STDERR", "1", 1);
  testing::internal::CaptureStderr();
  HostDialogResult starter;
  EXPECT_EQ(HostRunDialog(host, call, &starter), 1);
  // Waiting comes before the capture ends; otherwise log lines of the started dialog could be
  // missing from run.log.
  std::vector<HostDialogResult> started = HostWaitStartedDialogs(host);
  run.log = SplitLines(testing::internal::GetCapturedStderr());
  // The body refers to the local copy, so it must be dropped before this function returns.
  gBody = nullptr;
  EXPECT_EQ(started.size(), before + 1);
  // Without a new entry, back() would be an older dialog's result or undefined on an empty list;
  // run.result then keeps its initial state.
  if (started.size() > before) run.result = started.back();
  EXPECT_TRUE(run.result.findings.empty()) << run.result.findings[0];
  CollectMails(&run);
  return run;
}

void DorimexTest::LoadDirectory(const std::string& text) {
  std::string path = dir + "/directory.txt";
  // The unnamed stream is closed at the end of the statement, so the file is complete when it is
  // loaded.
  std::ofstream(path) << text;
  std::string error;
  // Starts from an empty directory, so entries of an earlier load do not mix with the new ones.
  host->directory = HostDirectory();
  ASSERT_EQ(HostDirectoryLoad(&host->directory, path, &error), 1) << error;
}

DorimexRun DorimexTest::RunRequest(const JobRequest& fields, const std::string& documentFile,
                                   const std::vector<std::string>& script) {
  return Run("dorimex.zrd", fields, documentFile, script);
}

DorimexRun DorimexTest::RunBody(const std::function<void(DialogContext*)>& body, const JobRequest& fields,
                                const std::string& documentFile, const std::vector<std::string>& script) {
  // Set for this run alone; clearing it afterwards keeps a later dialog from calling a body whose
  // captured variables are gone.
  gBody = body;
  DorimexRun run = Run("body.zrd", fields, documentFile, script);
  gBody = nullptr;
  return run;
}

// Each page is white with a black bar 1300 pixels wide and 40 rows high, 20 rows lower per page,
// so pages can be told apart: rows 100 to 139 on the first, 120 to 159 on the second. The bar fits
// the 400 rows for up to 14 pages. The file name depends on the page count, so a second call with
// the same count overwrites the first file.
std::string DorimexTest::TiffDocument(int pages) {
  std::vector<Bmp> bitmaps(static_cast<size_t>(pages));
  for (int p = 0; p < pages; ++p) {
    Bmp* page = &bitmaps[static_cast<size_t>(p)];
    EXPECT_EQ(BmpInit(page, 1728, 400, BmpWhite), 1);
    for (int y = 100 + 20 * p; y < 140 + 20 * p; ++y) {
      for (int x = 200; x < 1500; ++x) BmpSetPixel(page, x, y, BmpBlack);
    }
  }
  std::string path = dir + "/document" + std::to_string(pages) + ".tif";
  EXPECT_EQ(TIFFWrite(path.c_str(), bitmaps.data(), pages), 1);
  for (Bmp& page : bitmaps) BmpFree(&page);
  return path;
}

// The files carry just the opening marks of their formats and no real page content.
std::vector<std::string> DorimexTest::AllFormats() {
  std::ofstream(dir + "/fixture.pdf") << "%PDF-1.4\n% stand-in\n%%EOF\n";
  std::ofstream(dir + "/fixture.png") << "\x89PNG\r\n\x1a\n stand-in";
  return {"fax-file pdf " + dir + "/fixture.pdf", "fax-file png " + dir + "/fixture.png"};
}

std::string DorimexTest::JunkDocument() {
  std::string path = dir + "/junk.bin";
  std::ofstream(path) << "this is no fax document";
  return path;
}

// A missing folder gives an empty list, the same as an empty one. Names are relative to the folder
// and sorted, because readdir promises no order.
std::vector<std::string> DorimexTest::Files(const std::string& folder) {
  std::vector<std::string> names;
  DIR* d = opendir(folder.c_str());
  if (!d) return names;
  // The user's private folder (where temporary files go) counts by the files in it.
  const std::string privateFolder = "orva-" + std::to_string(getuid());
  while (dirent* entry = readdir(d)) {
    if (strcmp(entry->d_name, ".") == 0 || strcmp(entry->d_name, "..") == 0) continue;
    // The private folder is replaced by its contents, as in "orva-1000/name", so an empty one adds
    // nothing to the list.
    if (entry->d_name == privateFolder) {
      for (const std::string& name : Files(folder + "/" + privateFolder)) names.push_back(privateFolder + "/" + name);
    } else {
      names.push_back(entry->d_name);
    }
  }
  closedir(d);
  std::sort(names.begin(), names.end());
  return names;
}

// True for folders as well as files.
bool DorimexTest::Exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

// A file that cannot be opened gives an empty string, like an empty file; Exists tells a missing
// one apart.
std::string DorimexTest::ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// Compares whole lines, not parts of them, which works for log lines because SplitLines has
// removed the time stamp.
bool DorimexTest::HasLine(const std::vector<std::string>& lines, const std::string& text) {
  return std::find(lines.begin(), lines.end(), text) != lines.end();
}
