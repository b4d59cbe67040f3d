// Which file this copy of the libraries was linked into: the program itself, or a
// module that the host loads and may unload again. What a module's copy keeps for its
// whole life is freed when the module is unloaded; the program's copy keeps it until
// the process ends (a thread may still use it while the program exits).
#pragma once

// 1 when this copy lives in a shared object (a dialog module), 0 in the program.
int PlatformCopyIsInModule();
