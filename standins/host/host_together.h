// Several dialogs at once, as a server answers several lines: each on a thread of its
// own, all let go at the same moment, on the host's one database; and one transcript
// file per dialog.
#pragma once
#include <vector>

#include "standins/host/host.h"

// Runs the calls side by side and waits for all of them; results[i] is the result of
// calls[i] (a call whose module cannot be loaded gets its finding there and is not
// run). 1 when every module could be run, else 0.
int HostRunDialogsTogether(Host* host, const std::vector<HostCall>& calls, std::vector<HostDialogResult>* results);

// Writes <outputDir>/transcript-<n>.txt for each dialog n of the results: its own
// transcript lines, without the "[n] " mark. 1 when every file was written.
int HostWriteDialogTranscripts(Host* host, const std::vector<HostDialogResult>& results);
