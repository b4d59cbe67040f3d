// Test helpers that build and read sample bytes: 16-bit little-endian PCM, and WAV
// files assembled chunk by chunk so that a test can shape exactly the header it needs.
#pragma once
#include <stdint.h>

#include <string>
#include <vector>

inline std::string Le16(uint16_t v) { return std::string{static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)}; }
inline std::string Le32(uint32_t v) { return Le16(static_cast<uint16_t>(v)) + Le16(static_cast<uint16_t>(v >> 16)); }

inline std::string Pcm16Bytes(const std::vector<int16_t>& samples) {
  std::string bytes;
  for (int16_t s : samples) bytes += Le16(static_cast<uint16_t>(s));
  return bytes;
}

inline std::vector<int16_t> Pcm16Samples(const std::string& bytes) {
  std::vector<int16_t> samples;
  for (size_t i = 0; i + 1 < bytes.size(); i += 2)
    samples.push_back(static_cast<int16_t>(static_cast<uint8_t>(bytes[i]) | (static_cast<uint8_t>(bytes[i + 1]) << 8)));
  return samples;
}

// One chunk: identifier, size field and body (the size field need not match the body).
inline std::string Chunk(const std::string& id, uint32_t sizeField, const std::string& body) {
  return id + Le32(sizeField) + body;
}
inline std::string Chunk(const std::string& id, const std::string& body) {
  return Chunk(id, static_cast<uint32_t>(body.size()), body);
}

// A format chunk body of 16 bytes (plus `extra` bytes) for tag, channels, rate and bits.
inline std::string FormatBody(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits, size_t extra = 0) {
  uint16_t align = static_cast<uint16_t>(channels * bits / 8);
  return Le16(tag) + Le16(channels) + Le32(rate) + Le32(rate * align) + Le16(align) + Le16(bits) +
         std::string(extra, '\0');
}

// "RIFF" size "WAVE" followed by the chunks.
inline std::string RiffWave(const std::string& chunks) {
  return "RIFF" + Le32(static_cast<uint32_t>(chunks.size() + 4)) + "WAVE" + chunks;
}

// A plain WAV file: format chunk, then data.
inline std::string WavFile(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits, const std::string& data) {
  return RiffWave(Chunk("fmt ", FormatBody(tag, channels, rate, bits)) + Chunk("data", data));
}
