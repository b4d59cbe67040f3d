// What killed runs for other dests left in dest's folder: their job folders and lock
// files. A dest that is never asked for again would otherwise keep them for good.
#pragma once

// With dest locked: removes from dest's folder the job folders and lock files of other
// dests that runs left, by their exact names (pirsak_names.h), when they are ours, were
// untouched for kPirsakLeftSeconds and their dest's lock is not held. The lock is taken
// (without waiting) while the folders go, so no run for that dest is in meanwhile.
void PirsakSweepFolder(const char* dest);
