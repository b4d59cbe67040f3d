// Reading and writing samples of each encoding: the per-sample reader and writer
// functions, the bulk loops behind whole-file conversion, buffer conversion and the peak scan.
#include <string.h>

#include <algorithm>
#include <bit>

#include "dialog/framework/audio/audio_internal.h"

namespace {

int16_t ReadPcm16(const uint8_t* p) {
  if constexpr (std::endian::native == std::endian::little) {
    int16_t s;
    memcpy(&s, p, 2);
    return s;
  } else {
    return static_cast<int16_t>(p[0] | (p[1] << 8));
  }
}
int16_t ReadAlaw(const uint8_t* p) { return G711GetTables().alawDecode[*p]; }
int16_t ReadMulaw(const uint8_t* p) { return G711GetTables().mulawDecode[*p]; }
int16_t ReadAlawReversed(const uint8_t* p) { return G711GetTables().alawReversedDecode[*p]; }
// The floor of the mean of left and right.
int16_t ReadPcm16Stereo(const uint8_t* p) { return static_cast<int16_t>((ReadPcm16(p) + ReadPcm16(p + 2)) >> 1); }

void WritePcm16(uint8_t* p, int16_t s) {
  if constexpr (std::endian::native == std::endian::little) {
    memcpy(p, &s, 2);
  } else {
    p[0] = static_cast<uint8_t>(s);
    p[1] = static_cast<uint8_t>(static_cast<uint16_t>(s) >> 8);
  }
}
void WriteAlaw(uint8_t* p, int16_t s) { *p = G711GetTables().alawEncode[static_cast<uint16_t>(s)]; }
void WriteMulaw(uint8_t* p, int16_t s) { *p = G711GetTables().mulawEncode[static_cast<uint16_t>(s)]; }
void WriteAlawReversed(uint8_t* p, int16_t s) { *p = G711GetTables().alawReversedEncode[static_cast<uint16_t>(s)]; }
void WritePcm16Stereo(uint8_t* p, int16_t s) {
  WritePcm16(p, s);
  WritePcm16(p + 2, s);
}

// One decode or encode table per byte encoding, null for the linear ones.
const int16_t* DecodeTableOf(int encoding) {
  const G711Tables& t = G711GetTables();
  switch (encoding) {
    case kAudioEncodingAlaw: return t.alawDecode;
    case kAudioEncodingMulaw: return t.mulawDecode;
    case kAudioEncodingAlawReversed: return t.alawReversedDecode;
    default: return nullptr;
  }
}
const uint8_t* EncodeTableOf(int encoding) {
  const G711Tables& t = G711GetTables();
  switch (encoding) {
    case kAudioEncodingAlaw: return t.alawEncode;
    case kAudioEncodingMulaw: return t.mulawEncode;
    case kAudioEncodingAlawReversed: return t.alawReversedEncode;
    default: return nullptr;
  }
}

// Bulk table coding, eight samples a step. A loop of one lookup a sample spends as much
// on its own counting and jump as on the lookup, and its speed swings with where the few
// instructions fall in the code (by half on a busy machine); eight lookups a step leave
// the lookups as nearly all of the work. The first overloads read and write the samples
// of a byte buffer (16-bit little-endian), the second ones native samples.
inline uint16_t SamplePatternAt(const uint8_t* in, size_t i) { return static_cast<uint16_t>(ReadPcm16(in + 2 * i)); }
inline uint16_t SamplePatternAt(const int16_t* in, size_t i) { return static_cast<uint16_t>(in[i]); }
inline void StoreSampleAt(uint8_t* out, size_t i, int16_t s) { WritePcm16(out + 2 * i, s); }
inline void StoreSampleAt(int16_t* out, size_t i, int16_t s) { out[i] = s; }

// out[i] = table[the unsigned pattern of sample i], for count samples.
template <typename Samples>
void EncodeByTable(const uint8_t* table, const Samples* in, uint8_t* out, size_t count) {
  size_t i = 0;
  for (; count - i >= 8; i += 8) {
    out[i] = table[SamplePatternAt(in, i)];
    out[i + 1] = table[SamplePatternAt(in, i + 1)];
    out[i + 2] = table[SamplePatternAt(in, i + 2)];
    out[i + 3] = table[SamplePatternAt(in, i + 3)];
    out[i + 4] = table[SamplePatternAt(in, i + 4)];
    out[i + 5] = table[SamplePatternAt(in, i + 5)];
    out[i + 6] = table[SamplePatternAt(in, i + 6)];
    out[i + 7] = table[SamplePatternAt(in, i + 7)];
  }
  for (; i < count; ++i) out[i] = table[SamplePatternAt(in, i)];
}

// Sample i = table[code i], for count codes.
template <typename Samples>
void DecodeByTable(const int16_t* table, const uint8_t* in, Samples* out, size_t count) {
  size_t i = 0;
  for (; count - i >= 8; i += 8) {
    StoreSampleAt(out, i, table[in[i]]);
    StoreSampleAt(out, i + 1, table[in[i + 1]]);
    StoreSampleAt(out, i + 2, table[in[i + 2]]);
    StoreSampleAt(out, i + 3, table[in[i + 3]]);
    StoreSampleAt(out, i + 4, table[in[i + 4]]);
    StoreSampleAt(out, i + 5, table[in[i + 5]]);
    StoreSampleAt(out, i + 6, table[in[i + 6]]);
    StoreSampleAt(out, i + 7, table[in[i + 7]]);
  }
  for (; i < count; ++i) StoreSampleAt(out, i, table[in[i]]);
}

}  // namespace

int AudioReaderBytesPerSample(int encoding) {
  switch (encoding) {
    case kAudioEncodingPcm16: return 2;
    case kAudioEncodingAlaw:
    case kAudioEncodingMulaw:
    case kAudioEncodingAlawReversed: return 1;
    case kAudioEncodingPcm16Stereo: return 4;
    default: return 0;
  }
}

int AudioWriterBytesPerSample(int encoding) {
  return encoding == kAudioEncodingMp3 ? 2 : AudioReaderBytesPerSample(encoding);
}

AudioSampleReader AudioGetReader(AudioFormat format, int32_t* bytesPerSample) {
  AudioSampleReader reader = nullptr;
  switch (AudioFormatEncoding(format)) {
    case kAudioEncodingPcm16: reader = ReadPcm16; break;
    case kAudioEncodingAlaw: reader = ReadAlaw; break;
    case kAudioEncodingMulaw: reader = ReadMulaw; break;
    case kAudioEncodingAlawReversed: reader = ReadAlawReversed; break;
    case kAudioEncodingPcm16Stereo: reader = ReadPcm16Stereo; break;
    default: break;
  }
  if (reader && bytesPerSample) *bytesPerSample = AudioReaderBytesPerSample(AudioFormatEncoding(format));
  return reader;
}

AudioSampleWriter AudioGetWriter(AudioFormat format, int32_t* bytesPerSample) {
  AudioSampleWriter writer = nullptr;
  switch (AudioFormatEncoding(format)) {
    case kAudioEncodingPcm16:
    case kAudioEncodingMp3: writer = WritePcm16; break;
    case kAudioEncodingAlaw: writer = WriteAlaw; break;
    case kAudioEncodingMulaw: writer = WriteMulaw; break;
    case kAudioEncodingAlawReversed: writer = WriteAlawReversed; break;
    case kAudioEncodingPcm16Stereo: writer = WritePcm16Stereo; break;
    default: break;
  }
  if (writer && bytesPerSample) *bytesPerSample = AudioWriterBytesPerSample(AudioFormatEncoding(format));
  return writer;
}

void AudioDecodeSamples(int encoding, const uint8_t* in, int16_t* out, size_t count) {
  if (const int16_t* table = DecodeTableOf(encoding)) {
    DecodeByTable(table, in, out, count);
  } else if (encoding == kAudioEncodingPcm16 && std::endian::native == std::endian::little) {
    memcpy(out, in, count * 2);
  } else if (encoding == kAudioEncodingPcm16) {
    for (size_t i = 0; i < count; ++i) out[i] = ReadPcm16(in + 2 * i);
  } else if (encoding == kAudioEncodingPcm16Stereo) {
    for (size_t i = 0; i < count; ++i) out[i] = ReadPcm16Stereo(in + 4 * i);
  }
}

int AudioCodedPeakMagnitude(int encoding, const uint8_t* in, size_t count) {
  const int16_t* table = DecodeTableOf(encoding);
  if (!table) return -1;
  if (count == 0) return 0;
  if (encoding == kAudioEncodingAlaw || encoding == kAudioEncodingMulaw) {
    // With its even bits (A-law) or all its bits (mu-law) inverted, a code's seven low
    // bits are its segment and step: the magnitude grows with them. The loudest code
    // is the largest such key, taken sixteen codes at a time.
    const uint8_t flip = encoding == kAudioEncodingAlaw ? 0x55 : 0xFF;
    typedef uint8_t Lanes __attribute__((vector_size(16)));
    constexpr size_t kLanes = sizeof(Lanes);
    Lanes top = {};
    size_t i = 0;
    for (; count - i >= kLanes; i += kLanes) {
      Lanes v;
      memcpy(&v, in + i, sizeof v);
      v = (v ^ flip) & 0x7F;
      top = v > top ? v : top;
    }
    int key = 0;
    for (size_t k = 0; k < kLanes; ++k) key = std::max<int>(key, top[k]);
    for (; i < count; ++i) key = std::max(key, (in[i] ^ flip) & 0x7F);
    int value = table[key ^ flip];
    return value < 0 ? -value : value;
  }
  // Which codes occur (a store per byte, no decoding), then the loudest of them.
  uint8_t seen[256] = {0};
  for (size_t i = 0; i < count; ++i) seen[in[i]] = 1;
  int peak = 0;
  for (int c = 0; c < 256; ++c)
    if (seen[c]) peak = std::max(peak, table[c] < 0 ? -static_cast<int>(table[c]) : static_cast<int>(table[c]));
  return peak;
}

void AudioEncodeSamples(int encoding, const int16_t* in, uint8_t* out, size_t count) {
  if (const uint8_t* table = EncodeTableOf(encoding)) {
    EncodeByTable(table, in, out, count);
  } else if ((encoding == kAudioEncodingPcm16 || encoding == kAudioEncodingMp3) &&
             std::endian::native == std::endian::little) {
    memcpy(out, in, count * 2);
  } else if (encoding == kAudioEncodingPcm16 || encoding == kAudioEncodingMp3) {
    for (size_t i = 0; i < count; ++i) WritePcm16(out + 2 * i, in[i]);
  } else if (encoding == kAudioEncodingPcm16Stereo) {
    for (size_t i = 0; i < count; ++i) WritePcm16Stereo(out + 4 * i, in[i]);
  }
}

int32_t AudioConvertBuffer(void* dest, AudioFormat destFormat, const void* source, AudioFormat sourceFormat,
                           int32_t count) {
  if (AudioFormatKhz(destFormat) != AudioFormatKhz(sourceFormat)) return 0;
  if (count == 0) return 1;
  int sourceEncoding = AudioFormatEncoding(sourceFormat);
  int destEncoding = AudioFormatEncoding(destFormat);
  int sourceBytes = AudioReaderBytesPerSample(sourceEncoding);
  int destBytes = AudioWriterBytesPerSample(destEncoding);
  if (!sourceBytes || !destBytes) return 0;
  if (!dest || !source || count < 0) return 1;
  const uint8_t* in = static_cast<const uint8_t*>(source);
  uint8_t* out = static_cast<uint8_t*>(dest);
  // From or to linear samples: one loop of table lookups.
  const uint8_t* encodeTable = EncodeTableOf(destEncoding);
  if (sourceEncoding == kAudioEncodingPcm16 && encodeTable) {
    EncodeByTable(encodeTable, in, out, static_cast<size_t>(count));
    return 1;
  }
  const int16_t* decodeTable = DecodeTableOf(sourceEncoding);
  if (decodeTable && (destEncoding == kAudioEncodingPcm16 || destEncoding == kAudioEncodingMp3)) {
    DecodeByTable(decodeTable, in, out, static_cast<size_t>(count));
    return 1;
  }
  // Otherwise through a small block of linear samples, each step one tight loop.
  int16_t block[512];
  for (size_t done = 0, total = static_cast<size_t>(count); done < total;) {
    size_t n = total - done < 512 ? total - done : 512;
    AudioDecodeSamples(sourceEncoding, in + done * sourceBytes, block, n);
    AudioEncodeSamples(destEncoding, block, out + done * destBytes, n);
    done += n;
  }
  return 1;
}

uint32_t AudioBytesToSamples(AudioFormat format, uint32_t byteCount) {
  switch (AudioFormatEncoding(format)) {
    case kAudioEncodingPcm16: return byteCount >> 1;
    case kAudioEncodingPcm16Stereo: return byteCount >> 2;
    default: return byteCount;
  }
}

// The largest magnitude of the samples (32768 for -32768), eight samples at a time in
// vector registers.
int AudioPeakMagnitude(const int16_t* samples, uint64_t n) {
  typedef int16_t Lanes __attribute__((vector_size(16)));
  constexpr uint64_t kLanes = sizeof(Lanes) / sizeof(int16_t);
  Lanes low = {};
  Lanes high = {};
  uint64_t i = 0;
  for (; n - i >= kLanes; i += kLanes) {
    Lanes v;
    memcpy(&v, samples + i, sizeof v);
    low = v < low ? v : low;
    high = v > high ? v : high;
  }
  int lowest = 0;
  int highest = 0;
  for (uint64_t k = 0; k < kLanes; ++k) {
    lowest = std::min<int>(lowest, low[k]);
    highest = std::max<int>(highest, high[k]);
  }
  for (; i < n; ++i) {
    lowest = std::min<int>(lowest, samples[i]);
    highest = std::max<int>(highest, samples[i]);
  }
  return std::max(highest, -lowest);
}
