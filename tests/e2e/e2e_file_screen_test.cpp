// The File Screen seen from the terminal: the text page with tabs, wrap and left scroll, the hex
// layout, search and go-to through the keys.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>

#include "harness.h"

namespace {

using e2e::Page;
using e2e::StartOptions;
using e2e::TempDir;
using e2e::Terminal;

// Runs the program in a terminal on small temporary files, sends it keys and compares the screen
// with exact expected text. OpenFile brings a test to a settled File Screen; from there the test
// presses a key, waits and reads, since a read before the wait could still see the old screen. Row
// 0 holds the commands and option letters, row 1 the key line, rows 2 to 22 the page in columns 0
// to 78, row 23 the status line. Each test has its own directory and Terminal, but within a test
// the steps build on the screen the last one left.
constexpr const char* kKeyLine = "F1=Help F2=Srch F3=Resrch F10=Bye";

// True only once the key line stands on row 1 and the terminal is idle, so callers wrap it in
// ASSERT_TRUE and may read the page at once. Extra options go before the file name, which has to
// stay the last argument.
bool OpenFile(Terminal& t, const TempDir& dir, const std::string& name,
              std::vector<std::string> options = {}) {
  StartOptions o;
  o.args = std::move(options);
  o.args.push_back("-P0");
  o.args.push_back(dir.Path(name));
  o.cwd = dir.path;
  return t.Start(o) && t.WaitForText(1, kKeyLine) && t.WaitIdle();
}

// Checks only the rows given, so text further down goes unnoticed; a test that cares ends its list
// with "" to require a blank row. A mismatch doesn't stop the loop, so one run reports every wrong
// row.
void ExpectPage(const Terminal& t, int firstRow, const std::vector<std::string>& rows) {
  for (size_t i = 0; i < rows.size(); ++i)
    EXPECT_EQ(Page(t, firstRow + int(i)), rows[i]) << "row " << firstRow + i << "\n" << t.Dump();
}

// Both ends are included: Lines(1, 50) gives 50 lines. Nothing comes back when from is above to.
std::string Lines(int from, int to) {
  std::string s;
  for (int i = from; i <= to; ++i) s += "line " + std::to_string(i) + "\r\n";
  return s;
}

TEST(E2eFileScreen, TextPageFrameAndStatus) {
  TempDir dir({{"a.txt", "one\r\ntwo\tx\r\nthree\n"}});
  Terminal t;
  ASSERT_TRUE(OpenFile(t, dir, "a.txt"));
  // The option letters start at column 71, which is why other tests read substr(71, 5). A capital
  // means the option is on: T for tabs, W for wrapping, H for hex, C for case.
  EXPECT_EQ(Page(t, 0),
            "Goto sPec Quit \\ /                                                Opts:BcTwhrUe");
  // "two" ends at column 2 and the TAB runs to column 8, hence five blanks before x. A bare \n
  // ends a line just as \r\n does.
  ExpectPage(t, 2, {"one", "two     x", "three", ""});
  ASSERT_TRUE(t.WaitForText(23, "1 of 3"));
  std::string status = t.Row(23);
  // Column 17 holds the leftmost column shown, counted from 1; it reads 9 after one scroll step of
  // 8.
  EXPECT_EQ(status.substr(0, 22), "1 of 3           1    ");
  EXPECT_NE(status.find("File: "), std::string::npos);
  EXPECT_EQ(t.CellAt(2, 79).Utf8(), "\u2191");
  EXPECT_EQ(t.CellAt(22, 79).Utf8(), "\u2193");
  ASSERT_TRUE(t.Key("F10"));
  EXPECT_EQ(t.WaitExit().code, 0);
}

TEST(E2eFileScreen, TabsWrapAndLeftScroll) {
  const std::string longLine(100, 'w');
  // The x's fill columns 0 to 75 and the TAB reaches to column 80, so Y falls just outside the 79
  // columns of the page.
  const std::string tabAtEdge = std::string(76, 'x') + "\tY";
  TempDir dir({{"t.txt", "a\tb\r\nabc\r\n" + longLine + "\r\n" + tabAtEdge + "\r\nend\r\n"}});
  Terminal t;
  ASSERT_TRUE(OpenFile(t, dir, "t.txt", {"-W"}));
  // Wrapping splits the 100 w's into 79 and 21, and puts Y at the start of a row of its own.
  ExpectPage(t, 2,
             {"a       b", "abc", std::string(79, 'w'), std::string(21, 'w'), std::string(76, 'x'),
              "Y", "end"});
  ASSERT_TRUE(t.Key("Right"));  // wrapping is on: the view stays
  ASSERT_TRUE(t.Key("Alt+W"));
  ASSERT_TRUE(t.WaitIdle());
  ExpectPage(t, 2, {"a       b", "abc", std::string(79, 'w'), std::string(76, 'x'), "end"});
  ASSERT_TRUE(t.Key("Right"));
  ASSERT_TRUE(t.WaitIdle());
  // Each line loses its first 8 columns: b moves from 8 to 0, abc is gone, 92 w's still overfill
  // the row, and 76 - 8 = 68 x's remain. Y moves from column 80 to 72, leaving 4 blanks of its TAB
  // in front.
  ExpectPage(t, 2, {"b", "", std::string(79, 'w'), std::string(68, 'x') + "    Y", ""});
  EXPECT_EQ(t.Row(23).substr(17, 5), "9    ");
  ASSERT_TRUE(t.Key("Alt+Left"));
  ASSERT_TRUE(t.WaitIdle());
  ExpectPage(t, 2, {"a       b"});
  ASSERT_TRUE(t.Key("Alt+T"));  // tabs off: the TAB shows as its glyph
  ASSERT_TRUE(t.WaitIdle());
  EXPECT_EQ(Page(t, 2), "a\u25CBb");
  EXPECT_EQ(Page(t, 0).substr(71, 5), "Bctwh");
}

// Builds the expected hex row: offset, 16 byte cells, then the text between asterisks. It takes at
// most 16 bytes, as the padding length 16 - bytes.size() is unsigned and would wrap round. The
// bytes must be printable, because they go into the text part unchanged.
std::string HexRow(uint64_t offset, const std::string& bytes) {
  char text[16];
  std::snprintf(text, sizeof text, "%06llX   ", (unsigned long long)offset);
  std::string row = text;
  for (size_t i = 0; i < 16; ++i) {
    if (i < bytes.size()) {
      // Without the cast a byte from 0x80 up would be sign-extended where char is signed, and
      // print as more than two digits.
      std::snprintf(text, sizeof text, "%02X", (unsigned char)bytes[i]);
      row += text;
    } else {
      row += "  ";
    }
    // The dash follows the eighth byte only if that byte exists, so a row of 7 bytes has none
    // while the 8-byte tail in HexLayout does.
    row += i == 7 && i < bytes.size() ? "-" : " ";
  }
  row += "  *" + bytes + std::string(16 - bytes.size(), ' ') + "*";
  return row;
}

TEST(E2eFileScreen, HexLayout) {
  std::string bytes;
  for (int i = 0; i < 40; ++i) bytes += char('A' + i % 26);
  TempDir dir({{"h.bin", bytes}});
  Terminal t;
  // No option or key asks for hex here: the .bin file opens in it, while GoToOffsetInHex needs
  // Alt+H for its .txt file.
  ASSERT_TRUE(OpenFile(t, dir, "h.bin"));
  ExpectPage(t, 2,
             {HexRow(0, bytes.substr(0, 16)), HexRow(16, bytes.substr(16, 16)),
              HexRow(32, bytes.substr(32)), ""});
  EXPECT_EQ(t.Row(23).substr(0, 22), "  1%                  ");
  EXPECT_EQ(Page(t, 0).substr(71, 5), "BcTwH");
  ASSERT_TRUE(t.Type("g"));
  ASSERT_TRUE(t.Type("1000"));
  ASSERT_TRUE(t.Key("Enter"));
  ASSERT_TRUE(t.WaitIdle());
  // Offset 1000 lies beyond the 40 bytes, so the view stops at the last row that holds data, 32.
  ExpectPage(t, 2, {HexRow(32, bytes.substr(32)), ""});
  ASSERT_TRUE(t.Key("Right"));  // no sideways move in hex
  ASSERT_TRUE(t.WaitIdle());
  ExpectPage(t, 2, {HexRow(32, bytes.substr(32))});
}

TEST(E2eFileScreen, GoToLineTakesTheShortestWayAndClamps) {
  TempDir dir({{"l.txt", Lines(1, 1000)}});
  Terminal t;
  ASSERT_TRUE(OpenFile(t, dir, "l.txt"));
  ASSERT_TRUE(t.WaitForText(23, "1 of 1000"));
  struct {
    const char* answer;
    const char* top;
    const char* status;
  } steps[] = {{"990", "line 990", "990 of 1000"},
               {"10", "line 10", "10 of 1000"},
               {"5000", "line 1000", "1000 of 1000"},
               {"0", "line 1", "1 of 1000"},
               {"500", "line 500", "500 of 1000"}};
  for (auto& s : steps) {
    ASSERT_TRUE(t.Type("g"));
    ASSERT_TRUE(t.WaitForScreenContains("Go to line number>"));
    ASSERT_TRUE(t.Type(s.answer));
    ASSERT_TRUE(t.Key("Enter"));
    ASSERT_TRUE(t.WaitIdle());
    EXPECT_EQ(Page(t, 2), s.top) << s.answer;
    EXPECT_EQ(t.Row(23).substr(0, std::string(s.status).size()), s.status) << s.answer;
  }
  ASSERT_TRUE(t.Type("g"));
  ASSERT_TRUE(t.Type("1 2"));
  ASSERT_TRUE(t.Key("Enter"));
  ASSERT_TRUE(t.WaitForScreenContains("Invalid line number entered"));
  EXPECT_EQ(Page(t, 2), "line 500");
}

TEST(E2eFileScreen, GoToOffsetInHex) {
  TempDir dir({{"o.txt", std::string(4096, 'o')}});
  Terminal t;
  ASSERT_TRUE(OpenFile(t, dir, "o.txt"));
  ASSERT_TRUE(t.Key("Alt+H"));
  // Answers are rounded down to a row of 16 bytes: 5 shows row 0, and 256 equals 0x100. The 5
  // between them makes 256 a real move. The last answer overflows 64 bits and must end on the last
  // row, 4096 - 16 = 0xFF0.
  struct {
    const char* answer;
    const char* row;
  } steps[] = {{"0x100", "000100"},
               {"5", "000000"},
               {"256", "000100"},
               {"0X1a0", "0001A0"},
               {"99999999999999999999999", "000FF0"}};
  for (auto& s : steps) {
    ASSERT_TRUE(t.Type("g"));
    ASSERT_TRUE(t.WaitForScreenContains("Go to hex (0x) or decimal offset>"));
    ASSERT_TRUE(t.Type(s.answer));
    ASSERT_TRUE(t.Key("Enter"));
    ASSERT_TRUE(t.WaitIdle());
    EXPECT_EQ(Page(t, 2).substr(0, 6), s.row) << s.answer;
  }
  ASSERT_TRUE(t.Type("g"));
  ASSERT_TRUE(t.Type("0xG1"));
  ASSERT_TRUE(t.Key("Enter"));
  ASSERT_TRUE(t.WaitForScreenContains("Invalid offset entered"));
}

TEST(E2eFileScreen, SearchFindsHighlightsAndGoesOn) {
  std::string text = "first line\r\nxx abc yy abc\r\nnothing\r\n\tABC after a tab\r\n" +
                     Lines(1, 40) + std::string(150, '-') + "abc\r\nlast\r\n";
  TempDir dir({{"s.txt", text}});
  Terminal t;
  ASSERT_TRUE(OpenFile(t, dir, "s.txt"));
  ASSERT_TRUE(t.Key("F2"));
  ASSERT_TRUE(t.WaitForScreenContains("Case-insensitive search>"));
  ASSERT_TRUE(t.Type("abc"));
  ASSERT_TRUE(t.Key("Enter"));
  ASSERT_TRUE(t.WaitForScreenContains("Text \"ABC\" found"));
  EXPECT_EQ(Page(t, 2), "xx abc yy abc");
  EXPECT_EQ(t.Row(23).substr(0, 2), "2 ");
  // Reads the live screen at each call, always on row 2, because a found line becomes the top
  // line.
  auto marked = [&](int col) { return t.CellAt(2, col).attr; };
  EXPECT_EQ(marked(3), 0x4F);
  EXPECT_EQ(marked(5), 0x4F);
  EXPECT_NE(marked(6), 0x4F);
  ASSERT_TRUE(t.Key("F3"));  // the second match on the same top line
  ASSERT_TRUE(t.WaitForScreenContains("Text \"ABC\" found"));
  // The message of the first search has the same words and may still be on the screen, so only
  // this wait makes sure the second search is done.
  ASSERT_TRUE(t.WaitIdle());
  EXPECT_EQ(Page(t, 2), "xx abc yy abc");
  EXPECT_EQ(marked(10), 0x4F);
  EXPECT_NE(marked(3), 0x4F);
  ASSERT_TRUE(t.Key("F3"));  // after a TAB: highlighted at its expanded column
  ASSERT_TRUE(t.WaitIdle());
  EXPECT_EQ(Page(t, 2), "        ABC after a tab");
  EXPECT_EQ(marked(8), 0x4F);
  EXPECT_NE(marked(7), 0x4F);
  ASSERT_TRUE(t.Key("F3"));  // beyond the right edge: the view scrolls by tab steps
  ASSERT_TRUE(t.WaitIdle());
  // The match covers columns 150 to 152. A left edge of 72 would still cut it off, so the view
  // goes to 80, shown as 81, and the match lands at 150 - 80 = 70.
  EXPECT_EQ(t.Row(23).substr(17, 5), "81   ");
  EXPECT_EQ(Page(t, 2), std::string(70, '-') + "abc");
  EXPECT_EQ(marked(70), 0x4F);
  ASSERT_TRUE(t.Key("F3"));  // nothing more: round to the first match
  ASSERT_TRUE(t.WaitForScreenContains("Search wrapped"));
  ASSERT_TRUE(t.WaitIdle());
  EXPECT_EQ(Page(t, 2), "xx abc yy abc");
  // The match at column 3 lies left of the scrolled view, so the left edge has to return to column
  // 1 as well.
  EXPECT_EQ(t.Row(23).substr(0, 22), "2 of 46          1    ");
  EXPECT_EQ(marked(3), 0x4F);
  ASSERT_TRUE(t.Key("Esc"));
  ASSERT_TRUE(t.Type("/"));  // case-sensitive from here: ABC does not match abc
  ASSERT_TRUE(t.WaitForScreenContains("Case-sensitive search>"));
  ASSERT_TRUE(t.Type("ABC"));
  ASSERT_TRUE(t.Key("Enter"));
  ASSERT_TRUE(t.WaitForScreenContains("Text \"ABC\" found"));
  EXPECT_EQ(Page(t, 2), "        ABC after a tab");
  EXPECT_EQ(Page(t, 0).substr(71, 5), "BCTwh");
}

TEST(E2eFileScreen, SearchInHexSwitchesToTextAndNoTextIsReported) {
  TempDir dir({{"d.bin", "zero\r\none\r\ntwo\r\n"}});
  Terminal t;
  ASSERT_TRUE(OpenFile(t, dir, "d.bin", {"-W"}));
  ASSERT_TRUE(t.Key("F3"));
  ASSERT_TRUE(t.WaitForScreenContains("No search string has been entered"));
  ASSERT_TRUE(t.Key("Esc"));
  ASSERT_TRUE(t.Key("F2"));
  ASSERT_TRUE(t.Type("two"));
  ASSERT_TRUE(t.Key("Enter"));
  ASSERT_TRUE(t.WaitForScreenContains("Text \"TWO\" found"));
  EXPECT_EQ(Page(t, 2), "two");
  // The file was opened with -W, so the small w shows that the search itself turned wrapping off.
  EXPECT_EQ(Page(t, 0).substr(71, 5), "BcTwh");  // hex and wrapping both off
}
TEST(E2eFileScreen, PagesAndEnds) {
  TempDir dir({{"p.txt", Lines(1, 50)}});
  Terminal t;
  ASSERT_TRUE(OpenFile(t, dir, "p.txt"));
  ASSERT_TRUE(t.WaitForText(23, "1 of 50"));
  ASSERT_TRUE(t.Key("PgDn"));
  ASSERT_TRUE(t.WaitIdle());
  EXPECT_EQ(Page(t, 2), "line 22");
  ASSERT_TRUE(t.Key("End"));  // the last line on the second row from the bottom, one empty row
  ASSERT_TRUE(t.WaitIdle());
  EXPECT_EQ(Page(t, 2), "line 31");
  EXPECT_EQ(Page(t, 21), "line 50");
  EXPECT_EQ(Page(t, 22), "");
  EXPECT_EQ(t.Row(23).substr(0, 8), "31 of 50");
  // Bells are counted from the start of the run, so only the growth across the next key tells of a
  // beep.
  int bells = t.Bells();
  ASSERT_TRUE(t.Key("PgDn"));  // fewer than a page below: no move, a beep
  ASSERT_TRUE(t.WaitIdle());
  EXPECT_EQ(Page(t, 2), "line 31");
  EXPECT_GT(t.Bells(), bells);
  ASSERT_TRUE(t.Keys({"Up", "Up", "Up", "PgUp"}));
  ASSERT_TRUE(t.WaitIdle());
  // Three lines up from 31 is 28, and a page of 21 less is 7.
  EXPECT_EQ(Page(t, 2), "line 7");
  ASSERT_TRUE(t.Key("Home"));
  ASSERT_TRUE(t.WaitIdle());
  EXPECT_EQ(Page(t, 2), "line 1");
  ASSERT_TRUE(t.Keys({"Up", "PgUp"}));  // at the top: nothing moves
  ASSERT_TRUE(t.WaitIdle());
  EXPECT_EQ(Page(t, 2), "line 1");
}

TEST(E2eFileScreen, EscFirstTakesAHeldMessageAway) {
  TempDir dir({{"m.txt", "just one line\r\n"}});
  Terminal t;
  ASSERT_TRUE(OpenFile(t, dir, "m.txt"));
  ASSERT_TRUE(t.Key("F3"));
  ASSERT_TRUE(t.WaitForScreenContains("No search string has been entered"));
  ASSERT_TRUE(t.Key("Esc"));
  ASSERT_TRUE(t.WaitIdle());
  EXPECT_EQ(t.Text().find("No search string"), std::string::npos);
  EXPECT_EQ(Page(t, 1).substr(0, 7), "F1=Help");
  ASSERT_TRUE(t.Key("Esc"));  // now it leaves the file for the Directory Screen
  ASSERT_TRUE(t.WaitFor([&] { return t.Row(1).find(kKeyLine) == std::string::npos; },
                        "the Directory Screen"));
  ASSERT_TRUE(t.Key("F10"));
  EXPECT_EQ(t.WaitExit().code, 0);
}
TEST(E2eFileScreen, FullWidthLineWrapsToAnEmptyRow) {
  TempDir dir({{"w.txt", std::string(79, 'f') + "\r\nnext\r\n"}});
  Terminal t;
  ASSERT_TRUE(OpenFile(t, dir, "w.txt", {"-W"}));
  // The 79 characters fill the row exactly, and the line's end still takes up the next row, which
  // stays empty. With wrapping off that row goes.
  ExpectPage(t, 2, {std::string(79, 'f'), "", "next"});
  ASSERT_TRUE(t.Key("Alt+W"));
  ASSERT_TRUE(t.WaitIdle());
  ExpectPage(t, 2, {std::string(79, 'f'), "next", ""});
}
}  // namespace
