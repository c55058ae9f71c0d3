// Code page 437: the glyph of every byte, and the conversions to and from UTF-8.
#pragma once
#include <cstddef>
#include <cstdint>

extern const uint16_t kCp437ToUnicode[256];

// The CP437 byte of a text character (printable ASCII and the upper half), or -1. Control
// glyphs are not text characters, so names and typed text never turn into control bytes.
int Cp437FromUnicode(uint32_t code);
// The byte whose glyph is this character, control glyphs included, or -1.
int Cp437GlyphFromUnicode(uint32_t code);
// UTF-8 of a character up to 0x10FFFF; the byte count.
int EncodeUtf8(uint32_t code, char out[4]);
// The byte count of the UTF-8 sequence this byte leads: 1 for ASCII, 0 for a byte that leads
// none (a continuation byte, 0xC0, 0xC1, 0xF5 to 0xFF).
constexpr int Utf8SequenceLength(unsigned char lead) {
  return lead < 0x80   ? 1
         : lead < 0xC2 ? 0
         : lead < 0xE0 ? 2
         : lead < 0xF0 ? 3
         : lead < 0xF5 ? 4
                       : 0;
}
// Decodes one character as RFC 3629 has it (no overlong form, surrogate or value past U+10FFFF):
// its byte count; 0 when the text ends inside a sequence that is valid so far; -1 when invalid,
// as early as the first byte that makes it so.
int DecodeUtf8(const unsigned char* text, size_t length, uint32_t* code);
