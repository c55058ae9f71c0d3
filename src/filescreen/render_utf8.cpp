// The File Screen's UTF-8 text mode: a grapheme cluster takes its display width, and a byte
// outside a valid sequence is its CP437 glyph, as in the byte mode.
// Rows are laid out by file offsets, so a sequence across a window boundary is one character.
#include <cstring>
#include <string>

#include "filescreen/filescreen.h"
#include "filescreen/view.h"
#include "layer/cp437.h"
#include "layer/platform.h"
#include "layer/screen.h"
#include "state/state.h"

namespace {
// One unit of the text at an offset: a whole grapheme cluster or one byte.
struct Unit {
  char bytes[4 * kMaxClusterChars];
  int size;    // of bytes
  int length;  // bytes of the file it takes
  int cells;   // display width; 0 for a cluster of no width, left out
  bool lineEnd, tab;
};

Unit UnitAt(uint64_t at) {
  Unit u{};
  uint8_t b = ByteAtOffset(at);
  u.length = u.size = 1;
  u.lineEnd = b == kCR || b == kLF;
  u.tab = b == kTab;
  u.bytes[0] = char(b);
  u.cells = 1;
  // ASCII before ASCII, most of most text, is a cluster of its own.
  if (b < 0x80 && (at >= view.lastOffset || ByteAtOffset(at + 1) < 0x80)) return u;
  if (u.lineEnd || u.tab) return u;
  // Character by character until the cluster ends: never into a line end, and only a few bytes
  // past the cluster are read.
  int have = 0;
  auto readCharacter = [&]() {
    if (at + uint64_t(have) > view.lastOffset) return false;
    uint8_t first = ByteAtOffset(at + uint64_t(have));
    if (have > 0 && (first == kCR || first == kLF)) return false;
    int need = Utf8SequenceLength(first) > 0 ? Utf8SequenceLength(first) : 1;
    if (have + need > int(sizeof u.bytes)) return false;
    u.bytes[have++] = char(first);
    for (int i = 1; i < need && at + uint64_t(have) <= view.lastOffset; ++i) {
      uint8_t next = ByteAtOffset(at + uint64_t(have));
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
  bool valid = b < 0x80 ||
               DecodeUtf8(reinterpret_cast<const unsigned char*>(u.bytes), size_t(have), &code) > 0;
  if (valid) {
    u.length = u.size = int(length);
    u.cells = cells;
    return u;
  }
  // Not a character: the byte's own glyph, one cell.
  u.size = EncodeUtf8(kCp437ToUnicode[b], u.bytes);
  u.length = 1;
  return u;
}

// After a row that ended at its last column without wrap: on at the line end, past it.
uint64_t PastLineEnd(uint64_t at) {
  uint64_t end = NextLineEndAfter(at == 0 ? 0 : at - 1);
  if (at <= view.lastOffset) {
    uint8_t b = ByteAtOffset(at);
    if (b == kCR || b == kLF) end = at;
  }
  if (end > view.lastOffset) return end;
  uint8_t b = ByteAtOffset(end);
  if (b == kCR && end < view.lastOffset && ByteAtOffset(end + 1) == kLF) return end + 2;
  return end + 1;
}
}  // namespace

void DrawUtf8TextRows() {
  uint32_t keepWindow = view.curWindow;
  const bool tabs = IsSet(Mode::Tabs), wrap = IsSet(Mode::LineWrap);
  const uint64_t tab = tabSize ? tabSize : 1;
  uint64_t at = OffsetOf(view.topPos);
  for (int row = 2; row < statusRow; ++row) {
    int c = 0;
    // Sideways: the cells scrolled off are passed over; a wide character cut by the edge shows
    // its visible half as a blank.
    uint64_t s = 0;
    while (view.leftCol > 0 && at <= view.lastOffset && s < view.leftCol) {
      Unit u = UnitAt(at);
      if (u.lineEnd) break;
      uint64_t w = u.tab && tabs ? tab - (s % tab) : uint64_t(u.cells);
      if (s + w > view.leftCol) {
        c = int(s + w - view.leftCol);
        DrawFill(row, 0, c, ' ');
      }
      s += w;
      at += uint64_t(u.length);
    }
    while (at <= view.lastOffset) {
      Unit u = UnitAt(at);
      if (u.lineEnd) {
        at = PastLineEnd(at);
        break;
      }
      int w = u.tab && tabs ? int(tab - (uint64_t(c) % tab)) : u.cells;
      if (u.tab && tabs && c + w > lastCol) w = lastCol - c;
      if (c + w > lastCol) {
        // A character that does not fit whole: the next row starts with it, or the line is left.
        if (!wrap) at = PastLineEnd(at);
        break;
      }
      // Each cluster in its own cells, so that what is drawn is what was measured.
      if (u.tab && tabs)
        DrawFill(row, c, w, ' ');
      else if (w > 0)
        DrawUtf8(row, c, w, u.bytes, size_t(u.size));
      for (int i = 0; i < w; ++i) NoteShownOffset(row, c + i, at);
      c += w;
      at += uint64_t(u.length);
      if (c >= lastCol) {
        if (!wrap) at = PastLineEnd(at);
        break;
      }
    }
    DrawFill(row, c, lastCol - c, ' ');
  }
  RestoreWindow(keepWindow);
}

uint64_t Utf8TextCells(uint64_t lineStart, uint64_t at) {
  const bool tabs = IsSet(Mode::Tabs);
  const uint64_t tab = tabSize ? tabSize : 1;
  uint64_t c = 0;
  for (uint64_t o = lineStart; o < at && o <= view.lastOffset;) {
    Unit u = UnitAt(o);
    c += u.tab && tabs ? tab - c % tab : uint64_t(u.cells);
    o += uint64_t(u.length);
  }
  return c;
}

bool StartsAsUtf8Text() {
  if (!LocaleTextIsUtf8()) return false;
  const uint8_t* bytes = HeldWindow(0);
  uint64_t n = view.fileSize < kWindowBytes ? view.fileSize : kWindowBytes;
  for (uint64_t i = 0; i < n;) {
    // Plain ASCII, most of most text, is valid eight bytes at a time.
    uint64_t eight;
    while (i + 8 <= n && (memcpy(&eight, bytes + i, 8), (eight & 0x8080808080808080ull) == 0))
      i += 8;
    if (i == n) break;
    if (bytes[i] < 0x80) {
      ++i;
      continue;
    }
    uint32_t code;
    int k = DecodeUtf8(bytes + i, size_t(n - i), &code);
    if (k == 0) return true;  // a sequence cut at the window's end counts as valid
    if (k < 0) return false;
    i += uint64_t(k);
  }
  return true;
}
