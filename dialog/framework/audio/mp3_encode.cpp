// MP3 output through the LAME encoder library, loaded on first use and kept for the
// rest of the process: without it on the machine there is simply no MP3. The encoder
// keeps the input's rate and channel count and writes bare MPEG audio frames (no ID3
// tag, no Xing/Info frame). The sound goes to the encoder block by block, so that its
// working memory stays at a block's frames however long the sound is.
#include <dlfcn.h>
#include <lame/lame.h>
#include <stdarg.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>

#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <string>

#include "dialog/framework/audio/audio_internal.h"
#include "dialog/framework/audio/mp3_library.h"

namespace {

constexpr const char* kDefaultEncoderLibrary = "libmp3lame.so.0";

std::mutex gLibraryMutex;
std::string gLibraryPath = kDefaultEncoderLibrary;

// The encoder entry points used here, resolved from the loaded library.
struct LameApi {
  decltype(&lame_init) init;
  decltype(&lame_set_num_channels) setChannels;
  decltype(&lame_set_in_samplerate) setInRate;
  decltype(&lame_set_out_samplerate) setOutRate;
  decltype(&lame_set_mode) setMode;
  decltype(&lame_set_bWriteVbrTag) setWriteInfoFrame;
  decltype(&lame_set_write_id3tag_automatic) setWriteId3Automatic;
  decltype(&lame_set_errorf) setErrorReport;
  decltype(&lame_set_debugf) setDebugReport;
  decltype(&lame_set_msgf) setMessageReport;
  decltype(&lame_init_params) initParams;
  decltype(&lame_encode_buffer) encodeMono;
  decltype(&lame_encode_buffer_interleaved) encodeInterleaved;
  decltype(&lame_encode_flush) flush;
  decltype(&lame_close) close;
};

template <typename F>
int Resolve(void* library, const char* name, F* slot) {
  *slot = reinterpret_cast<F>(dlsym(library, name));
  return *slot != nullptr;
}

int ResolveAll(void* library, LameApi* api) {
  return Resolve(library, "lame_init", &api->init) && Resolve(library, "lame_set_num_channels", &api->setChannels) &&
         Resolve(library, "lame_set_in_samplerate", &api->setInRate) &&
         Resolve(library, "lame_set_out_samplerate", &api->setOutRate) &&
         Resolve(library, "lame_set_mode", &api->setMode) &&
         Resolve(library, "lame_set_bWriteVbrTag", &api->setWriteInfoFrame) &&
         Resolve(library, "lame_set_write_id3tag_automatic", &api->setWriteId3Automatic) &&
         Resolve(library, "lame_set_errorf", &api->setErrorReport) &&
         Resolve(library, "lame_set_debugf", &api->setDebugReport) &&
         Resolve(library, "lame_set_msgf", &api->setMessageReport) &&
         Resolve(library, "lame_init_params", &api->initParams) &&
         Resolve(library, "lame_encode_buffer", &api->encodeMono) &&
         Resolve(library, "lame_encode_buffer_interleaved", &api->encodeInterleaved) &&
         Resolve(library, "lame_encode_flush", &api->flush) && Resolve(library, "lame_close", &api->close);
}

// The encoder would otherwise print to the tools' standard error.
void SilentReport(const char*, va_list) {}

// 11, 22 and 44 kHz stand for the CD-family rates.
int SampleRateHz(int khz) {
  if (khz == 11) return 11025;
  if (khz == 22) return 22050;
  if (khz == 44) return 44100;
  return khz * 1000;
}

// The rates an MPEG audio stream can carry; the output keeps the input's rate, so any
// other rate cannot be encoded.
bool IsMpegRate(int hz) {
  for (int rate : {8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000})
    if (hz == rate) return true;
  return false;
}

// One encoder library, loaded once (by the first caller that needs it) and never
// unloaded; loaded stays false when it is missing or lacks an entry point.
struct EncoderLibrary {
  std::once_flag once;
  bool loaded = false;
  LameApi api{};
};

// The encoder library at path, loaded on its first use; null when it cannot be loaded.
const LameApi* EncoderApi(const std::string& path) {
  static auto* libraries = new std::map<std::string, std::unique_ptr<EncoderLibrary>>;  // never freed
  EncoderLibrary* entry;
  {
    std::lock_guard<std::mutex> lock(gLibraryMutex);
    std::unique_ptr<EncoderLibrary>& slot = (*libraries)[path];
    if (!slot) slot = std::make_unique<EncoderLibrary>();
    entry = slot.get();
  }
  std::call_once(entry->once, [entry, &path] {
    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library) return;
    if (ResolveAll(library, &entry->api)) {
      entry->loaded = true;
    } else {
      dlclose(library);
    }
  });
  return entry->loaded ? &entry->api : nullptr;
}

// Frames handed to the encoder in one call: about half a second at 16 kHz.
constexpr int32_t kBlockFrames = 8192;
// The encoder's own bound for the output of one call of n frames, and of the flush.
constexpr int32_t OutputBound(int32_t frames) { return frames * 5 / 4 + 7200; }
constexpr int32_t kFlushBound = 7200;

}  // namespace

struct Mp3Stream {
  const LameApi* api = nullptr;
  lame_t encoder = nullptr;
  int channels = 1;
  uint8_t out[OutputBound(kBlockFrames) > kFlushBound ? OutputBound(kBlockFrames) : kFlushBound];
};

Mp3Stream* Mp3StreamOpen(AudioFormat format) {
  int encoding = AudioFormatEncoding(format);
  if (encoding != kAudioEncodingPcm16 && encoding != kAudioEncodingPcm16Stereo) return nullptr;
  int rateHz = SampleRateHz(AudioFormatKhz(format));
  if (!IsMpegRate(rateHz)) return nullptr;
  std::string libraryPath;
  {
    std::lock_guard<std::mutex> lock(gLibraryMutex);
    libraryPath = gLibraryPath;
  }
  const LameApi* api = EncoderApi(libraryPath);
  if (!api) return nullptr;
  std::unique_ptr<Mp3Stream> stream(new (std::nothrow) Mp3Stream);
  if (!stream) return nullptr;
  stream->api = api;
  stream->channels = encoding == kAudioEncodingPcm16 ? 1 : 2;
  lame_t encoder = api->init();
  if (!encoder) return nullptr;
  stream->encoder = encoder;
  api->setErrorReport(encoder, SilentReport);
  api->setDebugReport(encoder, SilentReport);
  api->setMessageReport(encoder, SilentReport);
  api->setChannels(encoder, stream->channels);
  api->setInRate(encoder, rateHz);
  api->setOutRate(encoder, rateHz);
  api->setMode(encoder, stream->channels == 1 ? MONO : JOINT_STEREO);
  api->setWriteInfoFrame(encoder, 0);
  api->setWriteId3Automatic(encoder, 0);
  if (api->initParams(encoder) < 0) {
    Mp3StreamClose(stream.release());
    return nullptr;
  }
  return stream.release();
}

int Mp3StreamEncode(Mp3Stream* stream, const int16_t* pcm, int32_t count, const Mp3Output& output) {
  if (!stream || count < 0 || (count > 0 && !pcm)) return 0;
  const int channels = stream->channels;
  for (int32_t frame = 0, frames = count / channels; frame < frames; frame += kBlockFrames) {
    int32_t n = std::min(kBlockFrames, frames - frame);
    const int16_t* block = pcm + static_cast<size_t>(frame) * channels;
    int made = channels == 1 ? stream->api->encodeMono(stream->encoder, block, nullptr, n, stream->out,
                                                       static_cast<int>(sizeof stream->out))
                             : stream->api->encodeInterleaved(stream->encoder, const_cast<short*>(block), n,
                                                              stream->out, static_cast<int>(sizeof stream->out));
    if (made < 0 || (made > 0 && !output(stream->out, static_cast<size_t>(made)))) return 0;
  }
  return 1;
}

int Mp3StreamFinish(Mp3Stream* stream, const Mp3Output& output) {
  if (!stream) return 0;
  int made = stream->api->flush(stream->encoder, stream->out, static_cast<int>(sizeof stream->out));
  return made >= 0 && (made == 0 || output(stream->out, static_cast<size_t>(made)));
}

void Mp3StreamClose(Mp3Stream* stream) {
  if (!stream) return;
  if (stream->encoder) stream->api->close(stream->encoder);
  delete stream;
}

void Mp3SetEncoderLibrary(const char* path) {
  std::lock_guard<std::mutex> lock(gLibraryMutex);
  gLibraryPath = path ? path : kDefaultEncoderLibrary;
}

uint8_t* Mp3Encode(const int16_t* pcm, AudioFormat format, int32_t count, int32_t* byteCount) {
  if (!pcm || count <= 0) return nullptr;
  Mp3Stream* stream = Mp3StreamOpen(format);
  if (!stream) return nullptr;
  if (count / stream->channels == 0) {
    Mp3StreamClose(stream);
    return nullptr;
  }
  // The frames come out at a fixed bit rate: the buffer grows by doubling.
  uint8_t* result = nullptr;
  size_t length = 0, capacity = 0;
  auto append = [&](const uint8_t* bytes, size_t n) {
    if (length + n > capacity) {
      size_t grown = std::max(length + n, capacity ? capacity * 2 : size_t{65536});
      if (grown > static_cast<size_t>(INT32_MAX)) return false;
      uint8_t* bigger = static_cast<uint8_t*>(realloc(result, grown));
      if (!bigger) return false;
      result = bigger;
      capacity = grown;
    }
    memcpy(result + length, bytes, n);
    length += n;
    return true;
  };
  bool ok = Mp3StreamEncode(stream, pcm, count, append) && Mp3StreamFinish(stream, append) && length > 0;
  Mp3StreamClose(stream);
  if (!ok) {
    free(result);
    return nullptr;
  }
  if (byteCount) *byteCount = static_cast<int32_t>(length);
  return result;
}
