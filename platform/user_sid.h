// Security identifiers for Linux users: uid n is the SID S-1-22-1-n (the "Unix user"
// authority), kept in the binary Windows layout so that callers can copy it as one.
#pragma once
#include <stdint.h>

#include <string>
#include <vector>

// The SID of the process's real user.
void PlatformProcessUserSid(std::vector<uint8_t>& sid);
// 1 when the bytes are a well-formed SID of exactly that length.
int PlatformSidIsValid(const void* sid, size_t size);
// "S-1-22-1-1000" for a well-formed SID, "" otherwise.
std::string PlatformSidToText(const void* sid, size_t size);
// The length of a well-formed SID read from its header, 0 otherwise (at most max bytes read).
size_t PlatformSidLength(const void* sid, size_t max);
