// Silence: trimming a sample file to its loud part with half a second of margin, the
// process-wide default threshold, writing a file of silence, and the level meters.
#include <stdlib.h>
#include <string.h>

#include <memory>
#include <mutex>

#include "common/file_replace.h"
#include "common/log.h"
#include "dialog/framework/audio/audio_internal.h"
#include "platform/regular_file.h"

namespace {

// Trimming, the silence tail and silence writing work on samples in any encoding that has a
// reader. Trimming and the tail count share one loudness test and, for a threshold of -1, one
// process-wide default read from the profile on first use. Files are replaced as a whole, so a
// failed write leaves the old one in place.
constexpr int kDefaultThreshold = 1500;
constexpr int kMaxThreshold = 32767;
constexpr int kSilenceBlockSamples = 512;

int16_t gSilenceThreshold;
std::once_flag gSilenceThresholdOnce;

void PutLe32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

}  // namespace

// The profile is read once, under call_once, so later changes to it have no effect in this
// process. A missing, zero or negative value gives 1500, and 40000 becomes 32767, which still fits
// the int16_t.
int16_t AudioSilenceThreshold() {
  std::call_once(gSilenceThresholdOnce, [] {
    int32_t value = AudioProfileSilenceClipValue();
    if (value < 1) value = kDefaultThreshold;
    if (value > kMaxThreshold) value = kMaxThreshold;
    gSilenceThreshold = static_cast<int16_t>(value);
  });
  return gSilenceThreshold;
}

int32_t AudioTrimSilence(const char* path, AudioFormat format, int16_t threshold) {
  if (!path) return 0;
  // Only -1 selects the default; other negative values are refused.
  if (threshold == -1) threshold = AudioSilenceThreshold();
  if (threshold < 0) return 0;
  if (!AudioGetReader(format, nullptr)) return 0;

  FILE* stream = PlatformOpenRegularStream(path);
  if (!stream) return 0;
  int64_t fileSize = AudioStreamSize(stream);
  std::unique_ptr<uint8_t, decltype(&free)> data(
      fileSize > 0 ? AudioReadRange(stream, 0, static_cast<uint64_t>(fileSize)) : nullptr, free);
  // A WAV file that the converter wrote keeps its header; only its samples are trimmed.
  WavInfo wav = {};
  // Parsing needs the stream, so it comes before fclose. Without a parsed header the whole file
  // counts as samples.
  bool keepHeader = data && AudioPathIsWav(path) && WavParseStream(stream, static_cast<uint64_t>(fileSize), &wav) &&
                    wav.dataOffset <= UINT32_MAX;
  fclose(stream);
  // An empty file has nothing to trim and counts as success, while an unreadable one fails below.
  if (fileSize == 0) return 1;
  if (!data) return 0;

  uint64_t samplesOffset = keepHeader ? wav.dataOffset : 0;
  uint64_t samplesLength = keepHeader ? wav.dataLength : static_cast<uint64_t>(fileSize);
  uint64_t begin = 0;
  uint64_t end = 0;
  AudioFindKeptRange(data.get() + samplesOffset, samplesLength, format, threshold, &begin, &end);
  uint64_t kept = end - begin;

  AudioBytes pieces[2];
  size_t pieceCount = 0;
  if (keepHeader) {
    uint64_t total = samplesOffset + kept;
    if (total - 8 > UINT32_MAX) return 0;
    // Both size fields are patched in the buffer before it is written: the RIFF size at byte 4 and
    // the data size just before the samples. With a 44-byte header and 16000 bytes kept, they
    // become 16036 and 16000. Anything after the data chunk is dropped.
    PutLe32(data.get() + 4, static_cast<uint32_t>(total - 8));
    PutLe32(data.get() + samplesOffset - 4, static_cast<uint32_t>(kept));
    pieces[pieceCount++] = {data.get(), static_cast<size_t>(samplesOffset)};
  }
  pieces[pieceCount++] = {data.get() + samplesOffset + begin, static_cast<size_t>(kept)};
  return AudioReplaceFile(path, pieces, pieceCount);
}

int32_t AudioWriteSilence(const char* path, AudioFormat format, int32_t milliseconds) {
  if (!path) return 0;
  int encoding = AudioFormatEncoding(format);
  int bytesPerSample = AudioReaderBytesPerSample(encoding);
  if (!bytesPerSample) return 0;
  FileReplace file;
  FILE* stream = FileReplaceBegin(&file, path, FileModeShared) ? FileReplaceStream(&file) : nullptr;
  if (!stream) {
    FileReplaceAbort(&file);
    return 0;
  }
  // The encoding of linear 0.
  uint8_t block[kSilenceBlockSamples * 4];
  const int16_t linearZero = 0;
  uint8_t zero[4];
  // Zero is encoded rather than assumed to be a zero byte, which it is not in A-law or mu-law.
  AudioEncodeSamples(encoding, &linearZero, zero, 1);
  size_t blockBytes = static_cast<size_t>(kSilenceBlockSamples) * bytesPerSample;
  for (size_t i = 0; i < blockBytes; i += bytesPerSample) memcpy(block + i, zero, bytesPerSample);
  int64_t samples = static_cast<int64_t>(milliseconds) * AudioFormatKhz(format);
  // Whole blocks are written, so the length rounds up: 100 ms at 8 kHz is 800 samples, written as
  // 2 blocks or 1024 samples. A duration of zero or less gives an empty file.
  int64_t blocks = samples > 0 ? (samples + kSilenceBlockSamples - 1) / kSilenceBlockSamples : 0;
  int ok = 1;
  for (int64_t b = 0; ok && b < blocks; ++b) ok = fwrite(block, 1, blockBytes, stream) == blockBytes;
  if (!ok) {
    FileReplaceAbort(&file);
    return 0;
  }
  return FileReplaceCommit(&file);
}

// Carries a running silence length across successive buffers. With 200 ms so far, 160 quiet
// samples at 8 kHz return 220. A loud sample discards both the carried time and the count, so only
// the quiet after it remains. Unusable input returns silenceMs unchanged.
int32_t AudioSilenceTail(int32_t silenceMs, const void* samples, int32_t count, int32_t threshold,
                         AudioFormat format) {
  int32_t bytesPerSample = 0;
  AudioSampleReader read = AudioGetReader(format, &bytesPerSample);
  int khz = AudioFormatKhz(format);
  if (!samples || count <= 0 || threshold < -1 || !read || khz == 0) return silenceMs;
  if (threshold == -1) threshold = AudioSilenceThreshold();
  const uint8_t* p = static_cast<const uint8_t*>(samples);
  int32_t quiet = 0;
  for (int32_t i = 0; i < count; ++i, p += bytesPerSample) {
    if (AudioSampleIsLoud(read(p), threshold)) {
      quiet = 0;
      silenceMs = 0;
    } else {
      ++quiet;
    }
  }
  // Whole milliseconds only: a remainder below khz samples is lost on each call.
  return silenceMs + quiet / khz;
}

uint32_t AudioMeanLevel(const void* samples, int32_t count, AudioFormat format) {
  int32_t bytesPerSample = 0;
  AudioSampleReader read = AudioGetReader(format, &bytesPerSample);
  if (!samples || count <= 0 || !read) return 0;
  // A 64-bit sum: 32 bits would wrap after a few seconds of loud sound.
  uint64_t sum = 0;
  const uint8_t* p = static_cast<const uint8_t*>(samples);
  for (int32_t i = 0; i < count; ++i, p += bytesPerSample) {
    // Widened to int so that -32768 can be negated.
    int s = read(p);
    sum += static_cast<uint64_t>(s < 0 ? -s : s);
  }
  uint32_t mean = static_cast<uint32_t>(sum / static_cast<uint64_t>(count));
  LogPrintf("%u", mean);
  return mean;
}
