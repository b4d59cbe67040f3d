// The adapter's sound file in the temporary folder, removed on every path.
#include "tools/cgiapps/brenwick/speech_temp_file.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include "platform/temp_file.h"

SpeechTempFile::SpeechTempFile() { PlatformCreateTempFile(path_, sizeof path_, "VM_", "tmp"); }

SpeechTempFile::~SpeechTempFile() {
  if (!created() || unlink(path_) == 0 || errno == ENOENT) return;
  fprintf(stderr, "brenwick: cannot remove the speech file %s: %s\n", path_, strerror(errno));
  fflush(stderr);
}
