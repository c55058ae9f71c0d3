// Keys that arrive in bursts, written to the terminal in one write with no wait between them:
// type-ahead, pasted text (bracketed paste) and a shell's keys typed right after Alt+O.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "e2e_ops_common.h"

namespace fs = std::filesystem;
using ops_e2e::Exists;
using ops_e2e::ReadAll;
using ops_e2e::Session;

namespace {

// The screen without its last row, whose free space moves as other tests write to the disk.
std::string Settled(const e2e::Terminal& t) {
  std::string text;
  for (int r = 0; r + 1 < t.Rows(); ++r) text += t.Row(r) + "\n";
  return text;
}

// The row whose light bar colour (0x4F by default) covers the name column.
int BarRow(const e2e::Terminal& t) {
  for (int r = 2; r < t.Rows() - 2; ++r)
    if (t.CellAt(r, 40).attr == 0x4F && t.CellAt(r, 0).attr == 0x4F) return r;
  return -1;
}

// The names of the listing rows from the name column on, and where the light bar stands.
constexpr e2e::Columns kNames{26, -1};

TEST(E2eTypeAhead, FastTypedNameAndPastedTextAreTheLocateString) {
  e2e::TempDir dir({{"common-licenses/", ""},
                    {"sgml/", ""},
                    {"services", "s"},
                    {"sensible-utils/", ""},
                    {"cmake/", ""},
                    {"consolefonts/", ""}});
  Session s;
  ASSERT_TRUE(s.Open(dir.path, "sgml", {"-Y0"}));
  ASSERT_TRUE(s.t.Key("F2"));
  ASSERT_TRUE(s.t.WaitForText(1, "F2=LocEnd"));
  ASSERT_TRUE(s.t.TypeAtOnce("common-licenses"));
  ASSERT_TRUE(s.t.WaitForRows(
      1,
      {"F2=LocEnd F3=Resrch ESC=ClearStr       >common-licenses<                       \u2191"}));
  ASSERT_TRUE(s.t.WaitIdle());
  EXPECT_TRUE(s.t.RowsAre(2,
                          {"\u2191..", "\u2193cmake", "\u2193common-licenses", "\u2193consolefonts",
                           "\u2193sensible-utils", "\u2193sgml", " services", " /"},
                          {25, -1}));
  EXPECT_EQ(BarRow(s.t), 4);

  // Pasted, the line end is dropped rather than taken as Enter, which would enter sgml.
  ASSERT_TRUE(s.t.Key("Esc"));
  ASSERT_TRUE(s.t.Paste("sgml\r\n"));
  ASSERT_TRUE(s.t.WaitForRows(
      1,
      {"F2=LocEnd F3=Resrch ESC=ClearStr       >sgml<                                  \u2191"}));
  ASSERT_TRUE(s.t.WaitIdle());
  EXPECT_EQ(BarRow(s.t), 7);
  EXPECT_TRUE(s.t.RowsAre(2, {"\u2191..", "\u2193cmake"}, {25, -1}));
  ASSERT_TRUE(s.t.Key("F2"));  // out of locate mode, where F10 is refused
  EXPECT_TRUE(s.Quit());
}

TEST(E2eTypeAhead, TwoHundredDownKeysMoveTheBarTwoHundredRows) {
  e2e::TempDir dir;
  for (int i = 0; i < 250; ++i) {
    char name[8];
    snprintf(name, sizeof name, "f%03d", i);
    dir.Add(name, "x");
  }
  Session s;
  ASSERT_TRUE(s.Open(dir.path, "f000", {}, {e2e::RootOnlyMounts()}));
  ASSERT_TRUE(s.t.KeysAtOnce({"Down"}, 200));
  // Entry 201 of "..", f000 to f249 and "/" is f199, on the tenth page of 21 rows (f188 on).
  ASSERT_TRUE(s.t.WaitForText(23, "Page: 10 of 12"));
  ASSERT_TRUE(s.t.WaitIdle());
  std::vector<std::string> page;
  for (int i = 188; i < 209; ++i) page.push_back("f" + std::to_string(i));
  EXPECT_TRUE(s.t.RowsAre(2, page, kNames));
  EXPECT_EQ(BarRow(s.t), 13);  // f199
  EXPECT_TRUE(s.Quit());
}

// A path of exactly length bytes: the directory and names of up to 40 letters below it.
std::string DeepPath(const std::string& top, size_t length) {
  std::string path = top;
  for (char letter = 'a'; path.size() < length; ++letter) {
    size_t room = length - path.size() - 1;
    path += "/" + std::string(room > 40 ? 40 : room, letter);
  }
  return path;
}

// The prompt row from column 1 to 78 on an 80-column screen: the field runs from one blank after
// the question up to column 76 and shows the answer's last characters once it is full.
std::string PromptRow(const std::string& question, const std::string& answer) {
  size_t width = 77 - (question.size() + 3);
  std::string shown = answer.size() > width ? answer.substr(answer.size() - width) : answer;
  return "\u2502" + question + " " + shown + std::string(width - shown.size() + 1, ' ') + "\u2502";
}

TEST(E2eTypeAhead, LongPastedPathArrivesWholeInTheSpecAndCopyPrompts) {
  e2e::TempDir dir({{"a.txt", "alpha"}});
  std::string deep = DeepPath(dir.path, 200);
  ASSERT_EQ(deep.size(), 200u);
  fs::create_directories(deep);
  { std::ofstream(deep + "/deep.txt") << "d"; }
  Session s;
  ASSERT_TRUE(s.Open(dir.path, "a.txt"));
  // Entries: .. aaaa... a.txt
  ASSERT_TRUE(s.Select(2));
  ASSERT_TRUE(s.Ask("c", "Copy a.txt to >"));
  ASSERT_TRUE(s.t.Paste(deep));
  // The field scrolls as typing does: the last 59 characters show.
  ASSERT_TRUE(s.t.WaitForRows(12, {PromptRow("Copy a.txt to >", deep)}, {1, 78}));
  ASSERT_TRUE(s.t.Key("Enter"));
  ASSERT_TRUE(s.t.WaitForScreenContains("Copy successful"));
  EXPECT_EQ(ReadAll(deep + "/a.txt"), "alpha");

  ASSERT_TRUE(s.t.WaitIdle());
  const std::string spec = "New filespec [d:][dir][file] (wildcards ok) >";
  ASSERT_TRUE(s.Ask("p", spec));
  ASSERT_TRUE(s.t.Paste(deep + "\r\n"));  // the line end is dropped, not taken as Enter
  ASSERT_TRUE(s.t.WaitForRows(12, {PromptRow(spec, deep)}, {1, 78}));
  ASSERT_TRUE(s.t.Key("Enter"));
  ASSERT_TRUE(s.t.WaitFor(
      [&] {
        return s.t.RowsAre(2, {"\u2191..", " a.txt", " deep.txt", " /"}, {25, -1});
      },
      "the deep directory listed"));
  EXPECT_TRUE(s.Quit());
}

TEST(E2eTypeAhead, PasteOnTheDirectoryScreenIsRefusedWithOneBeep) {
  e2e::TempDir dir({{"a.txt", "alpha"}, {"b.txt", "beta"}});
  struct stat before {};
  ASSERT_EQ(stat(dir.Path("a.txt").c_str(), &before), 0);
  Session s;
  // With the bell switched on, in a listing where T, D and A would act on a.txt. (Home would
  // beep, and a second bell within 50 ms is not rung.)
  ASSERT_TRUE(s.Open(dir.path, "a.txt", {"-B+"}));
  ASSERT_TRUE(s.t.Key("Down"));
  ASSERT_TRUE(s.t.WaitIdle());
  std::string screen = Settled(s.t);
  int bells = s.t.Bells();
  ASSERT_TRUE(s.t.Paste("today\ry"));
  ASSERT_TRUE(s.t.WaitIdle());
  EXPECT_EQ(Settled(s.t), screen) << s.t.Dump();
  EXPECT_EQ(s.t.Bells(), bells + 1);
  struct stat after {};
  ASSERT_EQ(stat(dir.Path("a.txt").c_str(), &after), 0);
  EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
  EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
  EXPECT_EQ(ReadAll(dir.Path("a.txt")), "alpha");
  // Keys typed afterwards still act.
  ASSERT_TRUE(s.t.Key("Down"));
  ASSERT_TRUE(s.t.WaitFor([&] { return BarRow(s.t) == 4; }, "the bar on b.txt"));
  EXPECT_TRUE(s.Quit());
}

TEST(E2eTypeAhead, KeysAfterAltOAreTheShells) {
  e2e::TempDir dir({{"a.txt", "a"}, {"b.txt", "b"}});
  Session s;
  // bash takes the Enter typed in raw mode (CR) as the end of the line.
  ASSERT_TRUE(
      s.Open(dir.path, "a.txt", {},
             {"SHELL=/bin/bash", "HOME=" + dir.path, "PS1=SHELLPROMPT> ", "ENV", "COMSPEC"}));
  ASSERT_TRUE(s.t.WaitIdle());
  // Down is the program's; after Alt+O everything is the shell's, exit included.
  std::string burst = s.t.KeyBytes("Down") + "\x1bo" + "echo typed-$((6*7))\rexit\r";
  ASSERT_TRUE(s.t.TypeAtOnce(burst));
  // The shell's screen may be gone again before a look at it: its output is what counts.
  ASSERT_TRUE(s.t.WaitFor([&] { return s.t.Raw().find("typed-42") != std::string::npos; },
                          "the shell's output"));
  ASSERT_TRUE(s.t.WaitFor([&] { return s.t.AltScreen(); }, "the program's screen back"));
  ASSERT_TRUE(s.t.WaitIdle());
  EXPECT_TRUE(s.t.RowsAre(2, {"\u2191..", " a.txt", " b.txt", " /"}, {25, -1}));
  EXPECT_EQ(BarRow(s.t), 3);
  ASSERT_TRUE(s.t.Key("Down"));
  ASSERT_TRUE(s.t.WaitFor([&] { return BarRow(s.t) == 4; }, "the bar on b.txt"));
  EXPECT_TRUE(s.Quit());
}

TEST(E2eTypeAhead, KeysTypedDuringAPauseAreActedOnAfterIt) {
  e2e::TempDir dir({{"sub/", ""}, {"a.txt", "a"}, {"b.txt", "b"}, {"c.txt", "c"}});
  Session s;
  ASSERT_TRUE(s.Open(dir.path, "a.txt"));
  // Entries: .. sub a.txt b.txt c.txt
  ASSERT_TRUE(s.Select(2));
  ASSERT_TRUE(s.Ask("c", "Copy a.txt to >"));
  ASSERT_TRUE(s.t.Type("sub"));
  ASSERT_TRUE(s.t.Key("Enter"));
  // The notice stands for half a second, the program asleep meanwhile.
  ASSERT_TRUE(s.t.WaitForScreenContains("Copy successful"));
  s.t.WriteRaw(s.t.KeyBytes("Down") + s.t.KeyBytes("Down"));
  ASSERT_TRUE(s.t.WaitFor([&] { return BarRow(s.t) == 6; }, "the bar on c.txt"));
  ASSERT_TRUE(s.t.WaitIdle());
  EXPECT_TRUE(
      s.t.RowsAre(2, {"\u2191..", "\u2193sub", " a.txt", " b.txt", " c.txt", " /"}, {25, -1}));
  EXPECT_EQ(ReadAll(dir.Path("sub/a.txt")), "a");

  // The help pages' "press a key" takes keys typed ahead as well: through both pages and back,
  // then Up on the listing.
  ASSERT_TRUE(s.t.KeysAtOnce({"F1", "Space", "Space", "Up"}));
  ASSERT_TRUE(s.t.WaitFor([&] { return BarRow(s.t) == 5; }, "the bar on b.txt"));
  ASSERT_TRUE(s.t.WaitIdle());
  EXPECT_TRUE(
      s.t.RowsAre(2, {"\u2191..", "\u2193sub", " a.txt", " b.txt", " c.txt", " /"}, {25, -1}));
  EXPECT_TRUE(s.Quit());
}

}  // namespace
