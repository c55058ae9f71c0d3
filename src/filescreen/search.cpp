// Search: forward and backward, line by line from the top line, for a text or a regular
// expression typed by the user.
//
// The result is that of moving the top one line at a time and comparing each line's candidates
// in turn. The walk has three layers: a literal scan over whole windows (literal.cpp: the whole
// text, or the literal that every match of an expression holds), the check of a candidate's
// line (the expression run on that line's bytes alone), and the walk itself (forward with the
// line ends counted as it passes, backward, and the wrap around the file's ends).
#include <algorithm>
#include <cstring>
#include <vector>

#include "filescreen/filescreen.h"
#include "filescreen/literal.h"
#include "filescreen/regex/regex.h"
#include "filescreen/shown.h"
#include "filescreen/view.h"
#include "layer/keyboard.h"
#include "layer/screen.h"
#include "layer/system.h"
#include "layer/text.h"
#include "services/message.h"
#include "services/prompt.h"
#include "state/state.h"

char searchText[31] = "";
uint16_t searchForward = 1;
uint64_t searchCol = 0, searchLine = 0;
SearchWork searchWork;

namespace {
// Esc stops a search once it has run this long; the keys are looked at no more often than
// every few milliseconds, and the clock only at every few asks.
constexpr uint32_t kStopAfterMs = 500, kLookEveryMs = 10;
constexpr unsigned kAsksPerClock = 8;

struct StopClock {
  bool running = false, stopped = false, looking = false;
  uint32_t start = 0, lastLook = 0;
  unsigned asks = 0;
};
StopClock stopClock;

bool IsStopKey(const KeyEvent& key) {
  return key.scan == Scan::Esc;
}

void StartStopClock() {
  stopClock = StopClock{};
  stopClock.running = true;
  stopClock.start = MillisecondClock();
}

// True when Esc stopped the search; the clock is off afterwards.
bool EndStopClock() {
  const bool stopped = stopClock.stopped;
  stopClock = StopClock{};
  return stopped;
}

// The view as the search found it, put back when Esc stops it.
struct Begun {
  bool hex, aligned, wrap;
  uint64_t textTop, hexTop, line, leftCol, textTopOffset;
};
Begun begun;

void KeepBegun() {
  begun.hex = IsSet(Mode::HexDisplay);
  begun.aligned = IsSet(Mode::HexAligned);
  begun.wrap = IsSet(Mode::LineWrap);
  begun.textTop = OffsetOf(view.topPos);
  begun.hexTop = OffsetOf(view.hexTopPos);
  begun.line = view.topLine;
  begun.leftCol = view.leftCol;
  begun.textTopOffset = textTopOffset;
}

void ShowStopped() {
  RestoreWindow(view.curWindow);  // the scans may have read over the top's own window
  view.leftCol = begun.leftCol;
  if (begun.wrap) SetFlags(Mode::LineWrap);
  if (begun.hex) {
    // Back to the hex page as it was, with the text top it keeps for going back to text.
    SetFlags(Mode::HexDisplay);
    if (begun.aligned) SetFlags(Mode::HexAligned);
    PlaceHexTop(begun.hexTop);
    view.topLine = begun.line;
    textTopOffset = begun.textTopOffset;
    DrawFileFrame();
  } else {
    PlaceTextTop(begun.textTop, begun.line);
    RedrawOptionLetters();
  }
  DrawFilePage();
  ShowMessage("Search stopped", 0, kCentre | kHold);
}

inline uint8_t Fold(uint8_t c) {
  return c >= 'a' && c <= 'z' ? uint8_t(c - 32) : c;
}

Regex* regex = nullptr;  // the search's expression; null for a literal search
char shownPattern[31];   // the pattern as the messages show it
bool lit = false;        // the page lights every match of the last search

// The first CR or LF at or after offset, or lastOffset + 1.
uint64_t NextLineEnd(uint64_t offset) {
  if (offset > view.lastOffset) return view.lastOffset + 1;
  uint8_t b = ByteAtOffset(offset);
  return b == kCR || b == kLF ? offset : NextLineEndAfter(offset);
}

// The start of the line after the line end at le (a CR LF passed as one).
uint64_t AfterLineEnd(uint64_t le) {
  if (le < view.lastOffset && ByteAtOffset(le) == kCR && ByteAtOffset(le + 1) == kLF) return le + 2;
  return le + 1;
}

// The offset after the last CR or LF below `at`, not looking below floor (a line start, or a
// place in the same line as `at`).
uint64_t LineStartBack(uint64_t at, uint64_t floor) {
  for (uint64_t o = at; o > floor;) {
    const uint32_t w = uint32_t((o - 1) / kWindowBytes);
    const uint64_t base = uint64_t(w) * kWindowBytes, lo = std::max(floor, base);
    const uint8_t* data = HeldWindow(w);
    for (uint64_t i = o; i > lo; --i)
      if (data[i - 1 - base] == kCR || data[i - 1 - base] == kLF) return i;
    o = lo;
  }
  return floor;
}

// The last copy BytesOf made, [copyAt, copyEnd): the pieces one search asks for often lie in
// it (the matches of one long line taken in turn). Forgotten at each search's start.
std::vector<uint8_t> copy;
uint64_t copyAt = 0, copyEnd = 0;

void ForgetCopy() {
  copyAt = copyEnd = 0;
}

// The file's bytes [a, b) in one piece: in the buffer when one window holds them, else copied.
const uint8_t* BytesOf(uint64_t a, uint64_t b) {
  static const uint8_t none = 0;
  if (a >= b) return &none;
  const uint32_t w = uint32_t(a / kWindowBytes);
  const uint64_t base = uint64_t(w) * kWindowBytes;
  if (b <= base + kWindowBytes) return HeldWindow(w) + (a - base);
  if (a >= copyAt && b <= copyEnd) return copy.data() + (a - copyAt);
  copyAt = a;
  copyEnd = b;
  copy.resize(b - a);
  for (uint64_t at = a; at < b;) {
    const uint32_t v = uint32_t(at / kWindowBytes);
    const uint64_t vBase = uint64_t(v) * kWindowBytes;
    const uint64_t n = std::min(b, vBase + kWindowBytes) - at;
    memcpy(copy.data() + (at - a), HeldWindow(v) + (at - vBase), n);
    at += n;
  }
  return copy.data();
}

// The first piece a backward search looks at below its start.
constexpr uint64_t kBackPiece = 64;

// An expression sees at most this much of a line at once; a longer line is taken in pieces that
// overlap, so a match of up to kOverlap bytes is found wherever it lies.
constexpr uint64_t kPiece = uint64_t(1) << 20, kOverlap = uint64_t(1) << 16;

shown::Text shownLine;  // the colour mode: the text a piece of a line shows

// RegexInLine in the colour mode: the expression is run on the text the piece shows, read from
// a boundary of its units before it, and the match is given back as file offsets.
bool ShownRegexInLine(uint64_t ls, uint64_t le, uint64_t from, uint64_t to, MatchSpan* m) {
  const bool utf8 = IsSet(Mode::Utf8Text);
  for (uint64_t a = from; a < to;) {
    if (SearchStopAsked()) return false;
    uint64_t b = le - a > kPiece ? a + kPiece : le;
    if (to < b && b - to > kOverlap) b = to + kOverlap;
    // The unit before a and the few after b are context, as the bytes on either side are below.
    const uint64_t ca = a > ls ? shown::BoundaryBefore(shown::ViewBytes{}, a - 1, ls) : ls;
    const uint64_t cb = b < le ? std::min(le, b + 256) : b;
    const shown::SpanBytes bytes{BytesOf(ca, cb), ca, cb - 1};
    shownLine.Clear();
    if (cb > ca) shown::AppendText(bytes, ca, cb, utf8, &shownLine);
    const uint64_t size = shownLine.bytes.size();
    const uint64_t sa = std::min(shownLine.IndexOf(a), size);
    const uint64_t sb = b == le ? size : std::min(shownLine.IndexOf(b), size);
    const uint64_t accept = b == le ? to : std::min(to, b - kOverlap);
    size_t s = 0, e = 0;
    searchWork.matched += b - a;
    if (!RegexFind(regex, shownLine.bytes.data(), size, sa, sb, &s, &e)) {
      if (b == le) return false;
    } else if (const uint64_t start = shownLine.StartOf(s); start < accept) {
      m->start = start;
      m->end = e > s ? shownLine.EndOf(e) : start;
      return true;
    } else if (b == le || start >= to) {
      return false;
    }
    a = b - kOverlap;
  }
  return false;
}

// The leftmost match of the expression that starts in [from, to) on the line [ls, le). Bytes
// beyond the reach past `to` are not looked at.
bool RegexInLine(uint64_t ls, uint64_t le, uint64_t from, uint64_t to, MatchSpan* m) {
  if (IsSet(Mode::SgrColours)) return ShownRegexInLine(ls, le, from, to, m);
  for (uint64_t a = from; a < to;) {
    if (SearchStopAsked()) return false;
    uint64_t b = le - a > kPiece ? a + kPiece : le;
    if (to < b && b - to > kOverlap) b = to + kOverlap;
    // One byte of the line on either side is context: ^, $ and \b then hold only at the line's
    // own ends.
    const uint64_t ca = a > ls ? a - 1 : a, cb = b < le ? b + 1 : b;
    const uint8_t* text = BytesOf(ca, cb);
    const uint64_t accept = b == le ? to : std::min(to, b - kOverlap);
    size_t s = 0, e = 0;
    searchWork.matched += b - a;
    if (!RegexFind(regex, text, cb - ca, a - ca, b - ca, &s, &e)) {
      if (b == le) return false;
    } else if (ca + s < accept) {
      m->start = ca + s;
      m->end = ca + e;
      return true;
    } else if (b == le || ca + s >= to) {
      return false;
    }
    a = b - kOverlap;
  }
  return false;
}

// The first match that starts in [from, to) on the line [ls, le).
bool MatchInLine(uint64_t ls, uint64_t le, uint64_t from, uint64_t to, MatchSpan* m) {
  if (regex) return RegexInLine(ls, le, from, std::min(to, le + 1), m);
  uint64_t at = 0;
  // A match shown across hidden bytes may take more of the file than its own length.
  const uint64_t bound = to >= le                  ? le
                         : IsSet(Mode::SgrColours) ? std::min(le, to + kOverlap)
                                                   : std::min(le, to + LiteralLength() - 1);
  if (!ScanFor(from, bound, &at, nullptr) || at >= to) return false;
  m->start = at;
  m->end = LiteralMatchEnd(at);
  return true;
}

// The last match that starts in [from, to) on the line [ls, le). Pieces from `to` down, each
// twice the one before, so that a match close before `to` costs only the bytes up to it; in a
// piece the matches are taken in turn from its first byte (where a match starts does not depend
// on where the search for it began).
bool LastInLine(uint64_t ls, uint64_t le, uint64_t from, uint64_t to, MatchSpan* m) {
  for (uint64_t hi = to, size = kBackPiece; hi > from; size *= 2) {
    const uint64_t lo = hi - from > size ? hi - size : from;
    bool found = false;
    MatchSpan next;
    for (uint64_t p = lo; p < hi && MatchInLine(ls, le, p, hi, &next); p = next.start + 1) {
      *m = next;
      found = true;
    }
    if (found || SearchStopAsked()) return found;
    hi = lo;
  }
  return false;
}

// The first match that starts in [from, end), from anywhere in a line. With lines, the line
// ends in [from, match) are added to *lines.
bool ScanForward(uint64_t from, uint64_t end, MatchSpan* m, uint64_t* lines) {
  const uint64_t last = view.lastOffset;
  if (from >= end || from > last) return false;
  if (!regex) {
    // A literal match never holds a line end, so the bytes bound it alone.
    uint64_t at = 0;
    // A match shorter than the longest may start at or after end.
    const uint64_t bound = !IsSet(Mode::SgrColours) ? std::min(end + LiteralLength() - 1, last + 1)
                           : end > last             ? last + 1
                                                    : NextLineEnd(end);
    if (!ScanFor(from, bound, &at, lines) || at >= end) return false;
    m->start = at;
    m->end = LiteralMatchEnd(at);
    return true;
  }
  // Candidates: the lines that hold the expression's literal, or every line.
  const uint64_t limit = end > last ? last + 1 : NextLineEnd(end);
  uint64_t pos = from, posStart = LineStartOf(from);
  while (pos < end && !SearchStopAsked()) {
    uint64_t at = pos, ls = posStart;
    if (LiteralLength()) {
      // The line ends passed are counted only where they are asked for: counting them costs the
      // scan a tenth more. Without them the line's start is found back from the literal.
      uint64_t passed = 0;
      if (!ScanFor(pos, limit, &at, lines ? &passed : nullptr)) return false;
      if (lines) {
        *lines += passed;
        if (passed) ls = LineStartBack(at, pos);
      } else if (const uint64_t back = LineStartBack(at, pos); back != pos) {
        ls = back;
      }
    }
    const uint64_t le = NextLineEnd(at);
    if (RegexInLine(ls, le, std::max(ls, pos), std::min(end, le + 1), m)) return true;
    if (le >= last) return false;
    if (lines) *lines += 1;
    pos = posStart = AfterLineEnd(le);
  }
  return false;
}

// The last match that starts in [begin, before).
bool ScanBackward(uint64_t begin, uint64_t before, MatchSpan* m) {
  if (before <= begin) return false;
  if (!regex) {
    uint64_t at = 0;
    if (!LastLiteral(begin, before, &at)) return false;
    m->start = at;
    m->end = LiteralMatchEnd(at);
    return true;
  }
  // The literal lies inside the match, so a match starting before `before` has its literal
  // before the end of the line that holds before - 1.
  uint64_t candidates = NextLineEnd(before - 1), ls = 0, le = 0;
  if (!LiteralLength()) {
    ls = LineStartOf(before - 1);
    le = NextLineEnd(ls);
  }
  while (!SearchStopAsked()) {
    if (LiteralLength()) {
      uint64_t at = 0;
      if (!LastLiteral(begin, candidates, &at)) return false;
      ls = LineStartBack(at, 0);
      le = NextLineEnd(at);
    }
    if (LastInLine(ls, le, std::max(ls, begin), std::min(before, le + 1), m)) return true;
    if (ls <= begin) return false;
    before = candidates = ls;
    if (!LiteralLength()) {
      // The line above: it ends where its line end (a CR LF as one) begins.
      le = ls - 1;
      if (le > 0 && ByteAtOffset(le) == kLF && ByteAtOffset(le - 1) == kCR) --le;
      ls = LineStartBack(le, 0);
    }
  }
  return false;
}

void ShowPatternMessage(const char* format) {
  char text[96];
  FormatText(text, sizeof text, format, shownPattern);
  ShowMessage(text, 0, kCentre | kHold | kEmpty);
}

uint64_t ColumnOf(uint64_t lineStart, uint64_t at) {
  if (IsSet(Mode::Utf8Text) || IsSet(Mode::SgrColours)) return Utf8TextCells(lineStart, at);
  const bool tabs = IsSet(Mode::Tabs);
  const uint64_t tab = tabSize ? tabSize : 1;
  uint64_t c = 0;
  for (uint64_t o = lineStart; o < at; ++o)
    c += (tabs && ByteAtOffset(o) == kTab) ? tab - c % tab : 1;
  return c;
}

// The match's line is the top line: scroll it into view, draw, highlight, say so.
void ShowFound(uint64_t lineStart, const MatchSpan& m, const char* message) {
  if (EndStopClock()) return ShowStopped();
  searchLine = view.topLine;
  searchCol = m.start - lineStart;
  // In the UTF-8 text mode the match takes the cells of its characters.
  const uint64_t c = ColumnOf(lineStart, m.start);
  const uint64_t e = IsSet(Mode::Utf8Text) || IsSet(Mode::SgrColours) ? ColumnOf(lineStart, m.end)
                                                                      : c + (m.end - m.start);
  const uint64_t tab = tabSize ? tabSize : 1;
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
  lit = true;
  DrawFilePage();
  // The cells that show the match's bytes on the first text row (a TAB in it takes several).
  int first = -1, count = 0;
  for (int col = 0; col < lastCol; ++col) {
    uint64_t o = ShownOffset(2, col);
    if (o >= m.start && o < m.end) {
      if (first < 0) first = col;
      count = col - first + 1;
    }
  }
  highlightCol = uint16_t(first < 0 ? 0 : first);
  highlightLen = uint16_t(count);
  if (count) FillAttr(markColor, highlightLen, 2, highlightCol);
  if (message)
    ShowMessage(message, 0, kCentre | kHold);
  else
    ShowPatternMessage("Text \"%s\" found");
  searchCol += 1;
}

// A match on a line of nothing but the file's last byte is never shown: that line never
// becomes the top line (except as the top line itself).
bool Showable(uint64_t lineStart, uint64_t top) {
  return lineStart < view.lastOffset || lineStart == top;
}

// The search text compiled for this search: 0, or 1 when the expression was refused.
int PrepareSearch() {
  const bool fold = !IsSet(Mode::SearchCase);
  FreeRegex(regex);
  regex = nullptr;
  CopyText(shownPattern, searchText);
  if (IsSet(Mode::RegexSearch)) {
    char error[160];
    const bool utf8 = IsSet(Mode::Utf8Text);
    regex = CompileRegex(searchText, !fold, error, sizeof error, utf8);
    if (!regex) {
      lit = false;
      char text[200];
      FormatText(text, sizeof text, "Invalid regular expression, %s", error);
      ShowMessage(text, 0, kCentre | kHold);
      return 1;
    }
    // A case-sensitive expression's own text is scanned for as it stands, where one is read off
    // it: the engine's literal is in one case, and its scan meets every case of it.
    const char* exact[8];
    const int n = fold ? 0 : RegexExactTexts(regex, exact, 8);
    if (n > 0)
      PrepareLiteral(RarestLiteral(exact, n), false, utf8);
    else
      PrepareLiteral(RegexLiteral(regex), true, utf8);
    return 0;
  }
  if (fold)
    for (char* c = shownPattern; *c; ++c) *c = char(Fold(uint8_t(*c)));
  PrepareLiteral(shownPattern, fold, IsSet(Mode::Utf8Text));
  return 0;
}

// Not found: the view back at the line where the search started.
void ShowNotFound(uint64_t startLine, uint64_t startOffset) {
  if (EndStopClock()) return ShowStopped();
  LimitBeep();                    // as the failed step below the last line would
  RestoreWindow(view.curWindow);  // the scans may have read over the top's own window
  WaitForLineCount();
  if (startLine <= view.lineCount.load()) {
    GoToLine(startLine);
  } else {
    // The last line of a file without a final line end is numbered beyond the count, where the
    // go-to would clamp it to the line before: that line is put back by its offset instead.
    PlaceTextTop(startOffset, startLine);
  }
  DrawFilePage();
  // While more comes on standard input, the search has looked only at what arrived.
  ShowPatternMessage(!inputEndTaken ? "Text \"%s\" NOT found in what has arrived"
                                    : "Text \"%s\" NOT found");
}

// Once the count is done its line index numbers a match's line, and the scan counts nothing.
bool CountDone() {
  if (LineCountRunning()) return false;
  WaitForLineCount();  // taken and given back: the count's index is then this thread's to read
  return true;
}

// A literal holding a line end can never match: every line is passed over.
bool Possible() {
  const char* bytes = LiteralText();
  return regex || (strchr(bytes, '\r') == nullptr && strchr(bytes, '\n') == nullptr);
}

void FindForward(bool wrap) {
  const uint64_t startLine = view.topLine, top = OffsetOf(view.topPos);
  const uint64_t last = view.lastOffset;
  const bool possible = Possible();
  const uint64_t from = top + searchCol;
  MatchSpan m{};
  const uint64_t topEnd = NextLineEnd(top);
  if (possible && from <= topEnd && MatchInLine(top, topEnd, from, topEnd + 1, &m)) {
    ShowFound(top, m, nullptr);
    return;
  }
  if (TextLinesDown(1) != 0) {
    const uint64_t first = OffsetOf(view.topPos), firstLine = view.topLine;
    uint64_t lines = 0;
    const bool indexed = CountDone();
    if (possible && ScanForward(first, last + 1, &m, indexed ? nullptr : &lines)) {
      const uint64_t start = std::max(LineStartOf(m.start), first);
      if (Showable(start, first)) {
        if (indexed) lines = LineEndsBefore(start) - LineEndsBefore(first);
        PlaceTextTop(start, firstLine + lines);
        ShowFound(start, m, nullptr);
        return;
      }
    }
  }
  if (wrap && possible) {
    uint64_t lines = 0;
    const bool indexed = CountDone();
    if (ScanForward(0, from, &m, indexed ? nullptr : &lines)) {
      const uint64_t start = LineStartOf(m.start);
      if (Showable(start, top)) {
        PlaceTextTop(start, 1 + (indexed ? LineEndsBefore(start) : lines));
        ShowFound(start, m, "Search wrapped");
        return;
      }
    }
  }
  ShowNotFound(startLine, top);
}

void FindBackward(bool wrap) {
  const uint64_t startLine = view.topLine, top = OffsetOf(view.topPos);
  // Before the match shown on this top line, else from the line above the top.
  const uint64_t before = searchLine == view.topLine && searchCol > 0 ? top + searchCol - 1 : top;
  MatchSpan m{};
  if (!Possible()) wrap = false;
  if (Possible() && ScanBackward(0, before, &m)) {
    const uint64_t start = LineStartOf(m.start);
    const uint64_t passed = start >= top  ? 0
                            : CountDone() ? LineEndsBefore(top) - LineEndsBefore(start)
                                          : CountRange(start, top - 1);
    PlaceTextTop(start, startLine - passed);
    ShowFound(start, m, nullptr);
    return;
  }
  if (wrap) {
    for (uint64_t end = view.lastOffset + 1; ScanBackward(before, end, &m);) {
      const uint64_t start = LineStartOf(m.start);
      if (Showable(start, top)) {
        const uint64_t passed = start <= top  ? 0
                                : CountDone() ? LineEndsBefore(start) - LineEndsBefore(top)
                                              : CountRange(top, start - 1);
        PlaceTextTop(start, startLine + passed);
        ShowFound(start, m, "Search wrapped");
        return;
      }
      end = start;
    }
  }
  ShowNotFound(startLine, top);
}

// The texts searched in this run, the newest first.
constexpr int kHistory = 50;
char history[kHistory][31];
const char* historyTexts[kHistory];
int historyCount = 0;

void Remember(const char* text) {
  int at = 0;
  while (at < historyCount && strcmp(history[at], text) != 0) ++at;
  if (at == historyCount && historyCount < kHistory) ++historyCount;
  if (at == kHistory) at = kHistory - 1;  // the oldest gives way
  for (int i = at; i > 0; --i) CopyText(history[i], history[i - 1]);
  CopyText(history[0], text);
}
}  // namespace

bool SearchStopAsked() {
  StopClock& c = stopClock;
  if (!c.running || c.looking) return c.stopped;
  if (c.stopped) return true;
  if (++c.asks % kAsksPerClock != 0) return false;
  const uint32_t now = MillisecondClock();
  if (now - c.start < kStopAfterMs || now - c.lastLook < kLookEveryMs) return false;
  c.lastLook = now;
  // Esc is taken out of turn; every other key stays queued for after the search.
  c.looking = true;
  KeyEvent key{};
  c.stopped = WaitForKeyTimed(&key, 0, IsStopKey) == 0;
  c.looking = false;
  return c.stopped;
}

bool SearchLit() {
  return lit;
}

void ClearSearchLight() {
  lit = false;
}

void RematchSearchLight() {
  if (lit && PrepareSearch() != 0) lit = false;
}

bool FindMatchInLine(uint64_t ls, uint64_t le, uint64_t from, uint64_t to, MatchSpan* m) {
  ForgetCopy();  // the file may have changed since the last search
  return MatchInLine(ls, le, from, to, m);
}

bool SearchOverlaps() {
  return regex == nullptr;
}

uint64_t SearchReach() {
  return regex || IsSet(Mode::SgrColours) ? kOverlap : LiteralLength();
}

int AskSearchText() {
  char prompt[40];
  const bool re = IsSet(Mode::RegexSearch);
  if (IsSet(Mode::SearchCase))
    CopyText(prompt, re ? " Case-sensitive regex search>" : " Case-sensitive search>");
  else
    CopyText(prompt, re ? " Case-insensitive regex search>" : " Case-insensitive search>");
  prompt[0] = searchForward == 1 ? '\x19' : '\x18';
  for (int i = 0; i < historyCount; ++i) historyTexts[i] = history[i];
  PromptHistory earlier{historyTexts, historyCount};
  PromptInput(prompt, searchText, boxRow + 1, 30, 1, &earlier);
  if (searchText[0]) Remember(searchText);
  return searchText[0] ? 0 : 1;
}

int FindText(int wrap) {
  if (searchText[0] == 0) {
    ShowMessage("No search string has been entered", 0, kCentre | kHold);
    return 1;
  }
  KeepBegun();
  if (IsSet(Mode::HexDisplay)) ToggleHex();
  if (PrepareSearch() != 0) return 1;
  ForgetCopy();
  FormatText(pendingMessage, sizeof pendingMessage, " Searching for \"%s\", please wait...",
             shownPattern);
  pendingMessage[0] = searchForward == 1 ? '\x19' : '\x18';
  ShowMessage(pendingMessage, 0, kCentre | kEmpty);
  if (searchLine != view.topLine) searchCol = 0;
  ClearFlags(Mode::LineWrap);
  RedrawOptionLetters();
  StartStopClock();
  if (searchForward == 1)
    FindForward(wrap != 0);
  else
    FindBackward(wrap != 0);
  return 0;
}
