// orvahost: runs one scripted call or client request against a dialog module and
// writes what the dialog produced (mails, files, database, journal, transcript, log)
// into an output folder. Exit code 0: clean run; 1: findings (faults of the module or
// gaps of the scenario); 2: an option, the scenario or the output folder could not be used.
#include <dirent.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "standins/host/host.h"
#include "standins/host/host_number.h"
#include "standins/host/host_scenario.h"
#include "standins/host/host_together.h"

namespace {

// Goes to stdout when asked for with --help and to stderr after a wrong option. The whole text is
// one fprintf format string without arguments, so a percent sign added to it must be doubled.
void Usage(FILE* to) {
  fprintf(to,
          "usage: orvahost [--modules DIR] [--out DIR] [--database FILE] [--fax-out DIR] [--wall-time SECONDS]\n"
          "                [--unload] SCENARIO\n"
          "       orvahost [OPTIONS] --together SCENARIO...\n"
          "       orvahost --help\n"
          "Plays the telephony server for the dialog modules: runs the call or client request of\n"
          "a scenario file against a module and writes what the dialog produced into the output\n"
          "folder: transcript.txt (written as the dialog goes), result.txt (findings), mail/,\n"
          "database.sql, sql.log, the module's log under appdata/ and the spool folders.\n"
          "  --modules DIR        folder of the module files (default: ../modules beside this program)\n"
          "  --out DIR            output folder, new or empty (default: orvahost-out)\n"
          "  --together           run the scenarios' dialogs side by side on one database, each on a\n"
          "                       thread of its own, all started at once; every scenario's seeds and\n"
          "                       faults apply, the first directory named and the first scenario's\n"
          "                       started-script count;\n"
          "                       transcript-<n>.txt holds the transcript of dialog n\n"
          "  --database FILE      the database at FILE (created when missing) instead of the output\n"
          "                       folder's; several orvahost processes may share it at once, and it\n"
          "                       has one clock for all: NOW() is the machine's real time in UTC,\n"
          "                       whatever each host's --wall-time or TZ\n"
          "  --fax-out DIR        the spool folder of queued faxes (\"/fax.out/\"), as hosts that share\n"
          "                       a database share it (default: fax.out in the output folder)\n"
          "  --wall-time SECONDS  the wall clock of the host and every module stands at this time\n"
          "                       (seconds since 1970, 0 to 2147483647, a number as in scenarios),\n"
          "                       so that all dialogs run in the same second\n"
          "  --unload             unload each module when its dialog ends, as a server may\n"
          "  --help               this text\n"
          "Modules (the scenario's `module` line):\n"
          "  dorimex.zrd   sends faxes: directly, through the send queue, or as e-mail (a [request])\n"
          "  answer.zrd    the voice mailbox: greeting, message recording, mailbox login ([call])\n"
          "  mervola.zrd   call-through and callback service ([call])\n"
          "  quindar.zrd   places a callback a client asked for (a [request])\n"
          "  lupesta.zrd   fax reception (a [call] with type fax)\n"
          "  sodramel.zrd  hands due jobs of the fax send queue to dorimex (a [request])\n"
          "Scenario file: lines `module`, `seed FILE.sql`, `directory FILE`, `fault SKIP TIMES PATTERN`,\n"
          "then [call] (line, called, caller, type voice|fax, ...) or [request] (the job request's\n"
          "fields), and [script]: the far end, one step a line: key 5, timeout, hangup,\n"
          "record tone 3, dial ok|fail CAUSE, connect ok|fail CAUSE, sendfax ok|fail CAUSE [hold MS],\n"
          "fax-file sff|tif|pdf FILE (the fax on the line of a type fax call), abort after MS, ...\n"
          "Numbers are decimal (010 is ten) or hex with 0x, each within its field's range (the\n"
          "message names the line and the range). A call ends when its script runs out:\n"
          "the caller hangs up when no key step is left, the far end of a fax call once its fax\n"
          "is sent. The database has the twelve tables of standins/host/schema.sql. Findings name\n"
          "what the scenario lacks: a prompt the seed lacks; a refused request (status 3xx/4xx) or\n"
          "a call not taken, with the account and contact rows looked up in vain; a row of the\n"
          "module's own table (mervola for mervola.zrd) looked up in vain; a fax file that is no\n"
          "fax, cannot be read or converted, or is missing where the module asks for the fax,\n"
          "or one in a voice call; a document to send that is no fax (SendFax refuses it).\n"
          "Exit code 0: no finding; 1: findings; 2: the scenario or an option is wrong.\n"
          "Full reference with two worked scenarios: README.md, \"Write your own scenario\";\n"
          "the script steps: standins/host/host_script.h; scenario keys: host_scenario.h.\n");
}

// 1 when path does not exist or is an empty folder.
bool IsNewOrEmpty(const std::string& path) {
  DIR* dir = opendir(path.c_str());
  // A path that cannot be opened as a folder passes only if nothing stands there; a plain file or
  // an unreadable folder exists and is refused.
  if (!dir) return access(path.c_str(), F_OK) != 0;
  int entries = 0;
  while (struct dirent* entry = readdir(dir)) {
    // readdir also lists the folder itself and its parent, so an empty folder still yields these
    // two names.
    if (strcmp(entry->d_name, ".") != 0 && strcmp(entry->d_name, "..") != 0) ++entries;
  }
  closedir(dir);
  return entries == 0;
}

// Works from the program's own location, not the working directory, by cutting three path parts:
// /b/standins/host/orvahost becomes /b/standins/host, /b/standins, then /b, and the answer is
// /b/modules. Without a readable link the answer is the relative "modules".
std::string DefaultModuleDir() {
  char self[PATH_MAX];
  // readlink writes no terminating zero; the byte held back here leaves room for the one set
  // below.
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return "modules";
  self[n] = 0;
  std::string path = self;
  path = path.substr(0, path.find_last_of('/'));   // .../standins/host
  path = path.substr(0, path.find_last_of('/'));   // .../standins
  path = path.substr(0, path.find_last_of('/'));   // the build folder
  return path + "/modules";
}

// Puts the working directory in front of a relative path without tidying it: in /tmp/a, "../x"
// becomes "/tmp/a/../x". An empty path stays empty, and if getcwd fails the path is returned as
// given.
std::string Absolute(const std::string& path) {
  if (path.empty() || path[0] == '/') return path;
  char cwd[PATH_MAX];
  return getcwd(cwd, sizeof cwd) ? std::string(cwd) + "/" + path : path;
}

// Prints either the StartRequest answer or the request status with its options, never both: a
// negative startRequestAnswer selects the second form, while an answer of 0 still counts as an
// answer.
void WriteResult(std::ofstream& out, const HostDialogResult& result) {
  out << "dialog " << result.dialogId << ": " << result.module << " (" << result.displayName << ")\n";
  if (result.startRequestAnswer >= 0) out << "  StartRequest answered " << result.startRequestAnswer << "\n";
  out << "  started: " << (result.started ? "yes" : "no") << "\n";
  if (result.startRequestAnswer < 0) {
    char options[16];
    // The longest text is "0xFFFFFFFF", 11 bytes with its terminating zero, so 16 are enough.
    snprintf(options, sizeof options, "0x%X", result.options);
    out << "  request status " << result.status << ", options " << options << "\n";
  }
  out << "  findings: " << result.findings.size() << "\n";
  for (const std::string& finding : result.findings) out << "    " << finding << "\n";
}

}  // namespace

// Works in stages: options, scenarios, output folder, host, seeds and faults, dialogs, reports.
// Nothing is created on disk until the options and all scenarios have been accepted, and once the
// host exists each way out has to pass HostDestroy.
int main(int argc, char** argv) {
  std::string outDir = "orvahost-out";
  std::string moduleDir;
  std::string databasePath;
  std::string faxOutDir;
  std::vector<std::string> scenarioPaths;
  bool together = false;
  bool unloadModules = false;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    // One check for all options that take a value, so the branches below can read argv[++i]
    // without looking at argc again. The next argument is taken whatever it looks like: "--out
    // --unload" names a folder "--unload". An option that gains a value must be added here too.
    if ((arg == "--out" || arg == "--modules" || arg == "--wall-time" || arg == "--database" ||
         arg == "--fax-out") &&
        i + 1 >= argc) {
      fprintf(stderr, "orvahost: option %s needs a value\n", arg.c_str());
      Usage(stderr);
      return 2;
    }
    if (arg == "--unload") {
      unloadModules = true;
    } else if (arg == "--out" || arg == "--modules") {
      (arg == "--out" ? outDir : moduleDir) = argv[++i];
    } else if (arg == "--database" || arg == "--fax-out") {
      (arg == "--database" ? databasePath : faxOutDir) = argv[++i];
    } else if (arg == "--wall-time") {
      // Seconds since 1970 that the modules' 32-bit times hold (up to 2038-01-19).
      long long seconds;
      std::string error;
      if (!HostReadNumber(argv[++i], "--wall-time", 0, INT32_MAX, &seconds, &error)) {
        fprintf(stderr, "orvahost: %s\n", error.c_str());
        Usage(stderr);
        return 2;
      }
      // Read by every copy of the clock at its first use, the modules' included.
      setenv("ORVA_TEST_WALL_TIME", std::to_string(seconds).c_str(), 1);
    } else if (arg == "--together") {
      // Only noted here; the number of scenarios is judged after the loop, so --together may stand
      // before or after the scenario names.
      together = true;
    } else if (arg == "--help") {
      // Ends the run at once: arguments after --help are not looked at, but an error before it has
      // already returned 2.
      Usage(stdout);
      return 0;
    } else if (arg.size() > 1 && arg[0] == '-') {
      // A lone "-" has size 1, so it does not come here but counts as a scenario path.
      fprintf(stderr, "orvahost: unknown option %s\n", arg.c_str());
      Usage(stderr);
      return 2;
    } else {
      scenarioPaths.push_back(arg);
    }
  }
  // A single scenario with --together is allowed; it then runs through the threaded path and gets
  // its own transcript file. Past this check scenarios[0] and calls[0] exist.
  if (scenarioPaths.empty() || (!together && scenarioPaths.size() > 1)) {
    fprintf(stderr, "orvahost: %s\n",
            scenarioPaths.empty() ? "no scenario named" : "more than one scenario: run them with --together");
    Usage(stderr);
    return 2;
  }
  std::vector<HostScenario> scenarios(scenarioPaths.size());
  std::string error;
  for (size_t i = 0; i < scenarioPaths.size(); ++i) {
    if (!HostScenarioLoad(scenarioPaths[i], &scenarios[i], &error)) {
      fprintf(stderr, "orvahost: %s\n", error.c_str());
      return 2;
    }
  }
  outDir = Absolute(outDir);
  // An existing folder with content is refused, so the results never mix with files of an earlier
  // run.
  if (!IsNewOrEmpty(outDir)) {
    fprintf(stderr, "orvahost: the output folder %s is not empty\n", outDir.c_str());
    return 2;
  }
  // The modules' own files (log, settings) go into the output folder too.
  mkdir(outDir.c_str(), 0755);
  std::string appData = outDir + "/appdata";
  mkdir(appData.c_str(), 0755);
  // Set before HostCreate and before any dialog thread starts: changing the environment while
  // another thread reads it is a data race.
  setenv("ORVA_COMMON_APPDATA", appData.c_str(), 1);

  HostConfig config;
  config.outputDir = outDir;
  config.moduleDir = moduleDir.empty() ? DefaultModuleDir() : Absolute(moduleDir);
  if (!databasePath.empty()) {
    config.databasePath = Absolute(databasePath);
    config.sharedDatabase = true;
  }
  if (!faxOutDir.empty()) config.faxOutDir = Absolute(faxOutDir);
  for (const HostScenario& scenario : scenarios) {
    // The first scenario that names a directory wins: with "", "a" and "b" in this order the host
    // gets "a".
    if (config.directoryFile.empty()) config.directoryFile = scenario.directoryFile;
  }
  config.startedScript = scenarios[0].startedScript;
  config.unloadModules = unloadModules;
  config.scenarioGapsAreFindings = true;
  Host* host = HostCreate(config, &error);
  if (!host) {
    fprintf(stderr, "orvahost: %s\n", error.c_str());
    return 2;
  }
  // Said before the dialogs run: the transcript grows as they go.
  printf("orvahost: running; the transcript is written to %s/transcript.txt as the dialog goes\n", outDir.c_str());
  // Output to a pipe or file is buffered in blocks, so without the flush this line could appear
  // only after the dialogs have ended.
  fflush(stdout);
  std::vector<HostCall> calls;
  for (const HostScenario& scenario : scenarios) {
    // All seeds are run before the first dialog starts. Within a scenario the seeds come first and
    // its faults are registered afterwards.
    for (const std::string& seed : scenario.seeds) {
      if (!HostDbRunFile(HostDatabase(host), seed.c_str(), &error)) {
        fprintf(stderr, "orvahost: seed %s\n", error.c_str());
        HostDestroy(host);
        return 2;
      }
    }
    for (const HostScenarioFault& fault : scenario.faults) {
      HostDbInjectFault(HostDatabase(host), fault.pattern.c_str(), fault.skip, fault.times);
    }
    // Calls are collected in the order of the scenarios, so results[i] later belongs to
    // scenarios[i].
    calls.push_back(scenario.call);
  }
  std::vector<HostDialogResult> results;
  int loaded;
  if (together) {
    loaded = HostRunDialogsTogether(host, calls, &results);
  } else {
    results.resize(1);
    loaded = HostRunDialog(host, calls[0], &results[0]);
  }
  // Also collects the dialogs that were started in the course of the run. This has to come before
  // HostDestroy, and the per-dialog transcripts below need both these results and the living host.
  std::vector<HostDialogResult> started = HostWaitStartedDialogs(host);
  if (together) {
    // A copy, because results and started are still written and counted separately below.
    std::vector<HostDialogResult> all = results;
    all.insert(all.end(), started.begin(), started.end());
    HostWriteDialogTranscripts(host, all);
  }
  HostDestroy(host);

  std::ofstream out(outDir + "/result.txt");
  size_t findings = 0;
  for (const HostDialogResult& result : results) {
    WriteResult(out, result);
    findings += result.findings.size();
  }
  for (const HostDialogResult& more : started) {
    WriteResult(out, more);
    findings += more.findings.size();
  }
  out.close();
  const HostDialogResult& result = results[0];
  if (together) {
    // Dialogs can outnumber scenarios: two scenarios whose run starts one further dialog give 3
    // here.
    printf("orvahost: %zu scenarios together: %zu dialog(s), %zu finding(s)\n", scenarios.size(),
           results.size() + started.size(), findings);
  } else {
    printf("orvahost: %s on %s: %zu dialog(s), %zu finding(s)\n", scenarioPaths[0].c_str(), result.module.c_str(),
           1 + started.size(), findings);
  }
  printf("orvahost: output in %s\n", outDir.c_str());
  if (!loaded) {
    for (const HostDialogResult& failed : results) {
      // Only the first finding of each dialog that did not start is shown; result.txt already
      // holds the full list.
      if (!failed.started && !failed.findings.empty()) fprintf(stderr, "orvahost: %s\n", failed.findings[0].c_str());
    }
    // Keeps a single run from ending with code 2 and no message when it left no finding to print.
    if (results.size() == 1 && result.findings.empty()) fprintf(stderr, "orvahost: module not run\n");
    // Comes before the findings are judged, so a call that could not be run gives 2 even though
    // its findings were counted.
    return 2;
  }
  // The count itself would not do as exit code: only its low 8 bits reach the caller, so 256
  // findings would look like a clean run.
  return findings ? 1 : 0;
}
