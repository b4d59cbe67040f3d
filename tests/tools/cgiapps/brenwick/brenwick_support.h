// Runs the built brenwick in a folder of its own: the profile that names the speech
// adapter, the temporary folder and the adapter's journal all lie inside it.
#pragma once
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/tools/support/program_runner.h"

class BrenwickSite {
 public:
  BrenwickSite() { mkdir(TempDir().c_str(), 0700); }

  // Writes the profile with [tts] dll set to adapterPath (and more lines of [main] and
  // of [tts] as given).
  void UseAdapter(const std::string& adapterPath, const std::string& moreLines = "",
                  const std::string& moreTtsLines = "") const {
    WriteFileBytes(folder_.File("orva.zrp"),
                   "[main]\n" + moreLines + "[tts]\ndll=" + adapterPath + "\n" + moreTtsLines);
  }
  std::string TempDir() const { return folder_.File("tmp"); }
  // The user's private folder in the temporary folder, where the speech files go.
  std::string SpeechDir() const { return TempDir() + "/orva-" + std::to_string(getuid()); }
  // What stands in the temporary folder: its names, with the private folder's names in
  // place of the private folder itself.
  std::vector<std::string> TempFiles() const {
    std::vector<std::string> names;
    const std::string speechDir = SpeechDir().substr(TempDir().size() + 1);
    for (const std::string& name : FolderNames(TempDir())) {
      if (name != speechDir) names.push_back(name);
    }
    for (const std::string& name : FolderNames(SpeechDir())) names.push_back(speechDir + "/" + name);
    return names;
  }
  std::string Dest() const { return folder_.File("prompt.pcm"); }
  std::string Journal() const { return ReadFileBytes(folder_.File("journal.txt")); }
  void ForgetJournal() const { unlink(folder_.File("journal.txt").c_str()); }
  std::string File(const std::string& name) const { return folder_.File(name); }

  // The environment of one run: the folders, then the request values and extras.
  std::vector<std::string> Env(const std::vector<std::string>& request) const {
    const char* path = getenv("PATH");
    std::vector<std::string> env = {"ORVA_COMMON_APPDATA=" + folder_.path(), "ORVA_RUNTIME_DIR=" + folder_.path(),
                                    "XDG_DATA_HOME=" + folder_.path(), "TMPDIR=" + TempDir(),
                                    "FAKE_TTS_JOURNAL=" + folder_.File("journal.txt"),
                                    std::string("PATH=") + (path ? path : "/usr/bin:/bin")};
    env.insert(env.end(), request.begin(), request.end());
    return env;
  }
  // Runs brenwick with text, a profile name and the destination, plus extras.
  ProgramResult Speak(const std::string& text, const std::vector<std::string>& extra = {}) const {
    std::vector<std::string> request = {"text=" + text, "ZRP_FILENAME=orva.zrp", "dest=" + Dest()};
    request.insert(request.end(), extra.begin(), extra.end());
    return Run(request);
  }
  // A run that does not end within a minute is killed (and fails its test).
  ProgramResult Run(const std::vector<std::string>& request, const std::string& body = "") const {
    return RunProgram(ORVA_BRENWICK_PATH, {}, Env(request), body, 60000);
  }
  // Starts brenwick speaking text, without waiting for it.
  StartedProgram Start(const std::string& text, const std::vector<std::string>& extra = {}) const {
    std::vector<std::string> request = {"text=" + text, "ZRP_FILENAME=orva.zrp", "dest=" + Dest()};
    request.insert(request.end(), extra.begin(), extra.end());
    return StartProgram(ORVA_BRENWICK_PATH, {}, Env(request));
  }

 private:
  TempFolder folder_;
};
