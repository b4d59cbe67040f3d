// The version record that a program or library carries in an ELF section of its own,
// so that FileGetVersion reads it from the file without loading it. The record has the
// old platform's fixed version layout: 13 little-endian 32-bit words, 52 bytes.
#pragma once
#include <stdint.h>

#define ORVA_VERSION_SECTION ".orva.version"

enum : uint32_t {
  kVersionRecordSignature = 0xFEEF04BDu,
  kVersionRecordStructVersion = 0x00010000u,
  kVersionRecordSize = 52,
};

struct VersionRecord {
  uint32_t signature;         // kVersionRecordSignature
  uint32_t structVersion;     // kVersionRecordStructVersion
  uint32_t fileVersionHigh;   // major << 16 | minor
  uint32_t fileVersionLow;    // build << 16 | revision
  uint32_t productVersionHigh;
  uint32_t productVersionLow;
  uint32_t flagsMask;
  uint32_t flags;
  uint32_t os;
  uint32_t fileType;
  uint32_t fileSubtype;
  uint32_t dateHigh;
  uint32_t dateLow;
};
static_assert(sizeof(VersionRecord) == kVersionRecordSize, "the record is 52 bytes");

// Puts a version record into the file being linked: file and product version as four
// 16-bit numbers each (3, 0, 20, 26 -> high 0x00030000, low 0x0014001A). Use once per
// program or library, at namespace scope.
#define ORVA_VERSION_RECORD(f1, f2, f3, f4, p1, p2, p3, p4)                                          \
  __attribute__((section(ORVA_VERSION_SECTION), used)) static const VersionRecord kOrvaVersionRecord = { \
      kVersionRecordSignature, kVersionRecordStructVersion,                                          \
      (uint32_t(f1) << 16) | uint32_t(f2), (uint32_t(f3) << 16) | uint32_t(f4),                     \
      (uint32_t(p1) << 16) | uint32_t(p2), (uint32_t(p3) << 16) | uint32_t(p4),                     \
      0, 0, 0, 0, 0, 0, 0}
