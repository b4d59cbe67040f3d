// orvahost processes on one shared database and spool: started with execve (their
// environment made before the fork), waited for, and read back afterwards.
#include "tests/dialog/together/support/shared_queue_hosts.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <fstream>

#include "fax/fax.h"
#include "standins/host/host_db.h"
#include "tests/common/support/folder_files.h"
#include "tests/dialog/dorimex/support/mail_summary.h"
#include "tests/support/outside_tool.h"

// POSIX leaves this declaration to the program; Start copies the environment from it.
extern char** environ;

namespace {

constexpr int kTranscriptWaitMs = 20000;
constexpr int kPollMs = 20;

std::string Join(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

// Count of the text's occurrences in the file.
int Occurrences(const std::string& path, const std::string& text) {
  std::string bytes = ReadFileBytes(path);
  int count = 0;
  // The search resumes one character after each hit, so overlapping occurrences would count
  // separately.
  for (size_t at = bytes.find(text); at != std::string::npos; at = bytes.find(text, at + 1)) ++count;
  return count;
}

// The values of the columns of every row of the query on the database file, '|' between.
std::vector<std::string> Rows(const std::string& database, const std::string& sql,
                              const std::vector<std::string>& columns) {
  std::vector<std::string> rows;
  std::string error;
  HostDb* db = HostDbOpen(database.c_str(), &error);
  EXPECT_NE(db, nullptr) << error;
  // EXPECT_NE records the failure but goes on, so the null handle has to be turned away here.
  if (!db) return rows;
  HostDbUseSharedClock(db);
  int32_t cursor = HostDbQuery(db, 0, sql.c_str());
  EXPECT_GT(cursor, 0) << sql;
  // A cursor of 0 or less means the query failed: the loop and the cursor's close are skipped, the
  // database is still closed, and the caller gets no rows.
  while (cursor > 0 && HostDbFetch(db, cursor)) {
    std::string row;
    for (const std::string& column : columns) {
      // A null value becomes "<null>", which keeps it apart from an empty text in the comparisons.
      const char* value = HostDbGetText(db, cursor, column.c_str());
      row += (row.empty() ? "" : "|") + std::string(value ? value : "<null>");
    }
    rows.push_back(row);
  }
  if (cursor > 0) HostDbCloseCursor(db, cursor);
  HostDbClose(db);
  return rows;
}

}  // namespace

void SharedQueueHosts::SetUp() {
  ORVA_NEED_TOOL("python3");
  ASSERT_EQ(mkdir(faxOut.c_str(), 0755), 0);
  Bmp page;
  ASSERT_EQ(BmpInit(&page, 1728, 200, BmpWhite), 1);
  for (int x = 200; x < 1500; ++x) BmpSetPixel(&page, x, 100, BmpBlack);
  for (const char* job : {"job1", "job2"}) {
    ASSERT_EQ(TIFFWrite((faxOut + "/" + job + ".tif").c_str(), &page, 1), 1);
  }
  BmpFree(&page);
  // The seed is only written to a file here. The first host runs it through the "seed seed.sql"
  // line of its scenario; a second host given that line would run the inserts again.
  std::string seed =
      "INSERT INTO account VALUES ('u-anna', 'anna.a', 'anna', 'Geheim1', 'yes', '', '', '');\n"
      "INSERT INTO config VALUES ('', 'number_prefix', '0'), ('', 'number_cc_prefix', '0');\n";
  for (const char* job : {"job1", "job2"}) {
    seed += std::string("INSERT INTO sodramel (guid, status, options, filename, source, target, auth_type, userid, "
                        "account, email, repeat_count, repeat_max, repeat_timeout) VALUES ('g-") +
            job + "', 0, 38, '" + job + "', '0309876', '0301234567', 1, 'u-anna', 'anna.a', 'anna@example.org', "
            "0, 3, 10);\n";
  }
  std::ofstream(dir + "/seed.sql") << seed;
}

pid_t SharedQueueHosts::Start(const HostRun& run) {
  // SentFaxes, MailSubjects and Logs walk this list, so each run needs its own name: a repeated
  // one would have its folder counted twice.
  hosts.push_back(run.name);
  std::ofstream(dir + "/" + run.name + ".scenario") << run.scenario;
  // ORVA_BINARY_DIR must be set, as a std::string cannot be made from a null pointer.
  std::vector<std::string> args = {std::string(getenv("ORVA_BINARY_DIR")) + "/standins/host/orvahost",
                                   "--modules", ORVA_MODULE_DIR, "--out", dir + "/" + run.name,
                                   "--database", database, "--fax-out", faxOut};
  args.insert(args.end(), run.options.begin(), run.options.end());
  args.push_back(dir + "/" + run.name + ".scenario");
  // These follow the first scenario on the command line, such as the cancel scenario that runs
  // beside a pass under --together.
  args.insert(args.end(), run.after.begin(), run.after.end());
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    std::string setting = *e;
    // The wall time of this test program's own host stays here: a host gets its own.
    bool replaced = setting.rfind("ORVA_TEST_WALL_TIME=", 0) == 0;
    for (const std::string& own : run.env) {
      // The comparison includes the '=': for "TZ=UTC" it covers the three characters "TZ=", so TZ
      // is replaced but TZDIR is kept.
      if (setting.compare(0, own.find('=') + 1, own, 0, own.find('=') + 1) == 0) replaced = true;
    }
    if (!replaced) env.push_back(setting);
  }
  env.insert(env.end(), run.env.begin(), run.env.end());
  // Both arrays point into the strings of args and env, which must not change from here until
  // execve. The null at the end of each is how execve finds its length.
  std::vector<char*> argv, envp;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  for (std::string& setting : env) envp.push_back(setting.data());
  envp.push_back(nullptr);
  std::string output = dir + "/" + run.name + ".txt";
  // The descriptor itself closes on execve, while the copies dup2 makes on 1 and 2 stay open for
  // the host's output.
  int out = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (out < 0) return -1;
  pid_t pid = fork();
  // The child makes only async-signal-safe calls; allocating here could hang on a lock another
  // thread held at the fork.
  if (pid == 0) {
    dup2(out, 1);
    dup2(out, 2);
    execve(argv[0], argv.data(), envp.data());
    // Reached only if execve fails. _exit skips the exit handlers and buffers inherited from the
    // test program, and Wait then reports 127.
    _exit(127);
  }
  close(out);
  return pid;
}

int SharedQueueHosts::Wait(pid_t pid) {
  // Turns away the -1 of a failed Start; waitpid would take it as "any child" and could reap
  // another host.
  if (pid <= 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  // A host ended by a signal has no exit code and gives -1, which the test that kills host A
  // expects.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int SharedQueueHosts::WaitWithin(pid_t pid, int ms) {
  // The guard matters for the kill below as well: a pid of -1 would signal every process this user
  // may signal.
  if (pid <= 0) return -1;
  int status = 0;
  // Counts the pauses, not the clock: 10000 ms means 500 polls of 20 ms, which take somewhat
  // longer on a busy machine.
  for (int waited = 0; waited < ms; waited += kPollMs) {
    pid_t ended = waitpid(pid, &status, WNOHANG);
    if (ended == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (ended < 0) return -1;
    struct timespec pause = {0, kPollMs * 1000000L};
    nanosleep(&pause, nullptr);
  }
  // A host that overran is killed and then reaped, so it neither writes on into the shared
  // database nor stays behind as a zombie.
  kill(pid, SIGKILL);
  waitpid(pid, &status, 0);
  return -1;
}

bool SharedQueueHosts::WaitForTranscript(const std::string& name, const std::string& text, int count) {
  std::string path = dir + "/" + name + "/transcript.txt";
  for (int waited = 0; waited < kTranscriptWaitMs; waited += kPollMs) {
    // The count is a minimum. With two held sends, waiting for 2 means both are on the line before
    // the other host starts.
    if (Occurrences(path, text) >= count) return true;
    struct timespec pause = {0, kPollMs * 1000000L};
    nanosleep(&pause, nullptr);
  }
  return false;
}

std::string SharedQueueHosts::PassScenario(const std::string& sendLine, const std::string& more) {
  // The extra lines land before [request], beside the module line, and must end in their own
  // newline. sendLine gets its newline here and may hold several lines itself.
  return "module sodramel.zrd\n" + more + "[request]\n[started-script]\n" + sendLine + "\n";
}

std::string SharedQueueHosts::CancelScenario(const std::string& job) {
  return "module dorimex.zrd\n[request]\nversion 32\nauthType 1\noptions 0x224\nuser anna\npass Geheim1\n"
         "email anna@example.org\nguid g-" +
         job + "\n";
}

std::string SharedQueueHosts::WallTimeAhead(int hours, int minutes) {
  // Gives seconds since the epoch: 4 hours and 1 minute ahead adds 14400 + 60 = 14460.
  return std::to_string(static_cast<long long>(time(nullptr)) + hours * 3600LL + minutes * 60LL);
}

size_t SharedQueueHosts::SentFaxes() const {
  size_t count = 0;
  for (const std::string& host : hosts) count += FolderFiles(dir + "/" + host + "/sent").size();
  return count;
}

std::vector<std::string> SharedQueueHosts::MailSubjects() const {
  std::vector<std::string> subjects;
  for (const std::string& host : hosts) {
    for (const std::string& mail : FolderFiles(dir + "/" + host + "/mail")) {
      for (const std::string& line : MailSummary(dir + "/" + host + "/mail/" + mail)) {
        if (line.rfind("subject: ", 0) == 0) subjects.push_back(line);
      }
    }
  }
  return subjects;
}

std::string SharedQueueHosts::Logs() const {
  // The logs are joined host by host, not by time, so a position in this text says nothing about
  // which host acted first.
  std::string logs;
  for (const std::string& host : hosts) {
    std::string folder = dir + "/" + host + "/appdata/log";
    for (const std::string& file : FolderFiles(folder)) logs += ReadFileBytes(folder + "/" + file);
  }
  return logs;
}

std::string SharedQueueHosts::JobRow(const std::string& job) const {
  std::vector<std::string> rows =
      Rows(database, "SELECT * FROM sodramel WHERE guid = 'g-" + job + "'", {"status", "repeat_count"});
  return rows.size() == 1 ? rows[0] : "rows: " + std::to_string(rows.size());
}

size_t SharedQueueHosts::JournalRows(const std::string& job) const {
  return Rows(database, "SELECT * FROM dorimex WHERE record = '" + job + "'", {"record"}).size();
}

void SharedQueueHosts::Sql(const std::string& sql) const {
  std::string error;
  HostDb* db = HostDbOpen(database.c_str(), &error);
  // A failed ASSERT returns from this helper only; the test that called it runs on.
  ASSERT_NE(db, nullptr) << error;
  HostDbUseSharedClock(db);
  EXPECT_EQ(HostDbRunScript(db, sql.c_str(), &error), 1) << error;
  HostDbClose(db);
}

// Call this once the hosts have ended, since it reads final rows and counts files over all of
// their folders.
void SharedQueueHosts::ExpectEachJobSentOnce() const {
  for (const char* job : {"job1", "job2"}) {
    // 268435457 is 0x10000000 + 1: the bit seen on finished jobs plus one attempt. A job sent on
    // its second attempt would show 268435458.
    EXPECT_EQ(JobRow(job), "200|268435457") << job;
    EXPECT_EQ(JournalRows(job), 1u) << job;
  }
  EXPECT_EQ(SentFaxes(), 2u);
  std::vector<std::string> subjects = MailSubjects();
  EXPECT_EQ(subjects.size(), 2u) << Join(subjects);
  for (const std::string& subject : subjects) {
    EXPECT_EQ(subject.rfind("subject: Fax versandt an", 0), 0u) << subject;
  }
}
