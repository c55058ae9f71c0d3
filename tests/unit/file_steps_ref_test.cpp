// The line steps, End and the carry-over from hex to text against a literal byte-by-byte model
// of the same rules, over every short file of a few kinds of byte and over line ends that lie
// across window boundaries.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "file_fixture.h"
#include "filescreen/filescreen.h"
#include "layer/cp437.h"
#include "layer/memory_device.h"
#include "layer/screen.h"
#include "state/state.h"
#include "svc_harness.h"

namespace {

bool End(char c) {
  return c == '\r' || c == '\n';
}

// The view as the single steps move it, one byte at a time over a string.
struct Model {
  // An empty file is held as one NUL, so b has at least one byte and b[p] can be read for each p
  // up to last.
  std::string b;
  // The offset last is worked out from b, so b has to stay declared before it. The line numbers
  // start at 1, and count comes from the bytes as given, not from the NUL that stands for an empty
  // file.
  uint64_t last, top = 0, line = 1, count;
  explicit Model(const std::string& bytes)
      : b(bytes.empty() ? std::string(1, '\0') : bytes),
        last(b.size() - 1),
        count(ReferenceLineEnds(bytes)) {}

  // Fails with top and line untouched when the walk meets the last byte before a new line can
  // start. "a\nb" has no step down, since its b is the last byte, while "a\nbc" steps to offset 2.
  bool Down() {
    uint64_t p = top;
    while (!End(b[p])) {
      if (p == last) return false;
      ++p;
    }
    const char e = b[p];
    if (p == last) return false;
    ++p;
    // CR LF is passed as one line end but LF CR as two: in "a\n\rbc" the first step stops on the
    // CR at offset 2 and the second on the b at 3.
    if (e == '\r' && b[p] == '\n') {
      if (p == last) return false;
      ++p;
    }
    if (p == last) return false;
    top = p;
    ++line;
    return true;
  }

  // Finds the line end before top, passes it, then walks back to the line end before that one.
  // From the middle of a line it therefore reaches the line above, not the start of its own: in
  // "ab\ncd" the step from offset 4 goes to 0.
  bool Up() {
    uint64_t p = top;
    bool start = false;
    do {
      if (p == 0)
        start = true;
      else
        --p;
    } while (!End(b[p]) && !start);
    // Only a walk that passes offset 0 without meeting a line end fails; a line end at offset 0
    // itself still closes a line above.
    if (start) return false;
    const char e = b[p];
    bool found = false;
    uint64_t newTop = 0;
    // The line above is empty and starts at 0, which is what newTop already holds.
    if (p == 0) {
      found = true;
    } else {
      --p;
      // An LF takes the CR before it along, or the walk below would stop at that CR and report an
      // empty line between the two.
      if (e == '\n' && b[p] == '\r') {
        if (p == 0)
          found = true;
        else
          --p;
      }
    }
    if (!found) {
      for (;;) {
        if (End(b[p])) {
          newTop = p + 1;
          break;
        }
        if (p == 0) {
          newTop = 0;
          break;
        }
        --p;
      }
    }
    top = newTop;
    --line;
    return true;
  }

  // End in modes 1 and 2 of the text display.
  bool GoEnd(bool force) {
    // Kept because End without force has to put back both values when it turns out to be no move.
    const uint64_t savedTop = top, savedLine = line;
    top = last;
    const bool lone = b[last] == '\r' || (b[last] == '\n' && !(last > 0 && b[last - 1] == '\r'));
    line = lone ? count : count + 1;
    bool failed = !Up();
    // With force the top stays on the last byte when no step up exists, and the result is still
    // true.
    if (!force && (failed || top == savedTop)) {
      top = savedTop;
      line = savedLine;
      return false;
    }
    return true;
  }

  // Back to text after the hex top moved to t.
  void Align(uint64_t t) {
    // In the first half the walk goes down past t and one step back, so a line that starts exactly
    // at t is kept as the top. If the steps run out first, the last top reached stands.
    if (t < last / 2) {
      top = 0;
      line = 1;
      while (top <= t)
        if (!Down()) return;
      Up();
      return;
    }
    // In the second half the steps up go on while top is at or past t, so a line that starts
    // exactly at t gives way to the line above it.
    GoEnd(true);
    while (top >= t)
      if (!Up()) break;
    // No step up from the last byte: the file is one line, and its start is the page's top.
    if (top == last && last > 0) {
      top = 0;
      line = 1;
    }
  }
};

// A file held wholly in the buffer, without a file behind it: nothing is ever read.
void Load(const std::string& bytes) {
  // The fill removes the bytes of the case before; 0x55 is no line end, so a step that runs past
  // the file finds none there.
  memset(fileBuffer, 0x55, kBufferBytes);
  memcpy(fileBuffer, bytes.data(), bytes.size());
  if (bytes.empty()) fileBuffer[0] = 0;
  view.fileHandle = nullptr;
  view.fileSize = bytes.size();
  view.lastOffset = bytes.empty() ? 0 : bytes.size() - 1;
  // Both halves are marked as held, so buffer positions and file offsets are the same number for
  // these short files.
  view.halfWindow[0] = 0;
  view.halfWindow[1] = 1;
  view.curWindow = 0;
  view.windowBase = 0;
  view.firstReadDone = true;
  view.topPos = view.hexTopPos = 0;
  view.topLine = 1;
  view.hexTopOffset = 0;
  view.leftCol = 0;
  // No count runs for these bytes, so the finished number is put in directly; End takes its line
  // numbers from it.
  view.lineCount = ReferenceLineEnds(bytes);
}

std::string Show(const std::string& b) {
  return testing::PrintToString(b);
}

// Every check that one file allows, comparing the program's view with the model's.
void CompareOn(const std::string& bytes) {
  Model m(bytes);
  const std::string name = Show(bytes);
  Load(bytes);
  // Single steps down to the end and up again.
  for (;;) {
    // The position is compared after the failing step as well, so a step that returns failure must
    // leave top and line as they were.
    bool moved = m.Down();
    ASSERT_EQ(LineDown(2) == 0, moved) << name << " down from " << m.top;
    ASSERT_EQ(TopOffset(), m.top) << name;
    ASSERT_EQ(view.topLine, m.line) << name;
    if (!moved) break;
  }
  for (;;) {
    bool moved = m.Up();
    ASSERT_EQ(LineUp(2) == 0, moved) << name << " up from " << m.top;
    ASSERT_EQ(TopOffset(), m.top) << name;
    ASSERT_EQ(view.topLine, m.line) << name;
    if (!moved) break;
  }
  // End, with and without force, and the steps up from where it leaves the top.
  for (bool force : {false, true}) {
    Model e = m;
    Load(bytes);
    e.GoEnd(force);
    GoToEnd(2, force);
    ASSERT_EQ(TopOffset(), e.top) << name << " end " << force;
    ASSERT_EQ(view.topLine, e.line) << name << " end " << force;
    for (uint64_t k : {1, 2, 5}) {
      Model u = e;
      Load(bytes);
      GoToEnd(2, force);
      // Model steps that fail change nothing, so a k larger than the lines above stops on the
      // first line, and LinesUp has to stop there too.
      for (uint64_t i = 0; i < k; ++i) u.Up();
      LinesUp(k);
      ASSERT_EQ(TopOffset(), u.top) << name << " end, up " << k;
      ASSERT_EQ(view.topLine, u.line) << name << " end, up " << k;
    }
  }
  // Runs of steps from every top line.
  for (uint64_t from = 0;; ++from) {
    Model s(bytes);
    bool reached = true;
    for (uint64_t i = 0; i < from && reached; ++i) reached = s.Down();
    // The model runs out of steps exactly when from passes the last top line, which ends the outer
    // loop.
    if (!reached) break;
    for (uint64_t k : {1, 2, 3, 7}) {
      Model d = s;
      Load(bytes);
      LinesDown(from);
      for (uint64_t i = 0; i < k; ++i) d.Down();
      LinesDown(k);
      ASSERT_EQ(TopOffset(), d.top) << name << " from " << from << " down " << k;
      ASSERT_EQ(view.topLine, d.line) << name << " from " << from << " down " << k;
      // The way back begins where the way down stopped. With four tops, from 2 and k 3, the way
      // down stops on index 3 and the way back on 0, not on 2.
      for (uint64_t i = 0; i < k; ++i) d.Up();
      LinesUp(k);
      ASSERT_EQ(TopOffset(), d.top) << name << " from " << from << " back " << k;
      ASSERT_EQ(view.topLine, d.line) << name << " from " << from << " back " << k;
    }
  }
  // End in mode 0: the last page, or no move at all.
  {
    Model e = m;
    const uint64_t savedTop = e.top, savedLine = e.line;
    e.top = e.last;
    const char lastByte = e.b[e.last];
    const bool lone =
        lastByte == '\r' || (lastByte == '\n' && !(e.last > 0 && e.b[e.last - 1] == '\r'));
    e.line = lone ? e.count : e.count + 1;
    bool failed = false;
    // All listRows - 1 steps must succeed. A file with too few lines for them keeps its old top
    // and line.
    for (int i = 0; i < listRows - 1 && !failed; ++i) failed = !e.Up();
    if (failed || e.top == savedTop) {
      e.top = savedTop;
      e.line = savedLine;
    }
    Load(bytes);
    GoToEnd(0, 0);
    ASSERT_EQ(TopOffset(), e.top) << name << " end page";
    ASSERT_EQ(view.topLine, e.line) << name << " end page";
  }
  // Back from hex with the hex top at each row (and one past the end).
  for (uint64_t t = 0; t <= m.last + 16; t += 16) {
    Model a(bytes);
    a.Align(t);
    Load(bytes);
    // The cast loses nothing, since the file lies at the start of the buffer and t is at most 16
    // past its last byte.
    view.hexTopPos = uint32_t(t);
    // Load does not touch the mode flags, so each round sets them anew before the call.
    SetFlags(Mode::HexSwitched);
    ClearFlags(Mode::HexAligned | Mode::HexDisplay);
    AlignTextToHex();
    ASSERT_EQ(TopOffset(), a.top) << name << " hex top " << t;
    ASSERT_EQ(view.topLine, a.line) << name << " hex top " << t;
  }
}

// The buffer is made once and kept, because Load writes into it without opening a file. HexDisplay
// has to be off, or the line steps would move hex rows instead of text lines.
struct StepsReference : testing::Test {
  void SetUp() override {
    SvcStartServices(25);
    if (!fileBuffer) fileBuffer = new uint8_t[kBufferBytes];
    ClearFlags(Mode::HexDisplay | Mode::Beep);
  }
};

TEST_F(StepsReference, EveryShortFileOfLettersAndLineEnds) {
  const char kinds[] = {'a', '\r', '\n'};
  for (int length = 0; length <= 8; ++length) {
    int total = 1;
    for (int i = 0; i < length; ++i) total *= 3;
    for (int code = 0; code < total; ++code) {
      std::string bytes;
      // The base-3 digits of code choose the bytes, lowest first: length 2 and code 5 give digits
      // 2 and 1, which is "\n\r". Lengths 0 to 8 make 9841 files.
      for (int i = 0, c = code; i < length; ++i, c /= 3) bytes += kinds[c % 3];
      CompareOn(bytes);
      // A failed ASSERT leaves CompareOn only, so the loops have to be left here.
      if (HasFatalFailure()) return;
    }
  }
}

TEST_F(StepsReference, LongerFilesWithHexRows) {
  uint32_t x = 5;
  // The seed is fixed, so each run builds the same files. The high bits are used because the low
  // bits of such a generator repeat after short periods.
  auto next = [&] { return x = x * 1103515245u + 12345u, (x >> 16) & 0x7FFF; };
  const char kinds[] = {'a', 'b', '\t', '\r', '\n', '\r', '\n', 'c'};
  for (int n = 0; n < 300; ++n) {
    std::string bytes;
    size_t size = 17 + next() % 90;
    // Even rounds draw from the first three kinds and so make files of a single line; odd rounds
    // mix in line ends. Sizes run from 17 to 106 bytes, so there are at least two hex rows.
    for (size_t i = 0; i < size; ++i) bytes += kinds[next() % (n % 2 ? 8 : 3)];
    CompareOn(bytes);
    if (HasFatalFailure()) return;
  }
}

// The text page as the byte-by-byte drawing makes it: rows 2 to statusRow - 1, columns 0 to
// lastCol - 1.
std::vector<std::string> ModelPage(const Model& m, uint64_t top, uint64_t left, bool tabs,
                                   bool wrap) {
  const std::string& b = m.b;
  const uint64_t last = m.last, tab = tabSize;
  std::vector<std::string> rows(statusRow - 2, std::string(lastCol, '?'));
  uint64_t p = top;
  int row = 2, c = 0;
  // Set once the last byte is dealt with; from then on blanks fill the page to its last row.
  bool endMark = false;
  auto put = [&](char ch) { rows[row - 2][c++] = ch; };
  while (row < statusRow) {
    if (endMark || p > last) {
      if (c >= lastCol) {
        ++row;
        c = 0;
        continue;
      }
      put(' ');
      continue;
    }
    char x = b[p];
    if (!End(x)) {
      // The sideways skip runs at the start of a row and counts columns, not bytes. With tabs of 8
      // and left 8, "abc\tx" reaches 3 at the tab, the tab adds 4, the step to x makes 8, and x is
      // drawn in column 0.
      if (c == 0 && left > 0) {
        uint64_t sk = 0;
        for (;;) {
          if (x == '\t' && tabs) sk += tab - sk % tab - 1;
          if (p == last) {
            endMark = true;
            x = ' ';
            break;
          }
          x = b[++p];
          if (End(x)) {
            // The line ended inside the skip: p goes back one byte so that the next round meets
            // the line end and draws an empty row.
            if (p != 0) --p;
            break;
          }
          if (++sk >= left) break;
        }
      }
      if (End(x)) {
      } else if (x == '\t' && tabs) {
        // Tab stops are counted from the screen column, which agrees with the file's own columns
        // as long as left is a multiple of tab.
        int n = int(tab - c % tab);
        if (c + n > lastCol) n = lastCol - c;
        for (int i = 0; i < n; ++i) put(' ');
      } else {
        put(x);
      }
      if (c == lastCol) {
        // A wrapped line of exactly lastCol characters takes a further blank row, since its line
        // end is met at column 0 of the next one. Without wrap the rest of the line is passed over
        // up to the byte before its end.
        if (wrap) {
          ++row;
          c = 0;
        } else {
          while (p != last && !End(b[p + 1])) ++p;
        }
      }
    } else {
      while (c < lastCol) put(' ');
      ++row;
      c = 0;
      if (x == '\r' && p != last) {
        ++p;
        if (b[p] != '\n') --p;
      }
    }
    if (endMark || p == last)
      endMark = true;
    else
      ++p;
  }
  return rows;
}

TEST_F(StepsReference, TextPageMatchesTheByteByByteDrawing) {
  uint32_t x = 9;
  auto next = [&] { return x = x * 1103515245u + 12345u, (x >> 16) & 0x7FFF; };
  const char kinds[] = {'a', 'b', 'c', '\t', 'd', '\r', '\n', 'e'};
  for (int n = 0; n < 60; ++n) {
    std::string bytes;
    while (bytes.size() < 900) {
      size_t len = next() % (n % 3 ? 200 : 20);
      for (size_t i = 0; i < len; ++i) bytes += kinds[next() % 5];
      bytes += kinds[5 + next() % 2];
      if (next() % 4 == 0) bytes += kinds[5 + next() % 2];
    }
    // The cut can fall anywhere, even between a CR and its LF, so the files end in different ways.
    bytes.resize(300 + next() % 600);
    Model m(bytes);
    std::vector<uint64_t> starts = TopLineStarts(bytes);
    for (size_t s = 0; s < starts.size(); s += 3) {
      for (uint64_t left : {0, 8, 16, 72, 80, 160}) {
        for (int flags = 0; flags < 4; ++flags) {
          // Wrap is tried only from column 0: the model would repeat its sideways skip on each
          // continued row.
          const bool tabs = flags & 1, wrap = (flags & 2) && left == 0;
          Load(bytes);
          PlaceTextTop(starts[s], 1);
          view.leftCol = left;
          ClearFlags(Mode::Tabs | Mode::LineWrap | Mode::HexSwitched);
          if (tabs) SetFlags(Mode::Tabs);
          if (wrap) SetFlags(Mode::LineWrap);
          // None of the test bytes is a question mark, so a cell that the drawing leaves out shows
          // up as a difference.
          for (int r = 2; r < statusRow; ++r) DrawFill(r, 0, lastCol, '?');
          DrawTextPage();
          std::vector<std::string> want = ModelPage(m, starts[s], left, tabs, wrap);
          for (int r = 2; r < statusRow; ++r) {
            // Cells hold Unicode characters. They are turned back into code page 437 bytes, so
            // that a tab drawn as a glyph compares equal to the raw byte the model puts.
            std::string got(lastCol, ' ');
            for (int col = 0; col < lastCol; ++col)
              got[col] = char(Cp437GlyphFromUnicode(ReadCell(r, col).ch));
            ASSERT_EQ(got, want[r - 2]) << Show(bytes) << " top " << starts[s] << " left " << left
                                        << " tabs " << tabs << " wrap " << wrap << " row " << r;
          }
        }
      }
    }
  }
  ClearFlags(Mode::Tabs | Mode::LineWrap);
}

// Line ends on both sides of the window boundaries, on real files that read the windows in.
TEST(StepsReferenceFiles, LineEndsAcrossWindows) {
  const uint64_t edges[] = {kWindowBytes, 2 * kWindowBytes, 3 * kWindowBytes};
  const char* joins[] = {"\r\n", "\n\r", "\r", "\n", "\r\r", "\n\n"};
  for (const char* join : joins) {
    // A join of two bytes lies wholly before the edge at -2, is split by it at -1, and lies wholly
    // after it at 0 and 1.
    for (int shift = -2; shift <= 1; ++shift) {
      std::string bytes(3 * kWindowBytes + 40, 'x');
      for (uint64_t edge : edges) bytes.replace(edge + shift, strlen(join), join);
      bytes.replace(5000, 2, "\r\n");
      ViewedFile f(bytes);
      // The model numbers End from a complete count, so the program's count has to be complete as
      // well.
      WaitForLineCount();
      Model m(bytes);
      for (;;) {
        bool moved = m.Down();
        ASSERT_EQ(LineDown(2) == 0, moved) << Show(join) << shift;
        ASSERT_EQ(TopOffset(), m.top) << Show(join) << shift;
        ASSERT_EQ(view.topLine, m.line);
        ASSERT_EQ(fileBuffer[view.topPos], uint8_t(bytes[m.top]));
        if (!moved) break;
      }
      Model e(bytes);
      e.GoEnd(false);
      // The model starts from offset 0. End without force compares its result with the old top, so
      // the program has to start from there too.
      GoToStart(2, 1);
      GoToEnd(2, 0);
      ASSERT_EQ(TopOffset(), e.top) << Show(join) << shift;
      ASSERT_EQ(view.topLine, e.line);
      for (;;) {
        bool moved = e.Up();
        ASSERT_EQ(LineUp(2) == 0, moved) << Show(join) << shift;
        ASSERT_EQ(TopOffset(), e.top) << Show(join) << shift;
        ASSERT_EQ(view.topLine, e.line);
        ASSERT_EQ(fileBuffer[view.topPos], uint8_t(bytes[e.top]));
        if (!moved) break;
      }
    }
  }
}

// Long lines through the window boundaries, without wrapping: each page as the byte-by-byte
// drawing makes it, and the top's window held afterwards.
TEST(StepsReferenceFiles, PagesOverLongLines) {
  std::string bytes;
  uint32_t x = 3;
  auto next = [&] { return x = x * 1103515245u + 12345u, (x >> 16) & 0x7FFF; };
  while (bytes.size() < 3 * kWindowBytes) {
    // About one line in four has 20000 to 49999 bytes, so pages and steps run across window
    // boundaries; the others stay below 100.
    size_t len = next() % 4 == 0 ? 20000 + next() % 30000 : next() % 100;
    for (size_t i = 0; i < len; ++i) bytes += "ab\tc"[next() % 4];
    bytes += next() % 2 ? "\r\n" : "\n";
  }
  ViewedFile f(bytes);
  ClearFlags(Mode::LineWrap | Mode::HexDisplay);
  SetFlags(Mode::Tabs);
  Model m(bytes);
  std::vector<uint64_t> starts = TopLineStarts(bytes);
  for (uint64_t left : {0, 16}) {
    GoToStart(2, 1);
    view.leftCol = left;
    for (size_t s = 0; s < starts.size(); ++s) {
      if (s) {
        ASSERT_EQ(LineDown(2), 0);
      }
      ASSERT_EQ(TopOffset(), starts[s]);
      DrawTextPage();
      // Drawing a page may read windows further on, yet the half for the top's window must hold it
      // again afterwards, or the next step would start on other bytes.
      ASSERT_EQ(view.halfWindow[view.curWindow % 2], view.curWindow);
      std::vector<std::string> want = ModelPage(m, starts[s], left, true, false);
      for (int r = 2; r < statusRow; ++r) {
        ASSERT_EQ(MemoryRowSlice(r, 0, lastCol), want[r - 2])
            << "top " << starts[s] << " row " << r;
      }
    }
  }
  view.leftCol = 0;
  ClearFlags(Mode::Tabs);
}

}  // namespace
