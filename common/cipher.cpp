// Blowfish (the published key schedule and block function) and the byte-wise stream
// mode with plaintext feedback that secrets are stored with.
#include "common/cipher.h"

#include <string.h>

#include <memory>

#include "common/cipher_settings.h"

// Expands a key into 18 P words and four S-boxes, then uses the block function as a byte-wise
// keystream source. Schedule mixes the key into the starting tables and replaces them by repeated
// BlowfishEncryptBlock calls, whose rounds rest on BlowfishF. BlowfishInit leaves the expanded
// state with its caller, while CipherBuffer builds its own for each call.
uint32_t BlowfishF(const BlowfishState* state, uint32_t x) {
  uint32_t a = x >> 24, b = (x >> 16) & 0xFF, c = (x >> 8) & 0xFF, d = x & 0xFF;
  return ((state->S[0][a] + state->S[1][b]) ^ state->S[2][c]) + state->S[3][d];
}

void BlowfishEncryptBlock(const BlowfishState* state, uint32_t* left, uint32_t* right) {
  uint32_t l = *left, r = *right;
  for (int i = 0; i < 16; ++i) {
    l ^= state->P[i];
    r ^= BlowfishF(state, l);
    uint32_t t = l;
    l = r;
    r = t;
  }
  uint32_t t = l;  // undo the last swap
  l = r;
  r = t;
  r ^= state->P[16];
  l ^= state->P[17];
  *left = l;
  *right = r;
}

namespace {

// The key schedule over the given fourth S-box.
void Schedule(BlowfishState* state, const uint8_t* key, size_t keyLength, const uint32_t* sbox3) {
  memcpy(state->P, kBlowfishInitialP, sizeof state->P);
  memcpy(state->S, kBlowfishInitialS, sizeof kBlowfishInitialS);
  memcpy(state->S[3], sbox3, sizeof state->S[3]);
  size_t at = 0;
  for (int i = 0; i < 18; ++i) {
    uint32_t word = 0;
    for (int b = 0; b < 4; ++b) {
      // Wraps round the key: with 16 bytes, P[4] takes bytes 0 to 3 again. A zero keyLength would
      // divide by zero, so both callers refuse it first.
      word = word << 8 | key[at];
      at = (at + 1) % keyLength;
    }
    state->P[i] ^= word;
  }
  // l and r run on from P into the S-boxes, and each encryption uses the entries already replaced,
  // so this order is fixed.
  uint32_t l = 0, r = 0;
  for (int i = 0; i < 18; i += 2) {
    BlowfishEncryptBlock(state, &l, &r);
    state->P[i] = l;
    state->P[i + 1] = r;
  }
  for (int s = 0; s < 4; ++s) {
    for (int i = 0; i < 256; i += 2) {
      BlowfishEncryptBlock(state, &l, &r);
      state->S[s][i] = l;
      state->S[s][i + 1] = r;
    }
  }
}

}  // namespace

void BlowfishInit(BlowfishState* state, const uint8_t* key, size_t keyLength) {
  if (!state || !key || keyLength == 0) return;
  CipherSettings settings;
  if (!CipherCurrentSettings(&settings)) return;
  Schedule(state, key, keyLength, settings.sbox3);
}

void CipherBuffer(const uint8_t* key, size_t keyLength, uint8_t* data, size_t length, int decipher) {
  if (!key || keyLength == 0 || !data || length == 0) return;
  CipherSettings settings;
  if (!CipherCurrentSettings(&settings)) return;
  std::unique_ptr<BlowfishState> state(new BlowfishState);
  Schedule(state.get(), key, keyLength, settings.sbox3);
  uint32_t l = settings.startLeft, r = settings.startRight;
  for (size_t i = 0; i < length; ++i) {
    BlowfishEncryptBlock(state.get(), &l, &r);
    uint8_t in = data[i];
    uint8_t out = in ^ static_cast<uint8_t>(r);
    data[i] = out;
    // The plaintext byte in either direction, which keeps both registers in step.
    uint8_t feedback = decipher ? out : in;
    // Must precede the change to r: with r 0x11223344 and feedback 0xAB, l takes in 0x11 and r
    // becomes 0x223344AB.
    l = l << 8 | r >> 24;
    r = r << 8 | feedback;
  }
  memset(state.get(), 0, sizeof(BlowfishState));
}
