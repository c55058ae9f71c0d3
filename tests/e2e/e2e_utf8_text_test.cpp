// The File Screen's UTF-8 text mode: characters by display width, marks joined to their cell,
// bytes of no character as their CP437 glyphs, wrap and sideways scrolling by whole characters,
// and Alt+U with its option letter. In the rows below a double-width character's second cell
// reads as a blank.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "harness.h"

namespace {
using e2e::TempDir;
using e2e::Terminal;

bool View(Terminal& t, const std::string& path, std::vector<std::string> options = {}) {
  options.insert(options.begin(), "-P0");
  options.push_back(path);
  return t.StartArgs(options) && t.WaitForScreenContains("F2=Srch") && t.WaitIdle();
}

void Quit(Terminal& t) {
  ASSERT_TRUE(t.Key("F10"));
  EXPECT_EQ(t.WaitExit().code, 0);
}

const e2e::Columns kText{0, 79};

TEST(E2eUtf8Text, MixedWidthsTabsMarksAndTheLastColumn) {
  const std::string a78(78, 'a');
  TempDir d({{"u.txt", "caf\u00e9 \u65e5\u672c\u8a9e \U0001F600!\te\u0301x\n" + a78 +
                           "\u65e5\u672c\n" + a78.substr(0, 77) + "\u00e9\u65e5\n"}});
  Terminal t;
  ASSERT_TRUE(View(t, d.Path("u.txt")));
  EXPECT_EQ(t.Row(0, {66, 12}), "Opts:BcTwhrU");
  // Without wrap a character that would cross the scroll bar is left out whole.
  EXPECT_TRUE(t.RowsAre(2,
                        {"caf\u00e9 \u65e5 \u672c \u8a9e  \U0001F600 ! e\u0301x", a78,
                         a78.substr(0, 77) + "\u00e9", ""},
                        kText));
  ASSERT_TRUE(t.Key("Alt+W"));
  ASSERT_TRUE(t.WaitIdle());
  EXPECT_TRUE(t.RowsAre(2,
                        {"caf\u00e9 \u65e5 \u672c \u8a9e  \U0001F600 ! e\u0301x", a78,
                         "\u65e5 \u672c ", a78.substr(0, 77) + "\u00e9", "\u65e5 ", ""},
                        kText));
  Quit(t);
}

// A cluster is one unit: a mark, a joined emoji or a vowel sign stays with its letter, and
// sideways scrolling steps over whole clusters. The terminal here joins no emoji: of a family
// it keeps the first in the cluster's two cells; of an emoji with a modifier, the emoji; near
// the right edge, where what it would draw past the cells would wrap, the first is sent alone.
TEST(E2eUtf8Text, ClustersWhole) {
  const std::string family = "\U0001F468\u200D\U0001F469\u200D\U0001F467";
  const std::string shownFamily = "\U0001F468\u200D ";
  std::string row;
  for (int i = 0; i < 39; ++i) row += family;
  TempDir d({{"c.txt", "q\u0303x.txt\n\u0928\u092E\u0938\u094D\u0924\u0947|\n" + family +
                           ".fam\n\U0001F44D\U0001F3FDz\na" + row + "\n"}});
  Terminal t;
  ASSERT_TRUE(View(t, d.Path("c.txt")));
  EXPECT_EQ(t.Row(0, {66, 12}), "Opts:BcTwhrU");
  std::string rowShown = "a";
  for (int i = 0; i < 37; ++i) rowShown += shownFamily;
  rowShown += "\U0001F468 \U0001F468 ";
  EXPECT_TRUE(t.RowsAre(2,
                        {"q\u0303x.txt", "\u0928\u092E\u0938\u094D\u0924\u0947|",
                         shownFamily + ".fam", "\U0001F44D z", rowShown, ""},
                        kText));
  // Eight columns on: the family cut by the edge shows its half left as a blank.
  ASSERT_TRUE(t.Key("Right"));
  ASSERT_TRUE(t.WaitIdle());
  std::string moved = " ";
  for (int i = 0; i < 35; ++i) moved += shownFamily;
  EXPECT_TRUE(t.RowsAre(2, {"", "", "", "", moved, ""}, kText));
  Quit(t);
}

// The text mode is UTF-8 when the first window's bytes are valid UTF-8: one bad byte anywhere in
// it, after a run of plain ASCII of any length, keeps the byte mode.
TEST(E2eUtf8Text, ModeChosenByEveryByteOfTheFirstWindow) {
  const std::string menu =
      "Goto sPec Quit \\ /                                                Opts:";
  struct {
    size_t ascii;
    std::string then;
    bool utf8;
  } cases[] = {
      {0, "\xff", false},       {7, "\xff", false},        {8, "\x80", false},  {9, "\xc3(", false},
      {16, "\xff", false},      {4000, "\xe6\x97", false}, {0, "\u00e9", true}, {8, "\u65e5", true},
      {15, "\U0001F600", true}, {4001, "\u00e9", true},    {4096, "", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.ascii << " ASCII bytes, then " << c.then.size());
    std::string text;
    while (text.size() < c.ascii) text += text.size() % 40 == 39 ? '\n' : 'a';
    TempDir d({{"m.txt", text + c.then + "\nzz\n"}});
    Terminal t;
    ASSERT_TRUE(View(t, d.Path("m.txt")));
    EXPECT_EQ(t.Row(0), menu + (c.utf8 ? "BcTwhrUe" : "BcTwhrue") + " ");
    Quit(t);
  }
}

TEST(E2eUtf8Text, SidewaysAcrossWideCharacters) {
  TempDir d({{"w.txt",
              "abcdefg\u65e5\u672c\u8a9e\u56db\u4e94\u516d\u4e03\u516b"
              "x\nab\n"}});
  Terminal t;
  ASSERT_TRUE(View(t, d.Path("w.txt")));
  const std::string all = "\u65e5 \u672c \u8a9e \u56db \u4e94 \u516d \u4e03 \u516b x";
  const struct {
    const char* key;
    std::vector<std::string> rows;
  } steps[] = {
      // Eight columns a step; the cut half of a character is a blank.
      {"Right", {" \u672c \u8a9e \u56db \u4e94 \u516d \u4e03 \u516b x", ""}},
      {"Right", {" \u516d \u4e03 \u516b x", ""}},
      {"Left", {" \u672c \u8a9e \u56db \u4e94 \u516d \u4e03 \u516b x", ""}},
      {"Alt+Left", {"abcdefg" + all, "ab"}},
  };
  EXPECT_TRUE(t.RowsAre(2, {"abcdefg" + all, "ab"}, kText));
  for (const auto& step : steps) {
    SCOPED_TRACE(step.key);
    ASSERT_TRUE(t.Key(step.key));
    ASSERT_TRUE(t.WaitIdle());
    EXPECT_TRUE(t.RowsAre(2, step.rows, kText));
  }
  Quit(t);
}

// A character whose bytes lie on both sides of the 31,744-byte window boundary is one character.
TEST(E2eUtf8Text, SequenceAcrossTheWindowBoundary) {
  std::string body;
  while (body.size() < 31744 - 100) body += std::string(59, 'x') + "\n";
  body += std::string(31744 - 1 - body.size(), 'y');
  ASSERT_EQ(body.size(), 31743u);
  body += "\u65e5z\nend\n";
  TempDir d({{"b.txt", body}});
  Terminal t;
  ASSERT_TRUE(View(t, d.Path("b.txt")));
  ASSERT_TRUE(t.Key("End"));
  ASSERT_TRUE(t.WaitForScreenContains("end"));
  const std::string ys(31743 - body.rfind('\n', 31742) - 1, 'y');
  int endRow = 0;
  for (int r = 2; r < 23; ++r)
    if (t.Row(r, kText).rfind("end", 0) == 0) endRow = r;
  ASSERT_GT(endRow, 2);
  EXPECT_TRUE(t.RowsAre(endRow - 1, {ys + "\u65e5 z", "end"}, kText));
  Quit(t);
}

// A hit on a non-ASCII word takes exactly the cells of its characters, also past a tab; a
// double-width character's second cell shows in its first cell's colours.
TEST(E2eUtf8Text, SearchHitHighlightedOnItsCells) {
  TempDir d({{"s.txt", "top\n\u00e9\t\u65e5\u672c caf\u00e9 \u65e5\u672c\u8a9e x\n"}});
  Terminal t;
  ASSERT_TRUE(View(t, d.Path("s.txt")));
  const struct {
    const char* typed;
    int col;
    const char* letters;
  } hits[] = {{"\u65e5\u672c", 8, "mmmm"}, {"CAF\u00e9", 13, "mmmm"}};
  for (const auto& hit : hits) {
    SCOPED_TRACE(hit.typed);
    ASSERT_TRUE(t.Key("F2"));
    ASSERT_TRUE(t.WaitForScreenContains("search>"));
    ASSERT_TRUE(t.Type(hit.typed));
    ASSERT_TRUE(t.Key("Enter"));
    ASSERT_TRUE(t.WaitForScreenContains("found"));
    ASSERT_TRUE(t.WaitIdle());
    EXPECT_TRUE(
        t.RowsAre(2, {"\u00e9       \u65e5 \u672c  caf\u00e9 \u65e5 \u672c \u8a9e  x"}, kText));
    EXPECT_EQ(t.AttrLetters(2, {{0x4F, 'm'}}), std::string(size_t(hit.col), '?') + hit.letters +
                                                   std::string(size_t(80 - hit.col - 4), '?'));
    ASSERT_TRUE(t.Key("Home"));
    ASSERT_TRUE(t.WaitIdle());
  }
  Quit(t);
}

// A case-insensitive search folds every letter, whatever its byte length: the hit in another
// case (a three-byte KELVIN SIGN for a one-byte k) takes the cells of its characters, and every
// other form on the page is lit on exactly its own.
TEST(E2eUtf8Text, FoldedHitsOfOtherCasesAndLengthsLitOnTheirCells) {
  TempDir d({{"f.txt",
              "top\nthe \u03a3\u039f\u03a6\u038c\u03a3 word and \u212aelvin\n"
              "\u03c3\u03bf\u03c6\u03cc\u03c2 again, Kelvin KELVIN kelvi\n"}});
  Terminal t;
  ASSERT_TRUE(View(t, d.Path("f.txt")));
  const std::vector<std::string> rows = {
      "the \u03a3\u039f\u03a6\u038c\u03a3 word and \u212aelvin",
      "\u03c3\u03bf\u03c6\u03cc\u03c2 again, Kelvin KELVIN kelvi", ""};
  const struct {
    const char* typed;
    std::string row2, row3;  // m the found hit, a every other hit, - text (? the scroll bar)
  } hits[] = {
      {"\u03c3\u03bf\u03c6\u03cc\u03c2", "----mmmmm", "aaaaa"},
      {"kelvin", std::string(19, '-') + "mmmmmm", std::string(13, '-') + "aaaaaa-aaaaaa"},
  };
  for (const auto& hit : hits) {
    SCOPED_TRACE(hit.typed);
    ASSERT_TRUE(t.Key("F2"));
    ASSERT_TRUE(t.WaitForScreenContains("search>"));
    ASSERT_TRUE(t.Type(hit.typed));
    ASSERT_TRUE(t.Key("Enter"));
    ASSERT_TRUE(t.WaitForScreenContains("found"));
    ASSERT_TRUE(t.WaitIdle());
    EXPECT_TRUE(t.RowsAre(2, rows, kText));
    const std::vector<std::pair<uint8_t, char>> legend = {{0x4F, 'm'}, {0x2F, 'a'}, {0x1F, '-'}};
    EXPECT_EQ(t.AttrLetters(2, legend), hit.row2 + std::string(79 - hit.row2.size(), '-') + "?");
    EXPECT_EQ(t.AttrLetters(3, legend), hit.row3 + std::string(79 - hit.row3.size(), '-') + "?");
  }
  Quit(t);
}

// A file whose first window is not UTF-8 opens in the byte mode, as before; Alt+U reads it as
// UTF-8, where the bytes of no character keep their CP437 glyphs.
TEST(E2eUtf8Text, AltUSwitchesAndInvalidBytesKeepTheirGlyphs) {
  TempDir d({{"i.txt", "caf\xc3\xa9 \xff\xe6 \xe6\x97 ok\n"}});
  Terminal t;
  ASSERT_TRUE(View(t, d.Path("i.txt")));
  EXPECT_EQ(t.Row(0, {66, 12}), "Opts:BcTwhru");
  EXPECT_TRUE(t.RowsAre(2, {"caf\u251c\u2310 \u00a0\u00b5 \u00b5\u00f9 ok"}, kText));
  ASSERT_TRUE(t.Key("Alt+U"));
  ASSERT_TRUE(t.WaitIdle());
  EXPECT_EQ(t.Row(0, {66, 12}), "Opts:BcTwhrU");
  EXPECT_TRUE(t.RowsAre(2, {"caf\u00e9 \u00a0\u00b5 \u00b5\u00f9 ok"}, kText));
  ASSERT_TRUE(t.Key("Alt+U"));
  ASSERT_TRUE(t.WaitIdle());
  EXPECT_TRUE(t.RowsAre(2, {"caf\u251c\u2310 \u00a0\u00b5 \u00b5\u00f9 ok"}, kText));
  Quit(t);
}

// Outside a UTF-8 locale the mode starts off, whatever the file holds.
TEST(E2eUtf8Text, OffOutsideAUtf8Locale) {
  TempDir d({{"u.txt", "caf\xc3\xa9\n"}});
  Terminal t;
  e2e::StartOptions o;
  o.args = {"-P0", d.Path("u.txt")};
  o.env = {"LANG=C"};
  ASSERT_TRUE(t.Start(o));
  ASSERT_TRUE(t.WaitForScreenContains("F2=Srch"));
  ASSERT_TRUE(t.WaitIdle());
  EXPECT_EQ(t.Row(0, {66, 12}), "Opts:BcTwhru");
  Quit(t);
}
}  // namespace
