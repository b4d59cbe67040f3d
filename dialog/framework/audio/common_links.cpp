// The audio library's two links to common-library routines that are not in this build
// yet: the file-name extension test and the profile's silence threshold. Each is one
// small function so that it can be pointed at the common routine in one place.
#include "dialog/framework/audio/audio_internal.h"

int AudioPathIsWav(const char* path) {
  // The extension is what follows the last '.' of the whole text.
  const char* dot = nullptr;
  for (const char* p = path; p && *p; ++p)
    if (*p == '.') dot = p;
  if (!dot) return 0;
  const char* wav = "wav";
  for (int i = 0; i < 3; ++i) {
    char c = dot[1 + i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != wav[i]) return 0;
  }
  return dot[4] == '\0';
}

int32_t AudioProfileSilenceClipValue() {
  // Until the profile reader is linked into this library the key reads as missing.
  return 0;
}
