// bench-libs: orva_audio spandsp
// G.711 coding speed on one minute of 8 kHz samples, in memory, ours beside a peer
// compiled here with the same flags. Bulk: AudioConvertBuffer beside a plain table loop
// (the same table types as ours, a uint8_t[65536] encode table and an int16_t[256]
// decode table, filled from SpanDSP, in a function that is never inlined and gets its
// table as an argument, as ours does). Single samples: our exported per-sample
// routines beside SpanDSP's (spandsp/g711.h) behind a never-inlined call of the same
// shape. Before timing, all 65536 inputs and 256 codes must code alike three ways;
// every repetition's output is compared with the expected codes. mu-law encoding: ours
// is the classic 14-bit routine (the reference table in tests/fixtures/audio, made with
// python's audioop), with codes 0x00 and 0x01 kept off the line; SpanDSP's 16-bit
// routine puts 3 of every 1024 inputs one code away at segment steps and keeps 0x00
// and 0x01. So the plain mu-law table is the reference table, ours must equal it, and
// SpanDSP must stay within one code of it. Ratios are wall and CPU times (ours / peer),
// on two cores; the target (at most 1) is on the wall time.
#include <stdint.h>
#include <stdio.h>

#include <string>
#include <vector>

// clang-format off
#include <spandsp/telephony.h>
#include <spandsp/bit_operations.h>
#include <spandsp/g711.h>
// clang-format on

#include "bench/bench_ratio.h"
#include "dialog/framework/audio.h"

namespace {

constexpr size_t kSamples = 8000 * 60;

// The plain tables, filled from SpanDSP.
uint8_t gPlainAlawEncode[65536];
uint8_t gPlainMulawEncode[65536];
int16_t gPlainAlawDecode[256];
int16_t gPlainMulawDecode[256];

// A mu-law code as our encoder puts it on the line.
uint8_t OnTheLine(uint8_t mulaw) { return mulaw <= 0x01 ? 0x02 : mulaw; }

// The reference table: 65536 A-law codes, then 65536 mu-law codes, by unsigned pattern.
bool ReadReferenceTable(std::vector<uint8_t>& table) {
  const char* fixtures = getenv("ORVA_TEST_FIXTURES");
  std::string path = std::string(fixtures && *fixtures ? fixtures : ORVA_TEST_FIXTURES_DEFAULT) +
                     "/audio/g711_encode_reference.bin";
  table.assign(131072, 0);
  FILE* f = fopen(path.c_str(), "rb");
  bool ok = f && fread(table.data(), 1, table.size(), f) == table.size();
  if (f) fclose(f);
  if (!ok) fprintf(stderr, "g711_bench: cannot read %s\n", path.c_str());
  return ok;
}

bool FillPlainTables() {
  std::vector<uint8_t> reference;
  if (!ReadReferenceTable(reference)) return false;
  for (int u = 0; u < 65536; ++u) {
    int16_t s = static_cast<int16_t>(static_cast<uint16_t>(u));
    gPlainAlawEncode[u] = linear_to_alaw(s);
    gPlainMulawEncode[u] = OnTheLine(reference[65536 + u]);
  }
  for (int c = 0; c < 256; ++c) {
    gPlainAlawDecode[c] = alaw_to_linear(static_cast<uint8_t>(c));
    gPlainMulawDecode[c] = ulaw_to_linear(static_cast<uint8_t>(c));
  }
  return true;
}

// SpanDSP's mu-law code within one code of ours (same sign, neighbouring step).
bool WithinOneCode(uint8_t spanDsp, uint8_t ours) {
  int a = OnTheLine(spanDsp);
  return (a & 0x80) == (ours & 0x80) && (a - ours <= 1 && ours - a <= 1);
}

// The plain loops: one lookup a sample.
__attribute__((noipa)) void PlainEncode(const uint8_t* table, const int16_t* in, uint8_t* out, size_t n) {
  for (size_t i = 0; i < n; ++i) out[i] = table[static_cast<uint16_t>(in[i])];
}
__attribute__((noipa)) void PlainDecode(const int16_t* table, const uint8_t* in, int16_t* out, size_t n) {
  for (size_t i = 0; i < n; ++i) out[i] = table[in[i]];
}

// SpanDSP's per-sample routines behind a call, as ours sit behind one in the library.
__attribute__((noipa)) uint8_t SpanDspLinearToAlaw(int16_t s) { return linear_to_alaw(s); }
__attribute__((noipa)) uint8_t SpanDspLinearToMulaw(int16_t s) { return linear_to_ulaw(s); }
__attribute__((noipa)) int16_t SpanDspAlawToLinear(uint8_t c) { return alaw_to_linear(c); }
__attribute__((noipa)) int16_t SpanDspMulawToLinear(uint8_t c) { return ulaw_to_linear(c); }

// One loop of per-sample calls, the same for ours and SpanDSP's.
template <typename Out, typename In>
__attribute__((noipa)) void EachSample(Out (*code)(In), const In* in, Out* out, size_t n) {
  for (size_t i = 0; i < n; ++i) out[i] = code(in[i]);
}

// Every input and code alike through ours, SpanDSP's and the plain tables.
bool AllCodesAgree() {
  int wrong = 0;
  for (int u = 0; u < 65536; ++u) {
    int16_t s = static_cast<int16_t>(static_cast<uint16_t>(u));
    wrong += G711LinearToAlaw(s) != linear_to_alaw(s) || gPlainAlawEncode[u] != linear_to_alaw(s);
    wrong += G711LinearToMulaw(s) != gPlainMulawEncode[u] || !WithinOneCode(linear_to_ulaw(s), gPlainMulawEncode[u]);
  }
  for (int c = 0; c < 256; ++c) {
    uint8_t code = static_cast<uint8_t>(c);
    wrong += G711AlawToLinear(code) != alaw_to_linear(code) || gPlainAlawDecode[c] != alaw_to_linear(code);
    wrong += G711MulawToLinear(code) != ulaw_to_linear(code) || gPlainMulawDecode[c] != ulaw_to_linear(code);
  }
  if (wrong) fprintf(stderr, "g711_bench: %d inputs or codes differ between ours, SpanDSP and the tables\n", wrong);
  return wrong == 0;
}

std::vector<int16_t> LinearInput() {
  std::vector<int16_t> s(kSamples);
  uint32_t x = 12345;
  for (int16_t& v : s) {
    x = x * 1103515245u + 12345u;
    v = static_cast<int16_t>(x >> 16);
  }
  return s;
}

std::vector<uint8_t> CodeInput(const std::vector<int16_t>& linear) {
  std::vector<uint8_t> codes(linear.size());
  for (size_t i = 0; i < linear.size(); ++i) codes[i] = static_cast<uint8_t>(linear[i] ^ (linear[i] >> 8));
  return codes;
}

// Times `passes` runs of body over the input; the output must equal expected.
template <typename Out>
BenchSample Timed(int passes, std::vector<Out>& out, const std::vector<Out>& expected,
                  const std::function<void()>& body) {
  std::fill(out.begin(), out.end(), Out{});
  double start = BenchNow(), cpu = BenchThreadCpuNow();
  for (int p = 0; p < passes; ++p) body();
  double seconds = BenchNow() - start;
  cpu = BenchThreadCpuNow() - cpu;
  return {seconds, out == expected, cpu};
}

}  // namespace

int main(int argc, char** argv) {
  if (!BenchPinTwoCores()) return 1;
  int reps = BenchRepetitions(argc, argv, 21);
  bool quick = BenchQuick(argc, argv);
  int bulkPasses = quick ? 5 : 40;
  int samplePasses = quick ? 1 : 8;
  if (!FillPlainTables() || !AllCodesAgree()) return 1;
  const std::vector<int16_t> linear = LinearInput();
  const std::vector<uint8_t> codes = CodeInput(linear);
  const size_t n = linear.size();
  bool ok = true;

  struct Law {
    const char* name;
    AudioFormat format;
    const uint8_t* plainEncode;
    const int16_t* plainDecode;
    uint8_t (*oursEncode)(int16_t);
    int16_t (*oursDecode)(uint8_t);
    uint8_t (*spanDspEncode)(int16_t);
    int16_t (*spanDspDecode)(uint8_t);
  } laws[] = {
      {"A-law", kAudioFormatAlaw8k, gPlainAlawEncode, gPlainAlawDecode, G711LinearToAlaw, G711AlawToLinear,
       SpanDspLinearToAlaw, SpanDspAlawToLinear},
      {"mu-law", 0x0308, gPlainMulawEncode, gPlainMulawDecode, G711LinearToMulaw, G711MulawToLinear,
       SpanDspLinearToMulaw, SpanDspMulawToLinear},
  };
  for (const Law& law : laws) {
    std::string name = law.name;
    std::vector<uint8_t> encoded(n), expectedEncoded(n), spanDspEncoded(n);
    std::vector<int16_t> decoded(n), expectedDecoded(n);
    for (size_t i = 0; i < n; ++i) {
      spanDspEncoded[i] = law.spanDspEncode(linear[i]);
      expectedEncoded[i] = law.plainEncode[static_cast<uint16_t>(linear[i])];
      expectedDecoded[i] = law.spanDspDecode(codes[i]);
    }
    ok = BenchCompare(
             name + " encode, bulk: AudioConvertBuffer / plain table loop", reps, 1.0, "s",
             [&] {
               return Timed(bulkPasses, encoded, expectedEncoded, [&] {
                 AudioConvertBuffer(encoded.data(), law.format, linear.data(), kAudioFormatPcm8k,
                                    static_cast<int32_t>(n));
               });
             },
             [&] {
               return Timed(bulkPasses, encoded, expectedEncoded,
                            [&] { PlainEncode(law.plainEncode, linear.data(), encoded.data(), n); });
             }) &&
         ok;
    ok = BenchCompare(
             name + " decode, bulk: AudioConvertBuffer / plain table loop", reps, 1.0, "s",
             [&] {
               return Timed(bulkPasses, decoded, expectedDecoded, [&] {
                 AudioConvertBuffer(decoded.data(), kAudioFormatPcm8k, codes.data(), law.format,
                                    static_cast<int32_t>(n));
               });
             },
             [&] {
               return Timed(bulkPasses, decoded, expectedDecoded,
                            [&] { PlainDecode(law.plainDecode, codes.data(), decoded.data(), n); });
             }) &&
         ok;
    ok = BenchCompare(
             name + " encode, per sample: ours / SpanDSP", reps, 1.0, "s",
             [&] {
               return Timed(samplePasses, encoded, expectedEncoded,
                            [&] { EachSample(law.oursEncode, linear.data(), encoded.data(), n); });
             },
             [&] {
               return Timed(samplePasses, encoded, spanDspEncoded,
                            [&] { EachSample(law.spanDspEncode, linear.data(), encoded.data(), n); });
             }) &&
         ok;
    ok = BenchCompare(
             name + " decode, per sample: ours / SpanDSP", reps, 1.0, "s",
             [&] {
               return Timed(samplePasses, decoded, expectedDecoded,
                            [&] { EachSample(law.oursDecode, codes.data(), decoded.data(), n); });
             },
             [&] {
               return Timed(samplePasses, decoded, expectedDecoded,
                            [&] { EachSample(law.spanDspDecode, codes.data(), decoded.data(), n); });
             }) &&
         ok;
  }
  return ok ? 0 : 1;
}
