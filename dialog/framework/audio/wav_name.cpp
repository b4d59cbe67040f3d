// Whether a path names a WAV file, by its extension.
#include "common/strings.h"
#include "dialog/framework/audio/audio_internal.h"

int AudioPathIsWav(const char* path) {
  // "wav" holds no dot, so the text after the last '.' is "wav" exactly when the path
  // ends in ".wav".
  return path && StrEndsWithNoCase(path, ".wav");
}
