// The login test of a callback request: the request's password against the account's,
// exact and in a time that does not tell an attacker how much of a guess was right.
#include <string.h>

#include "dialog/quindar/quindar.h"

int QuindarPasswordMatches(const char* given, size_t givenSize, const char* stored, size_t storedSize) {
  size_t givenLength = strnlen(given, givenSize);
  size_t storedLength = strnlen(stored, storedSize);
  size_t span = givenSize > storedSize ? givenSize : storedSize;
  unsigned difference = givenLength != storedLength ? 1u : 0u;
  // Every byte position is compared, past both texts' ends as zeros, so the loop does
  // the same work wherever the first difference lies.
  for (size_t i = 0; i < span; ++i) {
    unsigned char a = i < givenLength ? static_cast<unsigned char>(given[i]) : 0;
    unsigned char b = i < storedLength ? static_cast<unsigned char>(stored[i]) : 0;
    difference |= static_cast<unsigned>(a ^ b);
  }
  return difference == 0;
}
