// Search and go-to on real files, against a plain line-by-line reference of the same rules.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "file_fixture.h"
#include "filescreen/filescreen.h"
#include "filescreen/literal.h"
#include "layer/decoded.h"
#include "layer/memory_device.h"
#include "layer/text.h"
#include "services/message.h"
#include "state/state.h"

namespace {

char Fold(char c) {
  return c >= 'a' && c <= 'z' ? char(c - 32) : c;
}

// Every match that F2 and then F3 after F3 show, line by line from the first line.
std::vector<Hit> ReferenceHits(const std::string& b, std::string pattern, bool fold) {
  if (fold)
    for (char& c : pattern) c = Fold(c);
  std::vector<Hit> hits;
  std::vector<uint64_t> starts = TopLineStarts(b);
  for (uint64_t i = 0; i < starts.size(); ++i) {
    uint64_t end = starts[i];
    while (end < b.size() && b[end] != '\r' && b[end] != '\n') ++end;
    for (uint64_t m = starts[i]; m + pattern.size() <= end; ++m) {
      bool same = true;
      for (size_t k = 0; k < pattern.size() && same; ++k)
        same = (fold ? Fold(b[m + k]) : b[m + k]) == pattern[k];
      if (same) hits.push_back({i + 1, m - starts[i]});
    }
  }
  return hits;
}

std::vector<Hit> ProgramHits(uint64_t limit) {
  std::vector<Hit> hits;
  searchLine = 0;
  for (uint64_t i = 0; i < limit; ++i) {
    FindText();
    if (highlightLen == 0) break;
    highlightLen = 0;
    hits.push_back({view.topLine, searchCol - 1});
  }
  return hits;
}

void Plant(std::string& s, uint64_t at, const std::string& text) {
  if (at + text.size() <= s.size()) s.replace(at, text.size(), text);
}

TEST(FileSearch, FindsWhatTheLineByLineRuleFinds) {
  for (const char* ends : {"\r\n", "*"}) {
    std::string bytes = MixedLines(21, 160000, ends);
    for (uint64_t at :
         {uint64_t(100), uint64_t(31740), uint64_t(63485), uint64_t(95230), uint64_t(120000)})
      Plant(bytes, at, "NeeDle");
    Plant(bytes, 50000, "nee\rdle");  // across a line end: never found
    Plant(bytes, 70000, "needleedle");
    for (bool fold : {true, false}) {
      ViewedFile f(bytes);
      if (fold)
        ClearFlags(Mode::SearchCase);
      else
        SetFlags(Mode::SearchCase);
      for (const char* pattern : {"needle", "NeeDle", "e", "dle"}) {
        GoToStart(2, 1);
        CopyText(searchText, pattern);
        std::vector<Hit> expected = ReferenceHits(bytes, pattern, fold);
        if (expected.size() > 60) expected.resize(60);
        std::vector<Hit> got = ProgramHits(expected.size());
        ASSERT_EQ(got.size(), expected.size()) << pattern << " fold " << fold << " ends " << ends;
        for (size_t i = 0; i < got.size(); ++i)
          EXPECT_EQ(got[i], expected[i])
              << pattern << " hit " << i << ": line " << got[i].line << " col " << got[i].column
              << " expected line " << expected[i].line << " col " << expected[i].column;
      }
      ClearFlags(Mode::SearchCase);
    }
  }
}

// The last letter folds as the others do: z is found on a line of lower-case letters only,
// by either case of the text when the case is ignored, and only by its own when not.
TEST(FileSearch, LastLetterFolds) {
  ViewedFile f("ONE\nTWO\njazz quiz\nTHREE\n");
  const struct {
    const char* pattern;
    bool fold;
    uint64_t line;  // 0: not found
  } cases[] = {{"z", true, 3}, {"Z", true, 3}, {"z", false, 3}, {"Z", false, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.pattern << (c.fold ? " any case" : " case-sensitive"));
    if (c.fold)
      ClearFlags(Mode::SearchCase);
    else
      SetFlags(Mode::SearchCase);
    GoToStart(2, 1);
    CopyText(searchText, c.pattern);
    const std::vector<Hit> want = c.line ? std::vector<Hit>{{c.line, 2}} : std::vector<Hit>();
    EXPECT_EQ(ProgramHits(1), want);
  }
  ClearFlags(Mode::SearchCase);
}

TEST(FileSearch, NotFoundGoesBackToTheStartingLine) {
  std::string bytes;
  for (int i = 0; i < 5000; ++i) bytes += "row " + std::to_string(i) + (i % 3 ? "\n" : "\r\n");
  ViewedFile f(bytes);
  LinesDown(37);
  CopyText(searchText, "absent text");
  FindText();
  EXPECT_EQ(highlightLen, 0);
  EXPECT_EQ(view.topLine, 38u);
  EXPECT_EQ(TopOffset(), TopLineStarts(bytes)[37]);
}

// What is left below the top line is shorter than the text, or the search starts on the last
// line, which has no line end: the view still comes back to the starting line.
TEST(FileSearch, NotFoundInAShortRestOrFromTheLastLine) {
  struct {
    const char* bytes;
    uint64_t down;
  } cases[] = {{"zzzzzzzzzz\na\nb\n", 0},
               {"zzzzzzzzzz\na\r\nbc", 0},
               {"zzzzzzzzzz\r\nab\ncd", 2},
               {"zzzzzzzzzz\nab", 1}};
  for (auto& c : cases) {
    ViewedFile f(c.bytes);
    LinesDown(c.down);
    const uint64_t line = view.topLine, top = TopOffset();
    CopyText(searchText, "absent");
    searchLine = 0;
    FindText();
    EXPECT_EQ(highlightLen, 0);
    EXPECT_EQ(view.topLine, line) << testing::PrintToString(std::string(c.bytes));
    EXPECT_EQ(TopOffset(), top) << testing::PrintToString(std::string(c.bytes));
  }
}

// A match far along a top line that runs through several windows: the page is drawn from the
// top line's own bytes.
TEST(FileSearch, MatchFarAlongALongTopLine) {
  std::string bytes(140000, 'q');
  for (size_t i = 0; i < bytes.size(); i += 1000) bytes[i] = char('a' + i / 1000 % 26);
  bytes[5] = '\t';  // the drawing must meet it to put the match where the highlight is
  bytes += "needle\r\nlast line\r\n";
  ViewedFile f(bytes);
  SetFlags(Mode::SearchCase | Mode::Tabs);
  CopyText(searchText, "needle");
  searchLine = 0;
  FindText();
  EXPECT_EQ(highlightLen, 6);
  EXPECT_EQ(view.topLine, 1u);
  EXPECT_EQ(TopOffset(), 0u);
  EXPECT_EQ(fileBuffer[view.topPos], uint8_t('a'));
  EXPECT_EQ(view.halfWindow[view.curWindow % 2], view.curWindow);
  EXPECT_EQ(MemoryRowSlice(2, highlightCol, 6), "needle");
  highlightLen = 0;
  ClearFlags(Mode::SearchCase | Mode::Tabs);
}

// The sideways steps to a match, one tabSize at a time as the step rule takes them, and the
// highlight at the match's expanded column, for matches found by F2 and then by F3.
TEST(FileSearch, SidewaysStepsAndHighlightColumn) {
  std::string line = "\tab";
  for (int i = 0; i < 30; ++i) line += "....\t";
  line += "ab" + std::string(100, '.') + "ab";
  ViewedFile f(line + "\r\nab\r\n");
  SetFlags(Mode::Tabs);
  CopyText(searchText, "ab");
  searchLine = 0;
  uint64_t left = 0;
  for (uint64_t at : {uint64_t(1), uint64_t(line.size() - 104), uint64_t(line.size() - 2)}) {
    uint64_t c = 0;
    for (uint64_t i = 0; i < at; ++i) c += line[i] == '\t' ? 8 - c % 8 : 1;
    const uint64_t e = c + 2;
    while (e > left + lastCol) left += 8;
    if (left > 0 && e < uint64_t(lastCol)) {
      left = 0;
    } else {
      while (c < left) left -= 8;
    }
    FindText();
    EXPECT_EQ(view.topLine, 1u);
    EXPECT_EQ(searchCol, at + 1);
    EXPECT_EQ(view.leftCol, left) << at;
    EXPECT_EQ(highlightCol, c - left) << at;
    EXPECT_EQ(MemoryRowSlice(2, highlightCol, 2), "ab") << at;
    highlightLen = 0;
  }
  FindText();  // the next line's match takes the view back to column 1
  EXPECT_EQ(view.topLine, 2u);
  EXPECT_EQ(view.leftCol, 0u);
  EXPECT_EQ(highlightCol, 0);
  highlightLen = 0;
  ClearFlags(Mode::Tabs);
}

TEST(FileSearch, LineOfOnlyTheLastByteIsNeverSearched) {
  struct {
    const char* bytes;
    bool found;
  } cases[] = {{"abc\nX", false}, {"abc\nXY", true}, {"X", true}, {"abc\r\nX", false}};
  for (auto& c : cases) {
    ViewedFile f(c.bytes);
    CopyText(searchText, "X");
    searchLine = 0;
    FindText();
    EXPECT_EQ(highlightLen != 0, c.found) << c.bytes;
    highlightLen = 0;
  }
}

TEST(FileSearch, TypedNumbers) {
  struct {
    const char* text;
    int result;
    uint64_t value;
  } offsets[] = {{"0x100", 0, 256},
                 {"256", 0, 256},
                 {"0X1a0", 0, 416},
                 {"0xG1", 1, 0},
                 {"7x1F", 0, 31},
                 {"0x", 0, 0},
                 {"1 2", 1, 0},
                 {"-5", 1, 0},
                 {"99999999999999999999", 0, UINT64_MAX},
                 {"0xFFFFFFFFFFFFFFFFF", 0, UINT64_MAX}};
  for (auto& c : offsets) {
    uint64_t v = 0;
    EXPECT_EQ(ParseOffset(c.text, &v), c.result) << c.text;
    if (c.result == 0) {
      EXPECT_EQ(v, c.value) << c.text;
    }
  }
  uint64_t v = 0;
  EXPECT_EQ(ParseLineNumber("+5", &v), 1);
  EXPECT_EQ(ParseLineNumber("12345678901", &v), 0);
  EXPECT_EQ(v, 12345678901u);
}

// Every kind of line end: the way from the end lands one line short of the last line unless
// the file ends with CR LF, and G must still reach line lineCount.
TEST(FileSearch, GoToLineShortestWaysLandOnTheLine) {
  const std::map<std::string, const char*> kinds = {{"\r\n", "CR LF"}, {"\n", "LF"}, {"\r", "CR"}};
  for (const char* end : {"\r\n", "\n", "\r"}) {
    std::string bytes;
    for (int i = 1; i <= 1000; ++i) bytes += "line " + std::to_string(i) + end;
    ViewedFile f(bytes);
    std::vector<uint64_t> starts = TopLineStarts(bytes);
    const int bells = MemoryBellCount();
    for (uint64_t n : {990, 10, 500, 400, 1000, 1, 5000, 1000, 999, 1000, 0}) {
      GoToLine(n == 0 ? 1 : n);
      uint64_t want = n > 1000 ? 1000 : n == 0 ? 1 : n;
      EXPECT_EQ(view.topLine, want) << "G " << n << " with " << kinds.at(end);
      EXPECT_EQ(TopOffset(), starts[want - 1]) << "G " << n;
    }
    EXPECT_EQ(MemoryBellCount(), bells) << "no step to a line that exists may fail";
  }
}

TEST(FileSearch, GoToLineWithoutLineEndsStaysOnLineOne) {
  ViewedFile f("no line end at all");
  GoToLine(7);
  EXPECT_EQ(view.topLine, 1u);
  EXPECT_EQ(TopOffset(), 0u);
}

// A compressed text is searched in the stretches between its checkpoints, on helpers at once:
// a match in a later stretch and one that runs across a checkpoint give the lines and columns
// the plain rule gives, in every format the build decodes.
TEST(FileSearch, CompressedTextSearchedInStretchesOnHelpers) {
  const std::string text = StretchedText();
  for (const PackCommand& c : kPackCommands) {
    if (!BuildDecodes(c.format)) continue;
    SCOPED_TRACE(c.format);
    const auto viewed = ViewedPacked(text, c);
    ASSERT_TRUE(viewed);
    const std::vector<uint64_t> starts = DecodedStarts(view.fileHandle);
    for (uint64_t at : {4u << 20, 8u << 20, 12u << 20})
      EXPECT_NE(std::find(starts.begin(), starts.end(), at), starts.end()) << at;
    SetFlags(Mode::SearchCase);
    for (const char* pattern : {"Quokka", "Wombat"}) {
      SCOPED_TRACE(pattern);
      GoToStart(2, 1);
      CopyText(searchText, pattern);
      EXPECT_EQ(ProgramHits(1), ReferenceHits(text, pattern, false));
    }
  }
  ClearFlags(Mode::SearchCase);
}

// 16 MiB in lines of 64 bytes ended by CR LF, the first one byte longer, so that every multiple
// of 64 from 128 on holds an LF after a CR: the pieces of 4 MiB packed apart put each checkpoint
// there, and so does the scan's first window edge (31 KiB, a multiple of 64). "Wombat" starts the
// line just after the 8 MiB checkpoint and "Quokka" lies a few lines past the 12 MiB one.
std::string CrLfSplitAtTheCheckpoints() {
  constexpr size_t kPiece = size_t(4) << 20;
  std::string text(63, 'x');
  text += "\r\n";
  char line[64];
  for (uint32_t i = 0; text.size() < 4 * kPiece; ++i) {
    snprintf(line, sizeof line, "%08u the quick brown fox jumps over the lazy dog 0123456", i);
    text.append(line, 62).append("\r\n");
  }
  text.resize(4 * kPiece);
  text.replace(2 * kPiece + 1, 6, "Wombat");
  text.replace(3 * kPiece + 300, 6, "Quokka");
  return text;
}

// A stretch that ends on a CR and the next that begins with its LF count one line end between
// them: the line of a match past such edges is right while the count still runs (the scan
// counts the lines it passes) and once it is done (its index numbers them), in every format;
// a scan that finds nothing counts every line end of the text.
TEST(FileSearch, CrLfSplitBetweenStretchesIsOneLineEnd) {
  const std::string text = CrLfSplitAtTheCheckpoints();
  for (uint64_t at : {4u << 20, 8u << 20, 12u << 20})
    ASSERT_EQ(text.substr(at - 1, 2), "\r\n") << at;
  for (const PackCommand& c : kPackCommands) {
    if (!BuildDecodes(c.format)) continue;
    SCOPED_TRACE(c.format);
    const auto viewed = ViewedPacked(text, c);
    ASSERT_TRUE(viewed);
    const std::vector<uint64_t> starts = DecodedStarts(view.fileHandle);
    for (uint64_t at : {4u << 20, 8u << 20, 12u << 20})
      ASSERT_NE(std::find(starts.begin(), starts.end(), at), starts.end()) << at;
    SetFlags(Mode::SearchCase);
    for (bool counting : {true, false}) {
      for (const char* pattern : {"Wombat", "Quokka"}) {
        SCOPED_TRACE(testing::Message() << pattern << (counting ? " while counting" : ""));
        GoToStart(2, 1);
        CopyText(searchText, pattern);
        const std::vector<Hit> want = ReferenceHits(text, pattern, false);
        ASSERT_EQ(want.size(), 1u);
        std::optional<CountStillRunning> running;
        if (counting) running.emplace();
        ASSERT_EQ(LineCountRunning(), counting);
        EXPECT_EQ(ProgramHits(1), want);
      }
    }
    ClearFlags(Mode::SearchCase);
    PrepareLiteral("Absent", false);
    uint64_t match = 0, lines = 0;
    EXPECT_FALSE(ScanFor(0, text.size(), &match, &lines));
    EXPECT_EQ(lines, ReferenceLineEnds(text));
  }
}
}  // namespace
