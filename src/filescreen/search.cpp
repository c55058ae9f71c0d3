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
  bool fold;       // case-insensitive: lower-case ASCII letters of the file compare as upper case
  uint64_t key;    // index of the byte the scan looks for
  uint8_t keyByte;  // the byte (its lower-case form when fold and a letter)
  bool keyPair;     // a letter under fold: both cases
};
Pattern pat;

inline uint8_t Fold(uint8_t c) { return c >= 'a' && c <= 'z' ? uint8_t(c - 32) : c; }
inline bool IsLetter(uint8_t c) { return c >= 'A' && c <= 'Z'; }

// A rough rank of how often a byte occurs in text (higher is more common), to pick the byte the
// scan stops at least often.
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
  pat.key = 0;
  for (uint64_t i = 1; i < pat.length; ++i)
    if (Commonness(pat.bytes[i]) < Commonness(pat.bytes[pat.key])) pat.key = i;
  uint8_t k = pat.bytes[pat.key];
  pat.keyPair = fold && IsLetter(k);
  pat.keyByte = pat.keyPair ? uint8_t(k | 0x20) : k;
}

// First index in [0, n) whose byte is the key byte (either case for a pair), or n.
uint64_t FindKey(const uint8_t* p, uint64_t n) {
  if (!pat.keyPair) {
    const void* hit = memchr(p, pat.keyByte, n);
    return hit ? uint64_t(static_cast<const uint8_t*>(hit) - p) : n;
  }
  uint64_t i = 0;
  for (; i + 32 <= n; i += 32) {
    Bytes16 v0, v1;
    memcpy(&v0, p + i, 16);
    memcpy(&v1, p + i + 16, 16);
    Bytes16 hit = (Bytes16)(((v0 | 0x20) == pat.keyByte) | ((v1 | 0x20) == pat.keyByte));
    uint64_t w[2];
    memcpy(w, &hit, sizeof w);
    if ((w[0] | w[1]) != 0) break;
  }
  for (; i < n; ++i)
    if ((p[i] | 0x20) == pat.keyByte) return i;
  return n;
}

bool MatchAt(uint64_t m) {
  if (m + pat.length - 1 > view.lastOffset) return false;  // bytes past the end never match
  for (uint64_t i = 0; i < pat.length; ++i) {
    uint8_t b = ByteAtOffset(m + i);
    if ((pat.fold ? Fold(b) : b) != pat.bytes[i]) return false;
  }
  return true;
}

// The first match m in [from, end) with m + length <= end. With lines, the line ends in
// [from, m) (or [from, end) when there is none) are added to *lines; from must start a line then.
bool ScanFor(uint64_t from, uint64_t end, uint64_t* match, uint64_t* lines) {
  const uint64_t n = pat.length;
  if (from >= end) return false;
  uint8_t prev = ' ';
  const uint64_t qFirst = from + pat.key, qEnd = end >= n ? end - n + pat.key + 1 : 0;
  for (uint32_t w = uint32_t(from / kWindowBytes); uint64_t(w) * kWindowBytes < end; ++w) {
    const uint8_t* data = HeldWindow(w);
    const uint64_t base = uint64_t(w) * kWindowBytes, top = base + kWindowBytes;
    uint64_t q = qFirst > base ? qFirst : base;
    const uint64_t qStop = qEnd < top ? qEnd : top;
    bool found = false;
    uint64_t m = 0;
    while (q < qStop) {
      q += FindKey(data + (q - base), qStop - q);
      if (q >= qStop) break;
      if (MatchAt(q - pat.key)) {
        found = true;
        m = q - pat.key;
        break;
      }
      ++q;
    }
    if (lines) {
      uint64_t a = from > base ? from : base;
      uint64_t b = found ? (m > a ? m : a) : (end < top ? end : top);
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
  for (; offset <= view.lastOffset; offset = (offset / kWindowBytes + 1) * kWindowBytes) {
    const uint8_t* data = HeldWindow(uint32_t(offset / kWindowBytes));
    uint64_t base = offset - offset % kWindowBytes;
    uint64_t stop = view.lastOffset + 1 < base + kWindowBytes ? view.lastOffset + 1 : base + kWindowBytes;
    for (uint64_t i = offset - base; i < stop - base; ++i)
      if (data[i] == kCR || data[i] == kLF) return base + i;
  }
  return view.lastOffset + 1;
}

void ShowPatternMessage(const char* format) {
  char text[96];
  FormatText(text, sizeof text, format, reinterpret_cast<const char*>(pat.bytes));
  ShowMessage(text, 0, kCentre | kHold | kEmpty);
}

uint64_t ColumnOf(uint64_t lineStart, uint64_t at) {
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
  const uint64_t c = ColumnOf(lineStart, match), e = c + pat.length, tab = tabSize ? tabSize : 1;
  // The sideways steps of the search, each one tabSize, taken at once.
  uint64_t& left = view.leftCol;
  if (e > left + lastCol) left += (e - left - lastCol + tab - 1) / tab * tab;
  if (left > 0 && e < uint64_t(lastCol)) {
    left = 0;
  } else if (c < left) {
    uint64_t back = (left - c + tab - 1) / tab * tab;
    left = left > back ? left - back : 0;
  }
  DrawFilePage();
  highlightCol = uint16_t(c - left);
  highlightLen = uint16_t(pat.length);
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
  const uint64_t startLine = view.topLine;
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
  GoToLine(startLine);
  DrawScrollBar(false);
  ShowPatternMessage("Text \"%s\" NOT found");
  return 0;
}
