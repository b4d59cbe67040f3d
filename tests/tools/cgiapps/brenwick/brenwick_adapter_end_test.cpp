// brenwick with speech adapters that never finish (one waits, one computes, one waits
// for a child process of its own, one for a child that starts a session of its own): the time-out ends the adapter with a clear answer,
// and a termination signal ends brenwick; either way no speech file and no process of
// the adapter stays behind.
#include <gtest/gtest.h>
#include <dirent.h>
#include <poll.h>
#include <signal.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <set>
#include <thread>

#include "tests/tools/cgiapps/brenwick/brenwick_support.h"

namespace {

struct EndlessAdapter {
  const char* name;
  std::string variable;  // FAKE_TTS_...=... making TtsOutput endless
};

// The adapter's own child in the last cases is named by a marker unique to the test.
std::vector<EndlessAdapter> EndlessAdapters(const std::string& marker) {
  return {{"waits", "FAKE_TTS_HANG=1"},
          {"computes", "FAKE_TTS_SPIN=1"},
          {"waits for a child", "FAKE_TTS_HANG_IN_CHILD=" + marker},
          {"waits for a child in a session of its own", "FAKE_TTS_HANG_IN_SESSION=" + marker}};
}

std::string Marker(const BrenwickSite& site) { return "fake-tts-child-" + site.File("x").substr(5); }

// Waits up to 20 s for the adapter to have been asked to speak.
bool AdapterIsSpeaking(const BrenwickSite& site) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (site.Journal().find("TtsOutput") == std::string::npos) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

// The parent and the process group of a live process (from /proc/<pid>/stat); false
// when it is gone.
bool ParentAndGroup(int pid, int* parent, int* group) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat;
  if (!std::getline(in, stat)) return false;
  size_t close = stat.rfind(')');
  if (close == std::string::npos) return false;
  char state = 0;
  return sscanf(stat.c_str() + close + 1, " %c %d %d", &state, parent, group) == 3 && state != 'Z';
}

std::vector<int> LiveProcesses() {
  std::vector<int> pids;
  if (DIR* proc = opendir("/proc")) {
    while (dirent* entry = readdir(proc)) {
      if (int pid = atoi(entry->d_name); pid > 0) pids.push_back(pid);
    }
    closedir(proc);
  }
  return pids;
}

// The process groups of parent's children.
std::set<int> GroupsOfChildren(int parent) {
  std::set<int> groups;
  for (int pid : LiveProcesses()) {
    int ppid = 0, group = 0;
    if (ParentAndGroup(pid, &ppid, &group) && ppid == parent) groups.insert(group);
  }
  return groups;
}

// The live processes in one of the groups.
int ProcessesInGroups(const std::set<int>& groups) {
  int n = 0;
  for (int pid : LiveProcesses()) {
    int ppid = 0, group = 0;
    if (ParentAndGroup(pid, &ppid, &group) && groups.count(group)) ++n;
  }
  return n;
}

// Reads fd (into *got, when given) until its end, for up to waitMs (at least one look);
// true when the end came.
bool EndSeenWithin(int fd, unsigned waitMs, std::string* got = nullptr) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    struct pollfd wait = {fd, POLLIN, 0};
    int ready = poll(&wait, 1, left.count() > 0 ? static_cast<int>(left.count()) : 0);
    if (ready > 0) {
      char buf[256];
      ssize_t n = read(fd, buf, sizeof buf);
      if (n == 0) return true;
      if (n < 0 && errno != EINTR) return false;
      if (n > 0 && got) got->append(buf, static_cast<size_t>(n));
    } else if (left.count() <= 0) {
      return false;
    }
  }
}

TEST(BrenwickAdapterEnd, EndlessAdapterEndsAtTheTimeOut) {
  BrenwickSite site;
  const std::string marker = Marker(site);
  site.UseAdapter(FAKE_TTS_V3, "", "timeout=1\n");
  for (const EndlessAdapter& adapter : EndlessAdapters(marker)) {
    SCOPED_TRACE(adapter.name);
    site.ForgetJournal();
    WriteFileBytes(site.Dest(), "the previous prompt");
    ProgramResult r = site.Speak("Hallo", {adapter.variable});
    EXPECT_FALSE(r.timedOut);
    EXPECT_EQ(0, r.exitCode);
    EXPECT_EQ("Fehler beim Erzeugen der Sprachausgabe: Timeout \xFC" "berschritten", r.out);
    EXPECT_EQ("the previous prompt", ReadFileBytes(site.Dest()));
    EXPECT_EQ(std::vector<std::string>(), site.TempFiles());
    EXPECT_EQ(0, ProcessesNaming(marker));
  }
}

TEST(BrenwickAdapterEnd, TerminatedBrenwickLeavesNoSpeechFile) {
  BrenwickSite site;
  const std::string marker = Marker(site);
  site.UseAdapter(FAKE_TTS_V3);
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
    for (const EndlessAdapter& adapter : EndlessAdapters(marker)) {
      SCOPED_TRACE(std::string(adapter.name) + ", signal " + std::to_string(signal));
      site.ForgetJournal();
      StartedProgram brenwick = site.Start("Hallo", {adapter.variable});
      ASSERT_TRUE(AdapterIsSpeaking(site));
      EXPECT_EQ(1u, site.TempFiles().size());  // the speech file, while it speaks
      kill(brenwick.pid, signal);
      ProgramResult r = FinishProgram(&brenwick);
      EXPECT_EQ(-1, r.exitCode);  // ended by the signal, without an answer
      EXPECT_EQ("", r.out);
      EXPECT_EQ(std::vector<std::string>(), site.TempFiles());
      EXPECT_EQ(0, ProcessesNaming(marker));
      for (int left : ProcessIdsNaming(marker)) kill(left, SIGKILL);  // a failed run's
    }
  }
}

TEST(BrenwickAdapterEnd, AdapterWithinTheTimeOutSpeaks) {
  BrenwickSite site;
  site.UseAdapter(FAKE_TTS_V3, "", "timeout=1\n");
  ProgramResult r = site.Speak("Hallo");
  EXPECT_EQ("OK", r.out);
  EXPECT_EQ("loaded\nTtsInit\nTtsOutput [Hallo]\nTtsAudiotype\nTtsClose\n", site.Journal());
  EXPECT_EQ(std::vector<std::string>(), site.TempFiles());
}

// brenwick killed outright while its adapter waits for a child of its own (also one in
// a session of its own): the web server's read of the answer ends at once, and nothing
// of the adapter runs on.
TEST(BrenwickAdapterEnd, KilledBrenwickTakesTheAdapterAndItsChildren) {
  BrenwickSite site;
  const std::string marker = Marker(site);
  site.UseAdapter(FAKE_TTS_V3);
  for (const char* variable : {"FAKE_TTS_HANG_IN_CHILD=", "FAKE_TTS_HANG_IN_SESSION="}) {
    SCOPED_TRACE(variable);
    site.ForgetJournal();
    StartedProgram brenwick = site.Start("Hallo", {variable + marker});
    ASSERT_TRUE(AdapterIsSpeaking(site));
    ASSERT_GT(ProcessNamingWithin(marker, 20000), 0);
    const std::set<int> adapterGroups = GroupsOfChildren(brenwick.pid);
    ASSERT_FALSE(adapterGroups.empty());
    kill(brenwick.pid, SIGKILL);
    EXPECT_TRUE(EndSeenWithin(brenwick.outFd, 3000));
    int running = ProcessesInGroups(adapterGroups) + ProcessesNaming(marker, 0);
    for (int waited = 0; running > 0 && waited < 3000; waited += 50) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      running = ProcessesInGroups(adapterGroups) + ProcessesNaming(marker, 0);
    }
    EXPECT_EQ(0, running);
    EXPECT_EQ(0, ProcessesNaming(marker, 0));
    for (int left : ProcessIdsNaming(marker)) kill(left, SIGKILL);  // a failed run's
    ProgramResult r = FinishProgram(&brenwick);
    EXPECT_EQ("", r.out);
  }
}

// [tts] timeout takes a whole number of seconds from 1 to 600; anything else means the
// default of 60 s. Every run starts at once; a run on the default still waits when the
// others have long answered.
TEST(BrenwickAdapterEnd, TimeoutTakesOnlyAWholeNumber) {
  struct {
    const char* value;
    bool shortWait;  // answers at the time-out of value seconds; else waits the default
  } cases[] = {
      {"1", true}, {"3", true}, {"2x", false}, {"", false}, {"abc", false},
      {"0", false}, {"-2", false}, {"601", false}, {"1.5", false}, {"99999999999999999999", false},
  };
  std::vector<std::unique_ptr<BrenwickSite>> sites;
  std::vector<StartedProgram> started;
  for (const auto& c : cases) {
    sites.push_back(std::make_unique<BrenwickSite>());
    sites.back()->UseAdapter(FAKE_TTS_V3, "", std::string("timeout=") + c.value + "\n");
    started.push_back(sites.back()->Start("Hallo", {"FAKE_TTS_HANG=1"}));
  }
  // Every short wait answers (bounded generously); then the others still wait.
  for (size_t i = 0; i < std::size(cases); ++i) {
    if (!cases[i].shortWait) continue;
    SCOPED_TRACE(cases[i].value);
    std::string answer;
    EXPECT_TRUE(EndSeenWithin(started[i].outFd, 40000, &answer));
    EXPECT_EQ("Fehler beim Erzeugen der Sprachausgabe: Timeout \xFC" "berschritten", answer);
  }
  std::this_thread::sleep_for(std::chrono::seconds(1));
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].value);
    if (!cases[i].shortWait) {
      EXPECT_FALSE(EndSeenWithin(started[i].outFd, 0));
      kill(started[i].pid, SIGTERM);
    }
    ProgramResult r = FinishProgram(&started[i]);
    if (cases[i].shortWait) {
      EXPECT_EQ(0, r.exitCode);
    }
  }
}

}  // namespace
