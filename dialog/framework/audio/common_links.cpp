// The audio library's links to the common library: the file-name extension test and the
// profile's silence threshold.
#include "common/profile.h"
#include "common/strings.h"
#include "dialog/framework/audio/audio_internal.h"

int AudioPathIsWav(const char* path) {
  // "wav" holds no dot, so the text after the last '.' is "wav" exactly when the path
  // ends in ".wav".
  return path && StrEndsWithNoCase(path, ".wav");
}

int32_t AudioProfileSilenceClipValue() { return ProfileGetInt("main", "silence_clip_value"); }
