// MP3 output through the LAME encoder library, loaded on first use and kept for the
// rest of the process: without it on the machine there is simply no MP3. The encoder keeps the input's rate and channel count
// and writes bare MPEG audio frames (no ID3 tag, no Xing/Info frame).
#include <dlfcn.h>
#include <lame/lame.h>
#include <stdarg.h>
#include <stdlib.h>

#include <map>
#include <memory>
#include <mutex>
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

// Encodes with an opened encoder; null on failure.
uint8_t* EncodeWith(const LameApi& api, const int16_t* pcm, int channels, int rateHz, int32_t count,
                    int32_t* resultLength) {
  lame_t encoder = api.init();
  if (!encoder) return nullptr;
  api.setErrorReport(encoder, SilentReport);
  api.setDebugReport(encoder, SilentReport);
  api.setMessageReport(encoder, SilentReport);
  api.setChannels(encoder, channels);
  api.setInRate(encoder, rateHz);
  api.setOutRate(encoder, rateHz);
  api.setMode(encoder, channels == 1 ? MONO : JOINT_STEREO);
  api.setWriteInfoFrame(encoder, 0);
  api.setWriteId3Automatic(encoder, 0);
  uint8_t* out = nullptr;
  int32_t frames = count / channels;
  // The encoder's own bound for one call, plus room for the flush.
  uint64_t capacity = static_cast<uint64_t>(frames) * 5 / 4 + 7200 + 7200;
  if (frames > 0 && capacity <= INT32_MAX && api.initParams(encoder) >= 0)
    out = static_cast<uint8_t*>(malloc(capacity));
  int32_t length = -1;
  if (out) {
    int n = channels == 1 ? api.encodeMono(encoder, pcm, nullptr, frames, out, static_cast<int>(capacity))
                          : api.encodeInterleaved(encoder, const_cast<short*>(pcm), frames, out,
                                                  static_cast<int>(capacity));
    int tail = n >= 0 ? api.flush(encoder, out + n, static_cast<int>(capacity) - n) : -1;
    if (n >= 0 && tail >= 0) length = n + tail;
  }
  api.close(encoder);
  if (length <= 0) {
    free(out);
    return nullptr;
  }
  *resultLength = length;
  return out;
}

}  // namespace

void Mp3SetEncoderLibrary(const char* path) {
  std::lock_guard<std::mutex> lock(gLibraryMutex);
  gLibraryPath = path ? path : kDefaultEncoderLibrary;
}

uint8_t* Mp3Encode(const int16_t* pcm, AudioFormat format, int32_t count, int32_t* byteCount) {
  int encoding = AudioFormatEncoding(format);
  if (!pcm || count <= 0) return nullptr;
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
  int32_t length = 0;
  uint8_t* result = EncodeWith(*api, pcm, encoding == kAudioEncodingPcm16 ? 1 : 2, rateHz, count, &length);
  if (result && byteCount) *byteCount = length;
  return result;
}
