// Internal: the cipher settings in effect, shared by the cipher and its key-file loader.
#pragma once
#include <string>

#include "common/cipher.h"

// Copies the settings in effect into out (loading the key file if needed); 0 when none.
int CipherCurrentSettings(CipherSettings* out);

// The folder of the default key file (the profile's folder once the profile module
// names it; "." otherwise).
std::string CipherDefaultKeyFolder();
