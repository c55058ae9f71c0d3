#include "layer/text.h"

#include <cstdio>
#include <cstring>

void CopyText(char* dest, size_t size, const char* src) {
  if (size == 0) return;
  size_t n = strnlen(src, size - 1);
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
  vsnprintf(dest, size, format, args);
  va_end(args);
}

void AppendFormat(char* dest, size_t size, const char* format, ...) {
  size_t used = strnlen(dest, size);
  if (used >= size) return;
  va_list args;
  va_start(args, format);
  vsnprintf(dest + used, size - used, format, args);
  va_end(args);
}

long LeadingNumber(const char* text, const char* end) {
  long value = 0;
  for (; text < end && *text >= '0' && *text <= '9'; ++text)
    if (value < 1000000) value = value * 10 + (*text - '0');
  return value;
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
