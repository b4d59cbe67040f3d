// The web server's side of a gateway tool: the request body on standard input (which
// the tools discard), the request values in environment variables, and the answer on
// standard output.
#pragma once
#include <stddef.h>

// Reads standard input in 4096-byte pieces and discards it, until a read fails or
// returns no bytes.
void CgiDiscardInput();

// Copies the environment variable `name` into buf (size bytes with the terminator) and
// returns 1. A variable that is unset, empty, or that does not fit counts as missing:
// 0 with buf emptied (when size > 0).
int CgiReadVariable(const char* name, char* buf, size_t size);

// Writes exactly the bytes of text to standard output and flushes it; 1 on success.
int CgiWriteAnswer(const char* text);
