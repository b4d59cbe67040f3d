// pirsak: the web server runs it when a user uploads a document to be faxed. The fax
// service renders the upload into a TIFF file at the path the web server names; pirsak
// waits for it, converts it into the fax formats next to it and answers with a
// redirect carrying the page count or with a short German HTML page.
#pragma once
#include <stdint.h>
#include <sys/types.h>
#include <time.h>

#include "common/times.h"

// The whole run: discards the request body, reads the request values, refuses a dest
// whose names would not fit on their way (PirsakNamesFit), locks the destination,
// clears what killed runs left beside it, submits, waits, ends the job, converts and
// answers. Returns the exit code, always 0.
int PirsakMain();

// Writes the error page with message as its heading and flushes standard output.
void ErrorPage(const char* message);

// Submits the document as a fax job whose recipient number is the target path (the
// service's device writes the rendered TIFF there). 1 with *jobId when the job was
// accepted; 0 after the error page for the step that failed. The service's records are
// freed and the connection closed whether or not the job was accepted.
int SubmitToFaxService(const char* targetPath, const char* documentPath, uint32_t* jobId);

// Connects to the fax service again and cancels the job, so that its rendering stops
// and leaves nothing behind. Writes no answer; a failure changes nothing for the
// caller.
void CancelFaxJob(uint32_t jobId);

// What identifies the file at a path: a file put there since (or written there) has
// another stamp.
struct FileStamp {
  bool present = false;
  dev_t device = 0;
  ino_t inode = 0;
  struct timespec changed = {};
};
FileStamp StampOfFile(const char* path);

// Polls once a second, for at most timeoutMs, until a regular file other than the one
// stamped before stands at path with a last-write time of at least start - 2. 1 when
// it did; 0 when the time ran out; -1 when termination was asked for.
int WaitForRenderedFile(const char* path, Time32 start, const FileStamp& before, uint32_t timeoutMs);

// The wait for the rendered file: 60 s, or the whole seconds from 1 to 60 that the
// variable ORVA_FAX_RENDER_TIMEOUT names (a site may only shorten it).
uint32_t RenderTimeoutMs();
