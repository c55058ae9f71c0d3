// Bounded string helpers for the program's fixed buffers: they always terminate and never
// overflow; a text too long for its buffer is cut, never inside a UTF-8 character.
#pragma once
#include <cstdarg>
#include <cstddef>

void CopyText(char* dest, size_t size, const char* src);
void AppendText(char* dest, size_t size, const char* src);
// snprintf that cuts; a name is never used as the format.
void FormatText(char* dest, size_t size, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
void AppendFormat(char* dest, size_t size, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
template <size_t N>
inline void CopyText(char (&dest)[N], const char* src) {
  CopyText(dest, N, src);
}
template <size_t N>
inline void AppendText(char (&dest)[N], const char* src) {
  AppendText(dest, N, src);
}
// The decimal value of the leading digits of [text, end); no digits give 0. Large values are
// capped (at ten million and more) rather than wrapped.
long LeadingNumber(const char* text, const char* end);
char UpperAscii(char c);
// The character that starts text (length bytes at most) as a message quotes it: its whole
// grapheme cluster (a UTF-8 character and the marks that join it), any other byte alone, a
// control byte as "?". Cut at a character's end to fit size; the bytes of text it stands for.
size_t QuotedCharacter(const char* text, size_t length, char* out, size_t size);

// Simple case folding (libutf8proc's data) of one character: the one-character fold where the
// full fold is one character; where it is longer, the lower-case form when that is a letter of
// such a fold too (U+1E9E to U+00DF), else the character itself (U+0130 stays).
char32_t FoldCase(char32_t c);
// Every character whose FoldCase is that of c (c among them), at most max of them into out; the
// count. The reverse table behind it is made at the first call.
int FoldAlike(char32_t c, char32_t* out, int max);
// Program texts (UTF-8, any other byte as itself) compared character by character after
// folding; a byte outside UTF-8 sorts after every character. -1, 0 or 1.
int CompareFoldedText(const char* a, size_t an, const char* b, size_t bn);
// Whether text starts with prefix when both are folded.
bool FoldedPrefix(const char* text, size_t length, const char* prefix, size_t prefixLength);
void UpperAsciiText(char* text);
// path with "-number" before the extension of its last component ("C:\T\DATA.LST" and 2 give
// "C:\T\DATA-2.LST"); false when that does not fit in out.
bool NumberedName(const char* path, int number, char* out, size_t outSize);
// Which characters of a name would make it look like another: bidi controls (U+061C, U+200E,
// U+200F, U+202A-U+202E, U+2066-U+2069), U+200B, U+2060, U+FEFF, any other format character of
// no width (U+2061, a tag) but in an emoji's sequence, and U+200C/U+200D unless they join:
// within an emoji sequence (no grapheme break after it), after a virama and before a letter (a
// conjunct), or U+200C between two Arabic letters. hidden[i] is set for chars[i]; a unit that is
// no character is passed as 0.
void MarkHiddenInName(const char32_t* chars, size_t count, bool* hidden);
