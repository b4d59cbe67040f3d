// Output of the system texts: a line on a stream, else a log line, and a bounded copy
// into the caller's buffer. Shared by the machine and account texts.
#pragma once
#include <stddef.h>
#include <stdio.h>

// Writes streamLine plus "\n" to stream when one is given, else logs logLine; copies
// bufText, bounded, into buf when buf and size are given.
void SystemEmitText(FILE* stream, const char* streamLine, const char* logLine, char* buf, size_t size,
                    const char* bufText);
