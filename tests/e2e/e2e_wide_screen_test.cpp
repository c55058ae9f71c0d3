// Terminals of 132 x 43 and 200 x 60: the screens fill the terminal, the message box and the
// prompt follow the width, the help pages fill every row, and a resize from 80 columns to 200
// and back draws each screen at the size it then has.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "harness.h"

namespace {

using e2e::StartOptions;
using e2e::TempDir;
using e2e::Terminal;

std::string B(int n) {
  return std::string(size_t(n), ' ');
}

std::string Repeat(const char* glyph, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += glyph;
  return out;
}

bool StartAt(Terminal& t, int rows, int cols, std::vector<std::string> args) {
  StartOptions o;
  o.rows = rows;
  o.cols = cols;
  o.args = std::move(args);
  o.env = {e2e::RootOnlyMounts()};  // the rows below the listing are blank
  return t.Start(o);
}

void Quit(Terminal& t) {
  ASSERT_TRUE(t.Key("F10"));
  EXPECT_EQ(t.WaitExit().code, 0);
}

// The message box from column 0: columns 1 to cols - 2, the text in the middle row from column 2.
std::vector<std::string> Box(int cols, const std::string& text, int textCells) {
  return {" \u250C" + Repeat("\u2500", cols - 4) + "\u2510",
          " \u2502" + text + B(cols - 4 - textCells) + "\u2502",
          " \u2514" + Repeat("\u2500", cols - 4) + "\u2518"};
}

struct Size {
  int rows, cols;
};

void PrintTo(const Size& s, std::ostream* os) {
  *os << s.cols << "x" << s.rows;
}

class E2eWide : public testing::TestWithParam<Size> {};

TEST_P(E2eWide, DirectoryScreenBarsAndStatusFillTheRow) {
  const Size s = GetParam();
  TempDir dir({{"a.txt", "x\n"}});
  Terminal t;
  ASSERT_TRUE(StartAt(t, s.rows, s.cols, {"-D5", dir.path}));
  ASSERT_TRUE(t.WaitForText(s.rows - 2, "Page: 1 of 1"));
  ASSERT_TRUE(t.WaitForRows(
      0, {"Arc aTtr Copy Del Edit eXec mKdir Move sPec Ren Sort tOuch        Opts:B5fIlDcs" +
              B(s.cols - 79),
          "F1=Help F2=LocStart F10=Bye" + B(s.cols - 28) + "\u2191", "  \u2191..", "   a.txt",
          "   /"}));
  EXPECT_EQ(t.Row(s.rows - 2, {0, 22}), "Page: 1 of 1     IFS  ");
  EXPECT_EQ(t.Row(s.rows - 2, {s.cols - 1, 1}), "\u2193");
  // The light bar runs to the right edge; the page has every row down to the status lines. The
  // bar comes after the rows' text: wait for it rather than catch it between.
  EXPECT_TRUE(t.WaitFor([&] { return t.CellAt(2, s.cols - 1).attr == 0x4F; },
                        "the light bar to the right edge"));
  for (int r = 5; r < s.rows - 2; ++r) EXPECT_EQ(t.Row(r), B(s.cols)) << "row " << r;
  Quit(t);
}

TEST_P(E2eWide, MessageBoxAndPromptFollowTheWidth) {
  const Size s = GetParam();
  TempDir dir({{"a.txt", "x\n"}});
  Terminal t;
  ASSERT_TRUE(StartAt(t, s.rows, s.cols, {"-P0", dir.path}));
  ASSERT_TRUE(t.WaitForText(s.rows - 2, "Page: 1 of 1"));
  const int box = s.rows / 2 - 1;
  const std::string question = "New filespec [d:][dir][file] (wildcards ok) >";
  ASSERT_TRUE(t.Type("p"));
  ASSERT_TRUE(t.WaitForText(box + 1, question));
  // The field reaches column cols - 4: an answer longer than it shows its last characters.
  const int field = s.cols - 3 - (2 + int(question.size()) + 1);
  std::string answer;
  for (int i = 0; answer.size() < size_t(field + 10); ++i) answer += char('a' + i % 26);
  ASSERT_TRUE(t.Type(answer));
  ASSERT_TRUE(t.WaitForRows(box, Box(s.cols, question + " " + answer.substr(answer.size() - field),
                                     int(question.size()) + 1 + field)));
  ASSERT_TRUE(t.Key("Esc"));
  ASSERT_TRUE(t.WaitIdle());
  // A notice is centred between columns 2 and cols - 3.
  ASSERT_TRUE(t.Key("Alt+V"));
  ASSERT_TRUE(t.WaitForText(box + 1, "Enter video parameters"));
  ASSERT_TRUE(t.Type("79,20"));  // fewer columns than the layouts are made for
  ASSERT_TRUE(t.Key("Enter"));
  const std::string message = "Invalid video parameters, invalid parameter";
  const int left = (s.cols - 4 - int(message.size())) / 2;
  ASSERT_TRUE(t.WaitForRows(box, Box(s.cols, B(left) + message, left + int(message.size()))));
  Quit(t);
}

TEST_P(E2eWide, HelpPagesFillEveryRow) {
  const Size s = GetParam();
  TempDir dir;
  Terminal t;
  ASSERT_TRUE(StartAt(t, s.rows, s.cols, {dir.path}));
  ASSERT_TRUE(t.WaitForText(s.rows - 2, "Page: 1 of 1"));
  ASSERT_TRUE(t.Key("F1"));
  ASSERT_TRUE(t.WaitForRows(
      0, {"  \u221E VANTREX v1.00 - A Full-Screen Directory/File Viewer for Terminals \u221E", "",
          "      Syntax:  vantrex [options] [--] [[dir/][file]]   (wildcards valid)"}));
  EXPECT_EQ(t.Row(24), "  (Press a key to continue)" + B(s.cols - 27));
  for (int r = 25; r < s.rows; ++r) EXPECT_EQ(t.Row(r), B(s.cols)) << "row " << r;
  EXPECT_EQ(t.CellAt(0, s.cols - 1).attr, 0x30) << "the title row in the border colour";
  EXPECT_EQ(t.CellAt(1, s.cols - 1).attr, 0x1F);
  ASSERT_TRUE(t.Key("Space"));
  ASSERT_TRUE(t.WaitForRows(0, {"                    VANTREX v1.00 - Directory Screen Help"}));
  EXPECT_EQ(t.Row(25), "  (Press a key to continue)" + B(s.cols - 27));
  EXPECT_EQ(t.Row(s.rows - 1), B(s.cols));
  ASSERT_TRUE(t.Key("Space"));
  ASSERT_TRUE(t.WaitForText(1, "F1=Help F2=LocStart F10=Bye"));
  Quit(t);
}

INSTANTIATE_TEST_SUITE_P(Sizes, E2eWide, testing::Values(Size{43, 132}, Size{60, 200}),
                         [](const testing::TestParamInfo<Size>& info) {
                           return std::to_string(info.param.cols) + "x" +
                                  std::to_string(info.param.rows);
                         });

// From 80 x 25 to 200 x 60 and back, on each screen: the rows are those of the size in force.
TEST(E2eWideResize, EachScreenFollowsTheTerminalOutAndBack) {
  TempDir dir({{"a.txt", std::string(150, 'w') + "\nend\n"}});
  for (const char* screen : {"directory", "file", "help"}) {
    SCOPED_TRACE(screen);
    Terminal t;
    bool file = std::string(screen) == "file";
    ASSERT_TRUE(StartAt(t, 25, 80, {"-P0", file ? dir.Path("a.txt") : dir.path}));
    ASSERT_TRUE(t.WaitForText(23, file ? "1 of 2 " : "Page: 1 of 1"));
    if (std::string(screen) == "help") {
      ASSERT_TRUE(t.Key("F1"));
      ASSERT_TRUE(t.WaitForText(24, "(Press a key to continue)"));
    }
    ASSERT_TRUE(t.WaitIdle());
    for (Size s : {Size{60, 200}, Size{25, 80}}) {
      t.Resize(s.rows, s.cols);
      if (file) {
        ASSERT_TRUE(
            t.WaitForRows(2, {std::string(size_t(s.cols - 1 < 150 ? s.cols - 1 : 150), 'w') +
                                  B(s.cols - 1 > 150 ? s.cols - 151 : 0) + "\u2191",
                              "end" + B(s.cols - 4) + "\u2593"}));
        EXPECT_EQ(t.Row(s.rows - 3, {s.cols - 1, 1}), "\u2193");
      } else if (std::string(screen) == "help") {
        ASSERT_TRUE(t.WaitForRows(24, {"  (Press a key to continue)" + B(s.cols - 27)}));
        if (s.rows > 25) {
          EXPECT_EQ(t.Row(25), B(s.cols));
        }
      } else {
        ASSERT_TRUE(t.WaitForRows(1, {"F1=Help F2=LocStart F10=Bye" + B(s.cols - 28) + "\u2191"}));
        ASSERT_TRUE(t.WaitForText(s.rows - 2, "Page: 1 of 1"));
        EXPECT_EQ(t.Row(s.rows - 2, {s.cols - 1, 1}), "\u2193");
        // The light bar comes after the status lines: wait for it rather than catch it between.
        EXPECT_TRUE(t.WaitFor([&] { return t.CellAt(2, s.cols - 1).attr == 0x4F; },
                              "the light bar on its entry"));
      }
      ASSERT_TRUE(t.WaitIdle());
      EXPECT_EQ(t.Cols(), s.cols);
    }
    if (std::string(screen) == "help") {
      ASSERT_TRUE(t.Key("Space"));
      ASSERT_TRUE(t.Key("Space"));
      ASSERT_TRUE(t.WaitForText(1, "F1=Help F2=LocStart F10=Bye"));
    }
    Quit(t);
  }
}

// -V takes any size that fits the terminal: the program's screen is that part of it. At the
// exit the terminal shows what it showed before.
TEST(E2eWideResize, VideoOptionTakesAnySizeThatFits) {
  TempDir dir;
  Terminal t;
  StartOptions o;
  o.rows = 60;
  o.cols = 200;
  o.shellBefore = "printf 'before the program\\n'";
  o.args = {"-V132,43", dir.path};
  ASSERT_TRUE(t.Start(o));
  ASSERT_TRUE(t.WaitForText(41, "Page: 1 of 1"));
  EXPECT_EQ(t.Row(1, {0, 132}), "F1=Help F2=LocStart F10=Bye" + B(104) + "\u2191");
  EXPECT_EQ(t.Row(1, {132, 68}), B(68)) << "beside the program's screen";
  EXPECT_EQ(t.Row(50), B(200)) << "below it";
  ASSERT_TRUE(t.Key("Alt+V"));
  ASSERT_TRUE(t.WaitForText(21, "Enter video parameters"));
  ASSERT_TRUE(t.Type("200,60"));
  ASSERT_TRUE(t.Key("Enter"));
  ASSERT_TRUE(t.WaitForRows(1, {"F1=Help F2=LocStart F10=Bye" + B(172) + "\u2191"}));
  ASSERT_TRUE(t.WaitForText(58, "Page: 1 of 1"));
  Quit(t);
  EXPECT_FALSE(t.AltScreen());
  EXPECT_EQ(t.Row(0), "before the program" + B(182)) << t.Dump();
}

}  // namespace
