// The File Screen's keys seen from the terminal: moves and their beeps, the switches between
// displays, the search prompts and the highlight, the hex rows of short and far offsets, and the
// line count across two files.
#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <utility>

#include "harness.h"

namespace {

using e2e::Page;
using e2e::StartOptions;
using e2e::Status;
using e2e::TempDir;
using e2e::Terminal;

constexpr const char* kKeyLine = "F1=Help F2=Srch F3=Resrch F10=Bye";
constexpr uint8_t kText = 0x1F, kMark = 0x4F, kMatch = 0x2F;

bool OpenFile(Terminal& t, const std::string& path, std::vector<std::string> options = {}) {
  StartOptions o;
  o.args = std::move(options);
  o.args.push_back(path);
  return t.Start(o) && t.WaitForText(1, kKeyLine) && t.WaitIdle();
}

std::string Options(const Terminal& t) {
  return Page(t, 0).substr(71, 5);
}

std::string Lines(int from, int to) {
  std::string s;
  for (int i = from; i <= to; ++i) s += "line " + std::to_string(i) + "\r\n";
  return s;
}

// The layer rings at most one bell in 50 ms; a key whose bell is counted follows at least that
// much after the last bell, or its bell would be swallowed.
void SpaceBells() {
  std::this_thread::sleep_for(e2e::Millis(60));
}

// Presses a key and tells whether it rang: the bell, if any, arrives before the program is idle
// again.
bool Rings(Terminal& t, std::string_view key) {
  SpaceBells();
  int before = t.Bells();
  if (!t.Key(key) || !t.WaitIdle()) return false;
  return t.Bells() > before;
}

TEST(E2eFileKeys, MovesWrapAndLeaving) {
  TempDir dir({{"k.txt", Lines(1, 50)}, {"long.txt", std::string(100, 'w') + "\r\n"}});
  Terminal t;
  ASSERT_TRUE(OpenFile(t, dir.Path("k.txt"), {"-P0"}));
  ASSERT_TRUE(t.WaitForText(23, "1 of 50"));
  t.WriteRaw("\x1b[1;5B");  // Ctrl+Down: one line down, as Down
  ASSERT_TRUE(t.WaitForText(2, "line 2 "));
  ASSERT_TRUE(t.WaitIdle());
  EXPECT_EQ(Status(t), "2 of 50          1    ");
  ASSERT_TRUE(t.Keys({"Down", "Down"}));
  ASSERT_TRUE(t.WaitIdle());
  EXPECT_EQ(Page(t, 2), "line 4");
  // Three lines below the top a page up moves those three and draws; the fourth step rings.
  EXPECT_TRUE(Rings(t, "PgUp"));
  EXPECT_EQ(Page(t, 2), "line 1");
  EXPECT_EQ(Status(t), "1 of 50          1    ");
  // Hex and back without a move: the same text top, its number too.
  ASSERT_TRUE(t.Keys({"Down", "Down", "Down", "Down", "Alt+H"}));
  ASSERT_TRUE(t.WaitIdle());
  EXPECT_EQ(Options(t), "BcTwH");
  ASSERT_TRUE(t.Key("Alt+H"));
  ASSERT_TRUE(t.WaitIdle());
  EXPECT_EQ(Page(t, 2), "line 5");
  EXPECT_EQ(Status(t), "5 of 50          1    ");
  // Q without a wildcard sequence shows the Directory Screen.
  ASSERT_TRUE(t.Type("q"));
  ASSERT_TRUE(t.WaitFor([&] { return t.Row(23).find("Page: ") != std::string::npos; },
                        "the Directory Screen"));
  EXPECT_EQ(t.Text().find(kKeyLine), std::string::npos);
  ASSERT_TRUE(t.Key("F10"));
  EXPECT_EQ(t.WaitExit().code, 0);

  Terminal w;
  ASSERT_TRUE(OpenFile(w, dir.Path("long.txt"), {"-P0"}));
  EXPECT_EQ(Options(w), "BcTwh");
  EXPECT_FALSE(Rings(w, "Right"));
  EXPECT_EQ(w.Row(23).substr(17, 5), "9    ");
  ASSERT_TRUE(w.Key("Alt+W"));  // on: back to the first column
  ASSERT_TRUE(w.WaitIdle());
  EXPECT_EQ(Options(w), "BcTWh");
  EXPECT_EQ(w.Row(23).substr(17, 5), "1    ");
  EXPECT_EQ(Page(w, 2), std::string(79, 'w'));
  EXPECT_EQ(Page(w, 3), std::string(21, 'w'));
  EXPECT_TRUE(Rings(w, "Right"));  // wrapping on: no sideways move
  EXPECT_EQ(w.Row(23).substr(17, 5), "1    ");
  ASSERT_TRUE(w.Key("Alt+W"));
  ASSERT_TRUE(w.WaitIdle());
  EXPECT_EQ(Options(w), "BcTwh");
  EXPECT_EQ(w.Row(23).substr(17, 5), "1    ");
  EXPECT_EQ(Page(w, 3), "");
}

TEST(E2eFileKeys, SideKeysInHexBeepAndKeepTheTextColumn) {
  TempDir dir({{"s.txt", "0123456789abcdefghij\r\nsecond\r\n"}});
  Terminal t;
  ASSERT_TRUE(OpenFile(t, dir.Path("s.txt"), {"-P0"}));
  ASSERT_TRUE(t.Keys({"Right", "Alt+H"}));
  ASSERT_TRUE(t.WaitIdle());
  const std::string top = Page(t, 2);
  EXPECT_EQ(top.substr(0, 12), "000000   30 ");
  for (const char* key : {"Right", "Left", "Alt+Left"}) {
    EXPECT_TRUE(Rings(t, key)) << key;
    EXPECT_EQ(Page(t, 2), top) << key;
  }
  ASSERT_TRUE(t.Key("Alt+H"));
  ASSERT_TRUE(t.WaitIdle());
  EXPECT_EQ(Page(t, 2), "89abcdefghij");
  EXPECT_EQ(t.Row(23).substr(17, 5), "9    ");
  EXPECT_TRUE(Rings(t, "Up"));  // a limit, for comparison: the bell is counted alike
}

TEST(E2eFileKeys, SearchPromptsAndTheCaseLetter) {
  TempDir dir({{"p.txt", "Alpha\r\nalpha\r\n"}});
  Terminal t;
  ASSERT_TRUE(OpenFile(t, dir.Path("p.txt"), {"-P0"}));
  struct {
    const char* key;
    const char* prompt;
    const char* letters;
  } steps[] = {{"/", "\u2193Case-sensitive search>", "BCTwh"},
               {"/", "\u2193Case-sensitive search>", "BCTwh"},
               {"\\", "\u2193Case-insensitive search>", "BcTwh"},
               {"\\", "\u2193Case-insensitive search>", "BcTwh"},
               {"/", "\u2193Case-sensitive search>", "BCTwh"}};
  for (auto& s : steps) {
    ASSERT_TRUE(t.Type(s.key));
    ASSERT_TRUE(t.WaitForScreenContains(s.prompt)) << s.key;
    EXPECT_EQ(Options(t), s.letters) << s.key;
    ASSERT_TRUE(t.Key("Esc"));
    ASSERT_TRUE(t.WaitIdle());
    EXPECT_EQ(Options(t), s.letters) << s.key;
  }
  // Esc left the search text empty.
  ASSERT_TRUE(t.Key("F3"));
  ASSERT_TRUE(t.WaitForScreenContains("No search string has been entered"));
  EXPECT_EQ(Page(t, 2), "Alpha");
  // Case-sensitive from the last / : only the second line matches.
  ASSERT_TRUE(t.Key("Esc"));
  ASSERT_TRUE(t.Type("/"));
  ASSERT_TRUE(t.WaitForScreenContains("search>"));
  ASSERT_TRUE(t.Type("alpha"));
  ASSERT_TRUE(t.Key("Enter"));
  ASSERT_TRUE(t.WaitForScreenContains("Text \"alpha\" found"));
  EXPECT_EQ(Page(t, 2), "alpha");
}

TEST(E2eFileKeys, NotFoundRingsOnceAndGoesBack) {
  TempDir dir({{"n.bin", Lines(1, 60)}});
  Terminal t;
  ASSERT_TRUE(OpenFile(t, dir.Path("n.bin"), {"-P0", "-W"}));
  ASSERT_TRUE(t.WaitForText(23, "  1%"));
  EXPECT_EQ(Options(t), "BcTWH");
  ASSERT_TRUE(t.Keys({"Down", "Down"}));  // top row 32: the search starts from its line
  ASSERT_TRUE(t.Key("F2"));
  ASSERT_TRUE(t.WaitForScreenContains("search>"));
  ASSERT_TRUE(t.Type("zzz"));
  SpaceBells();
  int before = t.Bells();
  ASSERT_TRUE(t.Key("Enter"));
  ASSERT_TRUE(t.WaitForScreenContains("Text \"ZZZ\" NOT found"));
  ASSERT_TRUE(t.WaitIdle());
  EXPECT_EQ(t.Bells(), before + 1);
  EXPECT_EQ(Page(t, 2), "line 5");  // the line that starts at offset 32
  EXPECT_EQ(Status(t), "5 of 60          1    ");
  EXPECT_EQ(Options(t), "BcTwh");
}

// The highlight goes with the next key, or with the found message when it clears by itself; the
// match keeps the colour of every match.
TEST(E2eFileKeys, HighlightGoesWithTheKeyOrTheMessage) {
  TempDir dir({{"h.txt", "one two three\r\nend\r\n"}});
  for (const char* pause : {"-P0", "-P1"}) {
    SCOPED_TRACE(pause);
    Terminal t;
    ASSERT_TRUE(OpenFile(t, dir.Path("h.txt"), {pause}));
    ASSERT_TRUE(t.Key("F2"));
    ASSERT_TRUE(t.WaitForScreenContains("search>"));
    ASSERT_TRUE(t.Type("two"));
    ASSERT_TRUE(t.Key("Enter"));
    ASSERT_TRUE(t.WaitForScreenContains("Text \"TWO\" found"));
    EXPECT_EQ(t.AttrLetters(2, {{kText, 't'}, {kMark, 'm'}}).substr(0, 10), "ttttmmmttt");
    if (std::string(pause) == "-P0") {
      ASSERT_TRUE(t.Key("Left"));  // nothing to scroll: only a beep
    }
    ASSERT_TRUE(t.WaitFor([&] { return t.Text().find("found") == std::string::npos; },
                          "the found message cleared"));
    ASSERT_TRUE(t.WaitFor([&] { return t.CellAt(2, 5).attr == kMatch; }, "the highlight gone"));
    ASSERT_TRUE(t.WaitIdle());
    EXPECT_EQ(t.AttrLetters(2, {{kText, 't'}, {kMark, 'm'}, {kMatch, 'a'}}).substr(0, 79),
              "ttttaaa" + std::string(72, 't'));
    EXPECT_EQ(Page(t, 2), "one two three");
  }
}

TEST(E2eFileKeys, TopCarriedBetweenTextAndHex) {
  std::string bytes;
  for (int i = 0; i < 12; ++i) bytes += std::string(8, char('a' + i)) + "\r\n";  // 10 a line
  TempDir dir({{"c.txt", bytes}});
  Terminal t;
  ASSERT_TRUE(OpenFile(t, dir.Path("c.txt"), {"-P0"}));
  ASSERT_TRUE(t.WaitForText(23, "1 of 12"));
  ASSERT_TRUE(t.Keys({"Down", "Down", "Alt+H"}));  // text top at offset 20
  ASSERT_TRUE(t.WaitIdle());
  EXPECT_EQ(Page(t, 2).substr(0, 9), "000020   ");
  const std::string cells = "dddddd\u266A\u25D9eeeeeeee";  // CR and LF as their glyphs
  EXPECT_EQ(Page(t, 2).substr(60, cells.size() + 1), cells + "*");
  ASSERT_TRUE(t.Key("Alt+H"));
  ASSERT_TRUE(t.WaitIdle());
  EXPECT_EQ(Page(t, 2), "cccccccc");
  EXPECT_EQ(Status(t), "3 of 12          1    ");
  ASSERT_TRUE(t.Keys({"Alt+H", "Down", "Alt+H"}));  // top row 48, in the line from 40
  ASSERT_TRUE(t.WaitIdle());
  EXPECT_EQ(Page(t, 2), "eeeeeeee");
  EXPECT_EQ(Status(t), "5 of 12          1    ");
}
}  // namespace
