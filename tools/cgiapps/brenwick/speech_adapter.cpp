// Finding, checking and binding the speech adapter named in the profile, through a
// process-wide table of its four exports.
#include "tools/cgiapps/brenwick/speech_adapter.h"

#include <dlfcn.h>
#include <string.h>

#include <string>

#include "common/files.h"
#include "common/profile.h"
#include "common/strings.h"
#include "common/system.h"

namespace {

constexpr size_t kPathSize = 260;
constexpr size_t kErrorSize = 260;
// Adapters older than product version 3.0 speak another interface.
constexpr uint32_t kLowestProductVersion = 0x00030000u;

typedef int (*TtsInitFunction)();
typedef void (*TtsCloseFunction)();
typedef int (*TtsOutputFunction)(const char* text, const char* path);
typedef uint16_t (*TtsAudiotypeFunction)();

// The binding table, bound in this order.
enum { kTtsInit, kTtsClose, kTtsOutput, kTtsAudiotype, kSpeechFunctionCount };
struct SpeechBinding {
  const char* exportName;
  void* function;
};
SpeechBinding gSpeechBindings[kSpeechFunctionCount] = {
    {"TtsInit", nullptr}, {"TtsClose", nullptr}, {"TtsOutput", nullptr}, {"TtsAudiotype", nullptr}};
void* gSpeechLibrary = nullptr;
char gSpeechError[kErrorSize];

void ClearSpeechBindings() {
  for (SpeechBinding& binding : gSpeechBindings) binding.function = nullptr;
}

template <typename Function>
Function Bound(int index) {
  return reinterpret_cast<Function>(gSpeechBindings[index].function);
}

}  // namespace

const char* SpeechAdapterError() { return gSpeechError; }

int LoadSpeechAdapter() {
  if (gSpeechLibrary) return 1;
  ClearSpeechBindings();
  char path[kPathSize];
  ProfileGetPath("tts", "dll", path, sizeof path);
  if (path[0] == '\0') {
    StrLCopy(gSpeechError, "TTS error: adapter not specified in config file", sizeof gSpeechError);
    return 0;
  }
  if (!FileExists(path)) {
    std::string error = std::string("TTS error: adapter '") + path + "' not found";
    StrLCopy(gSpeechError, error.c_str(), sizeof gSpeechError);
    return 0;
  }
  uint32_t productVersion = 0;
  if (FileGetVersion(path, nullptr, &productVersion) && productVersion < kLowestProductVersion) {
    StrLCopy(gSpeechError, "TTS error: conflicting product and adapter versions", sizeof gSpeechError);
    return 0;
  }
  // A name without a folder would be searched on the library path; load the file that
  // was checked.
  char loadPath[kPathSize + 2] = "";
  if (!StrFindChar(path, '/')) StrLCopy(loadPath, "./", sizeof loadPath);
  StrLCat(loadPath, path, sizeof loadPath);
  void* library = dlopen(loadPath, RTLD_NOW | RTLD_LOCAL);
  if (!library) {
    StrLCopy(gSpeechError, "TTS error loading adapter", sizeof gSpeechError);
    return 0;
  }
  for (SpeechBinding& binding : gSpeechBindings) {
    binding.function = dlsym(library, binding.exportName);
    if (!binding.function) {
      StrLCopy(gSpeechError, "TTS error: function not found, incompatible adapter", sizeof gSpeechError);
      ClearSpeechBindings();  // the library stays loaded, but nothing of it is called
      return 0;
    }
  }
  gSpeechLibrary = library;
  return Bound<TtsInitFunction>(kTtsInit)();
}

int SpeechAdapterOutput(const char* text, const char* path) {
  return Bound<TtsOutputFunction>(kTtsOutput)(text, path);
}

AudioFormat SpeechAdapterAudiotype() { return Bound<TtsAudiotypeFunction>(kTtsAudiotype)(); }

void ReleaseSpeechAdapter() {
  if (gSpeechBindings[kTtsClose].function) Bound<TtsCloseFunction>(kTtsClose)();
  if (gSpeechLibrary) dlclose(gSpeechLibrary);
  gSpeechLibrary = nullptr;
  ClearSpeechBindings();
}
