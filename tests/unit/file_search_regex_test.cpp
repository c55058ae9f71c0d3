// The regular-expression search over RE2: hits as a table against std::regex run line by line,
// the literal each expression is scanned for, refusals with RE2's own text, long lines, and the
// bytes a search over a large log looks at.
#include <gtest/gtest.h>
#include <re2/re2.h>

#include <cstdio>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "file_fixture.h"
#include "filescreen/filescreen.h"
#include "filescreen/literal.h"
#include "filescreen/regex/regex.h"
#include "layer/memory_device.h"
#include "layer/text.h"
#include "services/message.h"
#include "state/state.h"

namespace {

bool Shows(const std::string& text) {
  return MemoryScreenText().find(text) != std::string::npos;
}

// Every match start that F2 and then F3 after F3 show: on each line that can be the top line,
// the leftmost match from the line's start, then from the byte after each match's first.
std::vector<Hit> ReferenceHits(const std::string& b, const std::string& pattern, bool fold) {
  auto flags = std::regex::ECMAScript | (fold ? std::regex::icase : std::regex::ECMAScript);
  std::regex re(pattern, flags);
  std::vector<Hit> hits;
  std::vector<uint64_t> starts = TopLineStarts(b);
  for (uint64_t i = 0; i < starts.size(); ++i) {
    uint64_t end = starts[i];
    while (end < b.size() && b[end] != '\r' && b[end] != '\n') ++end;
    const std::string line = b.substr(starts[i], end - starts[i]);
    for (size_t from = 0; from <= line.size();) {
      std::smatch m;
      auto f = from ? std::regex_constants::match_prev_avail : std::regex_constants::match_default;
      if (!std::regex_search(line.begin() + long(from), line.end(), m, re, f)) break;
      size_t at = from + size_t(m.position(0));
      hits.push_back({i + 1, at});
      from = at + 1;
    }
  }
  return hits;
}

std::vector<Hit> ProgramHits(size_t limit) {
  std::vector<Hit> hits;
  searchLine = 0;
  searchForward = 1;
  for (size_t i = 0; i <= limit; ++i) {
    FindText(0);
    bool found = !Shows("NOT found") && !Shows("Invalid");
    ClearMessage(1);
    highlightLen = 0;
    if (!found) break;
    hits.push_back({view.topLine, searchCol - 1});
  }
  return hits;
}

// The viewed file's set-up puts ModeFlags back to Beep alone: the tests set the mode after it.
struct FileSearchRegex : ::testing::Test {
  void TearDown() override {
    ClearFlags(Mode::RegexSearch | Mode::SearchCase);
    ClearSearchLight();
  }
};

TEST_F(FileSearchRegex, HitsAsStdRegexFindsThemLineByLine) {
  std::string bytes =
      "ERROR: read timeout after 30ms\r\n"
      "error in timeouts, Timeout\n"
      "info: all fine\r"
      "abc at the start, abc later\r\n"
      "  abc not at the start\n"
      "ends with x\r\n"
      "word sword words word\r\n"
      "foobaz barbaz bazbaz\n"
      "a1c a-c abc a\tc\r\n";
  bytes += MixedLines(5, 90000, "*");
  bytes.replace(31700, 40, "ERROR    across the window's end timeout");
  bytes += "\r\nlast ERROR timeout";
  ViewedFile f(bytes);
  SetFlags(Mode::RegexSearch);
  struct {
    const char* pattern;
    bool fold;
  } cases[] = {
      {"ERROR.*timeout", false}, {"error.*timeout", true}, {"^abc", false},         {"x$", false},
      {"\\bword\\b", false},     {"[0-9]+ms", false},      {"(foo|bar)baz", false}, {"a.c", false},
      {"[xq]z", true},           {"t[aeiou]+m", true}};
  for (auto& c : cases) {
    if (c.fold)
      ClearFlags(Mode::SearchCase);
    else
      SetFlags(Mode::SearchCase);
    GoToStart(2, 1);
    CopyText(searchText, c.pattern);
    std::vector<Hit> expected = ReferenceHits(bytes, c.pattern, c.fold);
    if (expected.size() > 40) expected.resize(40);
    std::vector<Hit> got = ProgramHits(expected.size());
    if (got.size() > expected.size()) got.resize(expected.size());
    EXPECT_EQ(got, expected) << c.pattern;
  }
}

// An expression's walk asks the stretches of a compressed text for its literal again and again:
// each match, in a later stretch or across a checkpoint, is on its line and column.
TEST_F(FileSearchRegex, CompressedTextScannedInStretches) {
  const std::string text = StretchedText();
  for (const PackCommand& c : kPackCommands) {
    if (!BuildDecodes(c.format)) continue;
    SCOPED_TRACE(c.format);
    const auto viewed = ViewedPacked(text, c);
    ASSERT_TRUE(viewed);
    SetFlags(Mode::RegexSearch | Mode::SearchCase);
    for (const char* pattern : {"Quok+a", "Wom?bat"}) {
      SCOPED_TRACE(pattern);
      const uint64_t at = text.find(pattern[0] == 'Q' ? "Quokka" : "Wombat");
      const uint64_t lineStart = text.rfind('\n', at) + 1;
      const std::vector<Hit> expected = {
          {ReferenceLineEnds(text.substr(0, lineStart)) + 1, at - lineStart}};
      GoToStart(2, 1);
      CopyText(searchText, pattern);
      EXPECT_EQ(ProgramHits(1), expected);
    }
  }
}

// A case-sensitive expression is scanned for a text of its own as it stands: the texts read off
// it, and none where a run could be one that a match does not need.
TEST(FileSearchRegexLiteral, TheTextsACaseSensitiveMatchHoldsAsSpelt) {
  struct {
    const char* pattern;
    std::vector<std::string> texts;
  } cases[] = {{"ERROR.*timeout", {"ERROR", "timeout"}},
               {"ERRORS?x", {"ERROR"}},
               {"abc{2}def", {"def"}},
               {"abc{2,}defx+g", {"def"}},
               {"(Quok+a)Wombat", {"Wombat"}},
               {"[A-Z]+Error\\d", {"Error"}},
               {"[[:upper:]]Error[]x]end", {"Error", "end"}},
               {"\\.Net Core", {"Net Core"}},
               {"Foo\\bBar", {"Foo", "Bar"}},
               {"caf\xe9 noir", {"caf", " noir"}},
               {"a|Error", {}},
               {"(?i)Error", {}},
               {"(?:x)Error", {}},
               {"\\x41BC", {}},
               {"\\QError\\E", {}},
               {"Err{,2}or", {}}};
  for (auto& c : cases) {
    char error[160];
    Regex* re = CompileRegex(c.pattern, true, error, sizeof error);
    ASSERT_NE(re, nullptr) << c.pattern;
    const char* texts[8];
    const int n = RegexExactTexts(re, texts, 8);
    EXPECT_EQ(std::vector<std::string>(texts, texts + n), c.texts) << c.pattern;
    FreeRegex(re);
    re = CompileRegex(c.pattern, false, error, sizeof error);
    ASSERT_NE(re, nullptr) << c.pattern;
    EXPECT_EQ(RegexExactTexts(re, texts, 8), 0) << c.pattern << " without case";
    FreeRegex(re);
  }
}

// The scan for a text as spelt finds the same matches as the expression run on every line: a
// file of 13 MB whose lines hold the texts in every other case, with matches in the first
// windows, across the edges of the scan's blocks and on the last line, forward and backward.
TEST_F(FileSearchRegex, CaseSensitiveTextScannedAsSpelt) {
  static const char* kLines[] = {"error: read Timeout x12 ERROr TIMEOUT batErr code=abcx",
                                 "Error timeOut Bat err CODE=ABCX wombat ERR",
                                 "ERROR: read TIMEOUT time out 7", "",
                                 "TiMeOut 9 Wombat err code=ABCx"};
  std::string bytes;
  for (uint32_t i = 0; bytes.size() < 13000000; ++i)
    bytes += std::string(kLines[i % 5]) + (i % 7 == 0 ? "\r\n" : "\n");
  const uint64_t mib = uint64_t(1) << 20;
  bytes.replace(200, 22, "ERROR: read timeout 42");
  bytes.replace(8 * mib - 11, 13, "Wombat Err ok");
  bytes.replace(4 * mib - 5, 10, "Timeout 77");
  bytes.replace(12 * mib - 4, 9, "code=ABCX");
  bytes.replace(10 * mib - 3, 14, "ERROR, timeout");
  bytes.replace(6 * mib + 1, 8, "bat Err!");
  bytes.replace(9 * mib - 2, 9, "code=XYZX");
  bytes.replace(11 * mib - 3, 9, "Timeout 5");
  bytes += "last ERROR then timeout";
  ViewedFile f(bytes, "mixed.log");
  WaitForLineCount();
  SetFlags(Mode::RegexSearch | Mode::SearchCase);
  // Lines repeat: each is run through std::regex once, its matches taken as ReferenceHits does.
  const std::vector<uint64_t> starts = TopLineStarts(bytes);
  for (const char* pattern :
       {"ERROR.*timeout", "Time[o]ut [0-9]+", "(Wom)?bat Err", "code=[A-Z]{3}X"}) {
    SCOPED_TRACE(pattern);
    std::map<std::string, std::vector<uint64_t>> seen;
    std::vector<Hit> expected;
    for (uint64_t i = 0; i < starts.size(); ++i) {
      uint64_t end = starts[i];
      while (end < bytes.size() && bytes[end] != '\r' && bytes[end] != '\n') ++end;
      const std::string line = bytes.substr(starts[i], end - starts[i]);
      auto [at, fresh] = seen.try_emplace(line);
      if (fresh)
        for (const Hit& h : ReferenceHits(line, pattern, false)) at->second.push_back(h.column);
      for (uint64_t column : at->second) expected.push_back({i + 1, column});
    }
    ASSERT_GE(expected.size(), 2u);
    GoToStart(2, 1);
    CopyText(searchText, pattern);
    EXPECT_EQ(ProgramHits(expected.size()), expected);
    // Backward from the last page: the last match above its top line.
    GoToEnd(2, 1);
    const uint64_t top = view.topLine;
    uint64_t above = 0;
    for (const Hit& h : expected)
      if (h.line < top) above = h.line;
    searchForward = 0;
    searchLine = 0;
    FindText(0);
    EXPECT_EQ(view.topLine, above ? above : top);
    ClearMessage(1);
    searchForward = 1;
  }
}

TEST(FileSearchRegexLiteral, TheLiteralEveryMatchHolds) {
  struct {
    const char* pattern;
    const char* literal;
  } cases[] = {{"ERROR.*timeout", "TIMEOUT"},
               {"(foo|bar)baz", ""},
               {"(foo|bar)baz.*quux", "QUUX"},
               {"[0-9]+", ""},
               {"foo|barbaz", ""},
               {"abc", "ABC"},
               {"a.b", ""},
               {"caf\xe9.*lait", "LAIT"}};
  for (auto& c : cases) {
    char error[160];
    Regex* re = CompileRegex(c.pattern, true, error, sizeof error);
    ASSERT_NE(re, nullptr) << c.pattern;
    EXPECT_STREQ(RegexLiteral(re), c.literal) << c.pattern;
    FreeRegex(re);
  }
}

TEST_F(FileSearchRegex, InvalidExpressionsAreRefusedWithRe2sOwnText) {
  ViewedFile f("one\r\ntwo (abc\r\nthree\r\n");
  SetFlags(Mode::RegexSearch);
  LinesDown(1);
  for (const char* pattern : {"(abc", "a**", "[z-a]", "x{2,1}", "\\"}) {
    RE2::Options options;
    options.set_log_errors(false);
    RE2 re2(pattern, options);
    ASSERT_FALSE(re2.ok()) << pattern;
    CopyText(searchText, pattern);
    searchLine = 0;
    FindText(0);
    EXPECT_TRUE(Shows("Invalid regular expression, " + re2.error().substr(0, 40))) << pattern;
    EXPECT_FALSE(SearchLit());
    EXPECT_EQ(view.topLine, 2u);
    ClearMessage(1);
  }
}

// In the UTF-8 text mode the expression reads characters and folds every letter; with the mode
// off it reads bytes and folds Latin-1 ones, as before. The hit's column (bytes into the line)
// and, in the mode, the cells it lights; "" when nothing is found.
TEST_F(FileSearchRegex, Utf8TextModeReadsCharacters) {
  const std::string bytes =
      "top\n"
      "x sch\u00f6n y\n"
      "a\u00e9\u00c9e\n"
      "the \u212aelvin scale\n"
      "abc \u043f\u0440\u0438\u0432\u0435\u0442 x\n"
      "\u017ftrasse, STRASSE\n"
      "end\n";
  const struct {
    const char* pattern;
    bool fold;
    Hit utf8;
    const char* utf8Shown;
    Hit bytes;  // line 0: not found
  } cases[] = {
      {"sch.n", false, {2, 2}, "sch\u00f6n", {0, 0}},       // one character, two bytes
      {"\u00c9+", true, {3, 1}, "\u00e9\u00c9", {3, 3}},    // the + takes the whole character
      {"KELVIN s", true, {4, 4}, "\u212aelvin s", {0, 0}},  // the literal scanned for folds too
      // As bytes the range takes the bytes from 0xB0 to 0xD1, the two of the o with diaeresis.
      {"[\u0430-\u044f]+", false, {5, 4}, "\u043f\u0440\u0438\u0432\u0435\u0442", {2, 5}},
      {"strasse", true, {6, 0}, "\u017ftrasse", {6, 10}},
      {"\u00e9\u00c9", false, {3, 1}, "\u00e9\u00c9", {3, 1}},
  };
  for (bool utf8 : {true, false}) {
    ViewedFile f(bytes);
    SetFlags(Mode::RegexSearch);
    if (utf8) SetFlags(Mode::Utf8Text);
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.pattern) + (utf8 ? " utf8" : " bytes"));
      if (c.fold)
        ClearFlags(Mode::SearchCase);
      else
        SetFlags(Mode::SearchCase);
      GoToStart(2, 1);
      CopyText(searchText, c.pattern);
      searchLine = 0;
      highlightLen = 0;
      FindText(0);
      const Hit got = Shows("NOT found") ? Hit{0, 0} : Hit{view.topLine, searchCol - 1};
      ClearMessage(1);
      EXPECT_EQ(got, utf8 ? c.utf8 : c.bytes);
      if (utf8) {
        EXPECT_EQ(MemoryRowUtf8(2, highlightCol, highlightLen), c.utf8Shown);
      }
    }
    ClearFlags(Mode::Utf8Text);
  }
}

// A line longer than the piece the expression sees at once: a match across a piece's end is
// found, and ^ never holds at a piece's start.
TEST_F(FileSearchRegex, LongLineInPieces) {
  std::string line(2300000, 'q');
  const size_t piece = size_t(1) << 20, overlap = size_t(1) << 16;
  line.replace(piece - overlap, 6, "needle");
  line.replace(piece - 4, 9, " needle42");
  ViewedFile f(line + "\r\nneedle7\r\n");
  SetFlags(Mode::SearchCase | Mode::RegexSearch);
  CopyText(searchText, "^needle[0-9]");
  EXPECT_EQ(ProgramHits(4), (std::vector<Hit>{{2, 0}}));
  GoToStart(2, 1);
  CopyText(searchText, "\\bneedle[0-9]+");
  EXPECT_EQ(ProgramHits(4), (std::vector<Hit>{{1, piece - 3}, {2, 0}}));
}
}  // namespace

namespace {
// A log of 10 MB where every line holds the expression's literal: the search runs the expression
// on each line once, and the literal scan passes each byte a few times at most, forward and
// backward (counted by the search itself, not timed). The first and the last line hold the
// match; an absent expression is not found either way.
TEST_F(FileSearchRegex, LiteralOnEveryLineCostsTheFileOnce) {
  std::string bytes = "00000000 host app[17]: request code 4321 done\n";
  char line[80];
  for (int i = 1; bytes.size() < 10000000; ++i) {
    snprintf(line, sizeof line, "%08d host app[17]: request code abc done\n", i);
    bytes += line;
  }
  bytes += "99999999 host app[17]: request code 4321 done\n";
  const uint64_t lines = ReferenceLineEnds(bytes), size = bytes.size();
  ViewedFile f(bytes, "big.log");
  WaitForLineCount();
  SetFlags(Mode::RegexSearch);
  const struct {
    const char* pattern;
    uint16_t forward;
    uint64_t from, found;  // lines; found 0: NOT found, the view back at `from`
  } cases[] = {{"code [0-9]{4}", 1, 2, lines},
               {"code [0-9]{4}", 0, lines, 1},
               {"code [0-9]{5}", 1, 1, 0},
               {"code [0-9]{5}", 0, lines, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.pattern) + (c.forward ? " forward" : " backward"));
    GoToLine(c.from);
    ASSERT_EQ(view.topLine, c.from);
    CopyText(searchText, c.pattern);
    searchForward = c.forward;
    searchLine = 0;
    searchWork.scanned = searchWork.matched = 0;
    FindText(0);
    EXPECT_EQ(Shows("NOT found"), c.found == 0);
    EXPECT_EQ(view.topLine, c.found ? c.found : c.from);
    EXPECT_LE(searchWork.scanned.load(), 3 * size);
    EXPECT_LE(searchWork.matched.load(), 2 * size);
    EXPECT_GE(searchWork.matched.load(), size / 2);  // the expression did look at the lines
    ClearMessage(1);
  }
  searchForward = 1;
}
}  // namespace
