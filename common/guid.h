// GUIDs: creation of random (version 4) GUIDs and their 36-character text form
// "xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx" in lower-case hexadecimal, without braces.
#pragma once
#include <stddef.h>
#include <stdint.h>

// The Windows 16-byte GUID record: Data1..Data3 are numbers in host order; Data4 bytes.
struct GUID {
  uint32_t Data1;
  uint16_t Data2;
  uint16_t Data3;
  uint8_t Data4[8];
};
static_assert(sizeof(GUID) == 16, "GUID is a 16-byte record");

// Characters in a GuidString, and the buffer size that holds one with its terminator.
constexpr size_t GuidStringLength = 36;
constexpr size_t GuidStringSize = GuidStringLength + 1;

// The RPC status of a successful creation.
constexpr long GuidStatusOk = 0;

// Fills *guid with a new random GUID whose text form equals the standard text of the
// same UUID; returns GuidStatusOk. guid must not be null.
long GuidCreate(GUID* guid);

// The text routines write bounded: a buffer of size (bytes, or characters for the
// char16_t forms) shorter than GuidStringSize receives the first size - 1 characters and
// a terminator; size 0 writes nothing.

// Creates a new GUID and writes its text into buffer.
void GuidCreateString(char* buffer, size_t size);
void GuidCreateStringW(char16_t* buffer, size_t size);

// Writes the text of *guid into buffer ("%08x-%04x-%04x-%02x%02x-%02x...%02x": Data1,
// Data2, Data3, then the eight Data4 bytes in order). guid must not be null.
void GuidToString(char* buffer, size_t size, const GUID* guid);
void GuidToStringW(char16_t* buffer, size_t size, const GUID* guid);
