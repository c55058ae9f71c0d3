// The mouse through a real terminal: SGR reports typed into the pty as the terminal would send
// them, and what each does on the Directory Screen, the File Screen and a question.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "harness.h"

namespace {
// An SGR report: b the button byte, row and col from 0 as the program counts them.
std::string Report(int b, int row, int col, bool release = false) {
  return "\x1b[<" + std::to_string(b) + ";" + std::to_string(col + 1) + ";" +
         std::to_string(row + 1) + (release ? "m" : "M");
}
std::string Click(int row, int col, int button = 0) {
  return Report(button, row, col) + Report(button, row, col, true);
}
constexpr int kWheelUp = 64, kWheelDown = 65, kShift = 4, kRight = 2;

// ".." and f01 to f30 (and the one drive) in five FAT columns of 16 cells: names only, six rows
// a column, thirty entries a page.
struct Listing {
  e2e::TempDir dir;
  e2e::Terminal t;
  explicit Listing(std::vector<std::string> extra = {}) {
    for (int i = 1; i <= 30; ++i) {
      char name[8];
      snprintf(name, sizeof name, "f%02d", i);
      dir.Add(name, "x");
    }
    e2e::StartOptions o;
    o.rows = 10;
    o.env = {e2e::RootOnlyMounts()};
    o.args = {"-D5", "-F", "-P0", "-B"};
    o.args.insert(o.args.end(), extra.begin(), extra.end());
    o.args.push_back(dir.path);
    EXPECT_TRUE(t.Start(o));
    EXPECT_TRUE(t.WaitForText(8, "Page: 1 of 2"));
    EXPECT_TRUE(t.WaitIdle());
  }
};

// The row's colours with the light bar on entry column col (-1: none): 'm' under the bar (a check
// mark's cell keeps its blink bit), 't' for the text colour.
std::string BarOnRow(int col) {
  std::string row(80, 't');
  if (col >= 0) row.replace(size_t(col) * 16, 15, 15, 'm');
  return row;
}
testing::AssertionResult BarAt(e2e::Terminal& t, int row, int col) {
  const std::vector<std::pair<uint8_t, char>> legend = {{0x4F, 'm'}, {0xCF, 'm'}, {0x1F, 't'}};
  if (!t.WaitFor([&] { return t.AttrLetters(row, legend) == BarOnRow(col); },
                 "light bar at row " + std::to_string(row) + " column " + std::to_string(col)))
    return testing::AssertionFailure() << t.AttrLetters(row, legend);
  return testing::AssertionSuccess();
}

TEST(E2eMouse, DirectoryClicksWheelAndMarks) {
  Listing l;
  e2e::Terminal& t = l.t;
  ASSERT_TRUE(t.TypeAtOnce(Click(4, 20)));  // f08
  ASSERT_TRUE(BarAt(t, 4, 1));
  EXPECT_TRUE(BarAt(t, 2, -1));
  ASSERT_TRUE(t.TypeAtOnce(Report(kWheelDown, 4, 20)));  // three on: f11
  ASSERT_TRUE(BarAt(t, 7, 1));
  ASSERT_TRUE(t.TypeAtOnce(Report(kWheelUp, 4, 20) + Report(kWheelUp, 4, 20)));  // f05
  ASSERT_TRUE(BarAt(t, 7, 0));
  EXPECT_TRUE(BarAt(t, 4, -1));
  // A wheel turned on at the first entry stays there without a sound.
  ASSERT_TRUE(t.TypeAtOnce(Report(kWheelUp, 4, 20) + Report(kWheelUp, 4, 20)));
  ASSERT_TRUE(BarAt(t, 2, 0));
  ASSERT_TRUE(t.WaitIdle());
  EXPECT_EQ(t.Bells(), 0);

  // A right click marks where it points, and unmarks the second time.
  ASSERT_TRUE(t.TypeAtOnce(Click(3, 33, kRight)));  // f13
  ASSERT_TRUE(BarAt(t, 3, 2));
  ASSERT_TRUE(t.WaitForRows(3, {"f01            \u2551f07            \u2551f13     \u221A      "
                                "\u2551f19            \u2551f25            \u2551"}));
  ASSERT_TRUE(t.TypeAtOnce(Click(3, 33, kRight)));
  ASSERT_TRUE(t.WaitForRows(3, {"f01            \u2551f07            \u2551f13            "
                                "\u2551f19            \u2551f25            \u2551"}));

  // Shift and the wheel: a page on, as far as the last entry.
  ASSERT_TRUE(t.TypeAtOnce(Report(kWheelDown + kShift, 5, 5)));
  ASSERT_TRUE(t.WaitForRows(2, {"f30            \u2551               \u2551               "
                                "\u2551               \u2551               \u2551",
                                "/              \u2551               \u2551               "
                                "\u2551               \u2551               \u2551"}));
  ASSERT_TRUE(BarAt(t, 3, 0));
  // The up arrow at the end of the key row: one entry up.
  ASSERT_TRUE(t.TypeAtOnce(Click(1, 79)));
  ASSERT_TRUE(BarAt(t, 2, 0));
  // A click past the last entry, on the bars' other cells or a drag with no button does nothing.
  ASSERT_TRUE(t.TypeAtOnce(Click(5, 50) + Click(9, 10) + Report(35, 4, 4)));
  ASSERT_TRUE(t.WaitIdle());
  EXPECT_TRUE(BarAt(t, 2, 0));
  EXPECT_EQ(t.Bells(), 0);
  ASSERT_TRUE(t.Key("F10"));
  EXPECT_EQ(t.WaitExit().code, 0);
}

// A double click is Enter, the key bar's words are their keys, and a question takes a click on
// its answers only.
TEST(E2eMouse, DoubleClickKeyBarAndQuestions) {
  Listing l;
  e2e::Terminal& t = l.t;
  ASSERT_TRUE(t.TypeAtOnce(Click(3, 2) + Click(3, 2)));  // f01, viewed
  ASSERT_TRUE(
      t.WaitForRows(0, {"Goto sPec Quit \\ /                                                "
                        "Opts:BcTwhrUe",
                        "F1=Help F2=Srch F3=Resrch F10=Bye"}));
  ASSERT_TRUE(t.TypeAtOnce(Click(0, 12)));  // Quit
  ASSERT_TRUE(t.WaitForText(0, "Arc aTtr Copy"));
  ASSERT_TRUE(BarAt(t, 3, 0));

  ASSERT_TRUE(t.TypeAtOnce(Click(0, 16)));  // Del, on f01
  ASSERT_TRUE(t.WaitForScreenContains("Delete f01. Are you sure? ([y]/[N])"));
  const int row = [&] {
    for (int r = 0; r < t.Rows(); ++r)
      if (t.Row(r).find("Are you sure?") != std::string::npos) return r;
    return -1;
  }();
  ASSERT_GE(row, 0);
  const std::string question = t.Row(row);
  const int no = int(t.Row(row).find("[N]"));  // bytes before it: the box's border is 3 of them
  // Outside the answers: a click on the listing, on the question's words, and the wheel.
  ASSERT_TRUE(t.TypeAtOnce(Click(2, 2) + Click(row, 5) + Report(kWheelDown, row, 5)));
  ASSERT_TRUE(t.WaitIdle());
  EXPECT_TRUE(t.RowsAre(row, {question}));
  EXPECT_EQ(t.Bells(), 0);
  ASSERT_TRUE(t.TypeAtOnce(Click(row, no - 2 + 1)));  // the N of [N]
  ASSERT_TRUE(t.WaitForRows(3, {"f01            \u2551f07            \u2551f13            "
                                "\u2551f19            \u2551f25            \u2551"}));
  EXPECT_EQ(access(l.dir.Path("f01").c_str(), F_OK), 0);
  ASSERT_TRUE(t.TypeAtOnce(Click(0, 16)));
  ASSERT_TRUE(t.WaitForRows(row, {question}));
  ASSERT_TRUE(t.TypeAtOnce(Click(row, no - 2 - 3)));  // the y of [y]
  ASSERT_TRUE(t.WaitForRows(3, {"f02            \u2551f08            \u2551f14            "
                                "\u2551f20            \u2551f26            \u2551"}));
  EXPECT_NE(access(l.dir.Path("f01").c_str(), F_OK), 0);

  // F1=Help on the key row: the help pages take no mouse, and say nothing about it.
  ASSERT_TRUE(t.TypeAtOnce(Click(1, 3)));
  ASSERT_TRUE(t.WaitForScreenContains("OPTIONS, each its own argument"));
  const std::string helpTop = t.Row(0);
  ASSERT_TRUE(t.TypeAtOnce(Click(5, 5) + Report(kWheelDown, 5, 5)));
  ASSERT_TRUE(t.WaitIdle());
  EXPECT_TRUE(t.RowsAre(0, {helpTop}));
  EXPECT_EQ(t.Bells(), 0);
  ASSERT_TRUE(t.Keys({"Esc", "Esc"}));
  ASSERT_TRUE(t.WaitForText(0, "Arc aTtr Copy"));
  ASSERT_TRUE(t.Key("F10"));
  EXPECT_EQ(t.WaitExit().code, 0);
}

// "0001" to "1000", a line each: 5000 bytes, the last at offset 4999.
std::string NumberedLines() {
  std::string text;
  char line[8];
  for (int i = 1; i <= 1000; ++i) {
    snprintf(line, sizeof line, "%04d\n", i);
    text += line;
  }
  return text;
}

TEST(E2eMouse, FileScreenWheelAndScrollBar) {
  e2e::TempDir dir({{"lines.txt", NumberedLines()}});
  e2e::Terminal t;
  ASSERT_TRUE(t.StartArgs({"-P0", "-B", dir.Path("lines.txt")}));
  ASSERT_TRUE(t.WaitForText(23, "1 of 1000"));
  ASSERT_TRUE(t.WaitIdle());
  const e2e::Columns text{0, 79};  // the scroll bar aside
  ASSERT_TRUE(t.TypeAtOnce(Report(kWheelDown, 10, 10) + Report(kWheelDown, 10, 10)));
  ASSERT_TRUE(t.WaitForRows(2, {"0007", "0008"}, text));
  ASSERT_TRUE(t.TypeAtOnce(Report(kWheelDown + kShift, 10, 10)));  // a page: 21 rows
  ASSERT_TRUE(t.WaitForRows(2, {"0028", "0029"}, text));
  ASSERT_TRUE(t.TypeAtOnce(Report(kWheelUp, 10, 10)));
  ASSERT_TRUE(t.WaitForRows(2, {"0025", "0026"}, text));
  // The track's rows 3 to 21 stand for the bytes evenly: row 12 for offset 4999 * 9 / 19 = 2367,
  // in line 474.
  ASSERT_TRUE(t.TypeAtOnce(Click(12, 79)));
  ASSERT_TRUE(t.WaitForRows(2, {"0474", "0475"}, text));
  ASSERT_TRUE(t.WaitForText(23, "474 of 1000"));
  // A drag of the thumb follows the mouse, wherever the column.
  ASSERT_TRUE(t.TypeAtOnce(Report(0, 12, 79) + Report(32, 3, 40) + Report(0, 3, 40, true)));
  ASSERT_TRUE(t.WaitForRows(2, {"0001", "0002"}, text));
  ASSERT_TRUE(t.TypeAtOnce(Click(22, 79)));  // the down arrow: a line
  ASSERT_TRUE(t.WaitForRows(2, {"0002", "0003"}, text));
  // A wheel notch at the start stays there without a sound.
  ASSERT_TRUE(t.TypeAtOnce(Report(kWheelUp, 10, 10) + Report(kWheelUp, 10, 10)));
  ASSERT_TRUE(t.WaitForRows(2, {"0001", "0002"}, text));
  ASSERT_TRUE(t.WaitIdle());
  EXPECT_EQ(t.Bells(), 0);

  // The hex display: three rows of 16 bytes a notch; the track by offset.
  ASSERT_TRUE(t.Key("Alt+H"));
  ASSERT_TRUE(t.WaitForText(2, "000000   30 30 30 31"));
  ASSERT_TRUE(t.TypeAtOnce(Report(kWheelDown, 10, 10)));
  ASSERT_TRUE(t.WaitForRows(2,
                            {"000030   30 0A 30 30 31 31 0A 30-30 31 32 0A 30 30 31 33   "
                             "*0\u25D90011\u25D90012\u25D90013*"},
                            text));
  ASSERT_TRUE(t.TypeAtOnce(Click(12, 79)));  // 2367, in the row at 0x930
  ASSERT_TRUE(t.WaitForRows(2,
                            {"000930   37 31 0A 30 34 37 32 0A-30 34 37 33 0A 30 34 37   "
                             "*71\u25D90472\u25D90473\u25D9047*"},
                            text));
  ASSERT_TRUE(t.Key("Alt+H"));
  // The key bar's words: G, then F10=Bye.
  ASSERT_TRUE(t.TypeAtOnce(Click(0, 1)));
  ASSERT_TRUE(t.WaitForScreenContains("Go to line number>"));
  ASSERT_TRUE(t.Key("Esc"));
  ASSERT_TRUE(t.WaitIdle());
  ASSERT_TRUE(t.TypeAtOnce(Click(1, 28)));
  EXPECT_EQ(t.WaitExit().code, 0);
}

// A stop the system drops: the harness starts the program as its session's leader, so no shell
// controls its process group and SIGTSTP's stop never happens. The terminal, given back for the
// stop, is taken again at once (with no SIGCONT to say so): the same rows, reporting on again.
TEST(E2eMouse, AStopThatNeverHappensTakesTheTerminalBack) {
  const std::string on = "\x1b[?1000h\x1b[?1002h\x1b[?1006h",
                    off = "\x1b[?1006l\x1b[?1002l\x1b[?1000l";
  e2e::TempDir dir({{"note.txt", "x\n"}});
  e2e::Terminal t;
  ASSERT_TRUE(t.StartArgs({dir.path}));
  ASSERT_TRUE(t.WaitForText(23, "Page: 1 of 1"));
  ASSERT_TRUE(t.WaitIdle());
  std::vector<std::string> rows;
  rows.reserve(size_t(t.Rows()));
  for (int r = 0; r < t.Rows(); ++r) rows.push_back(t.Row(r));
  const size_t before = t.Raw().size();
  kill(t.Pid(), SIGTSTP);
  ASSERT_TRUE(t.WaitFor([&] { return t.Raw().find(off, before) != std::string::npos; },
                        "the terminal given back for the stop"));
  const size_t given = t.Raw().find(off, before) + off.size();
  ASSERT_TRUE(t.WaitFor([&] { return t.Raw().find(on, given) != std::string::npos; },
                        "the terminal taken again"));
  ASSERT_TRUE(t.WaitIdle());
  EXPECT_TRUE(t.RowsAre(0, rows));
  ASSERT_TRUE(t.Key("F10"));
  EXPECT_EQ(t.WaitExit().code, 0);
}

// Reporting is on while the program has the terminal, off for the shell, while stopped, at the
// exit and after a crash; -M- leaves it off, and the reports a terminal still sends then do
// nothing.
TEST(E2eMouse, ModesOnAndOffAndTheSwitch) {
  const std::string on = "\x1b[?1000h\x1b[?1002h\x1b[?1006h",
                    off = "\x1b[?1006l\x1b[?1002l\x1b[?1000l";
  e2e::TempDir dir({{"note.txt", "x\n"}});
  {
    e2e::Terminal t;
    e2e::StartOptions o;
    o.args = {dir.path};
    o.env = {"SHELL=/bin/sh", "COMSPEC", "PS1=SHELLPROMPT> ", "ENV"};
    ASSERT_TRUE(t.Start(o));
    ASSERT_TRUE(t.WaitForText(23, "Page: 1 of 1"));
    ASSERT_TRUE(t.WaitIdle());
    EXPECT_NE(t.Raw().find(on), std::string::npos);
    size_t before = t.Raw().size();
    ASSERT_TRUE(t.Key("Alt+O"));
    ASSERT_TRUE(t.WaitForScreenContains("SHELLPROMPT>"));
    EXPECT_NE(t.Raw().find(off, before), std::string::npos);
    EXPECT_EQ(t.Raw().find(on, before), std::string::npos);
    before = t.Raw().size();
    t.WriteRaw("exit\r");
    ASSERT_TRUE(t.WaitForText(23, "Page: 1 of 1"));
    ASSERT_TRUE(t.WaitIdle());
    EXPECT_NE(t.Raw().find(on, before), std::string::npos);
    // Stopped from outside: off while stopped, on again when continued.
    before = t.Raw().size();
    kill(t.Pid(), SIGTSTP);
    ASSERT_TRUE(t.WaitFor([&] { return t.Raw().find(off, before) != std::string::npos; },
                          "reporting off for the stop"));
    before = t.Raw().find(off, before) + off.size();
    kill(t.Pid(), SIGCONT);
    ASSERT_TRUE(t.WaitFor([&] { return t.Raw().find(on, before) != std::string::npos; },
                          "reporting on after the stop"));
    ASSERT_TRUE(t.WaitForText(23, "Page: 1 of 1"));
    ASSERT_TRUE(t.WaitIdle());
    before = t.Raw().size();
    ASSERT_TRUE(t.Key("F10"));
    EXPECT_EQ(t.WaitExit().code, 0);
    EXPECT_NE(t.Raw().find(off, before), std::string::npos);
  }
  {
    e2e::Terminal t;
    ASSERT_TRUE(t.StartArgs({dir.path}));
    ASSERT_TRUE(t.WaitForText(23, "Page: 1 of 1"));
    ASSERT_TRUE(t.WaitIdle());
    size_t before = t.Raw().size();
    kill(t.Pid(), SIGSEGV);
    e2e::ExitStatus exit = t.WaitExit();
    EXPECT_EQ(exit.signal, SIGSEGV);
    EXPECT_NE(t.Raw().find(off, before), std::string::npos);
  }
  {
    e2e::Terminal t;
    ASSERT_TRUE(t.StartArgs({"-M-", dir.path}));
    ASSERT_TRUE(t.WaitForText(23, "Page: 1 of 1"));
    ASSERT_TRUE(t.WaitIdle());
    const std::string raw = t.Raw();
    EXPECT_EQ(raw.find(on, raw.rfind(off)), std::string::npos);  // the last word is off
    const std::string bar = t.AttrRow(2);
    ASSERT_TRUE(t.TypeAtOnce(Click(3, 5) + Report(kWheelDown, 3, 5)));
    ASSERT_TRUE(t.WaitIdle());
    EXPECT_EQ(t.AttrRow(2), bar);
    ASSERT_TRUE(t.Key("F10"));
    EXPECT_EQ(t.WaitExit().code, 0);
  }
}
}  // namespace
