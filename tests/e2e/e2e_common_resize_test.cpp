// A terminal that changes size while the program runs: the screen on display, and what lies over
// it, come back at the new size.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "harness.h"

namespace {

using e2e::StartOptions;
using e2e::TempDir;
using e2e::Terminal;

constexpr const char* kVideoQuestion = "Enter video parameters ([cols,]rows) >";

bool StartOn(Terminal& t, std::vector<std::string> args, int rows) {
  StartOptions o;
  o.rows = rows;
  o.args = std::move(args);
  return t.Start(o);
}

bool Quit(Terminal& t) {
  if (!t.Key("F10")) return false;
  e2e::ExitStatus exit = t.WaitExit();
  EXPECT_EQ(exit.code, 0);
  // The size to put back is the terminal's own: nothing failed at the exit.
  EXPECT_EQ(t.Text().find("Invalid"), std::string::npos) << t.Dump();
  return exit.code == 0;
}

struct ResizeCase {
  const char* name;
  bool fileScreen;
  int fromRows, toRows;
};

void PrintTo(const ResizeCase& c, std::ostream* os) {
  *os << c.name << " (" << c.fromRows << " to " << c.toRows << " rows)";
}

class E2eCommonResize : public testing::TestWithParam<ResizeCase> {};

TEST_P(E2eCommonResize, ScreenIsDrawnAgainAtTheNewSize) {
  const ResizeCase& c = GetParam();
  TempDir dir({{"a.txt", "one\ntwo\n"}, {"b.txt", "x\n"}});
  Terminal t;
  ASSERT_TRUE(StartOn(t, {c.fileScreen ? dir.Path("a.txt") : dir.path}, c.fromRows));
  const char* status = c.fileScreen ? "1 of 2 " : "Page: 1 of 1";
  ASSERT_TRUE(t.WaitForText(c.fromRows - 2, status));
  if (!c.fileScreen) {
    ASSERT_TRUE(t.Key("Down"));  // the light bar away from its first place
  }
  ASSERT_TRUE(t.WaitIdle());
  std::string barAttrs = t.AttrRow(3);
  std::string keyBar = t.Row(1);

  t.Resize(c.toRows, 80);
  ASSERT_TRUE(t.WaitForText(c.toRows - 2, status));
  ASSERT_TRUE(t.WaitIdle());  // the whole redraw is out
  EXPECT_NE(t.Row(c.toRows - 1).find("C: space"), std::string::npos) << t.Dump();
  EXPECT_EQ(t.Row(1), keyBar) << t.Dump();
  if (c.fileScreen) {
    EXPECT_EQ(t.Row(2, {0, 79}).rfind("one", 0), 0u) << t.Dump();
    EXPECT_EQ(t.Row(c.toRows - 3, {79, 1}), "\u2193") << "the scroll bar ends above the status\n"
                                                      << t.Dump();
  } else {
    EXPECT_NE(t.Row(3).find("a.txt"), std::string::npos) << t.Dump();
    EXPECT_EQ(t.AttrRow(3), barAttrs) << "the light bar stays on its entry\n" << t.Dump();
  }
  // Nothing of the old layout is left between the page and the status rows.
  for (int r = 6; r < c.toRows - 3; ++r)
    EXPECT_EQ(t.Row(r, {0, 79}), std::string(79, ' ')) << "row " << r << "\n" << t.Dump();
  ASSERT_TRUE(t.WaitIdle());
  ASSERT_TRUE(t.Key("Up"));  // keys still work
  ASSERT_TRUE(t.WaitIdle());
  Quit(t);
}

INSTANTIATE_TEST_SUITE_P(Sizes, E2eCommonResize,
                         testing::Values(ResizeCase{"DirectoryGrows", false, 25, 40},
                                         ResizeCase{"DirectoryShrinks", false, 40, 15},
                                         ResizeCase{"FileGrows", true, 25, 35},
                                         ResizeCase{"FileShrinks", true, 50, 20}),
                         [](const testing::TestParamInfo<ResizeCase>& info) {
                           return std::string(info.param.name);
                         });

// A prompt line comes back in the new middle of the screen, with what was typed, and goes on
// taking keys there.
TEST(E2eCommonResizeOver, PromptLineMovesToTheNewMiddle) {
  TempDir dir({{"a.txt", "x\n"}});
  Terminal t;
  ASSERT_TRUE(StartOn(t, {dir.path}, 25));
  ASSERT_TRUE(t.WaitForText(23, "Page: 1 of 1"));
  ASSERT_TRUE(t.Key("Alt+V"));
  ASSERT_TRUE(t.WaitForText(12, kVideoQuestion));
  ASSERT_TRUE(t.Type("2"));
  ASSERT_TRUE(t.WaitIdle());
  t.Resize(31, 80);
  ASSERT_TRUE(t.WaitForText(29, "Page: 1 of 1"));
  ASSERT_TRUE(t.WaitIdle());
  EXPECT_TRUE(t.WaitForText(15, std::string(kVideoQuestion) + " 2"));
  EXPECT_EQ(t.Row(12).find(kVideoQuestion), std::string::npos) << "one prompt only\n" << t.Dump();
  EXPECT_EQ(t.CursorPos().first, 15) << t.Dump();
  ASSERT_TRUE(t.Type("5"));
  ASSERT_TRUE(t.WaitForText(15, std::string(kVideoQuestion) + " 25"));
  ASSERT_TRUE(t.Key("Enter"));
  ASSERT_TRUE(t.WaitForText(23, "Page: 1 of 1"));
  Quit(t);
}

// A held message is shown again over the redrawn screen, in the new middle.
TEST(E2eCommonResizeOver, HeldMessageIsShownAgain) {
  TempDir dir({{"a.txt", "x\n"}});
  for (bool fileScreen : {false, true}) {
    SCOPED_TRACE(fileScreen ? "File Screen" : "Directory Screen");
    Terminal t;
    // No clear pause: the message stays until a key.
    ASSERT_TRUE(StartOn(t, {"-P0", fileScreen ? dir.Path("a.txt") : dir.path}, 25));
    ASSERT_TRUE(t.WaitForText(23, fileScreen ? "1 of 1 " : "Page: 1 of 1"));
    ASSERT_TRUE(t.Key("Alt+V"));
    ASSERT_TRUE(t.WaitForText(12, kVideoQuestion));
    ASSERT_TRUE(t.Type("99"));
    ASSERT_TRUE(t.Key("Enter"));
    const char* message = "Invalid video parameters, invalid parameter";
    ASSERT_TRUE(t.WaitForText(12, message));
    ASSERT_TRUE(t.WaitIdle());
    t.Resize(35, 80);
    ASSERT_TRUE(t.WaitForText(33, fileScreen ? "1 of 1 " : "Page: 1 of 1"));
    ASSERT_TRUE(t.WaitIdle());
    EXPECT_TRUE(t.WaitForText(17, message));
    EXPECT_NE(t.Row(16).find("\u250C"), std::string::npos) << t.Dump();
    EXPECT_NE(t.Row(18).find("\u2514"), std::string::npos) << t.Dump();
    // The next key takes it down, as before the resize.
    ASSERT_TRUE(t.Key("Esc"));
    ASSERT_TRUE(
        t.WaitFor([&] { return t.Text().find(message) == std::string::npos; }, "the message gone"));
    Quit(t);
  }
}

// Below 80 columns or 8 rows no screen fits: one line says so, nothing else is drawn, and once
// the terminal has room again the screen comes back as it was, message box and all.
TEST(E2eCommonResizeBelow, OneLineUntilTheTerminalGrowsBack) {
  TempDir dir({{"a.txt", "one\ntwo\n"}});
  const std::string notice = "VANTREX needs a screen of at least 80 columns and 8 rows";
  struct {
    int rows, cols;
  } smaller[] = {{6, 80}, {25, 60}, {3, 40}};
  for (bool fileScreen : {false, true}) {
    SCOPED_TRACE(fileScreen ? "File Screen" : "Directory Screen");
    Terminal t;
    ASSERT_TRUE(StartOn(t, {"-P0", fileScreen ? dir.Path("a.txt") : dir.path}, 25));
    ASSERT_TRUE(t.WaitForText(23, fileScreen ? "1 of 2 " : "Page: 1 of 1"));
    ASSERT_TRUE(t.Key("Space"));  // a held message over the screen
    ASSERT_TRUE(t.WaitIdle());
    std::vector<std::string> before;  // the space line below them shows free space, which moves
    for (int r = 0; r < 24; ++r) before.push_back(t.Row(r));
    for (auto& s : smaller) {
      SCOPED_TRACE(testing::Message() << s.cols << " x " << s.rows);
      t.Resize(s.rows, s.cols);
      std::vector<std::string> expected(size_t(s.rows), "");
      expected[0] = notice.substr(0, size_t(s.cols));
      ASSERT_TRUE(t.WaitForRows(0, expected));
      t.Resize(25, 80);
      ASSERT_TRUE(t.WaitForRows(0, before));
      ASSERT_TRUE(t.WaitIdle());
    }
    ASSERT_TRUE(t.Key("Esc"));
    ASSERT_TRUE(t.WaitIdle());
    Quit(t);
  }
}

}  // namespace
