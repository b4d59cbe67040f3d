// Whole-file conversion: read the source (raw or WAV) into linear samples, normalise
// quiet sources to a peak of 28000, resample between integer kHz rates by linear
// interpolation and box averaging, encode (or hand to the MP3 encoder) and write.
#include <stdlib.h>
#include <string.h>

#include <algorithm>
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
  T* array = static_cast<T*>(malloc(count ? count * sizeof(T) : 1));
  AudioPopulatePages(array, count * sizeof(T));
  return array;
}

constexpr int kNormalisedPeak = 28000;

// Scales the samples so that the loudest reaches kNormalisedPeak, when it is quieter.
void NormalisePeak(int16_t* samples, uint64_t n) {
  int peak = AudioPeakMagnitude(samples, n);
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

// The converted samples of a source file, encoded for the destination, in memory.
struct ConvertedSamples {
  Owned<uint8_t> data;
  uint64_t length = 0;
};

// Steps 4.-9. of a conversion whose formats were checked: reads, normalises, resamples
// and encodes the source; 0 on any failure.
int ConvertSamples(AudioFormat destFormat, const char* sourcePath, AudioFormat sourceFormat, const WavInfo* wav,
                   ConvertedSamples* converted) {
  int destEncoding = AudioFormatEncoding(destFormat);
  int sourceKhz = AudioFormatKhz(sourceFormat);
  int destKhz = AudioFormatKhz(destFormat);
  // 4. The samples.
  uint64_t n = 0;
  Owned<int16_t> samples(ReadSourceSamples(sourcePath, sourceFormat, wav ? wav->dataOffset : 0, wav, &n));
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
  if (destEncoding == kAudioEncodingMp3) {
    if (outputCount > static_cast<uint64_t>(INT32_MAX)) return 0;
    int32_t mp3Length = 0;
    converted->data.reset(Mp3Encode(output, static_cast<AudioFormat>(0x100 | destKhz),
                                    static_cast<int32_t>(outputCount), &mp3Length));
    if (!converted->data) return 0;
    converted->length = static_cast<uint64_t>(mp3Length);
    return 1;
  }
  uint64_t bytesPerSample = static_cast<uint64_t>(AudioWriterBytesPerSample(destEncoding));
  if (outputCount > UINT64_MAX / bytesPerSample) return 0;
  converted->length = outputCount * bytesPerSample;
  if (bytesPerSample <= 2) {
    // Written over the linear samples, front to back: sample i's bytes lie at or before
    // sample i's own, so no sample is overwritten before it is read. 16-bit samples of
    // the machine's byte order are already the output.
    Owned<int16_t>& buffer = resampled ? resampled : samples;
    uint8_t* bytes = reinterpret_cast<uint8_t*>(buffer.get());
    if (destEncoding != kAudioEncodingPcm16 || std::endian::native != std::endian::little)
      AudioEncodeSamples(destEncoding, buffer.get(), bytes, outputCount);
    buffer.release();
    converted->data.reset(bytes);
    return 1;
  }
  converted->data.reset(AllocArray<uint8_t>(converted->length));
  if (!converted->data) return 0;
  AudioEncodeSamples(destEncoding, output, converted->data.get(), outputCount);
  return 1;
}

// Steps 1.-3.: the source format (from the WAV header when there is one to read) and
// whether both formats have a reader or writer and a rate. -1 when they do but a path
// is null, 0 when they do not, 1 to go on.
int CheckFormats(const char* destPath, AudioFormat destFormat, const char* sourcePath, AudioFormat* sourceFormat,
                 WavInfo* wav, bool* isWav) {
  *isWav = (sourcePath && AudioPathIsWav(sourcePath)) || *sourceFormat == 0;
  if (*isWav) {
    if (!WavParseFile(sourcePath, wav)) return 0;
    *sourceFormat = wav->format;
  }
  if (!AudioReaderBytesPerSample(AudioFormatEncoding(*sourceFormat)) ||
      !AudioWriterBytesPerSample(AudioFormatEncoding(destFormat)))
    return 0;
  if (!destPath || !sourcePath) return -1;
  if (AudioFormatKhz(*sourceFormat) == 0 || AudioFormatKhz(destFormat) == 0) return 0;
  return 1;
}

// 10. The destination, replaced only by the complete new file: the samples
// [begin, end) of the converted ones, after a WAV header when the name asks for one.
int32_t WriteDestination(const char* destPath, AudioFormat destFormat, const ConvertedSamples& converted,
                         uint64_t begin, uint64_t end, bool flushToDisk) {
  uint8_t header[44];
  AudioBytes pieces[2];
  size_t pieceCount = 0;
  if (AudioPathIsWav(destPath)) {
    if (!WavBuildHeader(header, destFormat, end - begin)) return 0;
    pieces[pieceCount++] = {header, sizeof header};
  }
  pieces[pieceCount++] = {converted.data.get() + begin, static_cast<size_t>(end - begin)};
  return AudioReplaceFile(destPath, pieces, pieceCount, flushToDisk);
}

// Conversions within one rate go block by block (into MP3 too, unless the name asks
// for a WAV header, whose length is known only at the end); resampling works on the
// whole sound in memory.
bool IsStreamed(const char* destPath, AudioFormat destFormat, AudioFormat sourceFormat) {
  return AudioFormatKhz(destFormat) == AudioFormatKhz(sourceFormat) &&
         (AudioFormatEncoding(destFormat) != kAudioEncodingMp3 || !AudioPathIsWav(destPath));
}

}  // namespace

int32_t AudioConvertFile(const char* destPath, AudioFormat destFormat, const char* sourcePath,
                         AudioFormat sourceFormat) {
  WavInfo wav = {};
  bool isWav = false;
  int checked = CheckFormats(destPath, destFormat, sourcePath, &sourceFormat, &wav, &isWav);
  if (checked <= 0) return checked < 0 ? 1 : 0;
  if (IsStreamed(destPath, destFormat, sourceFormat))
    return AudioConvertStreamed(destPath, destFormat, sourcePath, sourceFormat, isWav ? &wav : nullptr, -1, true);
  ConvertedSamples converted;
  if (!ConvertSamples(destFormat, sourcePath, sourceFormat, isWav ? &wav : nullptr, &converted)) return 0;
  return WriteDestination(destPath, destFormat, converted, 0, converted.length, true);
}

int32_t AudioConvertFileTrimmed(const char* destPath, AudioFormat destFormat, const char* sourcePath,
                                AudioFormat sourceFormat, int16_t threshold) {
  if (!destPath || !sourcePath || threshold < 0 || !AudioGetReader(destFormat, nullptr)) return 0;
  WavInfo wav = {};
  bool isWav = false;
  if (CheckFormats(destPath, destFormat, sourcePath, &sourceFormat, &wav, &isWav) <= 0) return 0;
  // A prompt made from an upload is made again by uploading again, as the upload itself
  // would have to be: it is not flushed to disk before it replaces the old one.
  const bool flushToDisk = false;
  if (IsStreamed(destPath, destFormat, sourceFormat))
    return AudioConvertStreamed(destPath, destFormat, sourcePath, sourceFormat, isWav ? &wav : nullptr, threshold,
                                flushToDisk);
  ConvertedSamples converted;
  if (!ConvertSamples(destFormat, sourcePath, sourceFormat, isWav ? &wav : nullptr, &converted)) return 0;
  uint64_t begin = 0;
  uint64_t end = 0;
  AudioFindKeptRange(converted.data.get(), converted.length, destFormat, threshold, &begin, &end);
  return WriteDestination(destPath, destFormat, converted, begin, end, flushToDisk);
}
