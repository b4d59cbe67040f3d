// The files of one document are put at dest together: the render and its conversions
// are made in a job folder of pirsak's own beside dest, and only a whole set is moved
// to dest. A set whose moving a killed run left half done is finished by the next run
// for the same dest; a job folder that never held a whole set is removed.
#pragma once
#include <string>

#include "fax/fax_format_mask.h"

// Makes a new job folder ".pirsak-<hash>.XXXXXX" beside dest (only this user may enter
// it; a name that anything stands at is never taken). 1 with *folder set; 0 when it
// cannot be made. The render is written in it at PirsakRenderPath, the conversions beside.
int PirsakMakeJobFolder(const char* dest, std::string* folder);

// The formats (with FaxFormatTIFF also for dest itself) whose file at dest is not
// replaced: a folder, device, FIFO or socket stands at its name (a link is replaced,
// never followed, as a regular file is).
FaxFormatMask PirsakBlockedAtDest(const char* dest);

// Moves every file of dest's set in the job folder to dest's folder under its own name.
// First the folder is renamed to the set folder's name ".pirsak-<hash>.put" (or, when
// something else stands there, ".pirsak-<hash>.put.XXXXXX"): from then on the set is
// whole and is finished by the next run should this one be killed. 1 when every file was
// moved and the folder is gone; 0 otherwise (a folder that could not be renamed is
// removed, the files at dest then stay as they were).
int PirsakPutSet(const char* dest, const std::string& folder);

// Removes a job folder with what is in it.
void PirsakRemoveJobFolder(const std::string& folder);

// With dest locked: finishes a set that a killed run left half moved (only the files of
// dest's set are moved) and removes the job folders that killed runs left behind; only
// folders of ours (OwnPlaceFolderIsOurs: of this user, not a link, closed to others'
// writes), under the names runs for this dest give them, are touched.
void PirsakRecoverSets(const char* dest);
