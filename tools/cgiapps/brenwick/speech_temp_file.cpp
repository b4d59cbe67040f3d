// The adapter's sound file in the temporary folder, removed on every path (by the
// termination handler when the tool is ended by a signal).
#include "tools/cgiapps/brenwick/speech_temp_file.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include "platform/temp_file.h"
#include "tools/cgiapps/brenwick/speech_termination.h"

SpeechTempFile::SpeechTempFile() {
  PlatformCreateTempFile(path_, sizeof path_, "VM_", "tmp");
  if (created()) SpeechNoteTempFile(path_);
}

SpeechTempFile::~SpeechTempFile() {
  if (!created()) return;
  SpeechNoteTempFile(nullptr);
  if (unlink(path_) == 0 || errno == ENOENT) return;
  fprintf(stderr, "brenwick: cannot remove the speech file %s: %s\n", path_, strerror(errno));
  fflush(stderr);
}
