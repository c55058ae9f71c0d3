// The colour mode's search: the text the page shows (SGR sequences left out, an overstruck
// character as the one shown) read from any boundary of its units, and the search over it on
// the windows, on the crew's blocks and in a compressed file's text, against a reference that
// strips the same sequences line by line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "file_fixture.h"
#include "filescreen/filescreen.h"
#include "filescreen/shown.h"
#include "layer/decoded.h"
#include "layer/memory_device.h"
#include "layer/text.h"
#include "services/message.h"
#include "state/state.h"

namespace {
shown::Text TextOf(const std::string& raw, uint64_t from, uint64_t stop, bool utf8) {
  const shown::SpanBytes bytes{reinterpret_cast<const uint8_t*>(raw.data()), 0, raw.size() - 1};
  shown::Text t;
  shown::AppendText(bytes, from, stop, utf8, &t);
  return t;
}

std::string Bytes(const shown::Text& t) {
  return std::string(t.bytes.begin(), t.bytes.end());
}

std::vector<uint64_t> Starts(const shown::Text& t) {
  std::vector<uint64_t> starts;
  for (uint64_t i = 0; i < t.bytes.size(); ++i) starts.push_back(t.StartOf(i));
  return starts;
}

const std::string kLongSgr = "\x1b[" + std::string(70, '1') + "m";
struct TextCase {
  const char* what;
  std::string raw;
  bool utf8;
  std::string shown;
  std::vector<uint64_t> starts;  // the file offset of each shown byte's unit
};
const TextCase kTextCases[] = {
    {"a colour change inside a word", "ab\x1b[31mcd", true, "abcd", {0, 1, 7, 8}},
    {"bold and reset", "\x1b[1;32mbo\x1b[mld", false, "bold", {7, 8, 12, 13}},
    {"overstruck bold", "a\ba b\bb", true, "a b", {0, 3, 4}},
    {"underlined", "_\bx", true, "x", {0}},
    {"underscore struck last", "x\b_y", false, "xy", {0, 3}},
    {"a run of strikes", "a\ba\ba!", true, "a!", {0, 5}},
    {"a UTF-8 character overstruck", "\xc3\xa9\b\xc3\xa9x", true, "\xc3\xa9x", {0, 0, 5}},
    {"other escapes stay bytes",
     "\x1b[2Jy\x1b]0;t\x07",
     true,
     "\x1b[2Jy\x1b]0;t\x07",
     {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
    {"an SGR cut by the text's end", "z\x1b[31", true, "z\x1b[31", {0, 1, 2, 3, 4}},
    {"parameters too long to be read", kLongSgr + "q", true, kLongSgr + "q", {}},
    {"line ends kept", "a\x1b[1m\r\nb", true, "a\r\nb", {0, 5, 6, 7}},
    {"a lone backspace", "\bq ab\b", true, "\bq ab\b", {0, 1, 2, 3, 4, 5}},
};

TEST(ShownText, SgrLeftOutOverstrikeAsTheCharacterShown) {
  for (const TextCase& c : kTextCases) {
    SCOPED_TRACE(c.what);
    const shown::Text t = TextOf(c.raw, 0, c.raw.size(), c.utf8);
    EXPECT_EQ(Bytes(t), c.shown);
    if (!c.starts.empty()) {
      EXPECT_EQ(Starts(t), c.starts);
    }
    EXPECT_EQ(t.end, c.raw.size());
  }
  // A match's end is the end of its last unit; an offset inside a unit or a hidden sequence
  // stands for the next unit.
  const shown::Text t = TextOf("ab\x1b[31mc\bcd", 0, 12, true);
  EXPECT_EQ(t.EndOf(3), 10u);
  EXPECT_EQ(t.EndOf(2), 2u);
  EXPECT_EQ(t.IndexOf(3), 2u);
  EXPECT_EQ(t.IndexOf(8), 3u);
  EXPECT_EQ(t.IndexOf(10), 3u);
  EXPECT_EQ(t.IndexOf(12), 4u);
}

// A piece of the file read from the sure boundary after any place (a block's edge) gives the
// same text as the whole read at once: the edge may fall inside a sequence or an overstrike.
TEST(ShownText, ReadFromTheBoundaryAfterABlockEdge) {
  std::string all;
  for (const TextCase& c : kTextCases) all += c.raw + " w\n";
  all += "12;34 \x1b[0;1;31;42mx\x1b[m\b\b_\bu\xe2\x82\xac\b\xe2\x82\xac 9:9m";
  for (bool utf8 : {true, false}) {
    const std::string whole = Bytes(TextOf(all, 0, all.size(), utf8));
    const shown::SpanBytes bytes{reinterpret_cast<const uint8_t*>(all.data()), 0, all.size() - 1};
    for (uint64_t edge = 1; edge < all.size(); ++edge) {
      const uint64_t b = shown::BoundaryFrom(bytes, edge, all.size());
      ASSERT_GE(b, edge);
      const shown::Text first = TextOf(all, 0, b, utf8);
      EXPECT_EQ(first.end, b) << "edge " << edge << " utf8 " << utf8;
      EXPECT_EQ(Bytes(first) + Bytes(TextOf(all, b, all.size(), utf8)), whole)
          << "edge " << edge << " boundary " << b << " utf8 " << utf8;
      const uint64_t back = shown::BoundaryBefore(bytes, edge, 0);
      ASSERT_LE(back, edge);
      EXPECT_EQ(Bytes(TextOf(all, 0, back, utf8)) + Bytes(TextOf(all, back, all.size(), utf8)),
                whole)
          << "edge " << edge << " boundary before " << back << " utf8 " << utf8;
    }
  }
}

// The shown text of one line (ASCII), each byte with its offset in the line: the reference
// for the search.
void ShownLine(const std::string& line, std::string* text, std::vector<uint64_t>* at) {
  text->clear();
  at->clear();
  for (uint64_t i = 0; i < line.size();) {
    if (line[i] == '\x1b' && i + 1 < line.size() && line[i + 1] == '[') {
      uint64_t j = i + 2;
      while (j < line.size() && j - i < 64 && (isdigit(uint8_t(line[j])) || line[j] == ';')) ++j;
      if (j < line.size() && j - i < 64 && line[j] == 'm') {
        i = j + 1;
        continue;
      }
    }
    char c = line[i];
    uint64_t j = i + 1;
    while (j + 1 < line.size() && line[j] == '\b' && line[j + 1] != '\b') {
      if (line[j + 1] != '_') c = line[j + 1];  // c BS _ underlines c
      j += 2;
    }
    text->push_back(c);
    at->push_back(i);
    i = j;
  }
}

char Fold(char c) {
  return c >= 'a' && c <= 'z' ? char(c - 32) : c;
}

std::vector<Hit> ReferenceHits(const std::string& b, std::string pattern, bool fold) {
  if (fold)
    for (char& c : pattern) c = Fold(c);
  std::vector<Hit> hits;
  const std::vector<uint64_t> starts = TopLineStarts(b);
  std::string text;
  std::vector<uint64_t> at;
  for (uint64_t i = 0; i < starts.size(); ++i) {
    uint64_t end = starts[i];
    while (end < b.size() && b[end] != '\r' && b[end] != '\n') ++end;
    ShownLine(b.substr(starts[i], end - starts[i]), &text, &at);
    for (uint64_t m = 0; m + pattern.size() <= text.size(); ++m) {
      bool same = true;
      for (size_t k = 0; k < pattern.size() && same; ++k)
        same = (fold ? Fold(text[m + k]) : text[m + k]) == pattern[k];
      if (same) hits.push_back({i + 1, at[m]});
    }
  }
  return hits;
}

// Each search from the last one's match on, forward or backward, until none is found.
std::vector<Hit> ProgramHits(uint64_t limit, bool forward) {
  std::vector<Hit> hits;
  searchLine = 0;
  searchForward = forward ? 1 : 0;
  for (uint64_t i = 0; i < limit; ++i) {
    highlightLen = 0;
    FindText();
    const bool found = MemoryScreenText().find("NOT found") == std::string::npos;
    ClearMessage(1);
    if (!found) break;
    hits.push_back({view.topLine, searchCol - 1});
    EXPECT_GT(highlightLen, 0) << "hit " << i;
  }
  highlightLen = 0;
  searchForward = 1;
  return hits;
}

// Coloured lines with overstruck names, but for plain ones from 9 to 11 MiB.
std::string ColouredText(size_t size) {
  std::string text;
  text.reserve(size + 64);
  char line[96];
  for (uint32_t i = 0; text.size() < size; ++i) {
    const bool plain = text.size() >= (size_t(9) << 20) && text.size() < (size_t(11) << 20);
    if (plain)
      snprintf(line, sizeof line, "%07u plain words, no colour\n", i);
    else
      snprintf(line, sizeof line, "%07u \x1b[3%um%s\x1b[0m N\bNA\bAM\bME\bE _\bx\n", i, i % 8,
               i % 3 ? "colour" : "text");
    text += line;
  }
  return text;
}

struct Planted {
  uint64_t at;
  const char* bytes;
};
// The crew's blocks start 4 MiB past the search's start, rounded down to a window, and are
// 1 MiB each: the first needle's sequence straddles the second block's start.
constexpr uint64_t kSecondBlock = (uint64_t(4) << 20) / 31744 * 31744 + (uint64_t(1) << 20);
const Planted kNeedles[] = {
    {100, "nee\x1b[1mdle"},
    {kSecondBlock - 5, "nee\x1b[31mdle"},
    {kSecondBlock + 70000, "n\bne\bee\bedle"},
    {(uint64_t(7) << 20) + 3, "Ne\x1b[38;5;196mE\x1b[0mdLe"},
    {(uint64_t(8) << 20) - 4, "need\x1b[0mle"},
    {(uint64_t(10) << 20) + 1, "needle"},
    {(uint64_t(11) << 20) + 9, "_\bn_\be_\be_\bd_\bl_\be"},
};

std::string NeedleText(size_t size) {
  std::string text = ColouredText(size);
  for (const Planted& p : kNeedles) text.replace(p.at, strlen(p.bytes), p.bytes);
  return text;
}

struct FileSearchShown : ::testing::Test {
  void TearDown() override {
    ClearFlags(Mode::SearchCase | Mode::RegexSearch | Mode::SgrColours);
    ClearSearchLight();
    highlightLen = 0;
  }
};

TEST_F(FileSearchShown, EveryMatchForwardAndBackwardAsTheReferenceFinds) {
  const std::string bytes = NeedleText(size_t(12) << 20);
  ViewedFile f(bytes);
  WaitForLineCount();
  for (bool fold : {false, true}) {
    SCOPED_TRACE(fold ? "any case" : "case-sensitive");
    SetFlags(Mode::SgrColours);
    if (fold)
      ClearFlags(Mode::SearchCase);
    else
      SetFlags(Mode::SearchCase);
    const std::vector<Hit> want = ReferenceHits(bytes, "needle", fold);
    ASSERT_EQ(want.size(), fold ? 7u : 6u);
    CopyText(searchText, "needle");
    GoToStart(2, 1);
    EXPECT_EQ(ProgramHits(10, true), want);
    GoToEnd(2, 1);
    std::vector<Hit> back(want.rbegin(), want.rend());
    EXPECT_EQ(ProgramHits(10, false), back);
    // An expression across the colour changes, walking its literal's lines both ways, and one
    // without a literal, which takes every line.
    SetFlags(Mode::RegexSearch);
    for (const char* expression : {"ne+dle", "n.?e+d.?l.?e"}) {
      SCOPED_TRACE(expression);
      CopyText(searchText, expression);
      GoToStart(2, 1);
      EXPECT_EQ(ProgramHits(10, true), want);
      GoToEnd(2, 1);
      EXPECT_EQ(ProgramHits(10, false), back);
    }
    ClearFlags(Mode::RegexSearch);
  }
  // The hidden bytes of the sequence cut by the block's edge are never matched, as a block read
  // from the edge itself would match them.
  SetFlags(Mode::SearchCase);
  CopyText(searchText, "31mdle");
  GoToStart(2, 1);
  EXPECT_EQ(ProgramHits(10, true), std::vector<Hit>());
  // With the mode off the bytes are matched: only the plain needle is whole in them, and the
  // sequence is.
  ClearFlags(Mode::SgrColours);
  GoToStart(2, 1);
  EXPECT_EQ(ProgramHits(10, true), ExactHits(bytes, "31mdle"));
  CopyText(searchText, "needle");
  GoToStart(2, 1);
  EXPECT_EQ(ProgramHits(10, true), ExactHits(bytes, "needle"));
  EXPECT_EQ(ExactHits(bytes, "needle").size(), 1u);
}

// In the UTF-8 text mode without regard to case, a character that folds with more than its
// ASCII pair is matched unit by unit: across a colour change and overstruck as well.
TEST_F(FileSearchShown, FoldedCharactersAcrossHiddenBytes) {
  ViewedFile f(
      "first\n"
      "x \x1b[1m\xc3\x89\x1b[0m"
      "COLE y\n"
      "plain\n"
      "z \xc3\xa9\b\xc3\xa9"
      "c\bco\bol\ble\be\n"
      "last\n");
  SetFlags(Mode::SgrColours | Mode::Utf8Text);
  ClearFlags(Mode::SearchCase);
  CopyText(searchText,
           "\xc3\xa9"
           "cole");
  GoToStart(2, 1);
  EXPECT_EQ(ProgramHits(5, true), (std::vector<Hit>{{2, 6}, {4, 2}}));
  const std::vector<uint64_t> starts = TopLineStarts(f.bytes);
  PlaceTextTop(starts.back(), starts.size());
  EXPECT_EQ(ProgramHits(5, false), (std::vector<Hit>{{4, 2}, {2, 6}}));
  ClearFlags(Mode::Utf8Text);
}

// A compressed text is scanned in its stretches on the helpers the same way: needles across
// the decoder's checkpoints.
TEST_F(FileSearchShown, CompressedTextAsThePlainOne) {
  std::string text = ColouredText(size_t(16) << 20);
  text.resize(size_t(16) << 20);
  text.back() = '\n';
  for (const Planted& p : {Planted{(uint64_t(8) << 20) - 4, "nee\x1b[1mdle"},
                           Planted{(uint64_t(12) << 20) - 1, "n\bne\bee\bedle"}})
    text.replace(p.at, strlen(p.bytes), p.bytes);
  const std::vector<Hit> want = ReferenceHits(text, "needle", false);
  ASSERT_EQ(want.size(), 2u);
  for (const PackCommand& c : kPackCommands) {
    if (!BuildDecodes(c.format)) continue;
    SCOPED_TRACE(c.format);
    const auto viewed = ViewedPacked(text, c);
    ASSERT_TRUE(viewed);
    SetFlags(Mode::SgrColours | Mode::SearchCase);
    CopyText(searchText, "needle");
    GoToStart(2, 1);
    EXPECT_EQ(ProgramHits(5, true), want);
    GoToEnd(2, 1);
    EXPECT_EQ(ProgramHits(5, false), std::vector<Hit>(want.rbegin(), want.rend()));
    // The sequence cut by the checkpoint at 8 MiB stays hidden from the stretch after it.
    CopyText(searchText, "1mdle");
    GoToStart(2, 1);
    EXPECT_EQ(ProgramHits(5, true), std::vector<Hit>());
  }
}
}  // namespace
