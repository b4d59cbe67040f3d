// The web server's side of a gateway tool: the request body on standard input (which
// the tools discard), the request values in environment variables, and the answer on
// standard output.
#pragma once
#include <stddef.h>

// Reads standard input in 4096-byte pieces and discards it, until a read fails or
// returns no bytes.
void CgiDiscardInput();

// The value of the request variable name, null when unset. Web servers differ in the
// case of a name (the CGI standard's are upper-case): the name in lower case is looked
// up first and, when it is unset, the name in upper case.
const char* CgiVariableValue(const char* name);

// Copies the request variable name (as CgiVariableValue finds it) into buf (size
// bytes with the terminator) and returns 1. A variable that is unset, empty, or that
// does not fit counts as missing: 0 with buf emptied (when size > 0).
int CgiReadVariable(const char* name, char* buf, size_t size);

// 1 when text holds a control byte (0x01-0x1F or 0x7F); such a value must not reach
// an answer header.
int CgiHasControlByte(const char* text);

// Writes exactly the bytes of text to standard output and flushes it; 1 on success.
int CgiWriteAnswer(const char* text);
