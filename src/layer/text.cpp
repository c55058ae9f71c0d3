#include "layer/text.h"

#include <cstdio>
#include <cstring>

namespace {
// Where a text cut at n bytes ends without a character's first bytes: a UTF-8 sequence that the
// cut left incomplete goes whole.
size_t WholeCharacters(const char* text, size_t n) {
  for (size_t back = 1; back <= 3 && back <= n; ++back) {
    unsigned char c = static_cast<unsigned char>(text[n - back]);
    if ((c & 0xC0) == 0x80) continue;
    size_t need = c >= 0xF0 && c <= 0xF4  ? 4
                  : c >= 0xE0 && c < 0xF0 ? 3
                  : c >= 0xC2 && c < 0xE0 ? 2
                                          : 0;
    return need > back ? n - back : n;
  }
  return n;
}

// After a write of full bytes into size: a cut one ends on a whole character.
void MendCut(char* dest, size_t size, size_t full) {
  if (size == 0 || full < size) return;
  dest[WholeCharacters(dest, strlen(dest))] = 0;
}
}  // namespace

void CopyText(char* dest, size_t size, const char* src) {
  if (size == 0) return;
  size_t n = strnlen(src, size - 1);
  if (n == size - 1 && src[n]) n = WholeCharacters(src, n);
  memmove(dest, src, n);
  dest[n] = 0;
}

void AppendText(char* dest, size_t size, const char* src) {
  size_t used = strnlen(dest, size);
  if (used >= size) return;
  CopyText(dest + used, size - used, src);
}

void FormatText(char* dest, size_t size, const char* format, ...) {
  va_list args;
  va_start(args, format);
  int n = vsnprintf(dest, size, format, args);
  va_end(args);
  if (n > 0) MendCut(dest, size, size_t(n));
}

void AppendFormat(char* dest, size_t size, const char* format, ...) {
  size_t used = strnlen(dest, size);
  if (used >= size) return;
  va_list args;
  va_start(args, format);
  int n = vsnprintf(dest + used, size - used, format, args);
  va_end(args);
  if (n > 0) MendCut(dest + used, size - used, size_t(n));
}

char UpperAscii(char c) { return (c >= 'a' && c <= 'z') ? char(c - 32) : c; }

void UpperAsciiText(char* text) {
  for (; *text; ++text) *text = UpperAscii(*text);
}

bool NumberedName(const char* path, int number, char* out, size_t outSize) {
  const char* base = path;
  for (const char* p = path; *p; ++p)
    if (*p == '\\' || *p == '/' || (*p == ':' && p == path + 1)) base = p + 1;
  const char* dot = strrchr(base, '.');
  size_t stem = dot ? size_t(dot - path) : strlen(path);
  int n = snprintf(out, outSize, "%.*s-%d%s", int(stem), path, number, dot ? dot : "");
  return n >= 0 && size_t(n) < outSize;
}
