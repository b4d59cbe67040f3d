// Names of the files a dialog leaves in a spool folder (voice messages, received and
// sent faxes): built from a fixed head, a number that is shortened to fit and a fixed
// tail, and reserved by creating the document's first file exclusively, so that two
// dialogs of the same second never write into one another's files.
#pragma once
#include <stddef.h>

#include <functional>
#include <string>

struct SpoolNameForm {
  const char* head;          // e.g. "fax_20240305_140709_("
  const char* number;        // the part that is cut when the name would be too long
  const char* tail;          // e.g. ")"
  size_t maxStem;            // characters of the name without its extension
  const char* extension;     // of the first file, which reserves the name (".pdf")
  const char* const* companions;  // the other files of the document (".tif", ...), NULL-ended
};

// The full path of a file name in the spool folder, or "" when no folder is configured.
using SpoolPathOf = std::function<std::string(const std::string& fileName)>;

// head + number + tail + suffix, the number shortened so that the whole stays within
// maxStem characters, made safe as a file name.
std::string SpoolNameStem(const SpoolNameForm& form, const char* suffix);

// Reserves a name for a new document and returns its stem (without extension): the
// first file is created empty and exclusively (never through a link); when it exists
// already, or a companion of that name does, "_2", "_3", ... goes before the extension.
// Without a folder (pathOf gives "") the plain stem is returned unreserved; a folder
// that refuses the file gives the stem it was refused for (the writer reports it).
std::string SpoolNameReserve(const SpoolNameForm& form, const SpoolPathOf& pathOf);

// Removes the reserving file at path again when it is still empty (the writer did not
// write the document's first file); the companions then keep the name.
void SpoolNameDropEmpty(const std::string& path);
