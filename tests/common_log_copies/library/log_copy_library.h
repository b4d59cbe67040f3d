// The entry points of the small test library that carries its own copy of the log.
#pragma once

extern "C" {
typedef void (*CopyPrintFunction)(const char* text);
typedef void (*CopySetIntFunction)(int value);
typedef int (*CopyGetIntFunction)();
typedef void (*CopyPathFunction)(char* out, unsigned size);
}
