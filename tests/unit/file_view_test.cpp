// The view model on real files: windows and their boundaries, the line rule, the steps, the ends
// of the file, and the many-line walks against the single steps.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "file_fixture.h"
#include "filescreen/filescreen.h"
#include "filescreen/view.h"
#include "state/state.h"

namespace {

// Letters only, so the text has no line end. The extra term shifts the pattern by one letter per
// window: offset 0 is A and offset 31744 is N, so a half that holds the neighbouring window is
// noticed.
std::string Numbered(size_t size) {
  std::string s(size, 0);
  for (size_t i = 0; i < size; ++i) s[i] = char('A' + (i * 7 + i / 31744) % 26);
  return s;
}

TEST(FileView, StepsReadEveryByteAcrossWindowBoundaries) {
  // The sizes are one full window, one byte more, two full windows, one byte more, and a file that
  // ends inside its fourth window.
  for (size_t size : {size_t(31744), size_t(31745), size_t(63488), size_t(63489), size_t(100000)}) {
    std::string bytes = Numbered(size);
    ViewedFile f(bytes);
    uint32_t p = 0;
    for (uint64_t i = 0;; ++i) {
      ASSERT_EQ(OffsetOf(p), i);
      ASSERT_EQ(char(fileBuffer[p]), bytes[i]) << "size " << size << " offset " << i;
      // The check comes before the step, so that no step is asked for past the last byte.
      if (i == view.lastOffset) break;
      StepForward(p);
    }
    for (uint64_t i = view.lastOffset; i > 0; --i) {
      StepBack(p);
      ASSERT_EQ(char(fileBuffer[p]), bytes[i - 1]) << "size " << size << " back at " << i - 1;
    }
    // Back at offset 0 the halves carry the numbers 0 and 1 even where the file fills only the
    // first window.
    EXPECT_EQ(view.halfWindow[0], 0u);
    EXPECT_EQ(view.halfWindow[1], 1u);
  }
}

TEST(FileView, LineRuleCountsAndSteps) {
  struct Case {
    const char* bytes;
    size_t size;
    // CR LF counts once and LF CR twice. Byte 1A ends neither a line nor the file, so the CR LF
    // after it is counted in the last case.
    uint64_t ends;
  } cases[] = {{"a\r\nb", 4, 1}, {"a\n\rb", 4, 2},   {"a\r\rb", 4, 2},    {"a\n\n", 3, 2},
               {"", 0, 0},       {"\r\r\r\r", 4, 4}, {"x\ny\nz\n", 6, 3}, {"a\x1a\r\n\x1a", 5, 1}};
  for (const Case& c : cases) {
    std::string bytes(c.bytes, c.size);
    ViewedFile f(bytes);
    WaitForLineCount();
    EXPECT_EQ(view.lineCount.load(), c.ends) << "file " << testing::PrintToString(bytes);
    std::vector<uint64_t> starts = TopLineStarts(bytes);
    // There can be fewer steps than line ends: "a\r\nb" has one line end but no step down, because
    // its b is the last byte.
    for (size_t i = 1; i < starts.size(); ++i) {
      ASSERT_EQ(LineDown(2), 0);
      EXPECT_EQ(TopOffset(), starts[i]);
      EXPECT_EQ(view.topLine, i + 1);
    }
    EXPECT_EQ(LineDown(2), 1) << "past the last top line of " << testing::PrintToString(bytes);
    for (size_t i = starts.size() - 1; i > 0; --i) {
      ASSERT_EQ(LineUp(2), 0);
      EXPECT_EQ(TopOffset(), starts[i - 1]);
    }
    EXPECT_EQ(LineUp(2), 1);
    EXPECT_EQ(view.topLine, 1u);
  }
}

// The size is 0, but the last offset stays at 0 and names the NUL, so a step fails in both
// directions.
TEST(FileView, EmptyFileShowsOneNul) {
  ViewedFile f("");
  EXPECT_EQ(view.lastOffset, 0u);
  EXPECT_EQ(fileBuffer[0], 0);
  EXPECT_EQ(LineDown(2), 1);
  EXPECT_EQ(LineUp(2), 1);
}

// A compressed file, known by its first bytes whatever its name: its text where the build decodes
// its format (size, bytes and count of the text, its own bytes on Alt+Z), else its bytes and a note
// that says the format is not available in this build.
TEST(FileView, CompressedFileOpensAsItsTextOrSaysItCannot) {
  struct Case {
    const char* format;
    std::string packed;  // "alpha\nbeta\n"
  };
  // The packed bytes contain NULs, so each string is given its length; without it the text would
  // stop at the first NUL.
  const Case cases[] = {
      {"gzip", std::string("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03\x4b\xcc\x29\xc8\x48\xe4\x4a"
                           "\x4a\x2d\x49\xe4\x02\x00\x6e\x50\x30\x6e\x0b\x00\x00\x00",
                           31)},
      {"bzip2", std::string("\x42\x5a\x68\x39\x31\x41\x59\x26\x53\x59\xb5\x66\x4d\xf1\x00\x00"
                            "\x02\x41\x80\x00\x10\x32\x44\x44\x00\x20\x00\x31\x0c\x08\x1a\x0c"
                            "\x9e\xa5\xa2\x6a\x64\x0f\x17\x72\x45\x38\x50\x90\xb5\x66\x4d\xf1",
                            48)},
      {"xz", std::string("\xfd\x37\x7a\x58\x5a\x00\x00\x04\xe6\xd6\xb4\x46\x02\x00\x21\x01"
                         "\x16\x00\x00\x00\x74\x2f\xe5\xa3\x01\x00\x0a\x61\x6c\x70\x68\x61"
                         "\x0a\x62\x65\x74\x61\x0a\x00\x00\xcf\x86\xbd\xed\x84\x72\x0e\x0a"
                         "\x00\x01\x23\x0b\xc2\x1b\xfd\x09\x1f\xb6\xf3\x7d\x01\x00\x00\x00"
                         "\x00\x04\x59\x5a",
                         68)},
      {"zstd", std::string("\x28\xb5\x2f\xfd\x04\x58\x59\x00\x00\x61\x6c\x70\x68\x61\x0a\x62"
                           "\x65\x74\x61\x0a\x74\x6c\x52\x07",
                           24)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    const std::string& packed = c.packed;
    // The name claims plain text, so the format can be known only from the bytes.
    ViewedFile f(packed, "notes.txt");
    if (BuildDecodes(c.format)) {
      ASSERT_TRUE(viewDecoded);
      EXPECT_EQ(view.fileSize, 11u);
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(fileBuffer), 11), "alpha\nbeta\n");
      WaitForLineCount();
      EXPECT_EQ(view.lineCount.load(), 2u);
      EXPECT_STREQ(decodeNote, "");
      // The request has to be set before the file is opened again and cleared afterwards, or the
      // next format would open as raw bytes too. Both branches then end in the same state, which
      // the checks below them share.
      rawBytesAsked = true;
      CloseViewedFile();
      ASSERT_EQ(OpenViewedFile(), 0);
      ASSERT_EQ(ReadWindow(), 0);
      rawBytesAsked = false;
    } else {
      EXPECT_STREQ(decodeNote, (std::string(c.format) + ": not available in this build").c_str());
    }
    EXPECT_FALSE(viewDecoded);
    EXPECT_EQ(view.fileSize, packed.size());
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(fileBuffer), packed.size()), packed);
  }
}

TEST(FileView, TopLineLongerThanBothWindows) {
  // The first line is longer than the 63488 bytes of both halves. The second starts at 70002,
  // inside window 2, which takes the half of window 0, so the step back up has to read window 0
  // again.
  std::string bytes = std::string(70000, 'x') + "\r\nsecond\r\nthird\r\n";
  ViewedFile f(bytes);
  ASSERT_EQ(LineDown(2), 0);
  EXPECT_EQ(TopOffset(), 70002u);
  EXPECT_EQ(fileBuffer[view.topPos], 's');
  EXPECT_EQ(view.curWindow, 2u);
  ASSERT_EQ(LineUp(2), 0);
  EXPECT_EQ(TopOffset(), 0u);
  EXPECT_EQ(fileBuffer[view.topPos], 'x');
}

// A step that fails after scanning far ahead or back leaves the top's own bytes in the buffer.
TEST(FileView, FailedStepOverManyWindowsKeepsTheTopsBytes) {
  // The short first line puts the long one at offset 2, so the failed step must come back to a top
  // that is not the start of the file.
  std::string bytes = "x\n" + Numbered(140000);
  ViewedFile f(bytes);
  ASSERT_EQ(LineDown(2), 0);
  EXPECT_EQ(LineDown(2), 1);  // the last line runs through four windows
  EXPECT_EQ(TopOffset(), 2u);
  EXPECT_EQ(fileBuffer[view.topPos], uint8_t(bytes[2]));
  // Window n lives in half n % 2. The scan has used both halves for other windows, so the top's
  // own must have been read back.
  EXPECT_EQ(view.halfWindow[view.curWindow % 2], view.curWindow);
  std::string plain = Numbered(140000);
  ViewedFile g(plain);
  GoToEnd(2, 1);  // no line end: the step up from the last byte fails back at window 0
  EXPECT_EQ(TopOffset(), plain.size() - 1);
  EXPECT_EQ(fileBuffer[view.topPos], uint8_t(plain.back()));
  EXPECT_EQ(view.halfWindow[view.curWindow % 2], view.curWindow);
}

TEST(FileView, HomeAfterEndHoldsWindowsZeroAndOne) {
  std::string bytes = MixedLines(7, 100000, "\r\n");
  ViewedFile f(bytes);
  GoToEnd(2, 1);
  // End has left late windows in the halves; going to the start has to read both first windows
  // again, not only the one that holds the top.
  GoToStart(2, 0);
  EXPECT_EQ(view.halfWindow[0], 0u);
  EXPECT_EQ(view.halfWindow[1], 1u);
  // The length is that of two full windows, so each byte of both halves is compared.
  EXPECT_EQ(0, memcmp(fileBuffer, bytes.data(), 63488));
}

// End puts the top on the last byte; the first step up numbers the line it lands on right.
TEST(FileView, GoToEndNumbersTheLines) {
  for (const char* ends : {"\r\n", "\n", "\r", "*"}) {
    for (bool finalEnd : {true, false}) {
      std::string bytes = MixedLines(3, 5000, ends);
      // With the tail the last line has no line end, so the numbering from the end must allow for
      // one line more than there are line ends.
      if (!finalEnd) bytes += "tail";
      ViewedFile f(bytes);
      GoToEnd(1, 0);
      std::vector<uint64_t> starts = TopLineStarts(bytes);
      uint64_t top = TopOffset();
      // Looks for the last line start at or before the top. The top must be that start itself, and
      // its index plus one is the line number.
      size_t index = 0;
      while (index + 1 < starts.size() && starts[index + 1] <= top) ++index;
      EXPECT_EQ(starts[index], top) << ends << finalEnd;
      EXPECT_EQ(view.topLine, index + 1) << ends << finalEnd;
    }
  }
}

TEST(FileView, LastByteAfterLineEndNeverBecomesTheTop) {
  // The byte after the CR LF is at offset 4, the last one, so the step down is refused and the top
  // stays at 0.
  ViewedFile f("ab\r\n\x1a");
  EXPECT_EQ(LineDown(2), 1);
  EXPECT_EQ(TopOffset(), 0u);
}

TEST(FileView, HexRowsStopAtTheEnds) {
  // Forty bytes make rows at 0, 16 and 32, so two steps succeed and the third fails.
  ViewedFile f(std::string(40, 'h'));
  SetFlags(Mode::HexDisplay);
  EXPECT_EQ(LineDown(2), 0);
  EXPECT_EQ(LineDown(2), 0);
  EXPECT_EQ(OffsetOf(view.hexTopPos), 32u);
  EXPECT_EQ(LineDown(2), 1);
  EXPECT_EQ(LineUp(2), 0);
  EXPECT_EQ(LineUp(2), 0);
  EXPECT_EQ(LineUp(2), 1);
  // A walk longer than the rows left stops on the last row instead of failing as a whole.
  LinesDown(5);
  EXPECT_EQ(OffsetOf(view.hexTopPos), 32u);
  ClearFlags(Mode::HexDisplay);
}

TEST(FileView, HexExtensions) {
  struct {
    const char *name, *ext;
    bool hex;
  } cases[] = {{"config", ".sys", false}, {"CONFIG", ".EXE", true}, {"SETUP", ".SYS", true},
               {"README", "", false},     {"a", ".zip", true},      {"a", ".txt", false},
               {"a", ".ini", true}};
  for (auto& c : cases) EXPECT_EQ(OpensAsHex(c.name, c.ext), c.hex) << c.name << c.ext;
}

// The window walks of go-to and search give what the same number of single steps gives.
TEST(FileView, ManyLineWalksMatchSingleSteps) {
  for (const char* ends : {"\r\n", "*"}) {
    std::string bytes = MixedLines(11, 200000, ends);
    ViewedFile f(bytes);
    std::vector<uint64_t> starts = TopLineStarts(bytes);
    const uint64_t n = starts.size();
    // The starts are the first top line, one a third of the way down and the last one, from which
    // no step down exists.
    for (uint64_t from : {uint64_t(0), n / 3, n - 1}) {
      for (uint64_t k : {uint64_t(1), uint64_t(2), uint64_t(57), n / 2, n + 5}) {
        GoToStart(2, 1);
        LinesDown(from);
        ASSERT_EQ(view.topLine, from + 1);
        ASSERT_EQ(TopOffset(), starts[from]);
        LinesDown(k);
        // A walk past the last top stops there. With 100 tops, from 99 and k 57, the top stays at
        // index 99, and the way back leads to 42.
        uint64_t down = std::min(from + k, n - 1);
        EXPECT_EQ(view.topLine, down + 1) << ends << " from " << from << " k " << k;
        EXPECT_EQ(TopOffset(), starts[down]);
        LinesUp(k);
        uint64_t up = down >= k ? down - k : 0;
        EXPECT_EQ(view.topLine, up + 1);
        EXPECT_EQ(TopOffset(), starts[up]);
        // The offset alone could be right while the buffer holds another window, so the byte at
        // the top is compared as well.
        EXPECT_EQ(fileBuffer[view.topPos], uint8_t(bytes[starts[up]]));
      }
    }
    // From the End position (the last byte) one walk up equals single steps up.
    for (uint64_t k : {uint64_t(1), uint64_t(3), uint64_t(1000)}) {
      GoToEnd(2, 1);
      ViewPosition end = SaveView();
      // Failed steps on the first line change nothing, so a k larger than the number of lines
      // still gives a valid position to compare with.
      for (uint64_t i = 0; i < k; ++i) LineUp(2);
      uint64_t stepped = TopOffset(), steppedLine = view.topLine;
      RestoreView(end);
      view.topPos = end.topPos;
      // The second walk has to begin at the same End position as the single steps did.
      GoToEnd(2, 1);
      LinesUp(k);
      EXPECT_EQ(TopOffset(), stepped) << k;
      EXPECT_EQ(view.topLine, steppedLine) << k;
    }
  }
}

TEST(FileView, LineStartOfKeepsCrLfTogether) {
  ViewedFile f("ab\r\ncd\n\ref");
  struct {
    // The LF at 3 belongs to the CR at 2, so both give line start 0. The LF at 6 and the CR at 7
    // are separate line ends, so 7 is the start of an empty line and 8 that of the next.
    uint64_t at, start;
  } cases[] = {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 4}, {6, 4}, {7, 7}, {8, 8}, {9, 8}};
  for (auto& c : cases) EXPECT_EQ(LineStartOf(c.at), c.start) << c.at;
}
}  // namespace
