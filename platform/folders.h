// Where the system keeps its files on Linux, each folder settable through the
// environment so that tests stay inside their own temporary folder:
//   common app data  $ORVA_COMMON_APPDATA, else /var/lib/TELMORA
//   user app data    $XDG_DATA_HOME/TELMORA, else $HOME/.local/share/TELMORA
//   user state       $XDG_STATE_HOME/TELMORA, else $HOME/.local/state/TELMORA, else the
//                    runtime folder (never a shared or system folder)
//   temporary files  $TMPDIR, else /tmp
//   private temp     <temporary files>/orva-<uid> (0700, this user's own)
//   runtime (locks)  $ORVA_RUNTIME_DIR, else $XDG_RUNTIME_DIR, else /tmp/orva-<uid> (0700)
// The private and runtime folders are places of our own: platform/own_place.h checks
// them and names the fallback used where one is taken by someone else.
// Every routine writes the folder without a trailing '/' into buf (size bytes with the
// terminator) and returns 1, or returns 0 with buf emptied when it does not fit.
#pragma once
#include <stddef.h>

int PlatformCommonAppDataFolder(char* buf, size_t size);
int PlatformUserAppDataFolder(char* buf, size_t size);
int PlatformTempFolder(char* buf, size_t size);
int PlatformUserStateFolder(char* buf, size_t size);

// OwnPlaceRuntimeFolder: made (0700) when missing, used only when it is ours, else the
// fallback every process of this user finds again; 0 when none can be had.
int PlatformRuntimeFolder(char* buf, size_t size);

// A folder that this user writes and others may only read (logs): made 0755 when
// missing; one of this user's own that others could write to (made under a loose
// umask) loses the group's and others' write right. 1 when path is a folder (not a
// link) of this user, closed to others' writes; 0 with the last error set (another
// user's folder is never used). Others must not be able to swap or plant a file at a
// name this user's processes open, nor open the lock files kept there.
int PlatformMakeOwnedFolder(const char* folder);
// The same check for a folder that is only looked at, never made or changed: 1 when it
// is a folder (not a link) of this user that no one else may write to.
int PlatformFolderIsOwned(const char* folder);

// The per-user private folder "<base>/orva-<uid>" below the folder base, or its
// fallback: OwnPlacePrivateFolderIn.
int PlatformPrivateFolderIn(const char* base, char* buf, size_t size);

// The per-user private temporary folder (OwnPlaceTempFolder): made (0700) when missing,
// used only when it is a folder, not a link, owned by this user and closed to everyone
// else, else its fallback; 0 when none can be had. Files whose names others could guess
// go here, not into the shared folder.
int PlatformPrivateTempFolder(char* buf, size_t size);
