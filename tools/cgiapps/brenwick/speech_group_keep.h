// Keeps the speech adapter and everything it starts in the adapter's process group, so
// that the end of the group (at the time-out, or by the watcher when brenwick ends)
// reaches them all: a process that tries to leave it (setsid, setpgid) is refused.
#pragma once

// In the adapter's child, once it leads its group: from here on this process and all
// that it starts cannot leave their process group (setsid and setpgid fail with EPERM).
// 1 when that holds; 0 when the kernel refused (the group then ends only what stays in
// it).
int SpeechKeepInGroup();
