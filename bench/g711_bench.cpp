// bench-libs: orva_audio spandsp
// G.711 coding speed: our table conversion (AudioConvertBuffer) beside SpanDSP's
// per-sample routines from g711.h and a plain 64K-entry lookup loop, on one minute of
// 8 kHz sound. Compare the items_per_second columns.
#include <benchmark/benchmark.h>
#include <stdint.h>

#include <vector>

// clang-format off
#include <spandsp/telephony.h>
#include <spandsp/bit_operations.h>
#include <spandsp/g711.h>
// clang-format on

#include "dialog/framework/audio.h"

namespace {

constexpr size_t kSamples = 8000 * 60;

const std::vector<int16_t>& Linear() {
  static std::vector<int16_t> samples = [] {
    std::vector<int16_t> s(kSamples);
    uint32_t x = 12345;
    for (int16_t& v : s) {
      x = x * 1103515245u + 12345u;
      v = static_cast<int16_t>(x >> 16);
    }
    return s;
  }();
  return samples;
}

const std::vector<uint8_t>& Codes() {
  static std::vector<uint8_t> codes = [] {
    std::vector<uint8_t> c(kSamples);
    for (size_t i = 0; i < kSamples; ++i) c[i] = static_cast<uint8_t>(Linear()[i]);
    return c;
  }();
  return codes;
}

void BM_Ours_AlawEncode(benchmark::State& state) {
  std::vector<uint8_t> out(kSamples);
  for (auto _ : state) {
    AudioConvertBuffer(out.data(), 0x0208, Linear().data(), 0x0108, kSamples);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kSamples));
}

void BM_SpanDsp_AlawEncode(benchmark::State& state) {
  std::vector<uint8_t> out(kSamples);
  for (auto _ : state) {
    const int16_t* in = Linear().data();
    for (size_t i = 0; i < kSamples; ++i) out[i] = linear_to_alaw(in[i]);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kSamples));
}

void BM_PlainTable_AlawEncode(benchmark::State& state) {
  static std::vector<uint8_t> table = [] {
    std::vector<uint8_t> t(65536);
    for (int u = 0; u < 65536; ++u) t[u] = linear_to_alaw(static_cast<int16_t>(static_cast<uint16_t>(u)));
    return t;
  }();
  std::vector<uint8_t> out(kSamples);
  for (auto _ : state) {
    const int16_t* in = Linear().data();
    for (size_t i = 0; i < kSamples; ++i) out[i] = table[static_cast<uint16_t>(in[i])];
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kSamples));
}

void BM_Ours_AlawDecode(benchmark::State& state) {
  std::vector<int16_t> out(kSamples);
  for (auto _ : state) {
    AudioConvertBuffer(out.data(), 0x0108, Codes().data(), 0x0208, kSamples);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kSamples));
}

void BM_SpanDsp_AlawDecode(benchmark::State& state) {
  std::vector<int16_t> out(kSamples);
  for (auto _ : state) {
    const uint8_t* in = Codes().data();
    for (size_t i = 0; i < kSamples; ++i) out[i] = alaw_to_linear(in[i]);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kSamples));
}

void BM_PlainTable_AlawDecode(benchmark::State& state) {
  static std::vector<int16_t> table = [] {
    std::vector<int16_t> t(256);
    for (int c = 0; c < 256; ++c) t[c] = alaw_to_linear(static_cast<uint8_t>(c));
    return t;
  }();
  std::vector<int16_t> out(kSamples);
  for (auto _ : state) {
    const uint8_t* in = Codes().data();
    for (size_t i = 0; i < kSamples; ++i) out[i] = table[in[i]];
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kSamples));
}

void BM_Ours_MulawEncode(benchmark::State& state) {
  std::vector<uint8_t> out(kSamples);
  for (auto _ : state) {
    AudioConvertBuffer(out.data(), 0x0308, Linear().data(), 0x0108, kSamples);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kSamples));
}

void BM_SpanDsp_MulawEncode(benchmark::State& state) {
  std::vector<uint8_t> out(kSamples);
  for (auto _ : state) {
    const int16_t* in = Linear().data();
    for (size_t i = 0; i < kSamples; ++i) out[i] = linear_to_ulaw(in[i]);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kSamples));
}

}  // namespace

BENCHMARK(BM_Ours_AlawEncode);
BENCHMARK(BM_SpanDsp_AlawEncode);
BENCHMARK(BM_PlainTable_AlawEncode);
BENCHMARK(BM_Ours_AlawDecode);
BENCHMARK(BM_SpanDsp_AlawDecode);
BENCHMARK(BM_PlainTable_AlawDecode);
BENCHMARK(BM_Ours_MulawEncode);
BENCHMARK(BM_SpanDsp_MulawEncode);
BENCHMARK_MAIN();
