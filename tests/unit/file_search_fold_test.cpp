// The case-insensitive search of the UTF-8 text mode on real files, against a plain reference
// that folds the pattern and the text character by character: forward, backward, across the
// view's windows and the scan's blocks, at the file's very end, among bytes outside UTF-8.
#include <gtest/gtest.h>
#include <utf8proc.h>

#include <string>
#include <vector>

#include "file_fixture.h"
#include "filescreen/filescreen.h"
#include "layer/cp437.h"
#include "layer/memory_device.h"
#include "layer/text.h"
#include "services/message.h"
#include "state/state.h"

namespace {

constexpr uint64_t kWindow = 31744, kBlock = uint64_t(1) << 20;

struct Hit {
  uint64_t line, column;  // line number from 1, byte index in the line
  std::string shown;      // what the highlighted cells show
  bool operator==(const Hit&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Hit& h) {
  return os << "line " << h.line << " col " << h.column << " \"" << h.shown << "\"";
}

// One unit of s at `at` before end: a folded character, or a byte outside UTF-8 as 0x110000 +
// the byte; *len its bytes, *shown how a cell draws it. Without utf8 each byte is a unit and
// only ASCII letters fold.
uint32_t UnitAt(const std::string& s, size_t at, size_t end, bool utf8, size_t* len,
                std::string* shown) {
  const auto b = uint8_t(s[at]);
  utf8proc_int32_t code = -1;
  const utf8proc_ssize_t n =
      utf8 ? utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(s.data()) + at,
                              utf8proc_ssize_t(end - at), &code)
           : -1;
  if (n > 0) {
    *len = size_t(n);
    shown->append(s, at, size_t(n));
    return FoldCase(char32_t(code));
  }
  *len = 1;
  char glyph[4];
  shown->append(glyph, size_t(EncodeUtf8(kCp437ToUnicode[b], glyph)));
  if (!utf8 && b < 0x80) return uint32_t(b >= 'a' && b <= 'z' ? b - 32 : b);
  return 0x110000u + b;
}

// Every match on a line that can be the top line, in file order.
std::vector<Hit> ReferenceHits(const std::string& b, const std::string& pattern, bool utf8) {
  std::vector<Hit> hits;
  std::vector<uint64_t> starts = TopLineStarts(b);
  for (uint64_t i = 0; i < starts.size(); ++i) {
    uint64_t end = starts[i];
    while (end < b.size() && b[end] != '\r' && b[end] != '\n') ++end;
    for (uint64_t m = starts[i]; m < end; ++m) {
      size_t p = m, j = 0, tl = 0, pl = 0;
      std::string shown, unused;
      bool same = true;
      while (same && j < pattern.size()) {
        same = p < end && UnitAt(b, p, end, utf8, &tl, &shown) ==
                              UnitAt(pattern, j, pattern.size(), utf8, &pl, &unused);
        p += tl;
        j += pl;
      }
      if (same) hits.push_back({i + 1, m - starts[i], shown});
    }
  }
  return hits;
}

// The hit the last search showed, or line 0 when it found none.
Hit Shown(uint64_t lineBefore) {
  const bool found = MemoryScreenText().find("NOT found") == std::string::npos &&
                     (searchLine != lineBefore || highlightLen != 0);
  ClearMessage(1);
  if (!found) return {0, 0, ""};
  return {view.topLine, searchCol - 1, MemoryRowUtf8(2, highlightCol, highlightLen)};
}

Hit Search(int forward, int wrap = 0) {
  searchForward = uint16_t(forward);
  highlightLen = 0;
  const uint64_t line = searchLine;
  FindText(wrap);
  return Shown(line);
}

// Lines of mixed scripts, none of them holding any pattern below.
std::string Filler(size_t size) {
  static const char* kLines[] = {"row 1234 данные ça 日本 fin\n", "\n", "plain ascii text here\n",
                                 "ελληνικά λέξεις και 12\n",
                                 ("a much longer line of mixed text "
                                  "éèêë àâ ôö üû where nothing matches at all\n")};
  std::string s;
  for (size_t i = 0; s.size() < size; ++i) s += kLines[i % 5];
  s.resize(size);
  return s;
}

struct FoldSearch : ::testing::Test {
  void TearDown() override {
    ClearFlags(Mode::SearchCase | Mode::Utf8Text);
    ClearSearchLight();
    highlightLen = 0;
  }
};

// Each pattern with the texts planted for it: texts that fold alike, of other byte lengths
// (one-byte letters against three-byte signs), near-misses and bytes outside UTF-8. The texts
// go where a match straddles the scan's first block end, where the forward search from the line
// after that match meets its own block end, across window boundaries, and as the file's last
// bytes (a match shorter than the pattern's longest).
TEST_F(FoldSearch, EveryMatchForwardAndBackwardAsTheReferenceFolds) {
  struct Case {
    const char* pattern;
    std::vector<std::string> texts;
  } cases[] = {
      // Octal escapes: a letter after a hexadecimal one would join it.
      {"kelvin", {"\u212Aelvin", "KELVIN", "kElViN", "\342\204elvin", "kelvi\342\204\252"}},
      {"ÉCHÉANCE", {"échéance", "ÉCHÉANCE", "éCHÉance", "echeance", "\303\303\251chéance"}},
      {"straße", {"STRAẞE", "Straße", "STRASSE", "stra\337e"}},
      {"σοφός", {"ΣΟΦΌΣ", "σοφός", "ΣΟΦΌς", "σοφοσ"}},
      {"ωmega", {"ΩMEGA", "\u2126mega", "ωMEGA", "wmega"}},
      {"привет", {"ПРИВЕТ", "пРиВеТ", "прИвЕт", "пpивет"}},
      {"ask", {"AS\u212A", "a\u017Fk", "ASK", "as\xE2\x84"}},
      {"ks", {"\u212A\u017F", "KS", "k\u017F", "\u212As"}},
      {"Åsa", {"\u212Bsa", "åSA", "ÅS", "A\xCC\x8Asa"}},
      // A match three times its pattern's length, straddling the end of a block the scan read.
      {"kkkkkkkkkkkkkkkkkkkkkkkk",
       {"\u212A\u212A\u212A\u212A\u212A\u212A\u212A\u212A\u212A\u212A\u212A\u212A\u212A\u212A\u212A"
        "\u212A\u212A\u212A\u212A\u212A\u212A\u212A\u212A\u212A",
        "KKKKKKKKKKKKKKKKKKKKKKKK",
        "\u212A\u212A\u212A\u212A\u212A\u212A\u212A\u212A\u212A\u212A\u212A\u212Akkkkkkkkkkkk"}},
  };
  for (const Case& c : cases) {
    std::string bytes = "start\n";
    auto plant = [&](uint64_t at, const std::string& text) {
      if (bytes.size() < at + 400) bytes += Filler(at + 400 - bytes.size());
      bytes.replace(at, text.size(), text);
    };
    // The first search scans from the second line, 6: this match straddles its block end.
    plant(6 + kBlock - 2, c.texts[0]);
    const uint64_t after = bytes.find('\n', 6 + kBlock) + 1;
    ASSERT_GT(after, 6 + kBlock);
    plant(after + kBlock - 1, c.texts[1 % c.texts.size()]);
    uint64_t at = (after + kBlock) / kWindow * kWindow + 3 * kWindow;
    for (size_t i = 0; i < 2 * c.texts.size(); ++i, at += 2 * kWindow + 7)
      plant(at - 1 - i % 3, c.texts[i % c.texts.size()]);
    bytes += "\nlast " + c.texts[2];  // a short match, the file's last bytes
    for (bool utf8 : {true, false}) {
      ViewedFile f(bytes);
      if (utf8) SetFlags(Mode::Utf8Text);
      CopyText(searchText, c.pattern);
      std::vector<Hit> all = ReferenceHits(bytes, c.pattern, utf8);
      if (utf8) {
        ASSERT_GE(all.size(), 3u) << c.pattern;
      }
      searchLine = 0;
      for (size_t i = 0; i < all.size(); ++i)
        EXPECT_EQ(Search(1), all[i]) << c.pattern << " utf8 " << utf8 << " forward hit " << i;
      EXPECT_EQ(Search(1).line, 0u) << c.pattern << " utf8 " << utf8;
      // Backward from the last line, whose own match is passed over.
      std::vector<uint64_t> starts = TopLineStarts(bytes);
      PlaceTextTop(starts.back(), starts.size());
      searchLine = 0;
      for (size_t i = all.size() - (!all.empty() && all.back().line == starts.size()); i-- > 0;)
        EXPECT_EQ(Search(0), all[i]) << c.pattern << " utf8 " << utf8 << " backward hit " << i;
      EXPECT_EQ(Search(0).line, 0u) << c.pattern << " utf8 " << utf8;
      // Round past the start to the last match: the file's last bytes, when they match.
      if (!all.empty()) {
        EXPECT_EQ(Search(0, 1), all.back()) << c.pattern << " utf8 " << utf8 << " wrapped";
      }
      ClearFlags(Mode::Utf8Text);
    }
  }
}

// Switching the text mode while matches are lit lights what the new mode's search would find:
// the Kelvin sign folds to k only as a character.
TEST_F(FoldSearch, SwitchingTheTextModeLightsTheNewModesMatches) {
  const std::string bytes = "top\nthe \u212Aelvin and KELVIN\n";
  ViewedFile f(bytes);
  SetFlags(Mode::Utf8Text);
  CopyText(searchText, "kelvin");
  searchLine = 0;
  ASSERT_EQ(Search(1), (Hit{2, 4, "\u212Aelvin"}));
  ASSERT_TRUE(SearchLit());
  const uint64_t ls = 4, le = bytes.size() - 1;
  auto starts = [&] {
    std::vector<uint64_t> at;
    MatchSpan m;
    for (uint64_t from = ls; FindMatchInLine(ls, le, from, le, &m); from = m.start + 1)
      at.push_back(m.start - ls);
    return at;
  };
  EXPECT_EQ(starts(), (std::vector<uint64_t>{4, 17}));
  ToggleUtf8Text();
  EXPECT_TRUE(SearchLit());
  EXPECT_EQ(starts(), (std::vector<uint64_t>{17}));
  ToggleUtf8Text();
  EXPECT_EQ(starts(), (std::vector<uint64_t>{4, 17}));
}

}  // namespace
