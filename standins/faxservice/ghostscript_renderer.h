// The stand-in fax device: Ghostscript, run as a program without a shell, renders a
// PDF or PostScript document into a fax TIFF in the background.
#pragma once
#include <stdint.h>
#include <sys/types.h>

#include <string>

// A rendering under way: its process (which leads a process group of its own, with
// Ghostscript in it) and its private folder beside the target.
struct GhostscriptJob {
  pid_t process = 0;
  std::string folder;
};

// What one render may take: processor time, address space and the size of any file it
// writes.
struct GhostscriptLimits {
  uint32_t cpuSeconds = 0;
  uint64_t memoryBytes = 0;
  uint64_t fileBytes = 0;
};

// Finds gs on PATH (or /usr/local/bin:/usr/bin:/bin when PATH is unset) and keeps its
// full path; 1 when it is there and executable.
int GhostscriptFind();

// 1 when the document is a kind the device renders (PDF or PostScript, by its first
// bytes); 0 with the thread's last error: the error of opening it, kErrorAccessDenied
// for anything but a regular file (a pipe is never waited on), or the error for "no
// program renders this type".
int GhostscriptCanRender(const char* document);

// Starts rendering the document in a background process and returns at once: 1 with
// *job filled, 0 with the thread's last error when it could not start. The process
// renders into a private folder next to target and, when Ghostscript succeeds, moves
// the finished TIFF to target in one step, so that target is never seen half written.
// Ghostscript runs within limits; past one of them it is stopped or fails and the job
// ends without a TIFF. The job dies with the process that started it (SIGTERM reaches
// the job, which kills and reaps gs and removes its folder; gs itself dies with the
// job). Needs GhostscriptFind first.
int GhostscriptRenderInBackground(const char* document, const char* target, const GhostscriptLimits& limits,
                                  GhostscriptJob* job);

// Stops the job at once (every process of its group), reaps its process and removes
// its folder with whatever was rendered so far. A job that has ended already is only
// reaped. 1 when the job's process was reaped here; 0 with the thread's last error.
int GhostscriptCancel(const GhostscriptJob& job);
