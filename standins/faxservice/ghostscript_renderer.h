// The stand-in fax device: Ghostscript, run as a program without a shell, renders a
// PDF or PostScript document into a fax TIFF in the background.
#pragma once
#include <stdint.h>
#include <sys/types.h>

// Finds gs on PATH (or /usr/local/bin:/usr/bin:/bin when PATH is unset) and keeps its
// full path; 1 when it is there and executable.
int GhostscriptFind();

// 1 when the document is a kind the device renders (PDF or PostScript, by its first
// bytes); 0 with the thread's last error: the error of opening it, or the error for
// "no program renders this type".
int GhostscriptCanRender(const char* document);

// Starts rendering the document in a background process and returns at once: 1 with
// the process id in *job, 0 with the thread's last error when it could not start. The
// process renders into a private folder next to target and, when Ghostscript succeeds,
// moves the finished TIFF to target in one step, so that target is never seen half
// written. Needs GhostscriptFind first.
int GhostscriptRenderInBackground(const char* document, const char* target, pid_t* job);
