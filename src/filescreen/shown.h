// What the text page shows of the file's bytes, unit by unit: a grapheme cluster (UTF-8 text
// mode) or one byte, and in the colour mode an SGR sequence (no cells) or an overstruck character.
// The page draws these units; the search in the colour mode matches the text they show.
// The units are read through any source of bytes: the view's windows, or a block in memory.
#pragma once
#include <cstdint>
#include <cstring>
#include <vector>

#include "filescreen/view.h"
#include "layer/cp437.h"
#include "layer/screen.h"

namespace shown {
constexpr uint8_t kBold = 1, kUnderline = 2, kBackspace = 0x08, kEscape = 0x1B;
constexpr uint64_t kLongestSgr = 64;  // longer runs of parameters are shown, not read

// One unit of the text at an offset.
struct Unit {
  char bytes[4 * kMaxClusterChars];
  int size;    // of bytes
  int length;  // bytes of the file it takes
  int cells;   // display width; 0 for a cluster of no width, left out
  bool lineEnd, tab;
  bool sgr;      // an SGR sequence: no cells, the colours change
  bool glyph;    // the byte mode's one byte: bytes[0] written as the cell's character
  uint8_t emph;  // overstrike: kBold, kUnderline
  // The file's bytes of the character shown (the one struck last, or the one under an
  // underscore): at + shownFrom, shownLength of them.
  int shownFrom, shownLength;
};

// A unit of one byte, its bytes[] left unwritten but for the first: the search reads units by
// the million, and the rest of the array is never read past size.
inline Unit ByteUnit(uint8_t b) {
  Unit u;
  u.bytes[0] = char(b);
  u.size = u.length = u.cells = u.shownLength = 1;
  u.lineEnd = b == kCR || b == kLF;
  u.tab = b == kTab;
  u.sgr = u.glyph = false;
  u.emph = 0;
  u.shownFrom = 0;
  return u;
}

// to becomes from, its cluster bytes copied only as far as they go (a unit is copied as often as
// it is read, and most hold one byte).
inline void TakeUnit(Unit& to, const Unit& from) {
  const int size = from.size;
  if (size == 1)
    to.bytes[0] = from.bytes[0];
  else
    memcpy(to.bytes, from.bytes, size_t(size));
  to.size = size;
  to.length = from.length;
  to.cells = from.cells;
  to.lineEnd = from.lineEnd;
  to.tab = from.tab;
  to.sgr = from.sgr;
  to.glyph = from.glyph;
  to.emph = from.emph;
  to.shownFrom = from.shownFrom;
  to.shownLength = from.shownLength;
}

inline bool SameCharacter(const Unit& a, const Unit& b) {
  if (a.size != b.size) return false;
  return a.size == 1 ? a.bytes[0] == b.bytes[0] : memcmp(a.bytes, b.bytes, size_t(a.size)) == 0;
}

// Bytes is read as bytes[offset], for offsets up to bytes.last and no further.
struct ViewBytes {
  uint64_t last = view.lastOffset;
  uint8_t operator[](uint64_t offset) const { return ByteAtOffset(offset); }
};
struct SpanBytes {
  const uint8_t* data;  // the byte at offset base
  uint64_t base, last;
  uint8_t operator[](uint64_t offset) const { return data[offset - base]; }
};

// ESC [ parameters m, all on the line: its length, or 0.
template <class Bytes>
int SgrLength(const Bytes& bytes, uint64_t at) {
  if (bytes[at] != kEscape || at + 2 > bytes.last || bytes[at + 1] != '[') return 0;
  for (uint64_t o = at + 2; o <= bytes.last && o - at < kLongestSgr; ++o) {
    const uint8_t b = bytes[o];
    if (b == 'm') return int(o - at + 1);
    if (!((b >= '0' && b <= '9') || b == ';' || b == ':')) return 0;
  }
  return 0;
}

template <class Bytes>
Unit TextUnitAt(const Bytes& bytes, uint64_t at, bool utf8) {
  const uint8_t b = bytes[at];
  Unit u = ByteUnit(b);
  if (!utf8) {
    u.glyph = true;
    return u;
  }
  // ASCII before ASCII, most of most text, is a cluster of its own.
  if (b < 0x80 && (at >= bytes.last || bytes[at + 1] < 0x80)) return u;
  if (u.lineEnd || u.tab) return u;
  // Character by character until the cluster ends: never into a line end, and only a few bytes
  // past the cluster are read.
  int have = 0;
  auto readCharacter = [&]() {
    if (at + uint64_t(have) > bytes.last) return false;
    const uint8_t first = bytes[at + uint64_t(have)];
    if (have > 0 && (first == kCR || first == kLF)) return false;
    const int need = Utf8SequenceLength(first) > 0 ? Utf8SequenceLength(first) : 1;
    if (have + need > int(sizeof u.bytes)) return false;
    u.bytes[have++] = char(first);
    for (int i = 1; i < need && at + uint64_t(have) <= bytes.last; ++i) {
      const uint8_t next = bytes[at + uint64_t(have)];
      if ((next & 0xC0) != 0x80) break;
      u.bytes[have++] = char(next);
    }
    return true;
  };
  readCharacter();
  size_t length = 0;
  int cells = FirstUtf8Cluster(u.bytes, size_t(have), &length);
  while (length == size_t(have) && readCharacter())
    cells = FirstUtf8Cluster(u.bytes, size_t(have), &length);
  uint32_t code;
  const bool valid = b < 0x80 || DecodeUtf8(reinterpret_cast<const unsigned char*>(u.bytes),
                                            size_t(have), &code) > 0;
  if (valid) {
    u.length = u.size = u.shownLength = int(length);
    u.cells = cells;
    return u;
  }
  // Not a character: the byte's own glyph, one cell.
  u.size = EncodeUtf8(kCp437ToUnicode[b], u.bytes);
  u.length = 1;
  return u;
}

template <class Bytes>
Unit UnitAt(const Bytes& bytes, uint64_t at, bool colours, bool utf8) {
  if (!colours) return TextUnitAt(bytes, at, utf8);
  if (int n = SgrLength(bytes, at)) {
    Unit u = ByteUnit(0);
    u.size = u.cells = u.shownLength = 0;
    u.length = n;
    u.sgr = true;
    return u;
  }
  Unit u = TextUnitAt(bytes, at, utf8);
  if (u.lineEnd || u.tab) return u;
  // Overstrike as nroff writes it: c BS c is bold, _ BS c underlined; the character struck last
  // is the one shown. A run (c BS c BS c) is one unit as well.
  uint64_t next = at + uint64_t(u.length);
  while (next < bytes.last && bytes[next] == kBackspace) {
    const uint8_t b = bytes[next + 1];
    if (b == kCR || b == kLF || b == kTab || b == kBackspace) break;
    Unit over = TextUnitAt(bytes, next + 1, utf8);
    over.shownFrom = int(next + 1 - at);
    const int length = int(next + 1 + uint64_t(over.length) - at);
    auto isUnderscore = [](const Unit& x) { return x.size == 1 && x.bytes[0] == '_'; };
    if (SameCharacter(over, u)) {
      over.emph = u.emph | kBold;
      TakeUnit(u, over);
    } else if (isUnderscore(u)) {
      over.emph = u.emph | kUnderline;
      TakeUnit(u, over);
    } else if (isUnderscore(over)) {  // c BS _, as some formatters write it
      u.emph |= kUnderline;
    } else {
      over.emph = u.emph;
      TakeUnit(u, over);
    }
    u.length = length;
    next = at + uint64_t(u.length);
  }
  return u;
}

// Whether every reading of units from an earlier boundary has one at x (x in (0, last]): after
// a line end; or between two ASCII bytes (one cluster each) where neither is a backspace and x
// cannot be inside an SGR sequence. Ordinary text has one every few bytes.
template <class Bytes>
bool SureBoundary(const Bytes& bytes, uint64_t x) {
  const uint8_t before = bytes[x - 1], at = bytes[x];
  if (before == kCR || before == kLF) return true;
  if (before >= 0x80 || at >= 0x80 || before == kBackspace || at == kBackspace) return false;
  return !((at >= '0' && at <= '9') || at == ';' || at == ':' || at == 'm' || at == '[');
}

// Searches for a sure boundary go no further than this; past it, the place itself is taken.
constexpr uint64_t kBoundaryReach = 4096;

// The first sure boundary in [x, min(x + reach, end)], end (a line end, or the file's end)
// counting as one; x when there is none.
template <class Bytes>
uint64_t BoundaryFrom(const Bytes& bytes, uint64_t x, uint64_t end) {
  if (x == 0 || x >= end) return x;
  const uint64_t limit = end - x > kBoundaryReach ? x + kBoundaryReach : end;
  for (uint64_t o = x; o < limit; ++o)
    if (SureBoundary(bytes, o)) return o;
  return limit == end ? end : x;
}

// The last sure boundary in [max(floor, x - reach), x], floor (a line start) counting as one;
// x when there is none.
template <class Bytes>
uint64_t BoundaryBefore(const Bytes& bytes, uint64_t x, uint64_t floor) {
  if (x <= floor || x > bytes.last) return x;
  const uint64_t low = x - floor > kBoundaryReach ? x - kBoundaryReach : floor;
  for (uint64_t o = x; o > low; --o)
    if (SureBoundary(bytes, o)) return o;
  return low == floor ? floor : x;
}

// The text a stretch of the file shows: its units' bytes, SGR sequences left out and an
// overstruck character as the one shown, with the way back to the file's offsets.
struct Piece {
  // count units from text[index] and the file's offset on, each taking unitLength bytes of the
  // file and showing unitShown bytes: 1 and 1 for bytes shown as they are.
  uint64_t index, offset;
  uint32_t count, unitLength, unitShown;
};
struct Text {
  std::vector<uint8_t> bytes;
  std::vector<Piece> pieces;
  uint64_t end = 0;  // the file offset after the last unit read

  void Clear() {
    bytes.clear();
    pieces.clear();
  }
  // The offset of the unit that shows bytes[i]; end for i at the text's end.
  uint64_t StartOf(uint64_t i) const;
  // The offset after the unit that shows bytes[e - 1].
  uint64_t EndOf(uint64_t e) const;
  // The first index whose unit starts at or after offset.
  uint64_t IndexOf(uint64_t offset) const;
};

// Appends the text of the units from `from` (a boundary) that start before stop, read from a
// span that holds them whole; utf8 as the UTF-8 text mode reads clusters.
void AppendText(const SpanBytes& bytes, uint64_t from, uint64_t stop, bool utf8, Text* text);
}  // namespace shown
