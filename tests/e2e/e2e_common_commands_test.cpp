// The commands both screens share, seen from the terminal: the video mode, the command shell and
// a new file specification.
#include <gtest/gtest.h>

#include <ostream>
#include <regex>
#include <string>
#include <vector>

#include "harness.h"

namespace {

using e2e::StartOptions;
using e2e::TempDir;
using e2e::Terminal;

constexpr const char* kVideoQuestion = "Enter video parameters ([cols,]rows) >";
constexpr const char* kHint = "To return to VANTREX enter 'exit'";

// The screen without its last row, whose free space moves as other tests write to the disk.
std::string Settled(const Terminal& t) {
  std::string text;
  for (int r = 0; r + 1 < t.Rows(); ++r) text += t.Row(r) + "\n";
  return text;
}

bool StartOn(Terminal& t, const std::string& target, int rows = 25,
             std::vector<std::string> env = {}) {
  StartOptions o;
  o.rows = rows;
  o.args = {target};
  o.env = std::move(env);
  return t.Start(o);
}

bool Quit(Terminal& t) {
  if (!t.Key("F10")) return false;
  e2e::ExitStatus exit = t.WaitExit();
  EXPECT_EQ(exit.code, 0);
  // Nothing is left to print at the exit: putting the start-up size back did not fail.
  EXPECT_EQ(t.Text().find("Invalid"), std::string::npos) << t.Dump();
  return exit.code == 0;
}

// --- Alt+V ---

struct VideoCase {
  const char* name;
  int terminalRows;
  const char* answer;
  int rows;             // the screen's rows afterwards
  const char* message;  // the held message, or null
};

void PrintTo(const VideoCase& c, std::ostream* os) {
  *os << c.name << " (" << c.terminalRows << " rows, answer \"" << c.answer << "\")";
}

class E2eCommonVideo : public testing::TestWithParam<VideoCase> {};

TEST_P(E2eCommonVideo, RowsFollowTheLadder) {
  const VideoCase& c = GetParam();
  TempDir dir({{"note.txt", "x\n"}});
  Terminal t;
  ASSERT_TRUE(StartOn(t, dir.path, c.terminalRows));
  int startRows = c.terminalRows > 60 ? 60 : c.terminalRows;
  ASSERT_TRUE(t.WaitForText(startRows - 2, "Page: 1 of 1"));
  ASSERT_TRUE(t.Key("Alt+V"));
  ASSERT_TRUE(t.WaitForScreenContains(kVideoQuestion));
  EXPECT_NE(t.Row(startRows / 2).find(kVideoQuestion), std::string::npos) << t.Dump();
  ASSERT_TRUE(t.Type(c.answer));
  ASSERT_TRUE(t.Key("Enter"));
  ASSERT_TRUE(t.WaitForText(c.rows - 2, "Page: 1 of 1"));
  ASSERT_TRUE(t.WaitIdle());  // the whole redraw is out
  EXPECT_NE(t.Row(c.rows - 1).find(" space  total "), std::string::npos) << t.Dump();
  for (int r = c.rows; r < t.Rows(); ++r)
    EXPECT_EQ(t.Row(r), std::string(80, ' ')) << "row " << r << "\n" << t.Dump();
  if (c.message) {
    int box = c.rows / 2 - 1;
    ASSERT_TRUE(t.WaitForText(box + 1, c.message));
    EXPECT_NE(t.Row(box).find("\u250C"), std::string::npos) << t.Dump();
  } else {
    EXPECT_EQ(t.Text().find("Invalid"), std::string::npos) << t.Dump();
  }
  ASSERT_TRUE(t.WaitIdle());
  // Keys still work at the new size: help fills exactly its rows.
  ASSERT_TRUE(t.Key("F1"));
  ASSERT_TRUE(t.WaitForScreenContains("(Press a key to continue)"));
  EXPECT_EQ(t.AttrLetters(c.rows - 1, {{0x1F, 't'}}), std::string(80, 't')) << t.Dump();
  ASSERT_TRUE(t.Keys({"Space", "Space"}));
  ASSERT_TRUE(t.WaitForText(c.rows - 2, "Page: 1 of 1"));
  Quit(t);
}

INSTANTIATE_TEST_SUITE_P(
    Answers, E2eCommonVideo,
    testing::Values(
        VideoCase{"FitsAsAsked", 45, "43", 43, nullptr},
        VideoCase{"FewerRows", 50, "30", 30, nullptr},
        VideoCase{"ColumnsAndRows", 50, "80,40", 40, nullptr},
        // 43, 50 and 60 do not fit in 30 rows; the ladder ends at 25.
        VideoCase{"LadderEndsAt25", 30, "43", 25, nullptr},
        VideoCase{"LadderTakes50", 55, "43", 43, nullptr},
        VideoCase{"TooManyRows", 25, "30", 25, "Invalid video parameters, invalid parameter"},
        VideoCase{"BeyondTheImage", 25, "61", 25, "Invalid video parameters, invalid parameter"},
        VideoCase{"BelowTheMinimum", 25, "7", 25, "Invalid video parameters, invalid parameter"},
        VideoCase{"OtherColumns", 25, "132,25", 25, "Invalid video parameters, invalid parameter"},
        // 65561 rows would wrap to 25 in the size record; it is refused as too many.
        VideoCase{"HugeRowCount", 30, "65561", 30, "Invalid video parameters, invalid parameter"},
        // No digits give 0 rows: the rows stay.
        VideoCase{"NoDigits", 30, "x", 30, nullptr}),
    [](const testing::TestParamInfo<VideoCase>& info) { return std::string(info.param.name); });

TEST(E2eCommonVideoPrompt, EscKeepsTheSizeAndTheScreen) {
  TempDir dir({{"note.txt", "x\n"}});
  for (bool fileScreen : {false, true}) {
    SCOPED_TRACE(fileScreen ? "File Screen" : "Directory Screen");
    Terminal t;
    ASSERT_TRUE(StartOn(t, fileScreen ? dir.Path("note.txt") : dir.path, 30));
    ASSERT_TRUE(t.WaitForText(28, fileScreen ? "1 of 1 " : "Page: 1 of 1"));
    ASSERT_TRUE(t.WaitIdle());
    std::string before = Settled(t);
    ASSERT_TRUE(t.Key("Alt+V"));
    ASSERT_TRUE(t.WaitForScreenContains(kVideoQuestion));
    ASSERT_TRUE(t.Type("4"));
    ASSERT_TRUE(t.Key("Esc"));
    ASSERT_TRUE(t.WaitFor([&] { return Settled(t) == before; }, "the screen as before"));
    Quit(t);
  }
}

// Alt+V on the File Screen redraws it at the new size.
TEST(E2eCommonVideoPrompt, FileScreenTakesTheNewSize) {
  TempDir dir({{"note.txt", "one\ntwo\n"}});
  Terminal t;
  ASSERT_TRUE(StartOn(t, dir.Path("note.txt"), 50));
  ASSERT_TRUE(t.WaitForText(48, "1 of 2 "));
  ASSERT_TRUE(t.Key("Alt+V"));
  ASSERT_TRUE(t.WaitForScreenContains(kVideoQuestion));
  ASSERT_TRUE(t.Type("25"));
  ASSERT_TRUE(t.Key("Enter"));
  ASSERT_TRUE(t.WaitForText(23, "1 of 2 "));
  ASSERT_TRUE(t.WaitIdle());  // the whole redraw is out
  EXPECT_NE(t.Row(2).find("one"), std::string::npos) << t.Dump();
  for (int r = 25; r < 50; ++r) EXPECT_EQ(t.Row(r), std::string(80, ' ')) << t.Dump();
  Quit(t);
}

// --- Alt+O ---

class E2eCommonShell : public testing::TestWithParam<bool> {};

TEST_P(E2eCommonShell, HintThenShellThenTheScreenAsItWas) {
  bool fileScreen = GetParam();
  TempDir dir({{"note.txt", "one\ntwo\n"}});
  Terminal t;
  ASSERT_TRUE(StartOn(t, fileScreen ? dir.Path("note.txt") : dir.path, 25,
                      {"SHELL=/bin/sh", "COMSPEC", "PS1=SHELLPROMPT> ", "ENV"}));
  ASSERT_TRUE(t.WaitForText(23, fileScreen ? "1 of 2 " : "Page: 1 of 1"));
  ASSERT_TRUE(t.WaitIdle());
  std::string before = Settled(t);
  size_t sent = t.Raw().size();

  ASSERT_TRUE(t.Key("Alt+O"));
  ASSERT_TRUE(t.WaitForScreenContains("SHELLPROMPT>"));
  EXPECT_FALSE(t.AltScreen());
  // The screen is cleared, the user's scrollback is not (xterm's E3, ESC [ 3 J).
  EXPECT_EQ(t.Raw().find("\x1b[3J", sent), std::string::npos) << testing::PrintToString(t.Raw());
  EXPECT_EQ(t.Row(0).rfind(kHint, 0), 0u) << t.Dump();
  EXPECT_EQ(t.Row(1).rfind("SHELLPROMPT> ", 0), 0u) << t.Dump();
  for (int r = 2; r < t.Rows(); ++r) EXPECT_EQ(t.Row(r), std::string(80, ' ')) << t.Dump();
  // The shell has the keyboard: the main thread waits for it, not in poll, so the keys go raw.
  t.WriteRaw("echo typed-$((6*7))\r");
  ASSERT_TRUE(t.WaitForScreenContains("typed-42"));
  t.WriteRaw("exit\r");
  ASSERT_TRUE(t.WaitFor([&] { return t.AltScreen() && Settled(t) == before; },
                        "the program's screen as it was"));
  ASSERT_TRUE(t.WaitIdle());

  // Keys reach the program again.
  ASSERT_TRUE(t.Key("F1"));
  ASSERT_TRUE(t.WaitForScreenContains("(Press a key to continue)"));
  ASSERT_TRUE(t.Keys({"Space", "Space"}));
  ASSERT_TRUE(t.WaitFor([&] { return Settled(t) == before; }, "the screen after help"));
  Quit(t);
}

INSTANTIATE_TEST_SUITE_P(Screens, E2eCommonShell, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) {
                           return std::string(info.param ? "File" : "Directory");
                         });

// Where Alt+O starts no shell, the keyboard must not stay with the shell that never ran.
TEST(E2eCommonShellRefused, KeyboardStaysAliveOnPromptAndHelp) {
  TempDir dir({{"note.txt", "x\n"}});
  Terminal t;
  ASSERT_TRUE(StartOn(t, dir.path, 25, {"SHELL=/bin/sh", "COMSPEC"}));
  ASSERT_TRUE(t.WaitForText(23, "Page: 1 of 1"));
  ASSERT_TRUE(t.WaitIdle());
  std::string before = Settled(t);

  ASSERT_TRUE(t.Key("Alt+V"));
  ASSERT_TRUE(t.WaitForScreenContains(kVideoQuestion));
  ASSERT_TRUE(t.Key("Alt+O"));
  ASSERT_TRUE(t.WaitIdle());
  EXPECT_TRUE(t.AltScreen());
  ASSERT_TRUE(t.Type("3"));
  ASSERT_TRUE(t.WaitForScreenContains(std::string(kVideoQuestion) + " 3"));
  ASSERT_TRUE(t.Key("Esc"));
  ASSERT_TRUE(t.WaitFor([&] { return Settled(t) == before; }, "the prompt gone"));

  ASSERT_TRUE(t.Key("F1"));
  ASSERT_TRUE(t.WaitForScreenContains("Syntax:"));
  ASSERT_TRUE(t.Key("Alt+O"));
  ASSERT_TRUE(t.WaitForScreenContains("Directory Screen Help"));
  EXPECT_TRUE(t.AltScreen());
  ASSERT_TRUE(t.Key("Alt+O"));
  ASSERT_TRUE(t.WaitFor([&] { return Settled(t) == before; }, "the screen after help"));
  std::string barRow = t.AttrRow(3);
  ASSERT_TRUE(t.Key("Down"));
  ASSERT_TRUE(t.WaitFor([&] { return t.AttrRow(3) != barRow; }, "the light bar moved"));
  Quit(t);
}

// A shell that cannot be started shows nothing; the program goes on with its keyboard.
TEST(E2eCommonShellRefused, MissingShellLeavesTheScreenAndKeys) {
  TempDir dir({{"note.txt", "x\n"}});
  Terminal t;
  ASSERT_TRUE(StartOn(t, dir.path, 25, {"SHELL=/no/such/shell", "COMSPEC"}));
  ASSERT_TRUE(t.WaitForText(23, "Page: 1 of 1"));
  ASSERT_TRUE(t.WaitIdle());
  std::string before = Settled(t);
  ASSERT_TRUE(t.Key("Alt+O"));
  // The screen was like this before the key too: only once it is handled does it tell.
  ASSERT_TRUE(t.WaitIdle());
  EXPECT_TRUE(t.AltScreen());
  EXPECT_EQ(Settled(t), before) << t.Dump();
  std::string barRow = t.AttrRow(3);
  ASSERT_TRUE(t.Key("Down"));
  ASSERT_TRUE(t.WaitFor([&] { return t.AttrRow(3) != barRow; }, "the light bar moved"));
  Quit(t);
}

// --- P ---

struct SpecCase {
  const char* name;
  const char* typed;     // relative to the other directory
  const char* expected;  // shown afterwards
  int row;               // on this row
};

void PrintTo(const SpecCase& c, std::ostream* os) {
  *os << c.name << " (\"" << c.typed << "\")";
}

class E2eCommonSpec : public testing::TestWithParam<SpecCase> {};

TEST_P(E2eCommonSpec, NewTargetFromBothScreens) {
  const SpecCase& c = GetParam();
  TempDir home({{"home.txt", "home text\n"}});
  TempDir other({{"alpha.txt", "alpha text\n"}, {"beta.txt", "beta text\n"}, {"sub/", ""}});
  for (bool fileScreen : {false, true}) {
    SCOPED_TRACE(fileScreen ? "from the File Screen" : "from the Directory Screen");
    Terminal t;
    ASSERT_TRUE(StartOn(t, fileScreen ? home.Path("home.txt") : home.path));
    ASSERT_TRUE(t.WaitForText(23, fileScreen ? "1 of 1 " : "Page: 1 of 1"));
    ASSERT_TRUE(e2e::NewFilespec(t, other.Path(c.typed)));
    ASSERT_TRUE(t.WaitForText(c.row, c.expected));
    Quit(t);
  }
}

INSTANTIATE_TEST_SUITE_P(Targets, E2eCommonSpec,
                         testing::Values(SpecCase{"Directory", "sub", "Page: 1 of 1", 23},
                                         SpecCase{"File", "beta.txt", "beta text", 2},
                                         SpecCase{"Wildcard", "?lpha.*", "alpha text", 2}),
                         [](const testing::TestParamInfo<SpecCase>& info) {
                           return std::string(info.param.name);
                         });

TEST(E2eCommonSpecMissing, NotFoundForAWhileThenThePreviousScreen) {
  // One level down: the ".." row then shows a directory that no other test writes into, so its
  // time cannot change between the two looks at the screen.
  TempDir home({{"home/", ""}, {"home/home.txt", "home text\n"}});
  for (bool fileScreen : {false, true}) {
    SCOPED_TRACE(fileScreen ? "from the File Screen" : "from the Directory Screen");
    Terminal t;
    // The drives are the root alone: a mount another test makes meanwhile cannot change them.
    ASSERT_TRUE(StartOn(t, fileScreen ? home.Path("home/home.txt") : home.Path("home"), 25,
                        {e2e::RootOnlyMounts()}));
    ASSERT_TRUE(t.WaitForText(23, fileScreen ? "1 of 1 " : "Page: 1 of 1"));
    ASSERT_TRUE(t.WaitIdle());
    std::string before = Settled(t);
    ASSERT_TRUE(e2e::NewFilespec(t, home.Path("home/nosuch")));
    ASSERT_TRUE(t.WaitForScreenContains(" not found"));
    EXPECT_TRUE(std::regex_search(t.Row(12), std::regex("File/directory .*nosuch not found")))
        << t.Dump();
    ASSERT_TRUE(t.WaitFor([&] { return Settled(t) == before; }, "the previous screen"));
    EXPECT_EQ(t.Text().find("not found"), std::string::npos);
    Quit(t);
  }
}

}  // namespace
