// A terminal that changes size while the program runs: the screen on display, and what lies over
// it, come back at the new size.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "harness.h"

namespace {

using e2e::StartOptions;
using e2e::TempDir;
using e2e::Terminal;

bool Exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

constexpr const char* kVideoQuestion = "Enter video parameters ([cols,]rows) >";

bool StartOn(Terminal& t, std::vector<std::string> args, int rows) {
  StartOptions o;
  o.rows = rows;
  o.args = std::move(args);
  o.env = {e2e::RootOnlyMounts()};  // the rows below the listing are blank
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
  EXPECT_NE(t.Row(c.toRows - 1).find(" space  total "), std::string::npos) << t.Dump();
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

// The prompt row from column 1 to cols - 2: the question, a blank, the field up to column
// cols - 4 showing the answer's end (as much of it as fits), a blank, the frame.
std::string PromptRow(int cols, const std::string& question, const std::string& answer) {
  size_t width = size_t(cols) - 6 - question.size();
  std::string shown = answer.size() > width ? answer.substr(answer.size() - width) : answer;
  return "\u2502" + question + " " + shown + std::string(width - shown.size() + 1, ' ') + "\u2502";
}

// A prompt's field takes the new width: its text, the cursor after it and the scroll as typing at
// that width leaves them; it goes on taking keys. A question stays answerable.
TEST(E2eCommonResizeOver, PromptFieldAndQuestionTakeTheNewWidth) {
  const std::string question = "Copy a.txt to >";
  std::string text;
  for (int i = 0; i < 100; ++i) text += char('a' + i % 26);
  const struct { int from, to; } cases[] = {{132, 80}, {80, 200}, {200, 132}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.from) + " to " + std::to_string(c.to));
    TempDir dir({{"a.txt", "alpha"}, {"b.txt", "beta"}});
    Terminal t;
    StartOptions o;
    o.rows = 25;
    o.cols = c.from;
    o.args = {dir.path};
    ASSERT_TRUE(t.Start(o));
    ASSERT_TRUE(t.WaitForText(23, "Page: 1 of 1"));
    ASSERT_TRUE(t.Keys({"Home", "Down"}));
    ASSERT_TRUE(t.Type("c"));
    ASSERT_TRUE(t.WaitForScreenContains(question));
    ASSERT_TRUE(t.TypeAtOnce(text));
    ASSERT_TRUE(t.WaitForRows(12, {PromptRow(c.from, question, text)}, {1, c.from - 2}));
    ASSERT_TRUE(t.WaitIdle());
    t.Resize(25, c.to);
    ASSERT_TRUE(t.WaitForRows(12, {PromptRow(c.to, question, text)}, {1, c.to - 2}));
    ASSERT_TRUE(t.WaitIdle());
    const size_t width = size_t(c.to) - 6 - question.size();
    EXPECT_EQ(t.CursorPos(),
              std::make_pair(12, int(question.size() + 3 + std::min(width, text.size()))))
        << t.Dump();
    ASSERT_TRUE(t.Type("Z"));
    ASSERT_TRUE(t.WaitForRows(12, {PromptRow(c.to, question, text + "Z")}, {1, c.to - 2}));
    ASSERT_TRUE(t.Key("Esc"));
    ASSERT_TRUE(t.WaitIdle());

    // A question asked at the old width is answered at the new one.
    t.Resize(25, c.from);
    ASSERT_TRUE(t.WaitIdle());
    ASSERT_TRUE(t.Type("d"));
    ASSERT_TRUE(t.WaitForScreenContains("Delete a.txt. Are you sure? ([y]/[N])"));
    ASSERT_TRUE(t.WaitIdle());
    t.Resize(25, c.to);
    const std::string ask = "Delete a.txt. Are you sure? ([y]/[N])";
    ASSERT_TRUE(t.WaitForRows(
        12, {"\u2502" + ask + std::string(size_t(c.to) - 4 - ask.size(), ' ') + "\u2502"},
        {1, c.to - 2}));
    ASSERT_TRUE(t.WaitIdle());
    ASSERT_TRUE(t.Type("y"));
    ASSERT_TRUE(t.WaitFor([&] { return !Exists(dir.Path("a.txt")); }, "a.txt deleted"));
    EXPECT_TRUE(Quit(t));
  }
}

// A held message is laid out again at the new width: centred in the new box.
TEST(E2eCommonResizeOver, HeldMessageIsCentredAgain) {
  TempDir dir({{"a.txt", "x\n"}});
  const std::string message = "Invalid video parameters, invalid parameter";
  for (int to : {80, 200}) {
    SCOPED_TRACE(to);
    Terminal t;
    StartOptions o;
    o.cols = 132;
    o.args = {"-P0", dir.path};
    ASSERT_TRUE(t.Start(o));
    ASSERT_TRUE(t.WaitForText(23, "Page: 1 of 1"));
    ASSERT_TRUE(t.Key("Alt+V"));
    ASSERT_TRUE(t.WaitForScreenContains(kVideoQuestion));
    ASSERT_TRUE(t.Type("99"));
    ASSERT_TRUE(t.Key("Enter"));
    ASSERT_TRUE(t.WaitForScreenContains(message));
    ASSERT_TRUE(t.WaitIdle());
    t.Resize(25, to);
    const size_t inner = size_t(to) - 4, front = (inner - message.size()) / 2;
    ASSERT_TRUE(t.WaitForRows(12,
                              {"\u2502" + std::string(front, ' ') + message +
                               std::string(inner - message.size() - front, ' ') + "\u2502"},
                              {1, to - 2}));
    ASSERT_TRUE(t.Key("Esc"));
    ASSERT_TRUE(
        t.WaitFor([&] { return t.Text().find(message) == std::string::npos; }, "the message gone"));
    EXPECT_TRUE(Quit(t));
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
    before.reserve(24);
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
