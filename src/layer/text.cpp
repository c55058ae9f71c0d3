#include "layer/text.h"

#include <utf8proc.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include "layer/cp437.h"

namespace {
// Where a text cut at n bytes ends without a character's first bytes: a UTF-8 sequence that the
// cut left incomplete goes whole.
size_t WholeCharacters(const char* text, size_t n) {
  for (size_t back = 1; back <= 3 && back <= n; ++back) {
    unsigned char c = static_cast<unsigned char>(text[n - back]);
    if ((c & 0xC0) == 0x80) continue;
    return size_t(Utf8SequenceLength(c)) > back ? n - back : n;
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

long LeadingNumber(const char* text, const char* end) {
  long value = 0;
  for (; text < end && *text >= '0' && *text <= '9'; ++text)
    if (value < 1000000) value = value * 10 + (*text - '0');
  return value;
}

char UpperAscii(char c) {
  return (c >= 'a' && c <= 'z') ? char(c - 32) : c;
}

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

namespace {
// The full case fold of c: its length, the characters in out.
int FullFold(char32_t c, utf8proc_int32_t out[4]) {
  utf8proc_int32_t last = 0;
  utf8proc_ssize_t n =
      utf8proc_decompose_char(utf8proc_int32_t(c), out, 4, UTF8PROC_CASEFOLD, &last);
  return n > 0 && n <= 4 ? int(n) : 0;
}

// The next unit of a program text: a character, or a byte outside UTF-8 as 0x110000 + byte.
uint32_t NextUnit(const unsigned char* s, size_t n, size_t* at) {
  uint32_t code;
  int k = DecodeUtf8(s + *at, n - *at, &code);
  if (k <= 0) return 0x110000u + s[(*at)++];
  *at += size_t(k);
  return FoldCase(char32_t(code));
}
}  // namespace

char32_t FoldCase(char32_t c) {
  if (c < 0x80) return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c;
  utf8proc_int32_t fold[4];
  int n = FullFold(c, fold);
  if (n == 1) return char32_t(fold[0]);
  if (n == 0) return c;
  char32_t lower = char32_t(utf8proc_tolower(utf8proc_int32_t(c)));
  return lower != c && FullFold(lower, fold) > 1 ? lower : c;
}

int FoldAlike(char32_t c, char32_t* out, int max) {
  // (fold, character) for each character that folds to another, in order: some 1,500 pairs.
  // Only a character with case-folding data can fold to another.
  static const std::vector<std::pair<char32_t, char32_t>> folded = [] {
    std::vector<std::pair<char32_t, char32_t>> pairs;
    for (char32_t x = 0; x < 0x110000; ++x) {
      if (x == 0xD800) x = 0xE000;
      if (utf8proc_get_property(utf8proc_int32_t(x))->casefold_seqindex == UINT16_MAX) continue;
      const char32_t f = FoldCase(x);
      if (f != x) pairs.push_back({f, x});
    }
    std::sort(pairs.begin(), pairs.end());
    return pairs;
  }();
  const char32_t f = FoldCase(c);
  int n = 0;
  if (FoldCase(f) == f && n < max) out[n++] = f;
  auto range = std::equal_range(folded.begin(), folded.end(), std::pair<char32_t, char32_t>{f, 0},
                                [](const auto& a, const auto& b) { return a.first < b.first; });
  for (auto it = range.first; it != range.second && n < max; ++it) out[n++] = it->second;
  return n;
}

int CompareFoldedText(const char* a, size_t an, const char* b, size_t bn) {
  const auto* sa = reinterpret_cast<const unsigned char*>(a);
  const auto* sb = reinterpret_cast<const unsigned char*>(b);
  size_t i = 0, j = 0;
  while (i < an && j < bn) {
    uint32_t x, y;
    if ((sa[i] | sb[j]) < 0x80) {  // most names are ASCII, and a sort of a million compares often
      x = FoldCase(sa[i++]);
      y = FoldCase(sb[j++]);
    } else {
      x = NextUnit(sa, an, &i);
      y = NextUnit(sb, bn, &j);
    }
    if (x != y) return x < y ? -1 : 1;
  }
  return i < an ? 1 : j < bn ? -1 : 0;
}

bool FoldedPrefix(const char* text, size_t length, const char* prefix, size_t prefixLength) {
  const auto* st = reinterpret_cast<const unsigned char*>(text);
  const auto* sp = reinterpret_cast<const unsigned char*>(prefix);
  size_t i = 0, j = 0;
  while (j < prefixLength) {
    if (i >= length) return false;
    if (NextUnit(st, length, &i) != NextUnit(sp, prefixLength, &j)) return false;
  }
  return true;
}

size_t QuotedCharacter(const char* text, size_t length, char* out, size_t size) {
  if (size == 0) return 0;
  out[0] = 0;
  if (length == 0 || size < 2) return 0;
  const auto* bytes = reinterpret_cast<const unsigned char*>(text);
  uint32_t code;
  int n = DecodeUtf8(bytes, length, &code);
  if (n <= 0 || code < 0x20 || code == 0x7F) {
    out[0] = bytes[0] < 0x20 || bytes[0] == 0x7F ? '?' : text[0];
    out[1] = 0;
    return 1;
  }
  size_t used = size_t(n);
  if (used >= size) {
    out[0] = '?';
    out[1] = 0;
    return used;
  }
  utf8proc_int32_t state = 0;
  for (uint32_t last = code; used < length;) {
    int k = DecodeUtf8(bytes + used, length - used, &code);
    if (k <= 0) break;
    if (utf8proc_grapheme_break_stateful(utf8proc_int32_t(last), utf8proc_int32_t(code), &state))
      break;
    if (used + size_t(k) >= size) break;
    used += size_t(k);
    last = code;
  }
  memcpy(out, text, used);
  out[used] = 0;
  return used;
}

namespace {
bool IsBidiControl(char32_t c) {
  return c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) ||
         (c >= 0x2066 && c <= 0x2069);
}

bool IsLetter(char32_t c) {
  utf8proc_category_t k = utf8proc_category(utf8proc_int32_t(c));
  return k >= UTF8PROC_CATEGORY_LU && k <= UTF8PROC_CATEGORY_LO;
}

bool IsArabicLetter(char32_t c) {
  return IsLetter(c) &&
         utf8proc_get_property(utf8proc_int32_t(c))->bidi_class == UTF8PROC_BIDI_CLASS_AL;
}

// A joiner or non-joiner that joins what is on its two sides.
bool Joins(const char32_t* chars, size_t count, size_t i, bool breakAfter) {
  if (i == 0 || i + 1 >= count || chars[i - 1] == 0 || chars[i + 1] == 0) return false;
  char32_t before = chars[i - 1], after = chars[i + 1];
  if (chars[i] == 0x200D && !breakAfter) return true;
  if (utf8proc_get_property(utf8proc_int32_t(before))->combining_class == 9 && IsLetter(after))
    return true;
  return chars[i] == 0x200C && IsArabicLetter(before) && IsArabicLetter(after);
}
}  // namespace

void MarkHiddenInName(const char32_t* chars, size_t count, bool* hidden) {
  utf8proc_int32_t state = 0;
  bool breakBefore = true;
  char32_t base = 0;  // the first character of the cluster
  for (size_t i = 0; i < count; ++i) {
    char32_t c = chars[i];
    // The break between this character and the next, by the whole name's grapheme rules.
    bool breakAfter = true;
    if (i + 1 < count && c != 0 && chars[i + 1] != 0)
      breakAfter = utf8proc_grapheme_break_stateful(utf8proc_int32_t(c),
                                                    utf8proc_int32_t(chars[i + 1]), &state);
    else
      state = 0;
    if (breakBefore) base = c;
    bool joiner = c == 0x200C || c == 0x200D;
    // Any other format character of no width shows nowhere, but the tags of an emoji's
    // sequence (a flag of a region) are part of what it shows.
    bool emoji = c != base && utf8proc_get_property(utf8proc_int32_t(base))->boundclass ==
                                  UTF8PROC_BOUNDCLASS_EXTENDED_PICTOGRAPHIC;
    bool invisible = c == 0x200B || c == 0x2060 || c == 0xFEFF ||
                     (!joiner && c != 0 && !emoji &&
                      utf8proc_category(utf8proc_int32_t(c)) == UTF8PROC_CATEGORY_CF &&
                      utf8proc_charwidth(utf8proc_int32_t(c)) == 0);
    hidden[i] = IsBidiControl(c) || invisible || (joiner && !Joins(chars, count, i, breakAfter));
    breakBefore = breakAfter;
  }
}
