// Sound files of the system: the 16-bit format code, G.711 A-law and mu-law, raw and
// WAV sample files, whole-file conversion with peak normalisation and resampling,
// silence trimming and measuring, and MP3 output through a run-time loaded encoder.
#pragma once
#include <stdint.h>

// High byte: the encoding (kAudioEncoding...); low byte: the sample rate in kHz (1-255;
// 0 is never a valid rate). As a source format, 0 means "read the WAV header".
typedef uint16_t AudioFormat;

enum : int {
  kAudioEncodingPcm16 = 1,         // 16-bit signed linear, mono, little-endian
  kAudioEncodingAlaw = 2,          // G.711 A-law
  kAudioEncodingMulaw = 3,         // G.711 mu-law
  kAudioEncodingAlawReversed = 4,  // A-law with every byte's bit order mirrored
  kAudioEncodingPcm16Stereo = 5,   // 16-bit signed linear, interleaved left/right
  kAudioEncodingMp3 = 6,           // MP3, destination only
};

// The formats the system names.
enum : AudioFormat {
  kAudioFormatFromWavHeader = 0,
  kAudioFormatPcm8k = 0x0108,   // recordings, prompts, the tools' output
  kAudioFormatAlaw8k = 0x0208,  // A-law WAV copy of a voice message
  kAudioFormatMp3At16k = 0x0610,
};

inline int AudioFormatEncoding(AudioFormat format) { return format >> 8; }
inline int AudioFormatKhz(AudioFormat format) { return format & 0xFF; }

// ---- whole files ------------------------------------------------------------------

// Converts the source file into the destination file. The source is read as WAV when
// its name ends in ".wav" (any case) or sourceFormat is 0; otherwise as raw samples of
// sourceFormat. Samples are peak-normalised to 28000 when quieter, resampled to the
// destination rate and encoded; a ".wav" destination gets a 44-byte header. 1 when the
// destination was written. The destination is replaced only by a complete new file:
// on every failure an existing destination is left as it was. With a null destination
// or source path nothing is touched and 1 says that both formats are supported.
int32_t AudioConvertFile(const char* destPath, AudioFormat destFormat, const char* sourcePath,
                         AudioFormat sourceFormat);

// AudioConvertFile followed by AudioTrimSilence(destPath, destFormat, threshold) on its
// result, with the destination written once: the same file, and no moment at which
// the untrimmed one stands there. threshold 0..32767 (no profile default). 0 for a
// null path, a destination format without a reader (MP3) or any failure of the
// conversion, leaving an existing destination as it was. Made for prompts from uploads:
// the new file is not flushed to disk before it replaces the old one.
int32_t AudioConvertFileTrimmed(const char* destPath, AudioFormat destFormat, const char* sourcePath,
                                AudioFormat sourceFormat, int16_t threshold);

// Cuts the silence at both ends of a raw sample file, keeping half a second of margin
// on each side. threshold 0..32767, or -1 for AudioSilenceThreshold(); a sample is loud
// above the threshold (or below -(threshold + 1)). A file named ".wav" whose header is
// readable keeps its header, with the RIFF and data lengths rewritten. A file without
// any loud sample is emptied. 1 when the file was rewritten or is empty; 0 on failure,
// leaving the file as it was.
int32_t AudioTrimSilence(const char* path, AudioFormat format, int16_t threshold);

// The default silence threshold: [main] silence_clip_value of the profile, below 1 (or
// missing) 1500, above 32767 32767; read once per process.
int16_t AudioSilenceThreshold();

// The format of an accepted WAV file (16-bit PCM mono or stereo, 8-bit A-law or mu-law
// mono) and, when dataOffset is not null, where its samples begin; 0 otherwise.
AudioFormat WavReadHeader(const char* path, int32_t* dataOffset);

// Writes a raw file of silence in whole blocks of 512 samples covering milliseconds.
// 0 for an encoding without a silence value (the file is then left empty).
int32_t AudioWriteSilence(const char* path, AudioFormat format, int32_t milliseconds);

// ---- buffers ---------------------------------------------------------------------

// Converts count samples between two encodings of the same rate, one by one (no
// normalising, no resampling). 0 when the rates differ or an encoding is unsupported;
// 1 without converting for a count of 0 or a null buffer.
int32_t AudioConvertBuffer(void* dest, AudioFormat destFormat, const void* source, AudioFormat sourceFormat,
                           int32_t count);

// Milliseconds of silence at the end of the buffer: silenceMs carried on when the whole
// buffer is quiet, else counted from the last loud sample. Invalid input (null buffer,
// count <= 0, threshold < -1, unsupported format or a rate of 0) returns silenceMs.
int32_t AudioSilenceTail(int32_t silenceMs, const void* samples, int32_t count, int32_t threshold,
                         AudioFormat format);

// Mean magnitude of count samples (logged as "%u" and returned); 0 for invalid input.
uint32_t AudioMeanLevel(const void* samples, int32_t count, AudioFormat format);

// Samples in byteCount bytes: /2 for 16-bit mono, /4 for stereo, else byteCount.
uint32_t AudioBytesToSamples(AudioFormat format, uint32_t byteCount);

// ---- single samples ----------------------------------------------------------------

uint8_t G711LinearToAlaw(int16_t sample);
int16_t G711AlawToLinear(uint8_t code);
uint8_t G711LinearToMulaw(int16_t sample);
int16_t G711MulawToLinear(uint8_t code);
// The byte with bit 0 swapped with bit 7, 1 with 6, 2 with 5, 3 with 4.
uint8_t ReverseBits8(uint8_t value);

// Per-encoding sample reader and writer. Readers decode one sample at p to int16;
// writers encode one. The encoding's bytes per sample go to *bytesPerSample (when not
// null). Null for an encoding without one. MP3 has a 16-bit PCM writer (the samples are
// encoded at the end) and no reader.
typedef int16_t (*AudioSampleReader)(const uint8_t* p);
typedef void (*AudioSampleWriter)(uint8_t* p, int16_t sample);
AudioSampleReader AudioGetReader(AudioFormat format, int32_t* bytesPerSample);
AudioSampleWriter AudioGetWriter(AudioFormat format, int32_t* bytesPerSample);

// ---- MP3 ---------------------------------------------------------------------------

// Encodes count 16-bit values of PCM (format encoding 1 mono or 5 interleaved stereo,
// at the format's rate; 11, 22 and 44 kHz mean 11025, 22050 and 44100 Hz) into MPEG
// audio frames at the same rate and channel count, without tags. Returns a malloc'd
// buffer the caller frees, with its length in *byteCount (when not null); null when the
// input is empty or unsupported, no encoder is installed or encoding fails.
uint8_t* Mp3Encode(const int16_t* pcm, AudioFormat format, int32_t count, int32_t* byteCount);
