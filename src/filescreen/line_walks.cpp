// Fast walks over many lines: whole windows are counted at once, and the result is the one the
// single steps of the view would reach, line number and beeps included.
#include <algorithm>
#include <cstring>

#include "filescreen/filescreen.h"
#include "filescreen/view.h"
#include "layer/scan.h"
#include "services/message.h"
#include "state/state.h"

namespace {
constexpr uint64_t kSlice = 4096;  // counted at once before an exact byte walk

inline bool Counted(uint8_t b, uint8_t before) {
  return b == kCR || (b == kLF && before != kCR);
}

// End of the line end whose counting byte is at `at`: a CR LF ends at its LF.
uint64_t EndOfLineEnd(uint64_t at) {
  if (ByteAtOffset(at) == kCR && at < view.lastOffset && ByteAtOffset(at + 1) == kLF) return at + 1;
  return at;
}

uint64_t BackwardCounted(uint64_t from, uint64_t k, uint64_t* pos);

// Counts line ends from `from` to `last` inclusive (the byte before `from` taken as none) until
// the k-th; returns how many were counted and leaves the position of the last one in *pos.
uint64_t ForwardCounted(uint64_t from, uint64_t last, uint64_t k, uint64_t* pos) {
  uint64_t found = 0;
  uint8_t prev = ' ';
  if (from > last || k == 0) return 0;
  for (uint32_t w = uint32_t(from / kWindowBytes); w <= last / kWindowBytes; ++w) {
    if (SearchStopAsked()) return found;
    const uint8_t* data = HeldWindow(w);
    uint64_t base = uint64_t(w) * kWindowBytes;
    uint64_t a = (from > base ? from : base) - base;
    uint64_t b = (last < base + kWindowBytes - 1 ? last : base + kWindowBytes - 1) - base + 1;
    while (a < b) {
      uint64_t n = b - a < kSlice ? b - a : kSlice;
      uint8_t before = prev;
      uint64_t c = CountLineEnds(data + a, n, prev);
      if (found + c >= k) {
        for (uint64_t j = a; j < a + n; ++j) {
          if (Counted(data[j], before) && ++found == k) {
            *pos = base + j;
            return found;
          }
          before = data[j];
        }
      }
      found += c;
      a += n;
    }
  }
  if (found) {
    // Fewer than k: find the last one from the end. Only an LF at `from` itself counts here and
    // not going down (its CR lies before `from`), so a miss means that one.
    if (BackwardCounted(last + 1, 1, pos) == 0 || *pos < from) *pos = from;
  }
  return found;
}

// The k-th line end below `from`, going down; bytes before are the file's own. Returns how many
// were found (at most k) and the position of the last one in *pos.
uint64_t BackwardCounted(uint64_t from, uint64_t k, uint64_t* pos) {
  uint64_t found = 0;
  if (from == 0 || k == 0) return 0;
  for (int64_t w = int64_t((from - 1) / kWindowBytes); w >= 0; --w) {
    if (SearchStopAsked()) return found;
    uint64_t base = uint64_t(w) * kWindowBytes;
    uint8_t beforeWindow = w > 0 ? HeldWindow(uint32_t(w - 1))[kWindowBytes - 1] : uint8_t(' ');
    const uint8_t* data = HeldWindow(uint32_t(w));
    uint64_t e = (from < base + kWindowBytes ? from : base + kWindowBytes) - base;
    while (e > 0) {
      uint64_t s = e > kSlice ? e - kSlice : 0;
      uint8_t before = s ? data[s - 1] : beforeWindow;
      uint8_t scratch = before;
      uint64_t c = CountLineEnds(data + s, e - s, scratch);
      if (found + c >= k) {
        for (uint64_t j = e; j-- > s;) {
          if (Counted(data[j], j > s ? data[j - 1] : before) && ++found == k) {
            *pos = base + j;
            return found;
          }
        }
      }
      found += c;
      e = s;
    }
  }
  return found;
}

void Beeps(uint64_t count) {
  // Each failing step beeps; a run of them is one sound anyway, so a few calls stand for it.
  for (uint64_t i = 0; i < count && i < 16; ++i) LimitBeep();
}
}  // namespace

uint64_t NextLineEndAfter(uint64_t offset) {
  for (uint64_t at = offset + 1; at <= view.lastOffset && !SearchStopAsked();) {
    const uint32_t w = uint32_t(at / kWindowBytes);
    const uint8_t* data = HeldWindow(w);
    const uint64_t base = uint64_t(w) * kWindowBytes;
    const uint64_t stop =
        (view.lastOffset + 1 < base + kWindowBytes ? view.lastOffset + 1 : base + kWindowBytes) -
        base;
    const uint64_t i = ScanLineEndByte(data, at - base, stop);
    if (i < stop) return base + i;
    at = base + kWindowBytes;
  }
  return view.lastOffset + 1;
}

uint64_t CountRange(uint64_t from, uint64_t last) {
  uint64_t pos = 0;
  return ForwardCounted(from, last, UINT64_MAX, &pos);
}

uint64_t LineEndsBefore(uint64_t offset) {
  if (offset == 0) return 0;
  const LineIndexView index = LineIndex();
  const uint64_t k = index.entries ? std::min(offset / index.stride, index.entries - 1) : 0;
  uint64_t at = k * index.stride;
  const uint64_t ends = index.entries ? index.ends[k] : 0;
  // An LF there after a CR closes a line end already counted.
  if (at > 0 && at < offset && ByteAtOffset(at - 1) == kCR && ByteAtOffset(at) == kLF) ++at;
  return at < offset ? ends + CountRange(at, offset - 1) : ends;
}

bool LineStartFromIndex(uint64_t line, uint64_t* start) {
  if (line <= 1) {
    *start = 0;
    return true;
  }
  const LineIndexView index = LineIndex();
  const uint64_t want = line - 1;  // the line ends before its start
  // The last entry with fewer line ends before it (entry 0 has none).
  uint64_t lo = 0, hi = index.entries;
  while (hi - lo > 1) {
    const uint64_t mid = lo + (hi - lo) / 2;
    if (index.ends[mid] < want)
      lo = mid;
    else
      hi = mid;
  }
  uint64_t at = lo * index.stride;
  const uint64_t ends = index.entries ? index.ends[lo] : 0;
  if (at > view.lastOffset) return false;
  if (at > 0 && ByteAtOffset(at - 1) == kCR && ByteAtOffset(at) == kLF) ++at;
  uint64_t pos = 0;
  if (at > view.lastOffset || ForwardCounted(at, view.lastOffset, want - ends, &pos) != want - ends)
    return false;
  *start = EndOfLineEnd(pos) + 1;
  return true;
}

uint64_t LineStartOf(uint64_t offset) {
  uint64_t at = 0;
  if (BackwardCounted(offset, 1, &at) == 0) return 0;
  if (at + 1 == offset && offset <= view.lastOffset && ByteAtOffset(at) == kCR &&
      ByteAtOffset(offset) == kLF) {
    // that CR LF ends at `offset` itself, so it closes the line that holds it
    if (BackwardCounted(at, 1, &at) == 0) return 0;
  }
  return EndOfLineEnd(at) + 1;
}

uint64_t TextLinesDown(uint64_t count) {
  // A step succeeds when the next line starts before the last byte: its line end is then at
  // last - 2 or before, and a CR at last - 2 must not pair with an LF at last - 1.
  const uint64_t last = view.lastOffset, top = OffsetOf(view.topPos);
  uint64_t moved = 0, at = 0;
  if (count && last >= 2 && top <= last - 2) {
    moved = ForwardCounted(top, last - 2, count, &at);
    if (moved && at == last - 2 && ByteAtOffset(at) == kCR && ByteAtOffset(last - 1) == kLF) {
      --moved;
      if (moved && BackwardCounted(at, 1, &at) == 0) moved = 0;
    }
  }
  if (moved)
    PlaceTextTop(EndOfLineEnd(at) + 1, view.topLine + moved);
  else
    RestoreWindow(view.curWindow);  // the scan may have read over the top's own window
  return moved;
}

uint64_t TextLinesUp(uint64_t count) {
  // Each step goes to the start of the line that the last line end below the top closes.
  const uint64_t top = OffsetOf(view.topPos);
  uint64_t at = 0;
  uint64_t found = count ? BackwardCounted(top, count == UINT64_MAX ? count : count + 1, &at) : 0;
  uint64_t moved = found > count ? count : found;
  if (moved)
    PlaceTextTop(found > count ? EndOfLineEnd(at) + 1 : 0, view.topLine - moved);
  else
    RestoreWindow(view.curWindow);  // the scan may have read over the top's own window
  return moved;
}

void LinesDown(uint64_t count) {
  if (count == 0) return;
  const uint64_t last = view.lastOffset;
  if (IsSet(Mode::HexDisplay)) {
    ClearFlags(Mode::HexAligned);
    const uint64_t n = uint64_t(HexRowBytes());
    uint64_t top = OffsetOf(view.hexTopPos);
    uint64_t rows = last >= top ? (last - top) / n : 0;
    uint64_t moved = count < rows ? count : rows;
    if (moved) PlaceHexTop(top + n * moved);
    Beeps(count - moved);
    return;
  }
  Beeps(count - TextLinesDown(count));
}

void LinesUp(uint64_t count) {
  if (count == 0) return;
  if (IsSet(Mode::HexDisplay)) {
    ClearFlags(Mode::HexAligned);
    const uint64_t n = uint64_t(HexRowBytes());
    uint64_t top = OffsetOf(view.hexTopPos);
    uint64_t moved = count < top / n ? count : top / n;
    if (moved) PlaceHexTop(top - n * moved);
    Beeps(count - moved);
    return;
  }
  Beeps(count - TextLinesUp(count));
}

void AlignTextToHex() {
  ClearFlags(Mode::HexSwitched);
  uint64_t t = OffsetOf(view.hexTopPos);
  if (IsSet(Mode::HexAligned)) {
    // The hex view did not move: the text top goes back to where it was. Kept as an offset,
    // since the hex top may have taken the view into another pair of windows.
    PlaceTextTop(textTopOffset, view.topLine);
    return;
  }
  if (t < view.lastOffset / 2) {
    GoToStart(2, 1);
    uint64_t start = LineStartOf(t);
    uint64_t line = 1 + (start ? CountRange(0, start - 1) : 0);
    PlaceTextTop(start, line);
    return;
  }
  GoToEnd(2, 1);
  uint64_t top = OffsetOf(view.topPos);
  if (top == view.lastOffset && top > 0) {
    // No step up from the last byte: the file is one line, which is the page the offset is on
    // (the last byte alone is never a top line).
    PlaceTextTop(0, 1);
    return;
  }
  if (top < t) return;
  uint64_t start = t == 0 ? 0 : LineStartOf(t - 1);
  uint64_t steps = top > start ? CountRange(start, top - 1) : 0;
  if (steps)
    PlaceTextTop(start, view.topLine - steps);
  else
    RestoreWindow(view.curWindow);  // the scans may have read over the top's own window
}
