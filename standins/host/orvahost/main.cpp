// orvahost: runs one scripted call or client request against a dialog module and
// writes what the dialog produced (mails, files, database, journal, transcript, log)
// into an output folder. Exit code 0: clean run; 1: the module left findings; 2: the
// scenario or the output folder could not be used.
#include <dirent.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "standins/host/host.h"
#include "standins/host/host_scenario.h"

namespace {

void Usage() {
  fprintf(stderr,
          "usage: orvahost [--modules DIR] [--out DIR] [--unload] SCENARIO\n"
          "  --modules DIR  folder of the module files (default: ../modules beside this program)\n"
          "  --out DIR      output folder, new or empty (default: orvahost-out)\n"
          "  --unload       unload each module when its dialog ends, as a server may\n");
}

// 1 when path does not exist or is an empty folder.
bool IsNewOrEmpty(const std::string& path) {
  DIR* dir = opendir(path.c_str());
  if (!dir) return access(path.c_str(), F_OK) != 0;
  int entries = 0;
  while (struct dirent* entry = readdir(dir)) {
    if (strcmp(entry->d_name, ".") != 0 && strcmp(entry->d_name, "..") != 0) ++entries;
  }
  closedir(dir);
  return entries == 0;
}

std::string DefaultModuleDir() {
  char self[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return "modules";
  self[n] = 0;
  std::string path = self;
  path = path.substr(0, path.find_last_of('/'));   // .../standins/host
  path = path.substr(0, path.find_last_of('/'));   // .../standins
  path = path.substr(0, path.find_last_of('/'));   // the build folder
  return path + "/modules";
}

std::string Absolute(const std::string& path) {
  if (path.empty() || path[0] == '/') return path;
  char cwd[PATH_MAX];
  return getcwd(cwd, sizeof cwd) ? std::string(cwd) + "/" + path : path;
}

void WriteResult(std::ofstream& out, const HostDialogResult& result) {
  out << "dialog " << result.dialogId << ": " << result.module << " (" << result.displayName << ")\n";
  if (result.startRequestAnswer >= 0) out << "  StartRequest answered " << result.startRequestAnswer << "\n";
  out << "  started: " << (result.started ? "yes" : "no") << "\n";
  if (result.startRequestAnswer < 0) {
    char options[16];
    snprintf(options, sizeof options, "0x%X", result.options);
    out << "  request status " << result.status << ", options " << options << "\n";
  }
  out << "  findings: " << result.findings.size() << "\n";
  for (const std::string& finding : result.findings) out << "    " << finding << "\n";
}

}  // namespace

int main(int argc, char** argv) {
  std::string outDir = "orvahost-out";
  std::string moduleDir;
  std::string scenarioPath;
  bool unloadModules = false;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--unload") {
      unloadModules = true;
    } else if ((arg == "--out" || arg == "--modules") && i + 1 < argc) {
      (arg == "--out" ? outDir : moduleDir) = argv[++i];
    } else if (arg.size() > 1 && arg[0] == '-') {
      Usage();
      return 2;
    } else if (scenarioPath.empty()) {
      scenarioPath = arg;
    } else {
      Usage();
      return 2;
    }
  }
  if (scenarioPath.empty()) {
    Usage();
    return 2;
  }
  HostScenario scenario;
  std::string error;
  if (!HostScenarioLoad(scenarioPath, &scenario, &error)) {
    fprintf(stderr, "orvahost: %s\n", error.c_str());
    return 2;
  }
  outDir = Absolute(outDir);
  if (!IsNewOrEmpty(outDir)) {
    fprintf(stderr, "orvahost: the output folder %s is not empty\n", outDir.c_str());
    return 2;
  }
  // The modules' own files (log, settings) go into the output folder too.
  mkdir(outDir.c_str(), 0755);
  std::string appData = outDir + "/appdata";
  mkdir(appData.c_str(), 0755);
  setenv("ORVA_COMMON_APPDATA", appData.c_str(), 1);

  HostConfig config;
  config.outputDir = outDir;
  config.moduleDir = moduleDir.empty() ? DefaultModuleDir() : Absolute(moduleDir);
  config.directoryFile = scenario.directoryFile;
  config.startedScript = scenario.startedScript;
  config.unloadModules = unloadModules;
  Host* host = HostCreate(config, &error);
  if (!host) {
    fprintf(stderr, "orvahost: %s\n", error.c_str());
    return 2;
  }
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
  HostDialogResult result;
  int loaded = HostRunDialog(host, scenario.call, &result);
  std::vector<HostDialogResult> started = HostWaitStartedDialogs(host);
  HostDestroy(host);

  std::ofstream out(outDir + "/result.txt");
  size_t findings = result.findings.size();
  WriteResult(out, result);
  for (const HostDialogResult& more : started) {
    WriteResult(out, more);
    findings += more.findings.size();
  }
  out.close();
  printf("orvahost: %s on %s: %zu dialog(s), %zu finding(s)\n", scenarioPath.c_str(), result.module.c_str(),
         1 + started.size(), findings);
  printf("orvahost: output in %s\n", outDir.c_str());
  if (!loaded) {
    fprintf(stderr, "orvahost: %s\n", result.findings.empty() ? "module not run" : result.findings[0].c_str());
    return 2;
  }
  return findings ? 1 : 0;
}
