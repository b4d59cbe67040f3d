// Routines shared by the files of the audio library and its tests, not by its callers:
// the G.711 tables, bulk sample coding, the WAV header parser over an open stream, whole
// file reading and the replace-by-rename writer.
#pragma once
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include <functional>
#include <string>

#include "dialog/framework/audio.h"

// The six G.711 tables, constant data built at compile time.
struct G711Tables {
  int16_t alawDecode[256];
  int16_t mulawDecode[256];
  int16_t alawReversedDecode[256];
  uint8_t alawEncode[65536];  // indexed by the sample's unsigned 16-bit pattern
  uint8_t mulawEncode[65536];
  uint8_t alawReversedEncode[65536];
};
const G711Tables& G711GetTables();

// Bytes per sample of an encoding that has a reader (1, 2 or 4), 0 otherwise.
int AudioReaderBytesPerSample(int encoding);
// Bytes per sample of an encoding that has a writer (MP3 counts 2), 0 otherwise.
int AudioWriterBytesPerSample(int encoding);
// Decodes count samples of an encoding with a reader into out.
void AudioDecodeSamples(int encoding, const uint8_t* in, int16_t* out, size_t count);
// The largest magnitude among count samples of a one-byte encoding with a decode table
// (A-law, mu-law, reversed A-law), found from the codes that occur; -1 for any other.
int AudioCodedPeakMagnitude(int encoding, const uint8_t* in, size_t count);
// Encodes count samples into an encoding with a writer.
void AudioEncodeSamples(int encoding, const int16_t* in, uint8_t* out, size_t count);
// The largest magnitude of n samples (32768 for -32768).
int AudioPeakMagnitude(const int16_t* samples, uint64_t n);
// The loudness test of trimming and the silence meter.
inline bool AudioSampleIsLoud(int16_t sample, int threshold) {
  int u = static_cast<uint16_t>(sample);
  return threshold < u && u < 65535 - threshold;
}

// The bytes of size bytes of samples that trimming keeps, [*begin, *end): from half a
// second before the first sample louder than threshold to half a second after the
// last; an empty range when none is loud.
void AudioFindKeptRange(const uint8_t* data, uint64_t size, AudioFormat format, int threshold, uint64_t* begin,
                        uint64_t* end);

// The highest rate a format code carries, in kHz (its low byte).
constexpr uint64_t kAudioMostKhz = 255;

// Where the samples of a WAV file lie.
struct WavInfo {
  AudioFormat format;
  uint64_t dataOffset;
  uint64_t dataLength;  // the data chunk's size when non-zero and inside the file, else to the end
};
// Parses the WAV header of the stream of fileSize bytes; 1 with *info filled, or 0.
int WavParseStream(FILE* stream, uint64_t fileSize, WavInfo* info);
// WavParseStream on a file by path.
int WavParseFile(const char* path, WavInfo* info);

// Converts between two formats of one rate, the destination not MP3, reading the source
// in blocks and writing the destination block by block: the bytes AudioConvertFile
// writes, or with threshold >= 0 those AudioConvertFileTrimmed writes. flushToDisk as
// FileReplace's. 1 when the destination was written; on failure it is left as it was.
int32_t AudioConvertStreamed(const char* destPath, AudioFormat destFormat, const char* sourcePath,
                             AudioFormat sourceFormat, const WavInfo* wav, int threshold, bool flushToDisk);

// Sets up the pages of a large new buffer in one call instead of one fault per page as
// the first write reaches each (which is what happens where the kernel lacks the call).
void AudioPopulatePages(void* data, uint64_t length);
// Reads bytes [offset, offset + length) of an open stream into a malloc'd buffer; null
// on failure. A length of 0 gives a 1-byte buffer.
uint8_t* AudioReadRange(FILE* stream, uint64_t offset, uint64_t length);
// Size of an open stream's file, or -1.
int64_t AudioStreamSize(FILE* stream);

// Replaces the file at path by the concatenation of the given pieces: written to a new
// file in the same folder, then renamed over path, so that a failure leaves path as it
// was. An existing file's permission bits are kept; flushToDisk as FileReplace's. 1 on
// success.
struct AudioBytes {
  const void* data;
  size_t size;
};
int AudioReplaceFile(const char* path, const AudioBytes* pieces, size_t pieceCount, bool flushToDisk = true);

// Builds the 44-byte WAV header that the converter writes for a destination format and
// a data length; 0 when the length does not fit the header.
int WavBuildHeader(uint8_t header[44], AudioFormat format, uint64_t dataLength);

// ---- MP3 in blocks ----------------------------------------------------------------
// An encoder that takes the sound in pieces and hands its MPEG frames on as they are
// made. Open: null when the format (encoding 1 or 5) or its rate cannot be encoded, or
// no encoder is installed. Encode: count 16-bit values (whole frames; any count), fed
// to the encoder in blocks; the output receives each piece of frames made and returns
// false to stop. Finish: the last frames. Both 1, or 0 on failure. Close frees it.
struct Mp3Stream;
using Mp3Output = std::function<bool(const uint8_t* bytes, size_t length)>;
Mp3Stream* Mp3StreamOpen(AudioFormat format);
int Mp3StreamEncode(Mp3Stream* stream, const int16_t* pcm, int32_t count, const Mp3Output& output);
int Mp3StreamFinish(Mp3Stream* stream, const Mp3Output& output);
void Mp3StreamClose(Mp3Stream* stream);

// ---- links to the common library ------------------------------------------------
// 1 when the text after the path's last '.' is "wav" in any case.
int AudioPathIsWav(const char* path);
// The profile integer [main] silence_clip_value (0 when missing; the key is written back).
int32_t AudioProfileSilenceClipValue();
