// Search: forward, line by line from the top line, for a text typed by the user.
//
// The result is that of moving the top down one line at a time and comparing each line's
// candidates in turn; the walk itself scans whole windows for one byte of the pattern and counts
// the line ends passed, reading each window once.
#include <cstring>

#include "filescreen/filescreen.h"
#include "filescreen/view.h"
#include "frame/state.h"
#include "layer/screen.h"
#include "layer/text.h"
#include "services/message.h"
#include "services/prompt.h"

char searchText[31] = "";
uint16_t searchForward = 1;
uint64_t searchCol = 0, searchLine = 0;

namespace {
using Bytes16 = uint8_t __attribute__((vector_size(16)));

struct Pattern {
  uint8_t bytes[32];
  uint64_t length;
  bool fold;  // case-insensitive: lower-case ASCII letters of the file compare as upper case
  // Two bytes of the pattern that a candidate must show before it is compared whole: their
  // indexes, and the test (byte | mask) == value for each.
  uint64_t key[2];
  uint8_t mask[2], value[2];
};
Pattern pat;

inline uint8_t Fold(uint8_t c) { return c >= 'a' && c <= 'z' ? uint8_t(c - 32) : c; }
inline bool IsLetter(uint8_t c) { return c >= 'A' && c <= 'Z'; }

// A rough rank of how often a byte occurs in text (higher is more common), to pick the bytes a
// candidate is tested on first.
int Commonness(uint8_t c) {
  static const char kLetters[] = "ZQJXKVBPYGFWMUCLDRHSNIOATE";  // rarest first
  if (c == ' ') return 100;
  if (IsLetter(c)) return 40 + int(strchr(kLetters, c) - kLetters);
  if (c >= 'a' && c <= 'z') return 40 + int(strchr(kLetters, c - 32) - kLetters);
  if (c >= '0' && c <= '9') return 30;
  if (c == '.' || c == ',' || c == '\t' || c == '-' || c == '_' || c == '(' || c == ')') return 35;
  if (c < 0x80) return 20;
  return 10;
}

void Prepare(const char* text, bool fold) {
  pat.length = strlen(text);
  pat.fold = fold;
  memcpy(pat.bytes, text, pat.length);
  uint64_t first = 0;
  for (uint64_t i = 1; i < pat.length; ++i)
    if (Commonness(pat.bytes[i]) < Commonness(pat.bytes[first])) first = i;
  uint64_t second = first;
  for (uint64_t i = 0; i < pat.length; ++i)
    if (i != first && (second == first || Commonness(pat.bytes[i]) < Commonness(pat.bytes[second])))
      second = i;
  pat.key[0] = first;
  pat.key[1] = second;
  for (int k = 0; k < 2; ++k) {
    uint8_t b = pat.bytes[pat.key[k]];
    bool pair = fold && IsLetter(b);
    pat.mask[k] = pair ? 0x20 : 0;
    pat.value[k] = pair ? uint8_t(b | 0x20) : b;
  }
}

// Bytes past the end never match; a match may run into the next window.
bool MatchAt(uint64_t m) {
  if (m + pat.length - 1 > view.lastOffset) return false;
  for (uint64_t i = 0; i < pat.length; ++i) {
    uint8_t b = ByteAtOffset(m + i);
    if ((pat.fold ? Fold(b) : b) != pat.bytes[i]) return false;
  }
  return true;
}

inline bool MatchHere(const uint8_t* p) {
  for (uint64_t i = 0; i < pat.length; ++i)
    if ((pat.fold ? Fold(p[i]) : p[i]) != pat.bytes[i]) return false;
  return true;
}

// First match start in [from, to) of one window's data, whose first byte is at offset base (the
// match wholly inside it), or to. V is a vector of byte lanes.
template <typename V>
__attribute__((always_inline)) inline uint64_t FindBody(const uint8_t* data, uint64_t base,
                                                        uint64_t from, uint64_t to) {
  constexpr uint64_t kWidth = sizeof(V);
  from -= base;
  to -= base;
  const uint8_t* k0 = data + pat.key[0];
  const uint8_t* k1 = data + pat.key[1];
  const V m0 = V{} + pat.mask[0], v0 = V{} + pat.value[0];
  const V m1 = V{} + pat.mask[1], v1 = V{} + pat.value[1];
  uint64_t m = from;
  for (; m + kWidth <= to; m += kWidth) {
    V a, b;
    memcpy(&a, k0 + m, kWidth);
    memcpy(&b, k1 + m, kWidth);
    V hit = (V)((((a | m0) == v0) & ((b | m1) == v1)));
    uint64_t w[kWidth / 8];
    memcpy(w, &hit, sizeof w);
    uint64_t any = 0;
    for (uint64_t x : w) any |= x;
    if (!any) continue;
    for (uint64_t part = 0; part < kWidth / 8; ++part)
      while (w[part]) {
        uint64_t bit = uint64_t(__builtin_ctzll(w[part]));
        uint64_t lane = bit / 8 + 8 * part;
        if (MatchHere(data + m + lane)) return base + m + lane;
        w[part] &= ~(0xFFull << (bit & ~uint64_t(7)));
      }
  }
  for (; m < to; ++m)
    if (MatchHere(data + m)) return base + m;
  return base + to;
}

uint64_t Find16(const uint8_t* data, uint64_t base, uint64_t from, uint64_t to) {
  return FindBody<Bytes16>(data, base, from, to);
}
#if defined(__x86_64__) && defined(__GNUC__)
using Bytes32 = uint8_t __attribute__((vector_size(32)));
__attribute__((target("avx2"))) uint64_t Find32(const uint8_t* data, uint64_t base,
                                                 uint64_t from, uint64_t to) {
  return FindBody<Bytes32>(data, base, from, to);
}
const bool hasWide32 = __builtin_cpu_supports("avx2");
#else
constexpr bool hasWide32 = false;
uint64_t Find32(const uint8_t* data, uint64_t base, uint64_t from, uint64_t to) {
  return Find16(data, base, from, to);
}
#endif

uint64_t FindInWindow(const uint8_t* data, uint64_t base, uint64_t from, uint64_t to) {
  return hasWide32 ? Find32(data, base, from, to) : Find16(data, base, from, to);
}

// The first match m in [from, end) with m + length <= end. With lines, the line ends in
// [from, m) (or [from, end) when there is none) are added to *lines; from must start a line then.
bool ScanFor(uint64_t from, uint64_t end, uint64_t* match, uint64_t* lines) {
  const uint64_t n = pat.length;
  if (from >= end || end - from < n) {
    // No candidate fits, but the lines passed over still count.
    if (lines && from < end) *lines += CountRange(from, end - 1);
    return false;
  }
  const uint64_t lastStart = end - n;  // the last candidate
  uint8_t prev = ' ';
  for (uint32_t w = uint32_t(from / kWindowBytes); uint64_t(w) * kWindowBytes < end; ++w) {
    const uint8_t* data = HeldWindow(w);
    const uint64_t base = uint64_t(w) * kWindowBytes, top = base + kWindowBytes;
    const uint64_t a = from > base ? from : base;
    // Candidates whose match lies in this window are tested on its bytes; the few near its end
    // that run into the next window are compared through the view.
    uint64_t inside = top - n + 1 < lastStart + 1 ? top - n + 1 : lastStart + 1;
    uint64_t stop = top < lastStart + 1 ? top : lastStart + 1;
    uint64_t m = stop;
    bool found = false;
    if (a < inside) {
      uint64_t at = FindInWindow(data, base, a, inside);
      if (at < inside) {
        m = at;
        found = true;
      }
    }
    for (uint64_t c = a > inside ? a : inside; !found && c < stop; ++c)
      if (MatchAt(c)) {
        m = c;
        found = true;
      }
    if (lines) {
      uint64_t b = found ? m : (end < top ? end : top);
      if (b > a) *lines += CountLineEnds(data + (a - base), b - a, prev);
    }
    if (found) {
      *match = m;
      return true;
    }
  }
  return false;
}

// The first CR or LF at or after offset, or lastOffset + 1.
uint64_t NextLineEnd(uint64_t offset) {
  if (offset > view.lastOffset) return view.lastOffset + 1;
  uint8_t b = ByteAtOffset(offset);
  return b == kCR || b == kLF ? offset : NextLineEndAfter(offset);
}

void ShowPatternMessage(const char* format) {
  char text[96];
  FormatText(text, sizeof text, format, reinterpret_cast<const char*>(pat.bytes));
  ShowMessage(text, 0, kCentre | kHold | kEmpty);
}

uint64_t ColumnOf(uint64_t lineStart, uint64_t at) {
  if (IsSet(Mode::Utf8Text)) return Utf8TextCells(lineStart, at);
  const bool tabs = IsSet(Mode::Tabs);
  const uint64_t tab = tabSize ? tabSize : 1;
  uint64_t c = 0;
  for (uint64_t o = lineStart; o < at; ++o)
    c += (tabs && ByteAtOffset(o) == kTab) ? tab - c % tab : 1;
  return c;
}

void ShowFound(uint64_t lineStart, uint64_t match) {
  searchLine = view.topLine;
  searchCol = match - lineStart;
  // In the UTF-8 text mode the match takes the cells of its characters.
  const uint64_t cells = IsSet(Mode::Utf8Text)
                             ? ColumnOf(lineStart, match + pat.length) - ColumnOf(lineStart, match)
                             : pat.length;
  const uint64_t c = ColumnOf(lineStart, match), e = c + cells, tab = tabSize ? tabSize : 1;
  // The sideways steps of the search, each one tabSize, taken at once.
  uint64_t& left = view.leftCol;
  if (e > left + lastCol) left += (e - left - lastCol + tab - 1) / tab * tab;
  if (left > 0 && e < uint64_t(lastCol)) {
    left = 0;
  } else if (c < left) {
    uint64_t back = (left - c + tab - 1) / tab * tab;
    left = left > back ? left - back : 0;
  }
  RestoreWindow(view.curWindow);  // the scans may have read over the top's own window
  DrawFilePage();
  highlightCol = uint16_t(c - left);
  highlightLen = uint16_t(cells);
  FillAttr(markColor, highlightLen, 2, highlightCol);
  ShowPatternMessage("Text \"%s\" found");
  searchCol += 1;
}
}  // namespace

int AskSearchText() {
  char prompt[32];
  CopyText(prompt, IsSet(Mode::SearchCase) ? " Case-sensitive search>" : " Case-insensitive search>");
  prompt[0] = searchForward == 1 ? '\x19' : '\x18';
  PromptInput(prompt, searchText, boxRow + 1, 30, 1);
  return searchText[0] ? 0 : 1;
}

int FindText() {
  if (searchText[0] == 0) {
    ShowMessage("No search string has been entered", 0, kCentre | kHold);
    return 1;
  }
  if (IsSet(Mode::HexDisplay)) ToggleHex();
  char text[31];
  CopyText(text, searchText);
  const bool fold = !IsSet(Mode::SearchCase);
  if (fold)
    for (char* c = text; *c; ++c) *c = char(Fold(uint8_t(*c)));
  Prepare(text, fold);
  pat.bytes[pat.length] = 0;
  FormatText(pendingMessage, sizeof pendingMessage, " Searching for \"%s\", please wait...", text);
  pendingMessage[0] = searchForward == 1 ? '\x19' : '\x18';
  ShowMessage(pendingMessage, 0, kCentre | kEmpty);
  if (searchLine != view.topLine) searchCol = 0;
  const uint64_t startLine = view.topLine, startOffset = OffsetOf(view.topPos);
  ClearFlags(Mode::LineWrap);
  RedrawOptionLetters();

  // A pattern holding a line end can never match: every line is passed over.
  const bool possible = strchr(text, '\r') == nullptr && strchr(text, '\n') == nullptr;
  const uint64_t last = view.lastOffset, top = OffsetOf(view.topPos);
  uint64_t match = 0;
  if (possible && searchCol <= last - top) {
    uint64_t from = top + searchCol;
    if (ScanFor(from, NextLineEnd(from), &match, nullptr)) {
      ShowFound(top, match);
      return 0;
    }
  }
  const uint64_t line = view.topLine;
  LinesDown(1);  // beeps when the top line was the last
  if (view.topLine != line) {
    const uint64_t first = OffsetOf(view.topPos), firstLine = view.topLine;
    uint64_t lines = 0;
    if (possible && ScanFor(first, last + 1, &match, &lines)) {
      uint64_t start = LineStartOf(match);
      if (start < first) start = first;
      // A line of nothing but the last byte never becomes the top line, so it is never searched.
      if (start < last || start == first) {
        PlaceTextTop(start, firstLine + lines);
        ShowFound(start, match);
        return 0;
      }
      lines += CountRange(match, last);
    } else if (!possible) {
      lines = CountRange(first, last);
    }
    // The walk ends on the last line that can be the top line, where one more step fails.
    uint64_t lastStart = LineStartOf(last - 1);
    if (lastStart < first) lastStart = first;
    PlaceTextTop(lastStart, firstLine + lines - CountRange(lastStart, last));
    LimitBeep();
  }
  WaitForLineCount();
  if (startLine <= view.lineCount.load()) {
    GoToLine(startLine);
  } else {
    // The last line of a file without a final line end is numbered beyond the count, where the
    // go-to would clamp it to the line before: that line is put back by its offset instead.
    PlaceTextTop(startOffset, startLine);
    DrawFilePage();
  }
  DrawScrollBar(false);
  ShowPatternMessage("Text \"%s\" NOT found");
  return 0;
}
