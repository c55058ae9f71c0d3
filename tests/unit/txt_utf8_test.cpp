// The one UTF-8 decoder and its sequence length: RFC 3629's well-formed sequences, decided as
// early as a byte makes a sequence invalid.
#include <gtest/gtest.h>
#include <utf8proc.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "layer/cp437.h"

namespace {
struct Case {
  const char* bytes;
  int result;  // DecodeUtf8's: the byte count, 0 cut short while valid so far, -1 invalid
  uint32_t code;
};

const Case kCases[] = {
    {"A", 1, 0x41},
    {"\x7F", 1, 0x7F},
    {"\x80", -1, 0},  // continuation bytes lead nothing
    {"\xBF", -1, 0},
    {"\xC0", -1, 0},  // 0xC0 and 0xC1 lead only overlong forms of ASCII
    {"\xC0\x80", -1, 0},
    {"\xC1\xBF", -1, 0},
    {"\xC2", 0, 0},
    {"\xC2\x80", 2, 0x80},
    {"\xC2\x41", -1, 0},
    {"\xDF\xBF", 2, 0x7FF},
    {"\xE0", 0, 0},
    {"\xE0\x80", -1, 0},  // overlong three-byte forms
    {"\xE0\x80\x80", -1, 0},
    {"\xE0\x9F\xBF", -1, 0},
    {"\xE0\xA0", 0, 0},
    {"\xE0\xA0\x80", 3, 0x800},
    {"\xE2\x82", 0, 0},
    {"\xE2\x82\x41", -1, 0},
    {"\xE2\x82\xAC", 3, 0x20AC},
    {"\xED\x9F\xBF", 3, 0xD7FF},
    {"\xED\xA0", -1, 0},  // surrogates
    {"\xED\xA0\x80", -1, 0},
    {"\xED\xBF\xBF", -1, 0},
    {"\xEE\x80\x80", 3, 0xE000},
    {"\xEF\xBF\xBF", 3, 0xFFFF},
    {"\xF0\x80\x80\x80", -1, 0},  // overlong four-byte forms
    {"\xF0\x8F\xBF\xBF", -1, 0},
    {"\xF0\x90\x80", 0, 0},
    {"\xF0\x90\x80\x80", 4, 0x10000},
    {"\xF0\x9F\x98\x80", 4, 0x1F600},
    {"\xF0\x9F\x98\x41", -1, 0},
    {"\xF4\x8F\xBF\xBF", 4, 0x10FFFF},
    {"\xF4\x90", -1, 0},  // past U+10FFFF
    {"\xF4\x90\x80\x80", -1, 0},
    {"\xF5", -1, 0},
    {"\xF5\x80\x80\x80", -1, 0},
    {"\xF6\x80\x80\x80", -1, 0},
    {"\xF7\xBF\xBF\xBF", -1, 0},
    {"\xF8\x88\x80\x80\x80", -1, 0},
    {"\xFF", -1, 0},
};

std::string Hex(const std::string& bytes) {
  std::string out;
  char two[4];
  for (unsigned char b : bytes) {
    snprintf(two, sizeof two, "%02X ", b);
    out += two;
  }
  return out;
}
}  // namespace

TEST(TxtUtf8, DecodesTheEdgeBytesAsRfc3629Has) {
  for (const Case& c : kCases) {
    const std::string bytes = c.bytes;
    uint32_t code = 0xDEAD;
    const int result =
        DecodeUtf8(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), &code);
    EXPECT_EQ(result, c.result) << Hex(bytes);
    if (c.result > 0) {
      EXPECT_EQ(code, c.code) << Hex(bytes);
    }
    // What follows changes nothing about a whole or an invalid sequence.
    if (c.result != 0) {
      const std::string more = bytes + "\x80\x80\x80\x80";
      EXPECT_EQ(DecodeUtf8(reinterpret_cast<const unsigned char*>(more.data()), more.size(), &code),
                c.result)
          << Hex(more);
    }
  }
  uint32_t code;
  EXPECT_EQ(DecodeUtf8(reinterpret_cast<const unsigned char*>(""), 0, &code), 0);
}

TEST(TxtUtf8, SequenceLengthOfEveryLeadByte) {
  for (int b = 0; b < 0x100; ++b) {
    const int expected = b < 0x80   ? 1
                         : b < 0xC2 ? 0
                         : b < 0xE0 ? 2
                         : b < 0xF0 ? 3
                         : b < 0xF5 ? 4
                                    : 0;
    EXPECT_EQ(Utf8SequenceLength(uint8_t(b)), expected) << std::hex << b;
  }
}

// Every character's encoding decodes back whole, and each of its beginnings is cut short.
TEST(TxtUtf8, EveryCharacterRoundTrips) {
  for (uint32_t c = 0; c <= 0x10FFFF; ++c) {
    if (c == 0xD800) c = 0xE000;
    unsigned char bytes[4];
    const int n = EncodeUtf8(c, reinterpret_cast<char*>(bytes));
    uint32_t code = 0;
    ASSERT_EQ(DecodeUtf8(bytes, size_t(n), &code), n) << std::hex << c;
    ASSERT_EQ(code, c);
    ASSERT_EQ(Utf8SequenceLength(bytes[0]), n);
    for (int cut = 1; cut < n; ++cut) ASSERT_EQ(DecodeUtf8(bytes, size_t(cut), &code), 0) << c;
  }
}

// The decoder took the place of libutf8proc's in the drawing and the folded compares: on whole
// texts they agree on what is a character, and on which.
TEST(TxtUtf8, AgreesWithUtf8procOnWholeSequences) {
  const unsigned char kLater[] = {0x41, 0x80, 0x8F, 0x90, 0xBF, 0xC0};
  for (int lead = 0x80; lead < 0x100; ++lead)
    for (int second = 0; second < 0x100; ++second)
      for (unsigned char third : kLater)
        for (unsigned char fourth : kLater) {
          const unsigned char bytes[] = {uint8_t(lead), uint8_t(second), third, fourth};
          uint32_t code = 0;
          utf8proc_int32_t theirs = -1;
          const int ours = DecodeUtf8(bytes, 4, &code);
          const utf8proc_ssize_t k = utf8proc_iterate(bytes, 4, &theirs);
          ASSERT_EQ(ours > 0 ? ours : -1, k > 0 ? int(k) : -1)
              << Hex(std::string(reinterpret_cast<const char*>(bytes), 4));
          if (ours > 0) {
            ASSERT_EQ(code, uint32_t(theirs));
          }
        }
}
