// Every name pirsak makes from dest, made in this one place: the hidden names beside dest
// (the lock, the job folders, the set folders), the render's path in a job folder, the
// files of dest's set and the new files the conversion writes before they take their
// names. PirsakNamesFit checks them all before a request does any work: no name is ever cut.
#pragma once
#include <stddef.h>

#include <string>

// The random letters of a job folder's or a set folder's name (mkdtemp's).
constexpr size_t kPirsakRandomLetters = 6;
// The hidden names beside dest are ".pirsak-<16 hex digits>." and one of these.
constexpr char kPirsakLockSuffix[] = "lock";
constexpr char kPirsakPutSuffix[] = "put";
// The form of the random letters as mkdtemp wants it.
constexpr char kPirsakRandomPattern[] = "XXXXXX";

// dest's folder with its '/' (empty for a dest without one) and dest's name.
std::string PirsakDestFolder(const char* dest);
const char* PirsakDestName(const char* dest);

// The hidden prefix of dest: ".pirsak-<16 hex digits of a hash of dest's name>.", of one
// length for any dest and the same for every spelling of dest's folder.
std::string PirsakHiddenPrefix(const char* dest);
// The hidden name with suffix beside dest: dest's folder, the prefix, the suffix.
std::string PirsakHiddenPath(const char* dest, const char* suffix);
// A set folder's name beside dest: the prefix and "put", with letters (null: none) as
// ".<letters>" after it.
std::string PirsakPutPath(const char* dest, const char* letters);

// The render's path in a job folder: the folder and dest's name.
std::string PirsakRenderPath(const std::string& jobFolder, const char* dest);
// The name of one file of dest's set: dest's name, with extension (".sff", ...) in place
// of its own when extension is not null.
std::string PirsakSetName(const char* dest, const char* extension);
// The extensions of the converted files of dest's set; kPirsakSetNames of them, the
// last one null for dest's own name (the render).
constexpr size_t kPirsakSetNames = 5;
extern const char* const kPirsakSetExtensions[kPirsakSetNames];

// 1 when every name made from dest (see above) fits every limit it meets: the service's
// recipient field (the render's path with its terminator), the conversion's working path,
// NAME_MAX for each name and PATH_MAX for each path. 0 otherwise: dest cannot be served.
int PirsakNamesFit(const char* dest);

// What a hidden name beside some dest is, by its exact form: the prefix of any dest
// followed by nothing else than the lock's suffix, kPirsakRandomLetters letters or digits
// (a job folder), or the set folder's suffix with or without ".<letters>".
enum PirsakHiddenKind { kPirsakNotHidden, kPirsakLockName, kPirsakJobName, kPirsakPutName };
// The kind of the folder entry name; *prefix receives its prefix when it has one.
PirsakHiddenKind PirsakHiddenKindOf(const char* name, std::string* prefix);
