// Test support for running programs as the web server runs the gateway tools: exactly
// the given environment, the given bytes on standard input, standard output captured
// byte for byte, and the exit code. Also used to run outside tools (sox, mpg123) that
// serve as oracles, and a private temporary folder per test.
#pragma once
#include <string>
#include <vector>

struct ProgramResult {
  int exitCode = -1;  // the exit status; -1 when the program did not exit normally
  std::string out;    // standard output, exact bytes
  std::string err;    // standard error
  bool timedOut = false;  // killed at the time limit
};

// Runs program (a path, not searched) with argv (without argv[0]), exactly the
// environment entries env ("NAME=value"; nothing inherited) and input on its standard
// input, which is closed after the last byte. With timeoutMs not 0, a program still
// running (or holding its output open) that long is killed, and timedOut says so: a
// test of something that must answer at once never hangs.
ProgramResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                         const std::vector<std::string>& env, const std::string& input = "",
                         unsigned timeoutMs = 0);

// A program started in the background (see StartProgram).
struct StartedProgram {
  int pid = -1;
  int outFd = -1;  // its standard output
};

// Starts program as RunProgram does, without waiting: input (small enough for a
// pipe's buffer) is written and closed at once; standard error goes nowhere.
StartedProgram StartProgram(const std::string& program, const std::vector<std::string>& args,
                            const std::vector<std::string>& env, const std::string& input = "");
// Reads the started program's output to its end and reaps it.
ProgramResult FinishProgram(StartedProgram* started);

// The ids of the live processes whose command line holds text.
std::vector<int> ProcessIdsNaming(const std::string& text);
// The id of a live process whose command line holds text, waiting up to waitMs for one
// to appear; -1 when none did.
int ProcessNamingWithin(const std::string& text, unsigned waitMs);
// The soft and hard value of the limit name ("Max cpu time") of the process, as
// "<soft> <hard>"; "" when it cannot be read.
std::string ProcessLimit(int pid, const std::string& name);

// Runs a program found on this process's PATH with this process's PATH as its only
// environment entry; for outside tools (which the test asks for first through
// ORVA_NEED_TOOL of tests/support/outside_tool.h).
ProgramResult RunTool(const std::string& name, const std::vector<std::string>& args);

// A fresh folder under $TMPDIR (or /tmp), removed with its content on destruction.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::string& path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// Names in the folder (without "." and ".."); none for a folder that cannot be read.
std::vector<std::string> FolderNames(const std::string& path);

// The number of live processes whose command line holds text, waiting up to graceMs
// for it to reach 0 (a killed process takes a moment to leave the process table; an
// ended one that is not reaped yet has no command line).
int ProcessesNaming(const std::string& text, unsigned graceMs = 2000);

// Whole-file helpers; ReadFileBytes gives "" for a missing file (check FileExists).
std::string ReadFileBytes(const std::string& path);
void WriteFileBytes(const std::string& path, const std::string& bytes);
bool FileExists(const std::string& path);
