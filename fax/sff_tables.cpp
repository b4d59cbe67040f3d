// The modified Huffman code tables of the SFF codec and the decode tables made from
// them by the compiler: the direct table indexed by code bits (one entry per code), the
// 13-bit window table that the line decoder uses to find a code in one lookup, and the
// table of white-black code pairs it tries first after a colour change to white. All
// are constant data: a reader starts without building anything, and only the table
// pages it looks at are ever loaded.
#include "fax/sff.h"
#include "fax/sff_decode_table.h"

namespace {

// A code written as its bits in transmission order, stored with the first bit in bit 0.
constexpr SFFCode C(uint16_t run, const char* bits) {
  // Builds the code from its text, so the tables below can be checked digit by digit. Character k
  // of bits becomes bit k of code: "0111" gives 2 + 4 + 8 = 14 with length 4. The length has to be
  // kept beside the value, since zeros at the end of a code leave the value unchanged.
  uint16_t code = 0, length = 0;
  for (; bits[length]; ++length)
    if (bits[length] == '1') code = static_cast<uint16_t>(code | (1u << length));
  return SFFCode{run, code, length};
}

}  // namespace

// Index 0 is white and 1 is black. In each half the first 64 entries must stay the runs 0 to 63 in
// order, because BuildTables takes them by index as the terminating codes. No code may begin
// another of its colour, or their windows would overwrite each other. An entry left zeroed would
// have length 0 and clear that colour's whole window table.
constexpr SFFCode SFFCodeTable[2][SFFCodesPerColor] = {
    // white
    {
        C(0, "00110101"), C(1, "000111"), C(2, "0111"), C(3, "1000"), C(4, "1011"), C(5, "1100"),
        C(6, "1110"), C(7, "1111"), C(8, "10011"), C(9, "10100"), C(10, "00111"), C(11, "01000"),
        C(12, "001000"), C(13, "000011"), C(14, "110100"), C(15, "110101"), C(16, "101010"), C(17, "101011"),
        C(18, "0100111"), C(19, "0001100"), C(20, "0001000"), C(21, "0010111"), C(22, "0000011"),
        C(23, "0000100"), C(24, "0101000"), C(25, "0101011"), C(26, "0010011"), C(27, "0100100"),
        C(28, "0011000"), C(29, "00000010"), C(30, "00000011"), C(31, "00011010"), C(32, "00011011"),
        C(33, "00010010"), C(34, "00010011"), C(35, "00010100"), C(36, "00010101"), C(37, "00010110"),
        C(38, "00010111"), C(39, "00101000"), C(40, "00101001"), C(41, "00101010"), C(42, "00101011"),
        C(43, "00101100"), C(44, "00101101"), C(45, "00000100"), C(46, "00000101"), C(47, "00001010"),
        C(48, "00001011"), C(49, "01010010"), C(50, "01010011"), C(51, "01010100"), C(52, "01010101"),
        C(53, "00100100"), C(54, "00100101"), C(55, "01011000"), C(56, "01011001"), C(57, "01011010"),
        C(58, "01011011"), C(59, "01001010"), C(60, "01001011"), C(61, "00110010"), C(62, "00110011"),
        C(63, "00110100"), C(64, "11011"), C(128, "10010"), C(192, "010111"), C(256, "0110111"),
        C(320, "00110110"), C(384, "00110111"), C(448, "01100100"), C(512, "01100101"), C(576, "01101000"),
        C(640, "01100111"), C(704, "011001100"), C(768, "011001101"), C(832, "011010010"),
        C(896, "011010011"), C(960, "011010100"), C(1024, "011010101"), C(1088, "011010110"),
        C(1152, "011010111"), C(1216, "011011000"), C(1280, "011011001"), C(1344, "011011010"),
        C(1408, "011011011"), C(1472, "010011000"), C(1536, "010011001"), C(1600, "010011010"),
        C(1664, "011000"), C(1728, "010011011"), C(1792, "00000001000"), C(1856, "00000001100"),
        C(1920, "00000001101"), C(1984, "000000010010"), C(2048, "000000010011"), C(2112, "000000010100"),
        C(2176, "000000010101"), C(2240, "000000010110"), C(2304, "000000010111"), C(2368, "000000011100"),
        C(2432, "000000011101"), C(2496, "000000011110"), C(2560, "000000011111"), C(4095, "000000000001"),
    },
    // black
    {
        C(0, "0000110111"), C(1, "010"), C(2, "11"), C(3, "10"), C(4, "011"), C(5, "0011"), C(6, "0010"),
        C(7, "00011"), C(8, "000101"), C(9, "000100"), C(10, "0000100"), C(11, "0000101"), C(12, "0000111"),
        C(13, "00000100"), C(14, "00000111"), C(15, "000011000"), C(16, "0000010111"), C(17, "0000011000"),
        C(18, "0000001000"), C(19, "00001100111"), C(20, "00001101000"), C(21, "00001101100"),
        C(22, "00000110111"), C(23, "00000101000"), C(24, "00000010111"), C(25, "00000011000"),
        C(26, "000011001010"), C(27, "000011001011"), C(28, "000011001100"), C(29, "000011001101"),
        C(30, "000001101000"), C(31, "000001101001"), C(32, "000001101010"), C(33, "000001101011"),
        C(34, "000011010010"), C(35, "000011010011"), C(36, "000011010100"), C(37, "000011010101"),
        C(38, "000011010110"), C(39, "000011010111"), C(40, "000001101100"), C(41, "000001101101"),
        C(42, "000011011010"), C(43, "000011011011"), C(44, "000001010100"), C(45, "000001010101"),
        C(46, "000001010110"), C(47, "000001010111"), C(48, "000001100100"), C(49, "000001100101"),
        C(50, "000001010010"), C(51, "000001010011"), C(52, "000000100100"), C(53, "000000110111"),
        C(54, "000000111000"), C(55, "000000100111"), C(56, "000000101000"), C(57, "000001011000"),
        C(58, "000001011001"), C(59, "000000101011"), C(60, "000000101100"), C(61, "000001011010"),
        C(62, "000001100110"), C(63, "000001100111"), C(64, "0000001111"), C(128, "000011001000"),
        C(192, "000011001001"), C(256, "000001011011"), C(320, "000000110011"), C(384, "000000110100"),
        C(448, "000000110101"), C(512, "0000001101100"), C(576, "0000001101101"), C(640, "0000001001010"),
        C(704, "0000001001011"), C(768, "0000001001100"), C(832, "0000001001101"), C(896, "0000001110010"),
        C(960, "0000001110011"), C(1024, "0000001110100"), C(1088, "0000001110101"), C(1152, "0000001110110"),
        C(1216, "0000001110111"), C(1280, "0000001010010"), C(1344, "0000001010011"),
        C(1408, "0000001010100"), C(1472, "0000001010101"), C(1536, "0000001011010"),
        C(1600, "0000001011011"), C(1664, "0000001100100"), C(1728, "0000001100101"), C(1792, "00000001000"),
        C(1856, "00000001100"), C(1920, "00000001101"), C(1984, "000000010010"), C(2048, "000000010011"),
        C(2112, "000000010100"), C(2176, "000000010101"), C(2240, "000000010110"), C(2304, "000000010111"),
        C(2368, "000000011100"), C(2432, "000000011101"), C(2496, "000000011110"), C(2560, "000000011111"),
        C(4095, "00000000000"),
    },
};

// Forty characters and the closing zero fill the array exactly; a longer text does not compile.
const char SFFCreatorText[41] = " created by ORVADM, KORRIDAN WORKS GmbH ";

namespace {

// Derives the three tables from SFFCodeTable in one pass over the codes and one over the
// white-black pairs.
constexpr SFFDecodeTables BuildTables() {
  // Slots that stay zero have length 0, which DecodeLineCodes takes as no code or no pair.
  SFFDecodeTables t{};
  for (int colour = 0; colour < 2; ++colour) {
    for (const SFFCode& c : SFFCodeTable[colour]) {
      // Black entries lie SFFDecodeIndexes behind the white ones. Two codes of a colour cannot
      // share a slot: equal values of different length would differ only by zeros at the end,
      // making one the beginning of the other. The window entry below keeps the run in its low 12
      // bits, enough for 4095, and the length above them.
      t.direct[colour * SFFDecodeIndexes + c.code] = SFFDecodeEntry{c.run, c.code, c.length};
      // Every 13-bit window whose first c.length bits are this code starts with it.
      for (uint32_t high = 0; high < (1u << (SFFDecodeBits - c.length)); ++high)
        t.window[colour][c.code | (high << c.length)] = static_cast<uint16_t>(c.run | c.length << 12);
    }
  }
  // Only white followed by black is paired, as DecodeLineCodes looks here only while the colour is
  // white.
  for (int w = 0; w < 64; ++w) {
    const SFFCode& white = SFFCodeTable[0][w];
    for (int b = 0; b < 64; ++b) {
      const SFFCode& black = SFFCodeTable[1][b];
      const int length = white.length + black.length;
      // A pair too long for the index keeps its zero entry, and the decoder then reads its codes
      // singly from the window table.
      if (length > SFFPairBits) continue;
      // The white code is sent first and so takes the low bits. White 2 (14, 4 bits) and black 3
      // (1, 2 bits) give 14 + 16 = 30, with length 6.
      const uint32_t bits = white.code | static_cast<uint32_t>(black.code) << white.length;
      // Both runs are below 64, so six bits hold each: white in bits 0 to 5, black in bits 6 to
      // 11, the joint length from bit 24.
      const uint32_t entry = static_cast<uint32_t>(white.run | black.run << 6 | length << 24);
      // The bits behind the pair may be anything, so each value of them gets the same entry.
      for (uint32_t high = 0; high < (1u << (SFFPairBits - length)); ++high) t.pair[bits | high << length] = entry;
    }
  }
  return t;
}

}  // namespace

// Being constexpr, this accepts only what the compiler can evaluate, so BuildTables and C must
// stay free of run-time work.
constexpr SFFDecodeTables SFFTables = BuildTables();

// The tables are made when the codec is compiled.
void SFFBuildDecodeTable() {}

// Gives the run of a code of exactly this length, or -1. White 3 is "1000", value 1: asking for 1
// with length 4 gives 3, with length 1 gives -1.
int SFFLookupCode(uint32_t code, int colour, int length) {
  if (colour < 0 || colour > 1 || code >= SFFDecodeIndexes) return -1;
  const SFFDecodeEntry& e = SFFTables.direct[colour * SFFDecodeIndexes + code];
  // Without the test for 0, a call with length 0 would match an empty slot and return run 0.
  return e.length != 0 && e.length == length ? e.run : -1;
}

// Bits count from the lowest of each byte, the order C stores codes in: index 10 is bit 2 of byte
// 1. The caller keeps index inside the data.
int SFFGetBit(const uint8_t* bytes, int index) { return (bytes[index >> 3] >> (index & 7)) & 1; }
