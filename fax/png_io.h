// PNG input and output over libpng: a picture read into a page raster (the logo) and a
// page raster written as a small RGBA preview with a "Software" text chunk.
#pragma once
#include "fax/bmp.h"

// Reads the picture at path into a new heap Bmp in *page (free with BmpDelete): 1, or
// -1 for a null argument, a file that cannot be opened or is not PNG, a picture wider
// or higher than 32768 or with more than BmpMaxReadPixels pixels (both checked from the
// header before anything is decoded), short memory, any library error, or a picture that is not 8
// bits per channel after the library's expand, strip-16 and packing transforms. Logs
// nothing.
int PNGRead(Bmp** page, const char* path);
// Writes the page as an 8-bit RGBA preview of at most maxWidth x maxHeight (0 or less:
// no limit), each preview pixel the average of a c x c block for the smallest whole c
// that fits. 1 when written; 0 for a null page, a file that cannot be created (logs
// "file write error: can't open <%s>") or a library error (logs "PNG file write error:
// %s"; the file is removed).
int PNGWriteThumbnail(const char* path, const Bmp* page, int maxWidth, int maxHeight);
// The same preview of a fitted black-and-white page (page_samples.h).
int PNGWriteThumbnailOfFitted(const char* path, const struct FittedPage* fitted, int maxWidth, int maxHeight);
// The same previews written into a new file beside path and flushed to disk, but not
// put at path: the new file is left in *file for the caller to commit or abort
// (common/file_replace.h). 1; 0 as above (*file then holds no new file).
int PNGWriteThumbnailPending(struct FileReplace* file, const char* path, const Bmp* page, int maxWidth,
                             int maxHeight);
int PNGWriteThumbnailOfFittedPending(struct FileReplace* file, const char* path, const struct FittedPage* fitted,
                                     int maxWidth, int maxHeight);
