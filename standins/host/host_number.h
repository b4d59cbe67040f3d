// Numbers of scenario files, script lines and options: decimal (leading zeros allowed)
// or hex with 0x, with an optional sign, each read against the range of the field it
// fills, so that a value never reaches its field cut or wrapped.
#pragma once
#include <stdint.h>

#include <string>

// A number in decimal (leading zeros allowed: "010" is ten) or with 0x in hex, with an
// optional sign; 0 with *ok false when it is neither or does not fit 64 bits.
long long HostParseNumber(const std::string& text, bool* ok);

// Reads text (HostParseNumber) into *value when it lies from min to max: 1. Otherwise 0
// and *value untouched, with *error "not a number: TEXT (WHAT)" or "WHAT needs a number
// from MIN to MAX, not TEXT".
int HostReadNumber(const std::string& text, const std::string& what, long long min, long long max,
                   long long* value, std::string* error);

// HostReadNumber into an int (min and max within int's range).
int HostReadInt(const std::string& text, const std::string& what, int min, int max, int* value,
                std::string* error);
