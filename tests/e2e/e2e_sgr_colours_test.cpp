// The File Screen's colour mode (Alt+E): SGR sequences coloured and hidden, man-page overstrike
// bold and underlined, any other escape sequence shown as glyphs, and the text area in its one
// colour (0x1F) while the mode is off.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "harness.h"

namespace {
using e2e::TempDir;
using e2e::Terminal;

const e2e::Columns kText{0, 79};
// The legend of the rows: t the text area's own colour; the rest as each row's comment says.
const std::vector<std::pair<uint8_t, char>> kLegend = {
    {0x1F, 't'}, {0x14, 'r'}, {0x1A, 'g'}, {0x19, 'b'}, {0x24, 'R'}, {0x1E, 'y'},
    {0x1B, 'u'}, {0xF1, 'v'}, {0x12, 'G'}, {0x4F, 'm'}, {0x2F, 'l'}};

bool View(Terminal& t, const std::string& path, const char* option = "-P0") {
  return t.StartArgs({"-P0", option, path}) && t.WaitForScreenContains("F2=Srch") && t.WaitIdle();
}

// The message box's middle row with a centred text.
std::string Box(const std::string& text) {
  size_t front = (76 - text.size()) / 2;
  return "\u2502" + std::string(front, ' ') + text + std::string(76 - text.size() - front, ' ') +
         "\u2502";
}

std::string Letters(const std::string& runs) {
  return runs + std::string(79 - runs.size(), 't');
}

const std::string kSgr =
    // 31 red, 1;32 bold green (bright), 94 bright blue, 7 reverse of the text colour.
    "\x1b[31mred\x1b[0m \x1b[1;32mbold\x1b[m \x1b[94mB\x1b[39m \x1b[7mrev\x1b[27m.\n"
    // 256 colours: 196 (255,0,0) is nearest the PC's red; background 46 (0,255,0) its green;
    // direct (255,255,0) is yellow; 0 resets it all.
    "\x1b[38;5;196mX\x1b[48;5;46mY\x1b[0m\x1b[38;2;255;255;0mZ\x1b[0mz\n"
    // nroff's overstrike: bold, then underlined.
    "N\bNA\bAM\bME\bE _\bl_\bs\tend\n";

TEST(E2eSgrColours, SgrAndOverstrikeDrawnAsAttributes) {
  TempDir d({{"c.txt", kSgr}});
  Terminal t;
  ASSERT_TRUE(View(t, d.Path("c.txt")));
  EXPECT_EQ(t.Row(0, {66, 13}), "Opts:BcTwhrUe");
  // Off: every byte shown as today, the text area in one colour.
  EXPECT_TRUE(t.RowsAre(2,
                        {"\u2190[31mred\u2190[0m \u2190[1;32mbold\u2190[m \u2190[94mB\u2190[39m "
                         "\u2190[7mrev\u2190[27m.",
                         "\u2190[38;5;196mX\u2190[48;5;46mY\u2190[0m\u2190[38;2;255;255;0mZ"
                         "\u2190[0mz",
                         "N\u25d8NA\u25d8AM\u25d8ME\u25d8E _\u25d8l_\u25d8s     end", ""},
                        kText));
  for (int row = 2; row < 5; ++row)
    EXPECT_EQ(t.AttrLetters(row, kLegend).substr(0, 79), Letters(""));
  ASSERT_TRUE(t.Key("Alt+E"));
  ASSERT_TRUE(t.WaitIdle());
  EXPECT_EQ(t.Row(0, {66, 13}), "Opts:BcTwhrUE");
  EXPECT_TRUE(t.RowsAre(2, {"red bold B rev.", "XYZz", "NAME ls end", ""}, kText));
  EXPECT_EQ(t.AttrLetters(2, kLegend).substr(0, 79), Letters("rrrtggggtbtvvvt"));
  EXPECT_EQ(t.AttrLetters(3, kLegend).substr(0, 79), Letters("rRyt"));
  EXPECT_EQ(t.AttrLetters(4, kLegend).substr(0, 79), Letters("yyyytuu"));
  // Back off: the glyphs and the one colour again.
  ASSERT_TRUE(t.Key("Alt+E"));
  ASSERT_TRUE(t.WaitIdle());
  EXPECT_EQ(t.Row(0, {66, 13}), "Opts:BcTwhrUe");
  EXPECT_TRUE(
      t.RowsAre(4, {"N\u25d8NA\u25d8AM\u25d8ME\u25d8E _\u25d8l_\u25d8s     end", ""}, kText));
  for (int row = 2; row < 5; ++row)
    EXPECT_EQ(t.AttrLetters(row, kLegend).substr(0, 79), Letters(""));
  ASSERT_TRUE(t.Key("F10"));
  EXPECT_EQ(t.WaitExit().code, 0);
}
bool Search(Terminal& t, const char* text) {
  return t.Key("F2") && t.WaitForScreenContains("search>") && t.Type(text) && t.Key("Enter") &&
         t.WaitIdle();
}

// Hidden bytes take no cells: wrap, sideways steps and the lit matches count the cells shown,
// in the byte mode (Alt+U off) as in the UTF-8 one; escapes that are not SGR stay glyphs.
TEST(E2eSgrColours, HiddenBytesTakeNoCellsOtherEscapesShown) {
  const std::string as(70, 'a'), bs(15, 'b');
  TempDir d({{"e.txt", "\x1b]0;title\x07x\x1b[2Jy\x1b[1Az\x1b[31\n\x1b[32m" + as + "\x1b[0m" + bs +
                           "\n\x1b[31mred\x1b[0m q\n"}});
  Terminal t;
  ASSERT_TRUE(View(t, d.Path("e.txt")));
  const std::string others = "\u2190]0;title\u2022x\u2190[2Jy\u2190[1Az\u2190[31";
  const std::string greenThenText = Letters(std::string(70, 'G'));
  for (const char* utf8 : {"on", "off"}) {
    SCOPED_TRACE(utf8);
    if (std::string(utf8) == "off") {
      ASSERT_TRUE(t.Key("Alt+U"));
      ASSERT_TRUE(t.WaitIdle());
      EXPECT_EQ(t.Row(0, {66, 13}), "Opts:BcTwhruE");
    } else {
      ASSERT_TRUE(t.Key("Alt+E"));
      ASSERT_TRUE(t.WaitIdle());
    }
    // Without wrap the line is cut at the scroll bar by the cells shown.
    EXPECT_TRUE(t.RowsAre(2, {others, as + bs.substr(0, 9), "red q", ""}, kText));
    EXPECT_EQ(t.AttrLetters(2, kLegend).substr(0, 79), Letters(""));
    EXPECT_EQ(t.AttrLetters(3, kLegend).substr(0, 79), greenThenText);
    // One sideways step (eight cells) keeps the colour set before it.
    ASSERT_TRUE(t.Key("Right"));
    ASSERT_TRUE(t.WaitIdle());
    EXPECT_TRUE(
        t.RowsAre(2, {"e\u2022x\u2190[2Jy\u2190[1Az\u2190[31", as.substr(8) + bs, "", ""}, kText));
    EXPECT_EQ(t.AttrLetters(3, kLegend).substr(0, 79), Letters(std::string(62, 'G')));
    ASSERT_TRUE(t.Key("Alt+Left"));
    ASSERT_TRUE(t.Key("Alt+W"));
    ASSERT_TRUE(t.WaitIdle());
    EXPECT_TRUE(t.RowsAre(2, {others, as + bs.substr(0, 9), bs.substr(9), "red q", ""}, kText));
    ASSERT_TRUE(t.Key("Alt+W"));
    ASSERT_TRUE(t.WaitIdle());
  }
  // A match is lit on the cells shown: "red" on its three cells; "31m", only in a hidden
  // sequence, is not found, and lights nothing.
  ASSERT_TRUE(Search(t, "red"));
  EXPECT_TRUE(t.RowsAre(2, {"red q", ""}, kText));
  EXPECT_EQ(t.AttrLetters(2, kLegend).substr(0, 79), Letters("mmm"));
  ASSERT_TRUE(Search(t, "31m"));
  EXPECT_TRUE(t.RowsAre(12, {Box("Text \"31M\" NOT found")}, {1, 78}));
  EXPECT_TRUE(t.RowsAre(2, {"red q", ""}, kText));
  EXPECT_EQ(t.AttrLetters(2, kLegend).substr(0, 79), Letters("rrr"));
  ASSERT_TRUE(t.Key("F10"));
  EXPECT_EQ(t.WaitExit().code, 0);
}
// In the colour mode the search matches the text shown: a word split by colour changes or
// overstruck is found (literal and expression, forward and backward) and lit on its shown
// cells, its line in the status; with the mode off the same word is not found in the bytes.
// An escape that is not SGR is shown, and matched, as its bytes.
TEST(E2eSgrColours, SearchMatchesTheTextShown) {
  TempDir d({{"w.txt",
              "first line\n"
              "x \x1b[1mab\x1b[31mcd\x1b[0m y\n"
              "plain ab cd\n"
              "N\bNA\bAM\bME\bE \x1b[2Jab q\n"
              "_\bx_\by_\bz end\n"
              "last\n"}});
  Terminal t;
  ASSERT_TRUE(View(t, d.Path("w.txt")));
  ASSERT_TRUE(Search(t, "abcd"));
  ASSERT_TRUE(t.WaitForRows(12, {Box("Text \"ABCD\" NOT found")}, {1, 78}));
  EXPECT_EQ(t.Row(23).substr(0, 22), "1 of 6           1    ");
  ASSERT_TRUE(t.Key("Esc"));
  ASSERT_TRUE(t.Key("Alt+E"));
  ASSERT_TRUE(t.WaitIdle());
  ASSERT_TRUE(Search(t, "abcd"));
  ASSERT_TRUE(t.WaitForRows(12, {Box("Text \"ABCD\" found")}, {1, 78}));
  EXPECT_TRUE(t.RowsAre(2, {"x abcd y", "plain ab cd", "NAME \u2190[2Jab q", "xyz end", "last", ""},
                        kText));
  EXPECT_EQ(t.AttrLetters(2, kLegend).substr(0, 79), Letters("ttmmmm"));
  EXPECT_EQ(t.Row(23).substr(0, 22), "2 of 6           1    ");
  // Backward from a line below: the same match.
  ASSERT_TRUE(t.Key("Esc"));
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(t.Key("Down"));
  ASSERT_TRUE(t.WaitIdle());
  EXPECT_EQ(t.Row(23).substr(0, 22), "5 of 6           1    ");
  ASSERT_TRUE(t.Key("Shift+F3"));
  ASSERT_TRUE(t.WaitForRows(12, {Box("Text \"ABCD\" found")}, {1, 78}));
  EXPECT_TRUE(t.RowsAre(2, {"x abcd y", "plain ab cd"}, kText));
  EXPECT_EQ(t.AttrLetters(2, kLegend).substr(0, 79), Letters("ttmmmm"));
  EXPECT_EQ(t.Row(23).substr(0, 22), "2 of 6           1    ");
  // Overstruck words: bold, then underlined.
  ASSERT_TRUE(t.Key("Esc"));
  ASSERT_TRUE(Search(t, "name"));
  ASSERT_TRUE(t.WaitForRows(12, {Box("Text \"NAME\" found")}, {1, 78}));
  EXPECT_TRUE(t.RowsAre(2, {"NAME \u2190[2Jab q", "xyz end", "last", ""}, kText));
  EXPECT_EQ(t.AttrLetters(2, kLegend).substr(0, 79), Letters("mmmm"));
  EXPECT_EQ(t.Row(23).substr(0, 22), "4 of 6           1    ");
  ASSERT_TRUE(t.Key("Esc"));
  ASSERT_TRUE(Search(t, "xyz"));
  ASSERT_TRUE(t.WaitForRows(12, {Box("Text \"XYZ\" found")}, {1, 78}));
  EXPECT_TRUE(t.RowsAre(2, {"xyz end", "last", ""}, kText));
  EXPECT_EQ(t.AttrLetters(2, kLegend).substr(0, 79), Letters("mmm"));
  EXPECT_EQ(t.Row(23).substr(0, 22), "5 of 6           1    ");
  // The escape that is not SGR is matched as the bytes it shows.
  ASSERT_TRUE(t.Key("Esc"));
  ASSERT_TRUE(t.Key("Home"));
  ASSERT_TRUE(Search(t, "[2Jab"));
  ASSERT_TRUE(t.WaitForRows(12, {Box("Text \"[2JAB\" found")}, {1, 78}));
  EXPECT_TRUE(t.RowsAre(2, {"NAME \u2190[2Jab q", "xyz end"}, kText));
  EXPECT_EQ(t.AttrLetters(2, kLegend).substr(0, 79), Letters("yyyyttmmmmm"));
  // An expression across the colour change, the other match of the page lit beside it.
  ASSERT_TRUE(t.Key("Esc"));
  ASSERT_TRUE(t.Key("Home"));
  ASSERT_TRUE(t.Key("Alt+R"));
  ASSERT_TRUE(Search(t, "b ?c"));
  ASSERT_TRUE(t.WaitForRows(12, {Box("Text \"b ?c\" found")}, {1, 78}));
  EXPECT_TRUE(t.RowsAre(2, {"x abcd y", "plain ab cd"}, kText));
  // a in bold; d in bold red (bright red, outside the legend).
  EXPECT_EQ(t.AttrLetters(2, kLegend).substr(0, 79), Letters("ttymm?"));
  EXPECT_EQ(t.AttrLetters(3, kLegend).substr(0, 79), Letters("tttttttlll"));
  EXPECT_EQ(t.Row(23).substr(0, 22), "2 of 6           1    ");
  ASSERT_TRUE(t.Key("Esc"));
  ASSERT_TRUE(t.Key("F10"));
  EXPECT_EQ(t.WaitExit().code, 0);
}

// -G starts the File Screen in the colour mode.
TEST(E2eSgrColours, OnFromTheStart) {
  TempDir d({{"c.txt", kSgr}});
  Terminal t;
  ASSERT_TRUE(View(t, d.Path("c.txt"), "-G"));
  EXPECT_EQ(t.Row(0, {66, 13}), "Opts:BcTwhrUE");
  EXPECT_TRUE(t.RowsAre(2, {"red bold B rev.", "XYZz", "NAME ls end", ""}, kText));
  EXPECT_EQ(t.AttrLetters(2, kLegend).substr(0, 79), Letters("rrrtggggtbtvvvt"));
  ASSERT_TRUE(t.Key("F10"));
  EXPECT_EQ(t.WaitExit().code, 0);
}
}  // namespace
