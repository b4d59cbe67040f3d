// Conversion between two formats of one rate (no resampling), streamed: the
// source is read in blocks (its peak first, then the quiet ends when trimming, then
// the kept samples) and the destination written block by block into its new file, so
// that memory stays at a few blocks however long the sound is. It writes the bytes the
// whole-file conversion writes: every sample but the last, peak-normalised, encoded
// (into MP3, block by block through the encoder). 16-bit samples that stay as they are
// go from file to file in the kernel, where it can copy between them.
// The source is read, not mapped: a file cut short meanwhile fails the conversion
// instead of stopping the process.
#include <errno.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <memory>
#include <new>

#include "common/file_replace.h"
#include "dialog/framework/audio/audio_internal.h"
#include "platform/regular_file.h"

namespace {

constexpr int kNormalisedPeak = 28000;
// A block is a few system calls per second of sound and a few pages of working memory
// (only the buffers a pair of encodings needs are touched).
constexpr uint64_t kBlockSamples = 32768;
constexpr uint64_t kMostBytesPerSample = 4;
constexpr uint64_t kWavHeaderBytes = 44;

bool WriteAll(int fd, const void* data, size_t length) {
  const uint8_t* p = static_cast<const uint8_t*>(data);
  while (length > 0) {
    ssize_t w = write(fd, p, length);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    p += w;
    length -= static_cast<size_t>(w);
  }
  return true;
}

// The source's samples and the working memory of one conversion.
class StreamedConversion {
 public:
  StreamedConversion(int fd, uint64_t dataOffset, int sourceEncoding, uint64_t count, AudioFormat destFormat)
      : fd_(fd), dataOffset_(dataOffset), sourceEncoding_(sourceEncoding), count_(count), destFormat_(destFormat) {
    sourceBytes_ = static_cast<uint64_t>(AudioReaderBytesPerSample(sourceEncoding));
    destBytes_ = static_cast<uint64_t>(AudioWriterBytesPerSample(AudioFormatEncoding(destFormat)));
    // 16-bit samples of the machine's byte order are read and written as they are.
    constexpr bool little = std::endian::native == std::endian::little;
    sourceIsSamples_ = little && sourceEncoding == kAudioEncodingPcm16;
    int destEncoding = AudioFormatEncoding(destFormat);
    destIsSamples_ = little && (destEncoding == kAudioEncodingPcm16 || destEncoding == kAudioEncodingMp3);
  }

  uint64_t DestBytesPerSample() const { return destBytes_; }

  // Scans every sample for the peak and sets up the normalisation; false when the
  // source cannot be read whole or there is no memory for the scale.
  bool FindPeak() {
    int peak = 0;
    // Once a sample reaches the normalising level the sound stays as it is, whatever the
    // rest holds: a loud upload is read for its peak no further than that sample.
    for (uint64_t first = 0; first < count_ && peak < kNormalisedPeak; first += kBlockSamples) {
      uint64_t n = std::min(kBlockSamples, count_ - first);
      // Byte codes need no decoding for their peak: the codes that occur tell it.
      if (sourceBytes_ == 1) {
        if (!Read(first, n, raw_)) return false;
        peak = std::max(peak, AudioCodedPeakMagnitude(sourceEncoding_, raw_, n));
        continue;
      }
      if (!Decode(first, n)) return false;
      peak = std::max(peak, AudioPeakMagnitude(samples_, n));
    }
    if (peak == 0 || peak >= kNormalisedPeak) return true;
    scaled_.reset(new (std::nothrow) int16_t[65536]);
    if (!scaled_) return false;
    for (int v = -peak; v <= peak; ++v)
      scaled_[static_cast<uint16_t>(v)] = static_cast<int16_t>(v * kNormalisedPeak / peak);
    // Byte codes go to their normalised value in one step (codes louder than the peak
    // do not occur; they keep their value).
    if (sourceBytes_ == 1) {
      uint8_t codes[256];
      for (int c = 0; c < 256; ++c) codes[c] = static_cast<uint8_t>(c);
      AudioDecodeSamples(sourceEncoding_, codes, codedScaled_, 256);
      for (int16_t& value : codedScaled_)
        if (value >= -peak && value <= peak) value = scaled_[static_cast<uint16_t>(value)];
      codesScaled_ = true;
    }
    return true;
  }

  // Converts samples [first, first + n), n at most a block, into Output().
  bool Convert(uint64_t first, uint64_t n) {
    if (codesScaled_) {
      if (!Read(first, n, raw_)) return false;
      for (uint64_t i = 0; i < n; ++i) samples_[i] = codedScaled_[raw_[i]];
    } else if (!Decode(first, n)) {
      return false;
    } else if (scaled_) {
      for (uint64_t i = 0; i < n; ++i) samples_[i] = scaled_[static_cast<uint16_t>(samples_[i])];
    }
    if (!destIsSamples_) AudioEncodeSamples(AudioFormatEncoding(destFormat_), samples_, out_, n);
    return true;
  }
  const uint8_t* Output() const { return destIsSamples_ ? reinterpret_cast<const uint8_t*>(samples_) : out_; }

  // True when the converted bytes are the source's own: 16-bit samples into 16-bit
  // samples, left as they are.
  bool OutputIsSource() const {
    return sourceIsSamples_ && !scaled_ && sourceEncoding_ == kAudioEncodingPcm16 &&
           AudioFormatEncoding(destFormat_) == kAudioEncodingPcm16;
  }

  // Appends the source's bytes of samples [first, first + n) to `out` without taking
  // them through this process: 1 when copied, 0 when the source ends early or a read or
  // write fails, -1 when the kernel copies nothing between these files (then nothing was
  // written and the caller takes the samples through memory).
  int CopySource(uint64_t first, uint64_t n, int out) {
    off_t at = static_cast<off_t>(dataOffset_ + first * sourceBytes_);
    uint64_t left = n * sourceBytes_;
    for (bool started = false; left > 0; started = true) {
      ssize_t copied = copy_file_range(fd_, &at, out, nullptr, static_cast<size_t>(std::min<uint64_t>(left, 1u << 30)), 0);
      if (copied < 0 && errno == EINTR) continue;
      if (copied < 0 && !started && (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP))
        return -1;
      if (copied <= 0) return 0;
      left -= static_cast<uint64_t>(copied);
    }
    return 1;
  }

  // The index of the first (forward) or last loud converted sample among the output's
  // count samples, count when none is; false when the source cannot be read.
  bool FindLoud(uint64_t count, int threshold, bool forward, uint64_t* index) {
    AudioSampleReader read = AudioGetReader(destFormat_, nullptr);
    const uint8_t* out = Output();
    for (uint64_t done = 0; done < count;) {
      uint64_t n = std::min(kBlockSamples, count - done);
      uint64_t first = forward ? done : count - done - n;
      if (!Convert(first, n)) return false;
      for (uint64_t k = 0; k < n; ++k) {
        uint64_t i = forward ? k : n - 1 - k;
        if (AudioSampleIsLoud(read(out + i * destBytes_), threshold)) {
          *index = first + i;
          return true;
        }
      }
      done += n;
    }
    *index = count;
    return true;
  }

 private:
  // Reads the bytes of samples [first, first + n) into `into`.
  bool Read(uint64_t first, uint64_t n, uint8_t* into) {
    uint64_t length = n * sourceBytes_;
    uint64_t offset = dataOffset_ + first * sourceBytes_;
    for (uint64_t got = 0; got < length;) {
      ssize_t r = pread(fd_, into + got, length - got, static_cast<off_t>(offset + got));
      if (r < 0 && errno == EINTR) continue;
      if (r <= 0) return false;
      got += static_cast<uint64_t>(r);
    }
    return true;
  }

  bool Decode(uint64_t first, uint64_t n) {
    if (!Read(first, n, sourceIsSamples_ ? reinterpret_cast<uint8_t*>(samples_) : raw_)) return false;
    if (!sourceIsSamples_) AudioDecodeSamples(sourceEncoding_, raw_, samples_, n);
    return true;
  }

  int fd_;
  uint64_t dataOffset_;
  int sourceEncoding_;
  uint64_t count_;
  AudioFormat destFormat_;
  uint64_t sourceBytes_ = 0, destBytes_ = 0;
  bool sourceIsSamples_ = false, destIsSamples_ = false;
  std::unique_ptr<int16_t[]> scaled_;  // normalised value by the sample's 16-bit pattern
  int16_t codedScaled_[256];           // normalised value by byte code, when codesScaled_
  bool codesScaled_ = false;
  uint8_t raw_[kBlockSamples * kMostBytesPerSample];
  int16_t samples_[kBlockSamples];
  uint8_t out_[kBlockSamples * kMostBytesPerSample];
};


// Writes output samples [begin, end) into the new file, after a WAV header when the
// destination's name asks for one.
bool WriteSamples(StreamedConversion* conversion, FileReplace* file, const char* destPath, AudioFormat destFormat,
                  uint64_t begin, uint64_t end) {
  uint64_t step = conversion->DestBytesPerSample();
  const bool wav = AudioPathIsWav(destPath);
  if (wav) {
    uint8_t header[kWavHeaderBytes];
    if (!WavBuildHeader(header, destFormat, (end - begin) * step) || !WriteAll(file->fd, header, sizeof header))
      return false;
  }
  if (conversion->OutputIsSource()) {
    int copied = conversion->CopySource(begin, end - begin, file->fd);
    if (copied >= 0) return copied == 1;
  }
  uint64_t first = begin;
  if (wav) {
    // A first block short by the header's length: the later blocks fill whole pages.
    uint64_t n = std::min(kBlockSamples - kWavHeaderBytes / step, end - begin);
    if (n > 0 && (!conversion->Convert(first, n) || !WriteAll(file->fd, conversion->Output(), n * step)))
      return false;
    first += n;
  }
  for (; first < end; first += kBlockSamples) {
    uint64_t n = std::min(kBlockSamples, end - first);
    if (!conversion->Convert(first, n) || !WriteAll(file->fd, conversion->Output(), n * step)) return false;
  }
  return true;
}

// The same into MP3: each block's samples go to the encoder, its frames into the file.
bool WriteMp3(StreamedConversion* conversion, FileReplace* file, AudioFormat destFormat, uint64_t begin,
              uint64_t end) {
  std::unique_ptr<Mp3Stream, void (*)(Mp3Stream*)> encoder(
      Mp3StreamOpen(static_cast<AudioFormat>((kAudioEncodingPcm16 << 8) | AudioFormatKhz(destFormat))),
      Mp3StreamClose);
  if (!encoder || begin >= end) return false;
  uint64_t written = 0;
  Mp3Output output = [file, &written](const uint8_t* bytes, size_t length) {
    written += length;
    return WriteAll(file->fd, bytes, length);
  };
  for (uint64_t first = begin; first < end; first += kBlockSamples) {
    uint64_t n = std::min(kBlockSamples, end - first);
    if (!conversion->Convert(first, n) ||
        !Mp3StreamEncode(encoder.get(), reinterpret_cast<const int16_t*>(conversion->Output()),
                         static_cast<int32_t>(n), output))
      return false;
  }
  return Mp3StreamFinish(encoder.get(), output) && written > 0;
}

}  // namespace

int32_t AudioConvertStreamed(const char* destPath, AudioFormat destFormat, const char* sourcePath,
                             AudioFormat sourceFormat, const WavInfo* wav, int threshold, bool flushToDisk) {
  struct stat st;
  int fd = PlatformOpenRegularFile(sourcePath, &st);
  if (fd < 0) return 0;
  uint64_t dataOffset = wav ? wav->dataOffset : 0;
  uint64_t fileSize = static_cast<uint64_t>(st.st_size);
  uint64_t length = wav ? wav->dataLength : (fileSize > dataOffset ? fileSize - dataOffset : 0);
  int sourceEncoding = AudioFormatEncoding(sourceFormat);
  uint64_t count = length / static_cast<uint64_t>(AudioReaderBytesPerSample(sourceEncoding));
  std::unique_ptr<StreamedConversion> conversion(
      new (std::nothrow) StreamedConversion(fd, dataOffset, sourceEncoding, count, destFormat));
  bool ok = conversion && count > 0 && conversion->FindPeak();
  // Every sample but the last; with a threshold, from half a second before the first
  // loud one to half a second after the last.
  uint64_t outputs = count > 0 ? count - 1 : 0;
  uint64_t begin = 0, end = outputs;
  if (ok && threshold >= 0) {
    uint64_t first = 0, last = 0;
    ok = conversion->FindLoud(outputs, threshold, true, &first);
    if (ok && first == outputs) {
      begin = end = 0;
    } else if (ok && conversion->FindLoud(outputs, threshold, false, &last)) {
      uint64_t margin = static_cast<uint64_t>(AudioFormatKhz(destFormat)) * 500;
      begin = first > margin ? first - margin : 0;
      end = outputs - last > margin ? last + margin : outputs;
    } else {
      ok = false;
    }
  }
  FileReplace file;
  ok = ok && FileReplaceBegin(&file, destPath, FileModeShared);
  if (ok) {
    file.flushToDisk = flushToDisk;
    bool mp3 = AudioFormatEncoding(destFormat) == kAudioEncodingMp3;
    if (mp3 ? WriteMp3(conversion.get(), &file, destFormat, begin, end)
            : WriteSamples(conversion.get(), &file, destPath, destFormat, begin, end)) {
      ok = FileReplaceCommit(&file);
    } else {
      FileReplaceAbort(&file);
      ok = false;
    }
  }
  close(fd);
  return ok ? 1 : 0;
}
