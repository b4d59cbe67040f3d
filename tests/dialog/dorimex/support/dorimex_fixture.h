// The fixture of the fax-send module's tests: a stand-in host with its SQLite database
// in the test's own folder, the module's entry points linked in by file name, a
// configured outgoing spool, a private temporary folder and a virtual clock, so that
// the module's pauses and the simulated transfer run at once.
#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "dialog/framework/account_records.h"
#include "dialog/framework/dialog_context.h"
#include "standins/host/host.h"

// 2024-03-05 14:07:09 UTC; the tests run with TZ=UTC.
constexpr int64_t kDorimexNow = 1709647629;
constexpr const char* kDorimexNowText = "05.03.2024 14:07:09";

// What one dialog left behind.
struct DorimexRun {
  HostDialogResult result;
  std::vector<std::string> log;  // the module's log lines without their time stamps
  std::vector<std::string> mails;  // .eml files written during the run, in order
};

class DorimexTest : public testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Runs SQL on the host's database; fails the test when it does not run.
  void Sql(const std::string& sql);
  // The rows of a query, each as the named columns joined by '|' (NULL as "<null>").
  std::vector<std::string> Rows(const std::string& sql, std::initializer_list<const char*> columns);
  // A global setting and a user's own setting (contact "*").
  void Setting(const std::string& label, const std::string& value);
  void UserSetting(const std::string& userid, const std::string& label, const std::string& value);
  // Writes the profile with or without the outgoing spool folder.
  void ConfigureSpool(bool configured);
  // Account rows: a login user with allow_ext.
  void AddAccount(const std::string& userid, const std::string& account, const std::string& login,
                  const std::string& password);

  // A version 32 request of user "anna" (password "Geheim1") to 0301234567 with an
  // email address and the client address 192.0.2.7.
  static JobRequest NewRequest();
  // The account record of "anna" as the login gives it.
  static AccountRecord Anna();

  // Runs the module's Start with the request; script lines as host_script.h reads them.
  DorimexRun RunRequest(const JobRequest& fields, const std::string& documentFile,
                        const std::vector<std::string>& script = {});
  // Hands the request to the module as the host hands back a queued job from the
  // dispatcher (through StartModule, so with JobOptions 0x100; line "job-sodramel")
  // and waits for that dialog; script lines are the far end of that dialog.
  DorimexRun RunRelayed(const JobRequest& fields, const std::vector<std::string>& script = {});
  // Loads the host's directory from fixture text (host_directory.h).
  void LoadDirectory(const std::string& text);
  // Runs body inside a request dialog of a linked helper module, with the request.
  DorimexRun RunBody(const std::function<void(DialogContext*)>& body, const JobRequest& fields,
                     const std::string& documentFile, const std::vector<std::string>& script = {});

  // A small fax document: a TIFF of the given pages (1728 x 400, a black bar each).
  std::string TiffDocument(int pages = 1);
  // Script lines that let the host write a PDF and a PNG file beside the TIFF of a
  // TIFF document (small stand-in files).
  std::vector<std::string> AllFormats();
  // A document the host cannot convert.
  std::string JunkDocument();

  // Files of a folder (names only, sorted).
  static std::vector<std::string> Files(const std::string& folder);
  static bool Exists(const std::string& path);
  static std::string ReadFile(const std::string& path);
  // True when some line equals text.
  static bool HasLine(const std::vector<std::string>& lines, const std::string& text);

  std::string dir;      // the test's own folder
  std::string spool;    // behind "/fax.out/", with a trailing '/'
  std::string hostOut;  // the host's output folder (mail/, sent/, ...)
  std::string temp;     // the process's temporary folder (TMPDIR)
  Host* host = nullptr;
  // Set by an end-to-end fixture before SetUp: the folder of the built modules, which
  // the host then loads as files, on the real clock.
  std::string realModuleDir;

 private:
  DorimexRun Run(const std::string& module, const JobRequest& fields, const std::string& documentFile,
                 const std::vector<std::string>& script);
  // Adds the mail files written since the last run to run->mails.
  void CollectMails(DorimexRun* run);
  size_t mailsSeen = 0;
};
