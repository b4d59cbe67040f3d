// The audio library's links to the common library: the file-name extension test and the
// profile's silence threshold, each one small function in one place.
#include "common/strings.h"
#include "dialog/framework/audio/audio_internal.h"

int AudioPathIsWav(const char* path) {
  // "wav" holds no dot, so the text after the last '.' is "wav" exactly when the path
  // ends in ".wav".
  return path && StrEndsWithNoCase(path, ".wav");
}

int32_t AudioProfileSilenceClipValue() {
  // Until the profile reader is linked into this library the key reads as missing.
  return 0;
}
