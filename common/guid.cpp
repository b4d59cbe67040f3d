// GUID creation on libuuid and the GUID text form. The random UUID's bytes are read
// the way Windows lays a GUID out: Data1..Data3 big-endian from the first eight bytes,
// so the GUID text is the UUID's standard text.
#include "common/guid.h"

#include <stdio.h>
#include <uuid/uuid.h>

#include "common/strings.h"

long GuidCreate(GUID* guid) {
  uuid_t bytes;
  uuid_generate_random(bytes);
  guid->Data1 = static_cast<uint32_t>(bytes[0]) << 24 | static_cast<uint32_t>(bytes[1]) << 16 |
                static_cast<uint32_t>(bytes[2]) << 8 | bytes[3];
  guid->Data2 = static_cast<uint16_t>(bytes[4] << 8 | bytes[5]);
  guid->Data3 = static_cast<uint16_t>(bytes[6] << 8 | bytes[7]);
  for (int i = 0; i < 8; ++i) guid->Data4[i] = bytes[8 + i];
  return GuidStatusOk;
}

void GuidToString(char* buffer, size_t size, const GUID* guid) {
  char text[GuidStringSize];
  snprintf(text, sizeof text, "%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x",
           static_cast<unsigned>(guid->Data1), static_cast<unsigned>(guid->Data2),
           static_cast<unsigned>(guid->Data3), guid->Data4[0], guid->Data4[1], guid->Data4[2],
           guid->Data4[3], guid->Data4[4], guid->Data4[5], guid->Data4[6], guid->Data4[7]);
  StrLCopy(buffer, text, size);
}

void GuidToStringW(char16_t* buffer, size_t size, const GUID* guid) {
  char text[GuidStringSize];
  GuidToString(text, sizeof text, guid);
  char16_t wide[GuidStringSize];
  for (size_t i = 0; i < GuidStringSize; ++i) wide[i] = static_cast<unsigned char>(text[i]);
  StrLCopyWide(buffer, wide, size);
}

void GuidCreateString(char* buffer, size_t size) {
  GUID guid;
  GuidCreate(&guid);
  GuidToString(buffer, size, &guid);
}

void GuidCreateStringW(char16_t* buffer, size_t size) {
  GUID guid;
  GuidCreate(&guid);
  GuidToStringW(buffer, size, &guid);
}
