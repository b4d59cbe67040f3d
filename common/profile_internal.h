// Shared inside the profile module: the default section, the read-back of a value and
// the base-folder cache.
#pragma once
#include <string>

constexpr const char* kProfileMainSection = "main";

// section, or "main" for null.
const char* ProfileSection(const char* section);
// Reads the key of the profile (quotes dropped) and adds it with an empty value when
// missing. Empty for a null key or when no profile path can be had.
std::string ProfileReadBack(const char* profilePath, const char* section, const char* key);
// [main] basedir, read (and added) once it is needed and kept once non-empty.
std::string ProfileBaseFolder();
