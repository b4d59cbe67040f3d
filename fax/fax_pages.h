// Helpers shared by the fax document routines: releasing a reader's page array and
// passing a document held in memory through a temporary file.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include "fax/bmp.h"

// BmpFree of every page, then frees the array (nothing for null).
void FaxPagesFree(Bmp* pages, int count);
// All pages of the TIFF file at path into *pages: the page count, or 0 when the file
// does not exist (logs missingFormat with the path) or no page could be read.
int FaxReadTiffFile(Bmp** pages, const char* path, const char* missingFormat);
// Writes the bytes into a new temporary file with the extension and closes it; its
// path goes into name (size bytes). 1, or 0 when the file could not be created or
// written (nothing is left behind then).
int FaxWriteTempFile(const uint8_t* data, int32_t length, const char* extension, char* name, size_t size);
// Logs why a TIFF document is refused: a TIFFRead* code about page (from 1) of a
// document of count pages, as "fax error: ..." naming the page.
void FaxLogTiffRefusal(int code, int page, int count);
