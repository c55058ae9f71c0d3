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

// A path of exactly length bytes below top: names of up to 40 letters, a to z over and over.
std::string LongPath(const std::string& top, size_t length) {
  std::string path = top;
  for (int i = 0; path.size() < length; ++i) {
    size_t room = length - path.size() - 1;
    path += "/" + std::string(room > 40 ? 40 : room, char('a' + i % 26));
  }
  return path;
}

// Bursts far beyond the type-ahead queue: the keyboard stops reading while the queue is full, so
// no key is lost. Typed or pasted, a path arrives whole (the copy lands in it), and a paste
// longer than the field is refused whole.
TEST(E2eTypeAhead, LongBurstsTypedAndPastedIntoTheCopyPromptArriveWhole) {
  e2e::TempDir dir({{"a.txt", "alpha"}}), targets;
  Session s;
  ASSERT_TRUE(s.Open(dir.path, "a.txt"));
  ASSERT_TRUE(s.Select(1));
  for (size_t length : {300u, 1000u, 4000u}) {
    for (bool pasted : {false, true}) {
      SCOPED_TRACE(std::to_string(length) + (pasted ? " pasted" : " typed"));
      // Each case a directory of its own: a path cut or shifted anywhere names no directory.
      std::string deep = LongPath(targets.path + "/" + (pasted ? "p" : "t"), length);
      ASSERT_EQ(deep.size(), length);
      fs::create_directories(deep);
      ASSERT_TRUE(s.t.WaitIdle());
      ASSERT_TRUE(s.Ask("c", "Copy a.txt to >"));
      ASSERT_TRUE(s.t.WaitIdle());
      if (pasted) {
        ASSERT_TRUE(s.t.Paste(deep));
        ASSERT_TRUE(s.t.WaitForRows(12, {PromptRow("Copy a.txt to >", deep)}, {1, 78}));
        ASSERT_TRUE(s.t.Key("Enter"));
      } else {
        ASSERT_TRUE(s.t.TypeAtOnce(deep + "\r"));
      }
      ASSERT_TRUE(s.t.WaitForScreenContains("Copy successful"));
      EXPECT_EQ(ReadAll(deep + "/a.txt"), "alpha");
      ASSERT_TRUE(s.t.WaitFor(
          [&] { return s.t.Text().find("Copy successful") == std::string::npos; }, "done"));
    }
  }
  // One byte beyond the field: nothing of it goes in, and the message says why.
  std::string over = LongPath(targets.path + "/o", 4096);
  ASSERT_TRUE(s.t.WaitIdle());
  ASSERT_TRUE(s.Ask("c", "Copy a.txt to >"));
  ASSERT_TRUE(s.t.Paste(over));
  const std::string notice = "The pasted text is too long for this field";
  const size_t front = (76 - notice.size()) / 2;
  ASSERT_TRUE(s.t.WaitForRows(12,
                              {"\u2502" + std::string(front, ' ') + notice +
                               std::string(76 - notice.size() - front, ' ') + "\u2502"},
                              {1, 78}));
  // The next key takes the notice down and acts; the field is as empty as before the paste.
  ASSERT_TRUE(s.t.Type("x"));
  ASSERT_TRUE(s.t.WaitForRows(12, {PromptRow("Copy a.txt to >", "x")}, {1, 78}));
  ASSERT_TRUE(s.t.Key("Esc"));
  ASSERT_TRUE(s.t.WaitIdle());
  EXPECT_FALSE(Exists(targets.path + "/o"));
  EXPECT_TRUE(s.Quit());
}

// The name of the entry at index (1 for "..") in a listing of f0000 on: the expected page.
std::vector<std::string> PageOf(int index, int entries) {
  const int rows = 21;
  int top = (index - 1) / rows * rows + 1;
  std::vector<std::string> page;
  for (int i = top; i < top + rows && i <= entries + 2; ++i) {
    char name[16];
    snprintf(name, sizeof name, "f%04d", i - 2);
    page.push_back(i == 1 ? "\u2191.." : i == entries + 2 ? " /" : std::string(" ") + name);
  }
  return page;
}

TEST(E2eTypeAhead, SixHundredDownAndUpKeysLandExactly) {
  e2e::TempDir dir;
  const int entries = 1000;
  for (int i = 0; i < entries; ++i) {
    char name[8];
    snprintf(name, sizeof name, "f%04d", i);
    dir.Add(name, "x");
  }
  Session s;
  ASSERT_TRUE(s.Open(dir.path, "f0000", {}, {e2e::RootOnlyMounts()}));
  const struct {
    std::initializer_list<std::string_view> keys;
    int count;
    int index;  // where the bar then stands
    const char* page;
  } steps[] = {{{"Down"}, 600, 601, "Page: 29 of 48"},
               {{"Down", "Down", "Up"}, 200, 801, "Page: 39 of 48"},
               {{"Up"}, 600, 201, "Page: 10 of 48"}};
  for (const auto& step : steps) {
    SCOPED_TRACE(step.page);
    ASSERT_TRUE(s.t.KeysAtOnce(step.keys, step.count));
    ASSERT_TRUE(s.t.WaitForText(23, step.page));
    ASSERT_TRUE(s.t.WaitIdle());
    EXPECT_TRUE(s.t.RowsAre(2, PageOf(step.index, entries), {25, -1}));
    EXPECT_EQ(BarRow(s.t), 2 + (step.index - 1) % 21);
  }
  EXPECT_TRUE(s.Quit());
}

TEST(E2eTypeAhead, ThreeThousandSpacesMarkThreeThousandEntries) {
  e2e::TempDir dir;
  const int entries = 3000;
  for (int i = 0; i < entries; ++i) {
    char name[8];
    snprintf(name, sizeof name, "f%04d", i);
    dir.Add(name, "");
  }
  Session s;
  ASSERT_TRUE(s.Open(dir.path, "f0000", {}, {e2e::RootOnlyMounts()}));
  ASSERT_TRUE(s.Select(1));
  ASSERT_TRUE(s.t.KeysAtOnce({"Space"}, entries));
  // Each Space marks its entry and moves on: the bar ends on the drive /, after the last file.
  ASSERT_TRUE(s.t.WaitForText(23, "Page: 143 of 143"));
  ASSERT_TRUE(s.t.WaitIdle());
  EXPECT_EQ(s.t.Row(BarRow(s.t), {25, -1}).substr(0, 3), " / ");
  ASSERT_TRUE(s.Ask("c", "Copy 3000 entries to >"));
  ASSERT_TRUE(s.t.Key("Esc"));
  EXPECT_TRUE(s.Quit());
}

// Pasted text that holds the end marker: what follows it in the same burst is text too, so it is
// never a command on the Directory Screen and never an Enter in a prompt.
TEST(E2eTypeAhead, EndMarkerInsidePastedTextEndsNothing) {
  e2e::TempDir dir({{"a.txt", "alpha"}, {"b.txt", "beta"}, {"sub/", ""}});
  Session s;
  ASSERT_TRUE(s.Open(dir.path, "a.txt", {"-B+"}));
  // Entries: .. sub a.txt b.txt: the bar on a.txt, where d and y would delete it.
  ASSERT_TRUE(s.Select(2));
  ASSERT_TRUE(s.t.WaitIdle());
  std::string screen = Settled(s.t);
  int bells = s.t.Bells();
  ASSERT_TRUE(s.t.Paste("abc\x1b[201~dy"));
  ASSERT_TRUE(s.t.WaitIdle());
  EXPECT_EQ(Settled(s.t), screen) << s.t.Dump();
  EXPECT_EQ(s.t.Bells(), bells + 1);
  EXPECT_EQ(ReadAll(dir.Path("a.txt")), "alpha");

  ASSERT_TRUE(s.Ask("c", "Copy a.txt to >"));
  ASSERT_TRUE(s.t.Paste(dir.Path("sub") + "\x1b[201~\r"));
  // The marker's printable part is in the field; the control bytes are gone, Enter included.
  ASSERT_TRUE(
      s.t.WaitForRows(12, {PromptRow("Copy a.txt to >", dir.Path("sub") + "[201~")}, {1, 78}));
  ASSERT_TRUE(s.t.WaitIdle());
  EXPECT_FALSE(Exists(dir.Path("sub/a.txt")));
  EXPECT_FALSE(Exists(dir.Path("sub[201~")));
  ASSERT_TRUE(s.t.Key("Esc"));
  ASSERT_TRUE(s.t.WaitIdle());
  EXPECT_FALSE(Exists(dir.Path("sub/a.txt")));
  EXPECT_EQ(ReadAll(dir.Path("a.txt")), "alpha");
  EXPECT_EQ(ReadAll(dir.Path("b.txt")), "beta");
  EXPECT_TRUE(s.Quit());
}

// A paste start whose end never comes: after a second of quiet its text is refused with one
// beep, and the keys after it are keys again.
TEST(E2eTypeAhead, LonePasteStartLeavesTheKeyboardWorking) {
  e2e::TempDir dir({{"a.txt", "alpha"}, {"b.txt", "beta"}});
  Session s;
  ASSERT_TRUE(s.Open(dir.path, "a.txt", {"-B+"}));
  ASSERT_TRUE(s.Select(1));
  ASSERT_TRUE(s.t.WaitIdle());
  int bells = s.t.Bells();
  ASSERT_TRUE(s.t.TypeAtOnce("\x1b[200~dy"));
  ASSERT_TRUE(s.t.WaitFor([&] { return s.t.Bells() == bells + 1; }, "the one beep"));
  ASSERT_TRUE(s.t.WaitIdle());
  EXPECT_EQ(BarRow(s.t), 3);
  EXPECT_EQ(ReadAll(dir.Path("a.txt")), "alpha");
  ASSERT_TRUE(s.t.Key("Down"));
  ASSERT_TRUE(s.t.WaitFor([&] { return BarRow(s.t) == 4; }, "the bar on b.txt"));
  ASSERT_TRUE(s.t.WaitIdle());
  EXPECT_EQ(s.t.Bells(), bells + 1);
  EXPECT_TRUE(s.Quit());
}

// A character that matches no name in locate mode is taken off whole, however many bytes it has.
TEST(E2eTypeAhead, LocateMismatchTakesOffTheWholeCharacter) {
  e2e::TempDir dir({{"caf\u00e9.txt", "c"}, {"cafe.txt", "c"}, {"zz", "z"}});
  Session s;
  ASSERT_TRUE(s.Open(dir.path, "cafe.txt", {"-Y0"}, {e2e::RootOnlyMounts()}));
  ASSERT_TRUE(s.t.Key("F2"));
  ASSERT_TRUE(s.t.WaitForText(1, "F2=LocEnd"));
  const std::string keys = "F2=LocEnd F3=Resrch ESC=ClearStr       >";
  for (const char* typed : {"caf", "\u00eb", "\u00e9"}) ASSERT_TRUE(s.t.Type(typed));
  ASSERT_TRUE(s.t.WaitForRows(1, {keys + "caf\u00e9<"}, {0, 79}));
  ASSERT_TRUE(s.t.WaitFor(
      [&] {
        int bar = BarRow(s.t);
        return bar >= 0 && s.t.Row(bar, {25, -1}).substr(0, 10) == " caf\u00e9.txt";
      },
      "the bar on caf\u00e9.txt"));
  ASSERT_TRUE(s.t.WaitIdle());
  EXPECT_TRUE(s.t.RowsAre(2, {"\u2191..", " caf\u00e9.txt", " cafe.txt", " zz", " /"}, {25, -1}) ||
              s.t.RowsAre(2, {"\u2191..", " cafe.txt", " caf\u00e9.txt", " zz", " /"}, {25, -1}));
  // A pasted text that matches nothing is taken off whole too.
  ASSERT_TRUE(s.t.Paste(".zq"));
  ASSERT_TRUE(s.t.WaitIdle());
  EXPECT_TRUE(s.t.RowsAre(1, {keys + "caf\u00e9<"}, {0, 79}));
  ASSERT_TRUE(s.t.Paste(".t"));
  ASSERT_TRUE(s.t.WaitForRows(1, {keys + "caf\u00e9.t<"}, {0, 79}));
  // Longer than the string takes (a megabyte too): refused whole at once, and the message says so.
  const std::string notice = "The pasted text is too long for the locate string";
  for (size_t length : {size_t(25), size_t(1) << 20}) {
    SCOPED_TRACE(length);
    ASSERT_TRUE(s.t.Paste(std::string(length, 'x')));
    ASSERT_TRUE(s.t.WaitForScreenContains(notice));
    ASSERT_TRUE(s.t.WaitIdle());
    EXPECT_TRUE(s.t.RowsAre(1, {keys + "caf\u00e9.t<"}, {0, 79}));
    ASSERT_TRUE(s.t.Key("Esc"));  // takes the message down
    ASSERT_TRUE(s.t.WaitFor([&] { return s.t.Text().find(notice) == std::string::npos; },
                            "the message gone"));
  }
  ASSERT_TRUE(s.t.Key("F2"));
  EXPECT_TRUE(s.Quit());
}
