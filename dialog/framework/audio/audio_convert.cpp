// Whole-file conversion: read the source (raw or WAV) into linear samples, normalise
// quiet sources to a peak of 28000, resample between integer kHz rates by linear
// interpolation and box averaging, encode (or hand to the MP3 encoder) and write.
#include <stdlib.h>

#include <bit>
#include <memory>

#include "dialog/framework/audio/audio_internal.h"
#include "platform/regular_file.h"

namespace {

struct FreeDeleter {
  void operator()(void* p) const { free(p); }
};
template <typename T>
using Owned = std::unique_ptr<T, FreeDeleter>;

template <typename T>
T* AllocArray(uint64_t count) {
  if (count > SIZE_MAX / sizeof(T)) return nullptr;
  return static_cast<T*>(malloc(count ? count * sizeof(T) : 1));
}

constexpr int kNormalisedPeak = 28000;

// Scales the samples so that the loudest reaches kNormalisedPeak, when it is quieter.
void NormalisePeak(int16_t* samples, uint64_t n) {
  int peak = 0;
  for (uint64_t i = 0; i < n; ++i) {
    int magnitude = samples[i] < 0 ? -samples[i] : samples[i];
    if (magnitude > peak) peak = magnitude;
  }
  if (peak == 0 || peak >= kNormalisedPeak) return;
  if (n <= 65536) {
    for (uint64_t i = 0; i < n; ++i) samples[i] = static_cast<int16_t>(samples[i] * kNormalisedPeak / peak);
    return;
  }
  // Long files: one division per possible value instead of one per sample.
  Owned<int16_t> scaled(AllocArray<int16_t>(65536));
  if (!scaled) {
    for (uint64_t i = 0; i < n; ++i) samples[i] = static_cast<int16_t>(samples[i] * kNormalisedPeak / peak);
    return;
  }
  for (int v = -peak; v <= peak; ++v) scaled.get()[static_cast<uint16_t>(v)] = static_cast<int16_t>(v * kNormalisedPeak / peak);
  for (uint64_t i = 0; i < n; ++i) samples[i] = scaled.get()[static_cast<uint16_t>(samples[i])];
}

// Interpolates each source pair up by `up` points and averages every `down` points into
// one output sample; writes at most `limit` samples and returns how many it wrote.
uint64_t Resample(const int16_t* in, uint64_t n, int up, int down, int16_t* out, uint64_t limit) {
  uint64_t written = 0;
  int64_t accumulator = 0;
  int counter = 0;
  for (uint64_t k = 0; k + 1 < n && written < limit; ++k) {
    int h = in[k];
    int step = (in[k + 1] - in[k]) / up;
    for (int i = 0; i < up; ++i) {
      accumulator += h;
      if (++counter == down) {
        out[written++] = static_cast<int16_t>(accumulator / down);
        accumulator = 0;
        counter = 0;
        if (written == limit) return written;
      }
      h += step;
    }
  }
  return written;
}

// Reads the source's samples as linear values; null on any failure.
int16_t* ReadSourceSamples(const char* path, AudioFormat format, uint64_t dataOffset, const WavInfo* wav,
                           uint64_t* count) {
  FILE* stream = PlatformOpenRegularStream(path);
  if (!stream) return nullptr;
  int64_t fileSize = AudioStreamSize(stream);
  uint64_t length = 0;
  if (wav) {
    length = wav->dataLength;
  } else if (fileSize >= 0) {
    length = static_cast<uint64_t>(fileSize) - dataOffset;
  }
  int encoding = AudioFormatEncoding(format);
  uint64_t n = length / static_cast<uint64_t>(AudioReaderBytesPerSample(encoding));
  Owned<uint8_t> raw;
  if (fileSize >= 0 && n > 0) raw.reset(AudioReadRange(stream, dataOffset, n * AudioReaderBytesPerSample(encoding)));
  fclose(stream);
  if (!raw) return nullptr;
  *count = n;
  if (encoding == kAudioEncodingPcm16 && std::endian::native == std::endian::little)
    return reinterpret_cast<int16_t*>(raw.release());  // the bytes are the samples (malloc'd, so aligned)
  int16_t* samples = AllocArray<int16_t>(n);
  if (!samples) return nullptr;
  AudioDecodeSamples(encoding, raw.get(), samples, n);
  return samples;
}

}  // namespace

int32_t AudioConvertFile(const char* destPath, AudioFormat destFormat, const char* sourcePath,
                         AudioFormat sourceFormat) {
  // 1. The source format, from the WAV header when there is one to read.
  WavInfo wav = {};
  bool isWav = (sourcePath && AudioPathIsWav(sourcePath)) || sourceFormat == 0;
  if (isWav) {
    if (!WavParseFile(sourcePath, &wav)) return 0;
    sourceFormat = wav.format;
  }
  // 2. Reader and writer.
  int sourceEncoding = AudioFormatEncoding(sourceFormat);
  int destEncoding = AudioFormatEncoding(destFormat);
  if (!AudioReaderBytesPerSample(sourceEncoding) || !AudioWriterBytesPerSample(destEncoding)) return 0;
  if (!destPath || !sourcePath) return 1;
  // 3. Rates.
  int sourceKhz = AudioFormatKhz(sourceFormat);
  int destKhz = AudioFormatKhz(destFormat);
  if (sourceKhz == 0 || destKhz == 0) return 0;
  // 4. The samples.
  uint64_t n = 0;
  Owned<int16_t> samples(ReadSourceSamples(sourcePath, sourceFormat, isWav ? wav.dataOffset : 0,
                                           isWav ? &wav : nullptr, &n));
  if (!samples) return 0;
  // 5. Normalisation.
  NormalisePeak(samples.get(), n);
  // 6.-8. Every sample but the last, at the destination rate.
  uint64_t limit = n * static_cast<uint64_t>(destKhz) / static_cast<uint64_t>(sourceKhz);
  limit = limit > 0 ? limit - 1 : 0;
  Owned<int16_t> resampled;
  const int16_t* output = samples.get();
  uint64_t outputCount = limit;
  if (sourceKhz != destKhz && limit > 0) {
    resampled.reset(AllocArray<int16_t>(limit));
    if (!resampled) return 0;
    outputCount = Resample(samples.get(), n, destKhz, sourceKhz, resampled.get(), limit);
    output = resampled.get();
  }
  // 9. Encoding.
  Owned<uint8_t> data;
  uint64_t dataLength = 0;
  if (destEncoding == kAudioEncodingMp3) {
    if (outputCount > static_cast<uint64_t>(INT32_MAX)) return 0;
    int32_t mp3Length = 0;
    data.reset(Mp3Encode(output, static_cast<AudioFormat>(0x100 | destKhz), static_cast<int32_t>(outputCount),
                         &mp3Length));
    if (!data) return 0;
    dataLength = static_cast<uint64_t>(mp3Length);
  } else {
    uint64_t bytesPerSample = static_cast<uint64_t>(AudioWriterBytesPerSample(destEncoding));
    if (outputCount > UINT64_MAX / bytesPerSample) return 0;
    dataLength = outputCount * bytesPerSample;
    data.reset(AllocArray<uint8_t>(dataLength));
    if (!data) return 0;
    AudioEncodeSamples(destEncoding, output, data.get(), outputCount);
  }
  samples.reset();
  resampled.reset();
  // 10. The destination, replaced only by the complete new file.
  uint8_t header[44];
  AudioBytes pieces[2];
  size_t pieceCount = 0;
  if (AudioPathIsWav(destPath)) {
    if (!WavBuildHeader(header, destFormat, dataLength)) return 0;
    pieces[pieceCount++] = {header, sizeof header};
  }
  pieces[pieceCount++] = {data.get(), static_cast<size_t>(dataLength)};
  return AudioReplaceFile(destPath, pieces, pieceCount);
}
