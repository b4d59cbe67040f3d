// The cipher for stored secrets: Blowfish driven as a byte-wise stream with plaintext
// feedback, symmetric (the decipher flag undoes what the call without it did).
//
// Three values belong to the installation, not the program: the 16-byte secret key,
// the 64-bit start register and the fourth S-box. They are read from the key file
// named by $ORVA_KEYFILE, else "orva.key" in the folder of the profile file; the file
// must be a regular file that only its owner can read and write (mode 0600). Its
// lines are "key=<32 hex digits>", "start=<16 hex digits>", "sbox3=<2048 hex digits>"
// (blank lines and '#' comments allowed). While no valid key file is found the secret
// routines refuse to run (CipherSettingsReady gives 0) rather than fall back to a
// built-in key.
#pragma once
#include <stddef.h>
#include <stdint.h>

struct BlowfishState {
  uint32_t P[18];
  uint32_t S[4][256];
};

// The installation's cipher settings.
struct CipherSettings {
  uint8_t key[16];
  uint32_t startLeft;
  uint32_t startRight;
  uint32_t sbox3[256];
};

// The published tables (P-array, S-boxes 0-2).
extern const uint32_t kBlowfishInitialP[18];
extern const uint32_t kBlowfishInitialS[3][256];

// Loads the key file on first use (and again after a failed attempt); 1 when settings
// are in effect. On failure the reason is logged once per distinct reason.
int CipherSettingsReady();
// The installation's 16-byte secret key, or null while no settings are in effect.
const uint8_t* CipherSecretKey();
// Puts settings into effect directly (null forgets them, so the next use reads the
// key file again). For installation tools and tests.
void CipherSetSettings(const CipherSettings* settings);
// Parses a key file; 1 when it is valid (including its permissions).
int CipherReadKeyFile(const char* path, CipherSettings* out);

// Transforms data in place: encipher (decipher 0) or decipher. Does nothing while no
// settings are in effect (callers check CipherSettingsReady first) or for length 0.
void CipherBuffer(const uint8_t* key, size_t keyLength, uint8_t* data, size_t length, int decipher);

// The stand-alone key schedule, block encryption and round function, over the
// published tables and the installation's fourth S-box.
void BlowfishInit(BlowfishState* state, const uint8_t* key, size_t keyLength);
void BlowfishEncryptBlock(const BlowfishState* state, uint32_t* left, uint32_t* right);
uint32_t BlowfishF(const BlowfishState* state, uint32_t x);
