// brenwick and SIGTERM (also SIGINT and SIGHUP), as a web server ends a gateway program
// that takes too long: the adapter's process group is killed and reaped, the speech
// file removed, and the tool ends by the same signal.
#pragma once
#include <sys/types.h>

// Installs the handler.
void SpeechCatchTermination();

// The adapter's child process while it runs (0: none).
void SpeechNoteAdapterProcess(pid_t child);

// The speech file while it exists (null: none).
void SpeechNoteTempFile(const char* path);
