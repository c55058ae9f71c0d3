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
// Decodes one character: its byte count, 0 when the text ends inside it, -1 when invalid.
int DecodeUtf8(const unsigned char* text, size_t length, uint32_t* code);
