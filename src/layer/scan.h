// Byte scans of memory at the widest compare the processor offers, with a portable loop where the
// compiler has no vectors. None reads outside the bytes it is given.
#pragma once
#include <cstdint>

// Line ends in bytes[0, length): a CR, or an LF whose byte before is not a CR; `before` is the
// byte before bytes[0].
uint64_t ScanLineEnds(const uint8_t* bytes, uint64_t length, uint8_t before);
// The first i in [from, to) with bytes[i] a CR or an LF, or to.
uint64_t ScanLineEndByte(const uint8_t* bytes, uint64_t from, uint64_t to);

// Two bytes a candidate must show before it is compared whole: the test for each k is
// (bytes[i + at[k]] | mask[k]) == value[k].
struct BytePairKey {
  uint64_t at[2];
  uint8_t mask[2], value[2];
};
// The first i in [from, to) that passes both tests of the key, or to. The bytes at
// i + at[k] are read for every i below to.
uint64_t ScanBytePair(const uint8_t* bytes, uint64_t from, uint64_t to, const BytePairKey& key);

// A text looked for whole: the candidates that pass the pair's tests are compared byte by byte,
// with fold a byte 'a'..'z' of the memory as its upper case (the text is then in upper case).
constexpr uint64_t kMostScanText = 64;
struct TextKey {
  BytePairKey pair;  // its indexes below length
  const uint8_t* text;
  uint64_t length;  // 1..kMostScanText
  bool fold;
};
// The first i in [from, to) where the text lies at bytes[i], or to. The bytes from i up to
// i + length may be read for every i below to.
uint64_t ScanText(const uint8_t* bytes, uint64_t from, uint64_t to, const TextKey& key);

// Tests only: 0 the portable loop, 16, 32 or 64 the vector width, -1 the processor's best, for
// scans of every length (left alone, short scans take 16 until a long one has asked the
// processor). A width the processor or the build lacks falls back to the next one below; the
// width taken is returned.
int ForceScanWidth(int width);
