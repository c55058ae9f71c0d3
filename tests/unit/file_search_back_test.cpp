// Backward search and the wrap round the file's ends against a line-by-line reference, every
// match of a page lit, and the view taking a new size (follow mode) on real files.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "file_fixture.h"
#include "filescreen/filescreen.h"
#include "filescreen/regex/regex.h"
#include "layer/memory_device.h"
#include "layer/text.h"
#include "services/message.h"
#include "state/state.h"

namespace {

bool Shows(const char* text) {
  return MemoryScreenText().find(text) != std::string::npos;
}

// One search as the keys make it: the hit shown (line 0 when none) and whether it wrapped.
struct Step {
  Hit hit;
  bool wrapped;
};
Step Search(int forward, int wrap) {
  searchForward = uint16_t(forward);
  highlightLen = 0;
  const uint64_t line = searchLine;
  FindText(wrap);
  Step s{{0, 0}, Shows("Search wrapped")};
  if (!Shows("NOT found") && (searchLine != line || highlightLen != 0))
    s.hit = {view.topLine, searchCol - 1};
  ClearMessage(1);
  return s;
}

// The viewed file's set-up puts ModeFlags back to Beep alone: the tests set theirs after it.
struct FileSearchBack : ::testing::Test {
  void TearDown() override {
    ClearFlags(Mode::SearchCase | Mode::RegexSearch);
    ClearSearchLight();
    highlightLen = 0;
  }
};

// Backward from the last line through every match above it, two on a line among them and some
// across window boundaries; then, going on, once round past the start to the last match.
TEST_F(FileSearchBack, BackwardFindsEveryMatchInTurnAndWrapsOnce) {
  std::string bytes = MixedLines(7, 150000, "*");
  std::vector<Hit> expected;
  for (uint64_t at : {uint64_t(0), uint64_t(31740), uint64_t(63486), uint64_t(99000)})
    bytes.replace(at, 4, "Need");
  bytes.replace(99010, 4, "Need");
  bytes += "\nNeed on the last line";
  ViewedFile f(bytes);
  SetFlags(Mode::SearchCase);
  std::vector<uint64_t> starts = TopLineStarts(bytes);
  std::vector<Hit> all = ExactHits(bytes, "Need");
  ASSERT_GE(all.size(), 6u);
  CopyText(searchText, "Need");
  PlaceTextTop(starts.back(), starts.size());
  searchLine = 0;
  for (size_t i = all.size() - 1; i-- > 0;) {
    Step s = Search(0, 1);
    EXPECT_EQ(s.hit, all[i]) << "hit " << i << " at line " << s.hit.line;
    EXPECT_FALSE(s.wrapped);
    EXPECT_EQ(OffsetOf(view.topPos), starts[s.hit.line - 1]);
  }
  Step round = Search(0, 1);  // from the first match: round to the last line's
  EXPECT_EQ(round.hit, all.back());
  EXPECT_TRUE(round.wrapped);
  Step next = Search(1, 1);  // forward from the last match: round to the first
  EXPECT_EQ(next.hit, all.front());
  EXPECT_TRUE(next.wrapped);
  EXPECT_EQ(view.topLine, 1u);
  // Without the wrap (a new search), backward from the first line finds nothing and stays.
  Step none = Search(0, 0);
  EXPECT_EQ(none.hit.line, 0u);
  EXPECT_EQ(view.topLine, 1u);
  EXPECT_EQ(OffsetOf(view.topPos), 0u);
}

// A text found once, on the first or the last line: F3 and Shift+F3 wrap to the same match; a
// text found nowhere says NOT found after the wrap and leaves the view where it was.
TEST_F(FileSearchBack, SingleMatchOnTheFirstOrLastLineWrapsToItself) {
  struct {
    const char* bytes;
    uint64_t line;
  } cases[] = {
      {"only here\r\nb\r\nc\r\n", 1}, {"a\r\nb\r\nc only here\r\n", 3}, {"a\nb\nc\nonly here", 4}};
  for (auto& c : cases) {
    ViewedFile f(c.bytes);
    SetFlags(Mode::SearchCase);
    CopyText(searchText, "only");
    for (int forward : {1, 0}) {
      GoToStart(2, 1);
      LinesDown(1);
      searchLine = 0;
      Step s = Search(forward, 1);
      EXPECT_EQ(s.hit.line, c.line) << c.bytes << " forward " << forward;
      EXPECT_EQ(s.wrapped, forward ? c.line == 1 : c.line != 1) << c.bytes;
      Step again = Search(forward, 1);
      EXPECT_EQ(again.hit.line, c.line) << c.bytes;
      EXPECT_TRUE(again.wrapped) << c.bytes;
    }
    CopyText(searchText, "absent");
    LinesDown(1);
    const uint64_t line = view.topLine, top = OffsetOf(view.topPos);
    for (int forward : {1, 0}) {
      Step s = Search(forward, 1);
      EXPECT_EQ(s.hit.line, 0u);
      EXPECT_FALSE(s.wrapped);
      EXPECT_EQ(view.topLine, line);
      EXPECT_EQ(OffsetOf(view.topPos), top);
    }
  }
}

// The attributes of the first text rows as letters: t text, m the found match, a every other.
std::string AttrRow(int row, int count = 20) {
  std::string s;
  for (int col = 0; col < count; ++col) {
    uint8_t a = MemoryCellAttr(row, col);
    s += a == textColor ? 't' : a == markColor ? 'm' : a == MatchColor() ? 'a' : '?';
  }
  return s;
}

TEST_F(FileSearchBack, EveryMatchOnThePageIsLit) {
  std::string wide(76, '-');
  ViewedFile f("x ab abab\r\n\tab\r\nnone\r\n" + wide + "ab-ab\r\nab\r\n");
  SetFlags(Mode::Tabs);
  CopyText(searchText, "ab");
  searchLine = 0;
  searchForward = 1;
  FindText();
  ClearMessage(1);
  std::vector<std::string> rows;
  for (int r = 2; r < 8; ++r) rows.push_back(AttrRow(r));
  // Overlapping matches (abab holds ab twice and bab not) light every cell they cover; the TAB
  // before a match keeps the text colour.
  EXPECT_EQ(rows, (std::vector<std::string>{"ttmmtaaaattttttttttt", "ttttttttaatttttttttt",
                                            "tttttttttttttttttttt", "tttttttttttttttttttt",
                                            "aatttttttttttttttttt", "tttttttttttttttttttt"}));
  EXPECT_EQ(AttrRow(5, 79).substr(76), "aat");  // cut at the right edge: what shows is lit
  // The next key takes the found match's colour away; the match keeps the colour of all.
  ClearFoundHighlight();
  EXPECT_EQ(AttrRow(2), "ttaataaaattttttttttt");
  // Wrapped, the match across the row's end is lit on both rows.
  SetFlags(Mode::LineWrap);
  DrawFilePage();
  EXPECT_EQ(AttrRow(5, 79).substr(76), "aat");
  EXPECT_EQ(AttrRow(6, 4), "aatt");
  EXPECT_EQ(AttrRow(7, 4), "aatt");
  ClearFlags(Mode::LineWrap);
  // Hex shows none of them; leaving the file (or a new search) takes them all away.
  ToggleHex();
  EXPECT_EQ(AttrRow(2), std::string(20, 't'));
  ToggleHex();
  EXPECT_EQ(AttrRow(2), "ttaataaaattttttttttt");
  ClearSearchLight();
  DrawFilePage();
  EXPECT_EQ(AttrRow(2), std::string(20, 't'));
  ClearFlags(Mode::Tabs);
}

// The view takes a new size: the new bytes' line ends are added (a CR LF split by the old end
// counts once), windows read while the file was shorter are read again, and a smaller size
// starts the view at the top with the lines counted afresh.
TEST(FileFollowSize, GrowingAcrossWindowsAndShrinking) {
  std::string bytes = MixedLines(3, 40000, "\r\n");
  bytes += "tail\r";
  ViewedFile f(bytes);
  WaitForLineCount();
  for (const std::string& more :
       {std::string("\nnext line\r\n"), MixedLines(4, 70000, "*"), std::string("no end yet")}) {
    bytes += more;
    std::ofstream(f.path, std::ios::binary | std::ios::app) << more;
    TakeFileSize(bytes.size());
    EXPECT_EQ(view.lineCount.load(), ReferenceLineEnds(bytes));
    EXPECT_EQ(view.lastOffset, bytes.size() - 1);
    std::string seen;
    for (uint64_t at = bytes.size() - more.size() - 1; at < bytes.size(); ++at)
      seen += char(ByteAtOffset(at));
    EXPECT_EQ(seen, bytes.substr(bytes.size() - more.size() - 1));
  }
  const std::string shorter = "one\r\ntwo\r\n";
  std::ofstream(f.path, std::ios::binary | std::ios::trunc) << shorter;
  TakeFileSize(shorter.size());
  EXPECT_EQ(view.lineCount.load(), 2u);
  EXPECT_EQ(view.topLine, 1u);
  EXPECT_EQ(OffsetOf(view.topPos), 0u);
  EXPECT_EQ(fileBuffer[0], uint8_t('o'));
}

// Without an engine the mode is refused with a message that says why.
TEST(FileSearchRegexAvailability, RefusedWithAReasonWhereTheBuildHasNoEngine) {
  char error[160] = "";
  Regex* re = CompileRegex("a+b", true, error, sizeof error);
  if (RegexAvailable()) {
    EXPECT_NE(re, nullptr);
  } else {
    EXPECT_EQ(re, nullptr);
    EXPECT_STREQ(error, "regular expressions are not available in this build");
  }
  FreeRegex(re);
}
}  // namespace
