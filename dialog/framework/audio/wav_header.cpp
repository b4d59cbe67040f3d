// WAV headers: reading the format and the place of the samples from an uploaded or
// recorded file (the chunk walk stays inside the file whatever its sizes claim), and
// building the 44-byte header that converted files carry.
#include <string.h>
#include <sys/stat.h>

#include <limits>

#include "dialog/framework/audio/audio_internal.h"
#include "platform/regular_file.h"

namespace {

uint32_t Le32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}
uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
void PutLe32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
void PutLe16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

int ReadAt(FILE* stream, uint64_t offset, uint8_t* buf, size_t n) {
  if (offset > static_cast<uint64_t>(std::numeric_limits<off_t>::max())) return 0;
  if (fseeko(stream, static_cast<off_t>(offset), SEEK_SET) != 0) return 0;
  return fread(buf, 1, n, stream) == n;
}

// The encoding of an accepted format chunk, 0 for any other.
int EncodingOf(uint16_t tag, uint16_t channels, uint16_t bits) {
  if (tag == 1 && bits == 16 && channels == 1) return kAudioEncodingPcm16;
  if (tag == 1 && bits == 16 && channels == 2) return kAudioEncodingPcm16Stereo;
  if (tag == 6 && bits == 8 && channels == 1) return kAudioEncodingAlaw;
  if (tag == 7 && bits == 8 && channels == 1) return kAudioEncodingMulaw;
  return 0;
}

}  // namespace

int WavParseStream(FILE* stream, uint64_t fileSize, WavInfo* info) {
  uint8_t head[36];
  if (!stream || fileSize < sizeof head || !ReadAt(stream, 0, head, sizeof head)) return 0;
  if (memcmp(head, "RIFF", 4) != 0 || memcmp(head + 8, "WAVE", 4) != 0 || memcmp(head + 12, "fmt ", 4) != 0)
    return 0;
  uint32_t formatSize = Le32(head + 16);
  if (formatSize < 16) return 0;
  int encoding = EncodingOf(Le16(head + 20), Le16(head + 22), Le16(head + 34));
  if (!encoding) return 0;
  // The rate in whole kHz must fit the format's rate byte: a higher rate is refused,
  // not wrapped round into a low one.
  uint64_t rateByte = (static_cast<uint64_t>(Le32(head + 24)) + 500) / 1000;
  if (rateByte > kAudioMostKhz) return 0;

  // Each chunk is skipped by exactly its stated size; every step moves forward by at
  // least its 8-byte header, and a chunk header must lie inside the file.
  uint64_t position = 20 + static_cast<uint64_t>(formatSize);
  while (position <= fileSize && fileSize - position >= 8) {
    uint8_t chunk[8];
    if (!ReadAt(stream, position, chunk, sizeof chunk)) return 0;
    uint64_t chunkSize = Le32(chunk + 4);
    if (memcmp(chunk, "data", 4) == 0) {
      info->format = static_cast<AudioFormat>((encoding << 8) | rateByte);
      info->dataOffset = position + 8;
      uint64_t available = fileSize - info->dataOffset;
      info->dataLength = (chunkSize != 0 && chunkSize <= available) ? chunkSize : available;
      return 1;
    }
    position += 8 + chunkSize;
  }
  return 0;
}

int64_t AudioStreamSize(FILE* stream) {
  struct stat st;
  if (fstat(fileno(stream), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
  return st.st_size;
}

int WavParseFile(const char* path, WavInfo* info) {
  if (!path) return 0;
  FILE* stream = PlatformOpenRegularStream(path);
  if (!stream) return 0;
  int64_t size = AudioStreamSize(stream);
  int ok = size >= 0 && WavParseStream(stream, static_cast<uint64_t>(size), info);
  fclose(stream);
  return ok;
}

AudioFormat WavReadHeader(const char* path, int32_t* dataOffset) {
  WavInfo info;
  if (!WavParseFile(path, &info)) return 0;
  if (info.dataOffset > static_cast<uint64_t>(std::numeric_limits<int32_t>::max())) return 0;
  if (dataOffset) *dataOffset = static_cast<int32_t>(info.dataOffset);
  return info.format;
}

int WavBuildHeader(uint8_t header[44], AudioFormat format, uint64_t dataLength) {
  if (dataLength > std::numeric_limits<uint32_t>::max() - 36u) return 0;
  int encoding = AudioFormatEncoding(format);
  uint32_t hz = static_cast<uint32_t>(AudioFormatKhz(format)) * 1000;
  // The header describes the bytes of the file: MP3 data count as one byte per sample.
  uint32_t bytesPerSample = encoding == kAudioEncodingMp3 ? 1 : static_cast<uint32_t>(AudioWriterBytesPerSample(encoding));
  bool stereo = encoding == kAudioEncodingPcm16Stereo;
  uint16_t tag = 0;
  if (encoding == kAudioEncodingPcm16 || stereo) tag = 1;
  if (encoding == kAudioEncodingAlaw) tag = 6;
  if (encoding == kAudioEncodingMulaw) tag = 7;
  memcpy(header, "RIFF", 4);
  PutLe32(header + 4, static_cast<uint32_t>(dataLength + 36));
  memcpy(header + 8, "WAVEfmt ", 8);
  PutLe32(header + 16, 16);
  PutLe16(header + 20, tag);
  PutLe16(header + 22, stereo ? 2 : 1);
  PutLe32(header + 24, hz);
  PutLe32(header + 28, stereo ? hz * 4 : hz * bytesPerSample);
  PutLe16(header + 32, static_cast<uint16_t>(stereo ? 4 : bytesPerSample));
  PutLe16(header + 34, static_cast<uint16_t>(stereo ? 16 : 8 * bytesPerSample));
  memcpy(header + 36, "data", 4);
  PutLe32(header + 40, static_cast<uint32_t>(dataLength));
  return 1;
}
