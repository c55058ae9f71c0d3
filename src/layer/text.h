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
char UpperAscii(char c);
void UpperAsciiText(char* text);
// path with "-number" before the extension of its last component ("C:\T\DATA.LST" and 2 give
// "C:\T\DATA-2.LST"); false when that does not fit in out.
bool NumberedName(const char* path, int number, char* out, size_t outSize);
