// pirsak's run in this process with a fake fax service: the order of the service calls
// and their failures, the wait for the rendered file on a virtual clock, the answers
// for every conversion outcome, the request values, the limits of the names made from
// dest, and what killed runs and other users left beside dest.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <functional>
#include <set>

#include <algorithm>
#include <filesystem>
#include <map>

#include "common/times.h"
#include "platform/clock.h"
#include "tests/tools/cgiapps/pirsak/support/fake_fax_service.h"
#include "tests/support/outside_tool.h"
#include "tests/tools/cgiapps/pirsak/support/pirsak_support.h"
#include "tests/tools/support/program_runner.h"
#include "tools/cgiapps/pirsak/pirsak.h"
#include "tools/cgiapps/pirsak/pirsak_dest_lock.h"
#include "tools/cgiapps/pirsak/pirsak_names.h"

namespace {

const char kSubmitted[] = "connect (local)\ncomplete\n";
const std::string kCancelled = "connect (local)\nabort 7 " + std::to_string(kFakeJobId) + "\nclose 7\n";
// Every variable a run may read, in both cases.
const char* const kVariables[] = {"file", "dest", "redir", "query_string", "orva_fax_render_timeout",
                                  "FILE", "DEST", "REDIR", "QUERY_STRING", "ORVA_FAX_RENDER_TIMEOUT"};
constexpr uid_t kOtherUser = 65534;

// The entries of a folder, in order.
std::set<std::string> NamesIn(const std::string& folder) {
  std::vector<std::string> names = FolderNames(folder);
  return std::set<std::string>(names.begin(), names.end());
}

// Sets the last change of path (not followed) secondsBack seconds into the past.
void AgePath(const std::string& path, int secondsBack) {
  struct timespec times[2];
  clock_gettime(CLOCK_REALTIME, &times[0]);
  times[0].tv_sec -= secondsBack;
  times[1] = times[0];
  ASSERT_EQ(0, utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW)) << path;
}

class PirsakRun : public ::testing::Test {
 protected:
  void SetUp() override {
    FakeFax() = FakeFaxService();
    upload_ = folder_.File("upload.pdf");
    dest_ = folder_.File("job.fax");
    WriteFileBytes(upload_, "%PDF-1.4 an upload");
    tiff_ = folder_.File("rendered.tif");
    ASSERT_TRUE(WriteFaxTiff(tiff_, 2));
  }
  void TearDown() override { PlatformUseRealClock(); }

  // Runs PirsakMain with exactly these request values; returns what it wrote.
  std::string Run(const std::map<std::string, std::string>& request) {
    for (const char* name : kVariables) unsetenv(name);
    for (const auto& [name, value] : request) setenv(name.c_str(), value.c_str(), 1);
    std::string outPath = folder_.File("answer.txt");
    fflush(stdout);
    int savedOut = dup(STDOUT_FILENO);
    int savedIn = dup(STDIN_FILENO);
    int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int in = open("/dev/null", O_RDONLY);
    dup2(out, STDOUT_FILENO);
    dup2(in, STDIN_FILENO);
    close(out);
    close(in);
    EXPECT_EQ(0, PirsakMain());
    fflush(stdout);
    dup2(savedOut, STDOUT_FILENO);
    dup2(savedIn, STDIN_FILENO);
    close(savedOut);
    close(savedIn);
    for (const char* name : kVariables) unsetenv(name);
    return ReadFileBytes(outPath);
  }
  std::string RunUpload(const std::map<std::string, std::string>& more = {}) {
    std::map<std::string, std::string> request = {{"file", upload_}, {"dest", dest_}};
    request.insert(more.begin(), more.end());
    return Run(request);
  }
  // The job renders into a job folder of pirsak's own beside dest, under dest's name.
  std::string SentLine() const {
    const std::string& to = FakeFax().recipient;
    EXPECT_EQ(0u, to.rfind(PirsakHiddenPath(dest_.c_str(), ""), 0)) << to;
    EXPECT_EQ("/job.fax", to.substr(to.rfind('/'))) << to;
    return "send 7 " + upload_ + " to " + to + " schedule 0\n";
  }
  std::string Converted(const char* extension) const { return folder_.File(std::string("job") + extension); }
  // A folder that every user may write to, as /tmp (01777).
  static void MakeSharedFolder(const std::string& shared) {
    ASSERT_EQ(0, mkdir(shared.c_str(), 0700));
    ASSERT_EQ(0, chmod(shared.c_str(), 01777));
  }
  // The lock files and job folders of the folder (none stays after a request).
  std::vector<std::string> LockFiles() const {
    std::vector<std::string> locks;
    for (const std::string& name : FolderNames(folder_.path()))
      if (name.rfind(".pirsak-", 0) == 0) locks.push_back(name);
    return locks;
  }

  TempFolder folder_;
  std::string upload_, dest_, tiff_;
};

TEST_F(PirsakRun, ServiceFailuresAnswerAndReleaseEverything) {
  struct {
    const char* name;
    bool connectFails, completeFails;
    uint32_t sendError;
    std::string message;
    std::string tailOfJournal;  // after connect and complete
  } cases[] = {
      {"no service", true, false, 0, "Verbindung zu Faxdienst fehlgeschlagen", ""},
      {"no job records", false, true, 0, "Faxparameterabfrage fehlgeschlagen", "close 7\n"},
      {"nothing renders this type", false, false, 13,
       "Faxumwandlung fehlgeschlagen: F\xFCr den angegebenen Dokumententyp ist kein geeignetes Programm installiert",
       "SEND\nfree\nfree\nclose 7\n"},
      {"other refusal", false, false, 2, "Faxumwandlung fehlgeschlagen", "SEND\nfree\nfree\nclose 7\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeFax() = FakeFaxService();
    FakeFax().connectFails = c.connectFails;
    FakeFax().completeFails = c.completeFails;
    FakeFax().sendError = c.sendError;
    EXPECT_EQ(ErrorPageText(c.message), RunUpload());
    std::string journal = c.connectFails ? "connect (local)\n" : kSubmitted + c.tailOfJournal;
    if (size_t at = journal.find("SEND\n"); at != std::string::npos) journal.replace(at, 5, SentLine());
    EXPECT_EQ(journal, FakeFax().journal);
  }
}

TEST_F(PirsakRun, WaitsForAFileOfThisJobThenEndsTheJob) {
  const Time32 now = TimeNow();
  struct {
    const char* name;
    int standingAge;      // seconds before the request of a file at dest before it; -1: none
    int renderAge;        // the job's file is that old when it comes; -1: it never comes
    uint64_t tickStart;   // the tick count when the request starts
    const char* timeout;  // ORVA_FAX_RENDER_TIMEOUT; null: unset
    uint64_t waitMs;      // 0: the file is taken at once
  } cases[] = {
      {"nothing appears", -1, -1, 1000000, nullptr, 60000},
      {"nothing appears near the tick count's wrap", -1, -1, 0xFFFFFFFFull - 30000, nullptr, 60000},
      {"a file from an earlier request", 10, -1, 1000000, nullptr, 60000},
      {"a file written 3 s before", 3, -1, 1000000, nullptr, 60000},
      {"a fresh file of an earlier request is not this job's", 0, -1, 1000000, nullptr, 60000},
      {"the job's file replaces a fresh one", 0, 0, 1000000, nullptr, 0},
      {"the job's file written 2 s before counts", -1, 2, 1000000, nullptr, 0},
      {"the job's file written 3 s before does not", -1, 3, 1000000, nullptr, 60000},
      {"the wait shortened to 5 s", -1, -1, 1000000, "5", 5000},
      {"the wait shortened to 1 s", -1, -1, 1000000, "1", 1000},
      {"a wait of 0 s is not taken", -1, -1, 1000000, "0", 60000},
      {"a longer wait is not taken", -1, -1, 1000000, "600", 60000},
      {"a wait that is no number is not taken", -1, -1, 1000000, "5s", 60000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeFax() = FakeFaxService();
    unlink(dest_.c_str());
    if (c.standingAge >= 0) {
      ASSERT_TRUE(WriteFaxTiff(dest_, 1));
      struct utimbuf times = {now - c.standingAge, now - c.standingAge};
      ASSERT_EQ(0, utime(dest_.c_str(), &times));
    }
    if (c.renderAge >= 0) {
      FakeFax().renderFrom = tiff_;
      FakeFax().renderAge = c.renderAge;
    }
    std::map<std::string, std::string> request = {{"redir", "/done"}};
    if (c.timeout) request["ORVA_FAX_RENDER_TIMEOUT"] = c.timeout;
    PlatformUseVirtualClock(now, c.tickStart);
    std::string answer = RunUpload(request);
    uint64_t waited = PlatformTickMs() - c.tickStart;
    PlatformUseRealClock();
    if (c.waitMs == 0) {
      EXPECT_EQ("status: 302 Found\nlocation: /done?&pages=2\n\n", answer);
      EXPECT_EQ(0u, waited);
    } else {
      EXPECT_EQ(ErrorPageText("Faxumwandlung fehlgeschlagen: Timeout \xFC" "berschritten"), answer);
      EXPECT_GE(waited, c.waitMs);
      EXPECT_LE(waited, c.waitMs + 2000);
    }
    // The job is ended by the id the service handed out, before the answer, whether
    // its file came or not.
    EXPECT_EQ(kSubmitted + SentLine() + "free\nfree\nclose 7\n" + kCancelled, FakeFax().journal);
    EXPECT_EQ(std::vector<std::string>{}, LockFiles());
  }
}

// A request for the same dest that holds the lock keeps this one from the service
// until the wait's time is over; another dest's lock does not.
TEST_F(PirsakRun, SecondRequestForOneDestWaitsForTheFirst) {
  struct {
    const char* name;
    std::string lockedDest;
    std::string answer;
    uint64_t waitMs;
  } cases[] = {
      {"same dest", dest_, ErrorPageText("Faxumwandlung fehlgeschlagen: Timeout \xFC" "berschritten"), 5000},
      {"another dest in the folder", folder_.File("other.fax"), SuccessPageText(), 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeFax() = FakeFaxService();
    FakeFax().renderFrom = tiff_;
    DestLock held;
    ASSERT_EQ(kDestLocked, LockDest(c.lockedDest.c_str(), 0, &held));
    PlatformUseVirtualClock(TimeNow(), 1000000);
    std::string answer = RunUpload({{"ORVA_FAX_RENDER_TIMEOUT", "5"}});
    uint64_t waited = PlatformTickMs() - 1000000;
    PlatformUseRealClock();
    UnlockDest(&held);
    EXPECT_EQ(c.answer, answer);
    EXPECT_GE(waited, c.waitMs);
    EXPECT_LE(waited, c.waitMs + 1000);
    EXPECT_EQ(c.waitMs == 0, FakeFax().journal != "");
    EXPECT_EQ(std::vector<std::string>{}, LockFiles());
  }
}

TEST_F(PirsakRun, FileThatCameAsTheJobWasCancelledIsTaken) {
  FakeFax().renderOnAbort = tiff_;
  PlatformUseVirtualClock(TimeNow(), 1000000);
  std::string answer = RunUpload({{"redir", "/done"}});
  PlatformUseRealClock();
  EXPECT_EQ("status: 302 Found\nlocation: /done?&pages=2\n\n", answer);
  EXPECT_EQ(kSubmitted + SentLine() + "free\nfree\nclose 7\n" + kCancelled, FakeFax().journal);
}

TEST_F(PirsakRun, ConvertsTheRenderedFileIntoEveryFormat) {
  FakeFax().renderFrom = tiff_;
  EXPECT_EQ(SuccessPageText(), RunUpload());
  EXPECT_EQ(std::vector<std::string>{}, LockFiles());
  EXPECT_TRUE(FileExists(dest_));  // the render itself, under dest's name
  for (const char* extension : {".sff", ".pdf", ".tif", ".png"}) {
    SCOPED_TRACE(extension);
    struct stat st;
    ASSERT_EQ(0, stat(Converted(extension).c_str(), &st));
    EXPECT_GT(st.st_size, 0);
  }
}

TEST_F(PirsakRun, FirstMissingFormatNamesTheError) {
  // A folder in the way of an output file makes writing it fail.
  struct {
    const char* name;
    std::vector<const char*> blocked;
    std::string message;
  } cases[] = {
      {"SFF", {".sff", ".png"}, "Faxumwandlung fehlgeschlagen: SFF-Schreibfehler"},
      {"PDF", {".pdf", ".tif"}, "Faxumwandlung fehlgeschlagen: PDF-Schreibfehler"},
      {"PNG before TIFF", {".png", ".tif"}, "Faxumwandlung fehlgeschlagen: PNG-Schreibfehler"},
      {"TIFF", {".tif"}, "Faxumwandlung fehlgeschlagen: TIFF-Schreibfehler"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeFax() = FakeFaxService();
    FakeFax().renderFrom = tiff_;
    for (const char* extension : {".sff", ".pdf", ".tif", ".png"}) unlink(Converted(extension).c_str());
    for (const char* extension : c.blocked) ASSERT_EQ(0, mkdir(Converted(extension).c_str(), 0700));
    // The earlier document's files stay as they were: no new file mixes into them.
    std::vector<std::string> earlier = {dest_};
    for (const char* extension : {".sff", ".pdf", ".tif", ".png"}) {
      if (std::find(c.blocked.begin(), c.blocked.end(), std::string(extension)) == c.blocked.end())
        earlier.push_back(Converted(extension));
    }
    for (const std::string& path : earlier) WriteFileBytes(path, "earlier");
    EXPECT_EQ(ErrorPageText(c.message), RunUpload({{"redir", "/next"}}));
    for (const std::string& path : earlier) EXPECT_EQ("earlier", ReadFileBytes(path)) << path;
    EXPECT_EQ(std::vector<std::string>{}, LockFiles());
    for (const char* extension : c.blocked) rmdir(Converted(extension).c_str());
  }
}

// A run killed while it moved its document's files to dest left the set half put; one
// killed before its set was whole left a job folder. The next request for the same
// dest finishes the first and removes the second, whatever becomes of it; another
// dest's are not its own.
TEST_F(PirsakRun, NextRequestFinishesWhatAKilledRunLeft) {
  const std::vector<std::string> names = {"job.fax", "job.sff", "job.pdf", "job.tif", "job.png"};
  const std::string put = PirsakHiddenPath(dest_.c_str(), "put");
  const std::string unfinished = PirsakHiddenPath(dest_.c_str(), "Ab12Cd");
  const std::string othersPut = PirsakHiddenPath(folder_.File("other.fax").c_str(), "put");
  struct {
    const char* name;
    std::string folder;  // what the killed run left
    size_t movedBefore;  // of names, moved to dest before it was killed
    std::string atDest;  // what every file at dest holds afterwards
  } cases[] = {
      {"killed as the set was marked whole", put, 0, "new"},
      {"killed between two moves", put, 2, "new"},
      {"killed after the last move", put, names.size(), "new"},
      {"killed between two moves out of a set folder named apart", PirsakHiddenPath(dest_.c_str(), "put.Ab12Cd"), 2,
       "new"},
      {"killed before the set was whole", unfinished, 0, "old"},
      {"another dest's set", othersPut, 0, "old"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (const std::string& name : names) WriteFileBytes(folder_.File(name), "old");
    ASSERT_EQ(0, mkdir(c.folder.c_str(), 0700));
    for (size_t i = 0; i < names.size(); ++i)
      WriteFileBytes(i < c.movedBefore ? folder_.File(names[i]) : c.folder + "/" + names[i], "new");
    FakeFax() = FakeFaxService();
    FakeFax().connectFails = true;
    EXPECT_EQ(ErrorPageText("Verbindung zu Faxdienst fehlgeschlagen"), RunUpload());
    for (const std::string& name : names) EXPECT_EQ(c.atDest, ReadFileBytes(folder_.File(name))) << name;
    if (c.folder == othersPut) {
      EXPECT_EQ(std::vector<std::string>{".pirsak-" + othersPut.substr(othersPut.rfind('-') + 1)}, LockFiles());
      std::filesystem::remove_all(othersPut);
    }
    EXPECT_EQ(std::vector<std::string>{}, LockFiles());
  }
}

// What else lies in a killed run's set folder is not moved beside dest: only the files
// of dest's set are.
TEST_F(PirsakRun, RecoveryMovesOnlyTheFilesOfTheSet) {
  const std::string put = PirsakHiddenPath(dest_.c_str(), "put");
  ASSERT_EQ(0, mkdir(put.c_str(), 0700));
  WriteFileBytes(put + "/job.sff", "new");
  WriteFileBytes(put + "/notes.txt", "not of the set");
  WriteFileBytes(put + "/job.sff.bak", "not of the set");
  FakeFax() = FakeFaxService();
  FakeFax().connectFails = true;
  EXPECT_EQ(ErrorPageText("Verbindung zu Faxdienst fehlgeschlagen"), RunUpload());
  EXPECT_EQ("new", ReadFileBytes(folder_.File("job.sff")));
  EXPECT_FALSE(std::filesystem::exists(folder_.File("notes.txt")));
  EXPECT_FALSE(std::filesystem::exists(folder_.File("job.sff.bak")));
  EXPECT_EQ(std::vector<std::string>{}, LockFiles());
}

TEST_F(PirsakRun, UnreadableRenderedFileIsATiffReadError) {
  std::string notTiff = folder_.File("not.tif");
  WriteFileBytes(notTiff, "II*\0 cut short");
  FakeFax().renderFrom = notTiff;
  EXPECT_EQ(ErrorPageText("Faxumwandlung fehlgeschlagen: TIFF-Lesefehler"), RunUpload());
}

TEST_F(PirsakRun, RedirectCarriesTheWholeQueryAndThePageCount) {
  const std::string query300 = "id=42&" + std::string(294, 'q');
  const std::string longestQuery(8191, 'q');
  struct {
    const char* name;
    std::map<std::string, std::string> request;
    std::string answer;
  } cases[] = {
      {"with a query", {{"redir", "/fax/done"}, {"query_string", "id=42&x=1"}},
       "status: 302 Found\nlocation: /fax/done?id=42&x=1&pages=2\n\n"},
      {"empty query", {{"redir", "/fax/done"}}, "status: 302 Found\nlocation: /fax/done?&pages=2\n\n"},
      {"300 characters come back whole", {{"redir", "/r"}, {"query_string", query300}},
       "status: 302 Found\nlocation: /r?" + query300 + "&pages=2\n\n"},
      {"8191 characters come back whole", {{"redir", "/r"}, {"query_string", longestQuery}},
       "status: 302 Found\nlocation: /r?" + longestQuery + "&pages=2\n\n"},
      {"a longer query counts as missing", {{"redir", "/r"}, {"query_string", longestQuery + "q"}},
       "status: 302 Found\nlocation: /r?&pages=2\n\n"},
      {"QUERY_STRING alone", {{"redir", "/r"}, {"QUERY_STRING", "id=9"}},
       "status: 302 Found\nlocation: /r?id=9&pages=2\n\n"},
      {"query_string before QUERY_STRING", {{"redir", "/r"}, {"query_string", "a=1"}, {"QUERY_STRING", "b=2"}},
       "status: 302 Found\nlocation: /r?a=1&pages=2\n\n"},
      {"REDIR alone", {{"REDIR", "/up"}, {"QUERY_STRING", "id=9"}},
       "status: 302 Found\nlocation: /up?id=9&pages=2\n\n"},
      {"query with a line break is dropped", {{"redir", "/r"}, {"query_string", "a=1\r\nset-cookie: x"}},
       "status: 302 Found\nlocation: /r?&pages=2\n\n"},
      {"redirect with a line break is not taken", {{"redir", "/r\nset-cookie: x"}}, SuccessPageText()},
      {"redirect too long is missing", {{"redir", "/" + std::string(259, 'r')}}, SuccessPageText()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeFax() = FakeFaxService();
    FakeFax().renderFrom = tiff_;
    EXPECT_EQ(c.answer, RunUpload(c.request));
  }
}

// Every control byte (NUL cannot travel in the environment) in the query or in the
// redirect target: the header carries none of them. Such a query counts as missing, a
// redirect target as not given.
TEST_F(PirsakRun, NoControlByteReachesTheRedirectHeader) {
  std::vector<char> controls;
  for (int b = 1; b < 0x20; ++b) controls.push_back(static_cast<char>(b));
  controls.push_back('\x7F');
  for (char control : controls) {
    SCOPED_TRACE(static_cast<int>(static_cast<unsigned char>(control)));
    struct {
      std::map<std::string, std::string> request;
      std::string answer;
    } cases[] = {
        {{{"redir", "/r"}, {"query_string", std::string("a=1") + control + "b"}},
         "status: 302 Found\nlocation: /r?&pages=2\n\n"},
        {{{"redir", std::string("/r") + control}, {"query_string", "a=1"}}, SuccessPageText()},
    };
    for (const auto& c : cases) {
      FakeFax() = FakeFaxService();
      FakeFax().renderFrom = tiff_;
      EXPECT_EQ(c.answer, RunUpload(c.request));
    }
  }
}

TEST_F(PirsakRun, RequestValuesAreCheckedBeforeTheService) {
  const std::string noFile = ErrorPageText("Systemfehler: Parameter 'file' fehlt");
  const std::string noDest = ErrorPageText("Systemfehler: Parameter 'dest' fehlt");
  struct {
    const char* name;
    std::map<std::string, std::string> request;
    std::string answer;
  } cases[] = {
      {"nothing", {}, noFile},
      {"only dest", {{"dest", "/tmp/x.tif"}}, noFile},
      {"empty file", {{"file", ""}, {"dest", "/tmp/x.tif"}}, noFile},
      {"file too long", {{"file", "/" + std::string(259, 'f')}, {"dest", "/tmp/x.tif"}}, noFile},
      {"file climbs out", {{"file", "/srv/uploads/../../etc/passwd"}, {"dest", "/tmp/x.tif"}}, noFile},
      {"only file", {{"file", "/tmp/upload.pdf"}}, noDest},
      {"dest too long", {{"file", "/tmp/upload.pdf"}, {"dest", "/" + std::string(259, 'd')}}, noDest},
      {"dest climbs out", {{"file", "/tmp/upload.pdf"}, {"dest", "/srv/fax/..\\..\\x.tif"}}, noDest},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeFax() = FakeFaxService();
    EXPECT_EQ(c.answer, Run(c.request));
    EXPECT_EQ("", FakeFax().journal);
  }
}

// A dest whose render path would not fit the service's 260-byte recipient field (the job
// folder adds 32 bytes to dest), or whose converted files would not fit the conversion's
// working path, is refused before anything is made; one byte less is served whole.
TEST_F(PirsakRun, LongDestIsServedWholeOrRefusedAtOnce) {
  const std::string tooLong = ErrorPageText("Systemfehler: Parameter 'dest' zu lang");
  struct {
    size_t length;  // of dest
    const char* name;
    std::string answer;
  } cases[] = {
      {227, "job.fax", SuccessPageText()},  // the render's path: 259 bytes
      {228, "job.fax", tooLong},
      {247, "job.fax", tooLong},
      {259, "job.fax", tooLong},  // the longest dest a request may carry
      {223, "job", SuccessPageText()},  // "job.sff" and the others: 259 bytes
      {224, "job", tooLong},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.length);
    // dest's folder fills dest up to its length: a name cut short would land there.
    const std::string base = folder_.File(std::to_string(++n));
    ASSERT_EQ(0, mkdir(base.c_str(), 0700));
    const size_t fill = c.length - base.size() - 2 - strlen(c.name);
    const std::string folder = base + "/" + std::string(fill, 'd');
    ASSERT_EQ(0, mkdir(folder.c_str(), 0700));
    const std::string dest = folder + "/" + c.name;
    ASSERT_EQ(c.length, dest.size());
    FakeFax() = FakeFaxService();
    FakeFax().renderFrom = tiff_;
    PlatformUseVirtualClock(TimeNow(), 1000000);
    std::string answer = Run({{"file", upload_}, {"dest", dest}});
    uint64_t waited = PlatformTickMs() - 1000000;
    PlatformUseRealClock();
    EXPECT_EQ(c.answer, answer);
    EXPECT_LE(waited, 2000u);
    std::set<std::string> set;
    if (c.answer == SuccessPageText()) {
      EXPECT_EQ(dest.size() + 32, FakeFax().recipient.size());
      for (const char* extension : kPirsakSetExtensions) set.insert(PirsakSetName(dest.c_str(), extension));
    } else {
      EXPECT_EQ("", FakeFax().journal);
    }
    EXPECT_EQ(set, NamesIn(folder));
  }
}

// Another user who may write to dest's folder puts something at the name of dest's set
// folder: the request puts its set through a name of its own, and what the other user
// put there stays as it was.
TEST_F(PirsakRun, ForeignSetFolderIsLeftAlone) {
  ORVA_NEED(geteuid() == 0, "only root can make another user's (uid 65534) entries");
  const std::string shared = folder_.File("shared");
  const std::string dest = shared + "/job.fax";
  ASSERT_NO_FATAL_FAILURE(MakeSharedFolder(shared));
  const std::string put = PirsakHiddenPath(dest.c_str(), "put");
  struct {
    const char* name;
    std::function<void()> plant;
  } cases[] = {
      {"an empty folder", [&] { ASSERT_EQ(0, mkdir(put.c_str(), 0777)); }},
      {"a folder with a file",
       [&] {
         ASSERT_EQ(0, mkdir(put.c_str(), 0777));
         WriteFileBytes(put + "/job.fax", "theirs");
         ASSERT_EQ(0, lchown((put + "/job.fax").c_str(), kOtherUser, kOtherUser));
       }},
      {"a file", [&] { WriteFileBytes(put, "theirs"); }},
      {"a link to a folder", [&] { ASSERT_EQ(0, symlink(folder_.path().c_str(), put.c_str())); }},
      {"a folder of ours others may write to",
       [&] {
         ASSERT_EQ(0, mkdir(put.c_str(), 0700));
         ASSERT_EQ(0, chmod(put.c_str(), 0777));
         WriteFileBytes(put + "/job.sff", "theirs");
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.plant();
    const bool ours = std::string(c.name).find("ours") != std::string::npos;
    if (!ours) {
      ASSERT_EQ(0, lchown(put.c_str(), kOtherUser, kOtherUser));
    }
    struct stat planted;
    ASSERT_EQ(0, lstat(put.c_str(), &planted));
    const std::set<std::string> inside =
        S_ISDIR(planted.st_mode) ? NamesIn(put) : std::set<std::string>();
    FakeFax() = FakeFaxService();
    FakeFax().renderFrom = tiff_;
    EXPECT_EQ(SuccessPageText(), Run({{"file", upload_}, {"dest", dest}}));
    struct stat after = {};
    EXPECT_EQ(0, lstat(put.c_str(), &after));
    EXPECT_EQ(planted.st_ino, after.st_ino);
    EXPECT_EQ(planted.st_uid, after.st_uid);
    if (S_ISDIR(planted.st_mode)) {
      EXPECT_EQ(inside, NamesIn(put));
    }
    EXPECT_EQ((std::set<std::string>{PirsakHiddenPrefix(dest.c_str()) + "put", "job.fax", "job.pdf", "job.png",
                                     "job.sff", "job.tif"}),
              NamesIn(shared));
    std::filesystem::remove_all(put);
    for (const std::string& name : NamesIn(shared)) unlink((shared + "/" + name).c_str());
  }
}

// Job folders and lock files that killed runs for other dests left in the folder go with
// the next run there once nobody holds them and they are over a minute old; anything else
// under a name of that kind stays.
TEST_F(PirsakRun, RunRemovesWhatKilledRunsOfOtherDestsLeft) {
  const std::string other = folder_.File("other.fax");
  const std::string job = PirsakHiddenPath(other.c_str(), "Ab12Cd");
  const std::string lock = PirsakHiddenPath(other.c_str(), kPirsakLockSuffix);
  const std::string hidden = PirsakHiddenPrefix(other.c_str());
  const std::string digits = hidden.substr(8, 16);
  std::string upper = digits;
  for (char& ch : upper) ch = static_cast<char>(toupper(ch));
  enum Planted { kJob = 1, kLock = 2 };
  struct {
    const char* name;
    int planted;         // kJob, kLock
    int age;             // seconds since their last change
    bool held;           // other's lock is held meanwhile
    std::string alike;   // a job folder of ours under this name instead, as old
    bool gone;
  } cases[] = {
      {"old job folder", kJob, 120, false, "", true},
      {"old job folder and lock", kJob | kLock, 120, false, "", true},
      {"old lock", kLock, 120, false, "", true},
      {"fresh job folder", kJob, 5, false, "", false},
      {"fresh lock", kLock, 5, false, "", false},
      {"fresh lock beside an old job folder", kJob | kLock, -1, false, "", false},
      {"old job folder, its dest locked", kJob | kLock, 120, true, "", false},
      {"seven letters", 0, 120, false, hidden + "Ab12Cd7", false},
      {"capital digits", 0, 120, false, ".pirsak-" + upper + ".Ab12Cd", false},
      {"fifteen digits", 0, 120, false, ".pirsak-" + digits.substr(1) + ".Ab12Cd", false},
      {"no prefix", 0, 120, false, "pirsak-" + digits + ".Ab12Cd", false},
      {"another suffix", 0, 120, false, hidden + "lock2", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> left;
    DestLock held;
    if (c.held) {
      ASSERT_EQ(kDestLocked, LockDest(other.c_str(), 0, &held));
    }
    if (c.planted & kLock) {
      if (!c.held) WriteFileBytes(lock, "");
      ASSERT_EQ(0, chmod(lock.c_str(), 0600));
      AgePath(lock, c.age < 0 ? 5 : c.age);
      left.push_back(lock);
    }
    if (c.planted & kJob) {
      ASSERT_EQ(0, mkdir(job.c_str(), 0700));
      WriteFileBytes(job + "/other.fax", "half");
      AgePath(job, c.age < 0 ? 120 : c.age);
      left.push_back(job);
    }
    if (!c.alike.empty()) {
      ASSERT_EQ(0, mkdir(folder_.File(c.alike).c_str(), 0700));
      AgePath(folder_.File(c.alike), c.age);
      left.push_back(folder_.File(c.alike));
    }
    FakeFax() = FakeFaxService();
    FakeFax().connectFails = true;
    EXPECT_EQ(ErrorPageText("Verbindung zu Faxdienst fehlgeschlagen"), RunUpload());
    if (c.held) UnlockDest(&held);
    for (const std::string& path : left) {
      if (c.held && path == lock) continue;  // gone with its holder
      struct stat st;
      EXPECT_EQ(!c.gone, lstat(path.c_str(), &st) == 0) << path;
      std::filesystem::remove_all(path);
    }
    EXPECT_EQ(std::vector<std::string>{}, LockFiles());
  }
}

// Another user's file at the lock's name in a folder others may write to is neither
// locked nor removed: the request is refused at once.
TEST_F(PirsakRun, ForeignLockFileIsNeverTaken) {
  ORVA_NEED(geteuid() == 0, "only root can make another user's (uid 65534) entries");
  const std::string shared = folder_.File("shared");
  const std::string dest = shared + "/job.fax";
  ASSERT_NO_FATAL_FAILURE(MakeSharedFolder(shared));
  const std::string lock = PirsakHiddenPath(dest.c_str(), kPirsakLockSuffix);
  WriteFileBytes(lock, "theirs");
  ASSERT_EQ(0, chmod(lock.c_str(), 0666));
  ASSERT_EQ(0, lchown(lock.c_str(), kOtherUser, kOtherUser));
  FakeFax().renderFrom = tiff_;
  PlatformUseVirtualClock(TimeNow(), 1000000);
  EXPECT_EQ(ErrorPageText("Faxumwandlung fehlgeschlagen"), Run({{"file", upload_}, {"dest", dest}}));
  EXPECT_EQ(0u, PlatformTickMs() - 1000000);
  PlatformUseRealClock();
  EXPECT_EQ("", FakeFax().journal);
  EXPECT_EQ("theirs", ReadFileBytes(lock));
  EXPECT_EQ((std::set<std::string>{PirsakHiddenPrefix(dest.c_str()) + kPirsakLockSuffix}), NamesIn(shared));
}

// A job folder beside dest under the name of one of dest's own that is not ours stays.
TEST_F(PirsakRun, ForeignJobFoldersOfTheDestStay) {
  ORVA_NEED(geteuid() == 0, "only root can make another user's (uid 65534) entries");
  const std::string job = PirsakHiddenPath(dest_.c_str(), "Ab12Cd");
  struct {
    const char* name;
    uid_t owner;
    mode_t mode;
  } cases[] = {
      {"another user's", kOtherUser, 0700},
      {"ours, open to others' writes", 0, 0777},
      {"ours, open to the group's writes", 0, 0770},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(0, mkdir(job.c_str(), 0700));
    WriteFileBytes(job + "/job.fax", "theirs");
    ASSERT_EQ(0, chmod(job.c_str(), c.mode));
    ASSERT_EQ(0, lchown(job.c_str(), c.owner, c.owner));
    AgePath(job, 120);
    FakeFax() = FakeFaxService();
    FakeFax().connectFails = true;
    EXPECT_EQ(ErrorPageText("Verbindung zu Faxdienst fehlgeschlagen"), RunUpload());
    EXPECT_EQ("theirs", ReadFileBytes(job + "/job.fax"));
    std::filesystem::remove_all(job);
  }
}

}  // namespace
