// The Directory Screen driven through a real terminal: light-bar moves over columns and pages,
// marks, locate mode, the directory history, and a file viewed from the listing.
#include <gtest/gtest.h>

#include <string>

#include "harness.h"

namespace {
constexpr uint8_t kMarkColor = 0x4F;  // the default light-bar colour

// The names under the light bar: the text of the row's cells that carry the bar's colour.
std::string BarText(e2e::Terminal& t) {
  for (int r = 2; r < t.Rows() - 2; ++r) {
    std::string text;
    for (int c = 0; c < t.Cols(); ++c)
      if (t.CellAt(r, c).attr == kMarkColor) text += t.CellAt(r, c).Utf8();
    if (!text.empty()) return text;
  }
  return "";
}

bool BarOn(e2e::Terminal& t, const std::string& name) {
  return t.WaitFor([&] { return BarText(t).find(name) != std::string::npos; },
                   "light bar on " + name);
}

// Thirty files in a 10-row terminal with two FAT columns: twelve entries a page, so the
// listing of "..", f01 to f30 and the one drive "/" (a mount table of the root alone) has three
// pages.
struct Pages {
  e2e::TempDir dir;
  e2e::Terminal t;
  explicit Pages(const std::string& extra = "") {
    for (int i = 1; i <= 30; ++i) {
      char name[8];
      snprintf(name, sizeof name, "f%02d", i);
      dir.Add(name, "x");
    }
    e2e::StartOptions o;
    o.rows = 10;
    o.env = {e2e::RootOnlyMounts()};
    o.args = {"-D2", "-F", "-P0", "-B"};
    if (!extra.empty()) o.args.push_back(extra);
    o.args.push_back(dir.path);
    EXPECT_TRUE(t.Start(o));
    EXPECT_TRUE(t.WaitForText(8, "Page: 1 of 3"));
  }
};

TEST(E2eDirScreen, MovesOverColumnsAndPages) {
  Pages p;
  e2e::Terminal& t = p.t;
  ASSERT_TRUE(BarOn(t, ".."));
  EXPECT_EQ(t.CellAt(2, 0).attr, kMarkColor);
  ASSERT_TRUE(t.Key("Right"));  // the next column, same row
  ASSERT_TRUE(BarOn(t, "f06"));
  EXPECT_EQ(t.CellAt(2, 40).attr, kMarkColor);
  ASSERT_TRUE(t.Key("Right"));  // from the page's last column: the next entry
  ASSERT_TRUE(BarOn(t, "f07"));
  EXPECT_EQ(t.CellAt(3, 40).attr, kMarkColor);
  ASSERT_TRUE(t.Key("PgDn"));
  ASSERT_TRUE(t.WaitForText(8, "Page: 2 of 3"));
  ASSERT_TRUE(BarOn(t, "f12"));
  ASSERT_TRUE(t.Key("PgDn"));
  ASSERT_TRUE(t.WaitForText(8, "Page: 3 of 3"));
  ASSERT_TRUE(BarOn(t, "f24"));
  // Page 3: f24 to f29 in the first column, f30 and / in the second. From below the second
  // column's last entry, Right goes to that last entry.
  ASSERT_TRUE(t.Keys({"Down", "Down", "Down"}));
  ASSERT_TRUE(BarOn(t, "f27"));
  ASSERT_TRUE(t.Key("Right"));
  ASSERT_TRUE(BarOn(t, "/"));
  EXPECT_EQ(t.CellAt(3, 40).attr, kMarkColor);
  int bells = t.Bells();
  ASSERT_TRUE(t.Key("Down"));  // the last entry: a beep, no move
  ASSERT_TRUE(t.WaitFor([&] { return t.Bells() > bells; }, "limit beep"));
  ASSERT_TRUE(t.WaitIdle());  // the bar is where it was once the key is handled
  EXPECT_TRUE(BarOn(t, "/"));
  ASSERT_TRUE(t.Key("PgDn"));  // on the last entry PgDn does not move either
  ASSERT_TRUE(t.WaitIdle());
  EXPECT_TRUE(BarOn(t, "/"));
  EXPECT_EQ(t.Row(8).substr(0, 12), "Page: 3 of 3");
  ASSERT_TRUE(t.Key("Alt+L"));  // LoopList: Down wraps to the first entry
  ASSERT_TRUE(t.WaitFor([&] { return t.Row(0).substr(75, 1) == "L"; }, "option letter L"));
  ASSERT_TRUE(t.Key("Down"));
  ASSERT_TRUE(t.WaitForText(8, "Page: 1 of 3"));
  ASSERT_TRUE(BarOn(t, ".."));
  ASSERT_TRUE(t.Key("Up"));
  ASSERT_TRUE(t.WaitForText(8, "Page: 3 of 3"));
  ASSERT_TRUE(BarOn(t, "/"));
  ASSERT_TRUE(t.Type("3"));  // three columns keep the entry: now page 2 of two
  ASSERT_TRUE(t.WaitForText(8, "Page: 2 of 2"));
  ASSERT_TRUE(BarOn(t, "/"));
  ASSERT_TRUE(t.Key("F10"));
  EXPECT_EQ(t.WaitExit().code, 0);
}

TEST(E2eDirScreen, MarksAndTheirRefusal) {
  Pages p;
  e2e::Terminal& t = p.t;
  ASSERT_TRUE(t.Key("Space"));  // on ".."
  ASSERT_TRUE(t.WaitForScreenContains("Current entry cannot be marked"));
  ASSERT_TRUE(BarOn(t, ".."));  // the bar did not move
  ASSERT_TRUE(t.Key("Esc"));    // only takes the message away
  ASSERT_TRUE(t.WaitFor([&] { return t.Text().find("cannot be marked") == std::string::npos; },
                        "message gone"));
  EXPECT_TRUE(t.WaitForText(8, "Page: 1 of 3"));
  ASSERT_TRUE(t.Keys({"Down", "Space"}));  // marks f01 and moves on
  ASSERT_TRUE(BarOn(t, "f02"));
  EXPECT_EQ(t.CellAt(3, 8).Utf8(), "\u221A");
  EXPECT_EQ(t.CellAt(3, 8).attr, 0x9F);  // the text colour with its blink bit
  ASSERT_TRUE(t.Key("Ctrl+Space"));      // toggles all: f01 off, every other file on
  ASSERT_TRUE(t.WaitFor([&] { return t.CellAt(4, 8).Utf8() == "\u221A"; }, "f02 marked"));
  EXPECT_EQ(t.CellAt(3, 8).Utf8(), " ");
  EXPECT_EQ(t.CellAt(2, 9).Utf8(), " ");  // ".." stays unmarked
  ASSERT_TRUE(t.Key("End"));
  ASSERT_TRUE(BarOn(t, "/"));
  EXPECT_EQ(t.CellAt(2, 8).Utf8(), "\u221A");  // f24
  ASSERT_TRUE(t.Key("Ins"));
  ASSERT_TRUE(t.WaitForScreenContains("Current entry cannot be marked"));
  ASSERT_TRUE(t.Key("Alt+Del"));  // any key takes the message away, then does its work
  ASSERT_TRUE(t.WaitFor([&] { return t.CellAt(2, 8).Utf8() == " "; }, "f24 unmarked"));
  ASSERT_TRUE(t.Key("F10"));
  EXPECT_EQ(t.WaitExit().code, 0);
}

e2e::StartOptions LocateStart(const e2e::TempDir& dir, const std::string& timeout) {
  e2e::StartOptions o;
  o.args = {"-D2", "-P0", timeout, dir.path};
  return o;
}

TEST(E2eDirScreen, LocateModeFindsByTheStartOfTheName) {
  e2e::TempDir dir({{"alpha", "a"}, {"alpine", "b"}, {"README.TXT", "c"}, {"beta", "d"}});
  e2e::Terminal t;
  ASSERT_TRUE(t.Start(LocateStart(dir, "-Y0")));
  ASSERT_TRUE(t.WaitForScreenContains("F2=LocStart"));
  ASSERT_TRUE(t.Key("F2"));
  ASSERT_TRUE(t.WaitForText(1, "F2=LocEnd F3=Resrch ESC=ClearStr"));
  EXPECT_EQ(t.Row(0).substr(78, 1), "S");
  ASSERT_TRUE(t.Type("rea"));
  ASSERT_TRUE(BarOn(t, "README.TXT"));
  ASSERT_TRUE(t.WaitFor([&] { return t.Row(1).substr(39, 6) == ">rea< "; }, "string rea"));
  ASSERT_TRUE(t.Key("Esc"));  // empties the string, no history step
  ASSERT_TRUE(t.WaitFor([&] { return t.Row(1).substr(39, 2) == "><"; }, "empty string"));
  ASSERT_TRUE(t.Type("al"));
  ASSERT_TRUE(BarOn(t, "alpha"));
  ASSERT_TRUE(t.Key("F3"));  // the next match after the current entry
  ASSERT_TRUE(BarOn(t, "alpine"));
  ASSERT_TRUE(t.Key("F3"));  // and round again
  ASSERT_TRUE(BarOn(t, "alpha"));
  ASSERT_TRUE(t.Key("Esc"));
  // Case-sensitive: no name starts with a small r, so the r is dropped again with a beep.
  ASSERT_TRUE(t.Key("Alt+C"));
  ASSERT_TRUE(t.WaitFor([&] { return t.Row(0).substr(77, 1) == "C"; }, "option letter C"));
  ASSERT_TRUE(t.WaitIdle());
  const std::string before = t.Text();
  const int bells = t.Bells();
  ASSERT_TRUE(t.Type("r"));
  ASSERT_TRUE(t.WaitIdle());  // the r handled: nothing on the screen may have changed
  EXPECT_EQ(t.Text(), before) << t.Dump();
  EXPECT_EQ(t.Row(1).substr(39, 2), "><");
  EXPECT_TRUE(BarOn(t, "alpha"));
  EXPECT_EQ(t.Bells(), bells + 1);
  ASSERT_TRUE(t.Type("R"));
  ASSERT_TRUE(BarOn(t, "README.TXT"));
  // Switches still work, F10 only beeps.
  std::string beep = t.Row(0).substr(71, 1);
  ASSERT_TRUE(t.Key("Alt+B"));
  ASSERT_TRUE(t.WaitFor([&] { return t.Row(0).substr(71, 1) != beep; }, "beep switched"));
  ASSERT_TRUE(t.Key("F10"));
  ASSERT_TRUE(t.WaitIdle());
  EXPECT_EQ(t.Row(0).substr(78, 1), "S");
  // Alt+O is refused here; the keyboard must still answer afterwards.
  ASSERT_TRUE(t.Key("Alt+O"));
  ASSERT_TRUE(t.Key("F2"));  // leaves locate mode
  ASSERT_TRUE(t.WaitForText(1, "F1=Help F2=LocStart F10=Bye"));
  EXPECT_EQ(t.Row(0).substr(78, 1), "s");
  ASSERT_TRUE(t.Key("F10"));
  EXPECT_EQ(t.WaitExit().code, 0);
}

TEST(E2eDirScreen, LocateModeTimesOut) {
  e2e::TempDir dir({{"alpha", "a"}});
  e2e::Terminal t;
  ASSERT_TRUE(t.Start(LocateStart(dir, "-Y1")));
  ASSERT_TRUE(t.WaitForScreenContains("F2=LocStart"));
  ASSERT_TRUE(t.Key("F2"));
  ASSERT_TRUE(t.WaitForText(1, "F2=LocEnd"));
  ASSERT_TRUE(t.Type("a"));
  ASSERT_TRUE(BarOn(t, "alpha"));
  // A second without a key ends it and brings the normal key bar back.
  ASSERT_TRUE(t.WaitForText(1, "F1=Help F2=LocStart F10=Bye"));
  EXPECT_EQ(t.Row(0).substr(78, 1), "s");
  ASSERT_TRUE(t.Key("F10"));
  EXPECT_EQ(t.WaitExit().code, 0);
}

std::string DirLine(e2e::Terminal& t) {
  return t.Row(t.Rows() - 2);
}

bool InDir(e2e::Terminal& t, const std::string& tail) {
  return t.WaitFor(
      [&] {
        std::string line = DirLine(t);
        size_t end = line.find_last_not_of(" \u2193");
        return end != std::string::npos && line.substr(0, end + 1).size() >= tail.size() &&
               line.substr(end + 1 - tail.size(), tail.size()) == tail;
      },
      "directory ending in " + tail);
}

TEST(E2eDirScreen, HistoryGoesBackThroughTheDirectories) {
  e2e::TempDir dir({{"one/two/three/", ""}});
  e2e::Terminal t;
  e2e::StartOptions o;
  o.args = {"-D2", "-P0", dir.path};
  ASSERT_TRUE(t.Start(o));
  std::string base = dir.path.substr(dir.path.rfind('/') + 1);
  ASSERT_TRUE(InDir(t, base));
  ASSERT_TRUE(t.Keys({"Down", "Enter"}));  // into one
  ASSERT_TRUE(InDir(t, "/one"));
  ASSERT_TRUE(t.Keys({"Down", "Enter"}));  // into two
  ASSERT_TRUE(InDir(t, "/two"));
  ASSERT_TRUE(t.Keys({"Home", "Enter"}));  // ".." back up to one: recorded again
  ASSERT_TRUE(InDir(t, "/one"));
  ASSERT_TRUE(t.Key("Esc"));
  ASSERT_TRUE(InDir(t, "/two"));
  ASSERT_TRUE(t.Key("Esc"));
  ASSERT_TRUE(InDir(t, "/one"));
  ASSERT_TRUE(t.Key("Esc"));
  ASSERT_TRUE(InDir(t, base));
  int bells = t.Bells();
  ASSERT_TRUE(t.Key("Esc"));
  ASSERT_TRUE(t.WaitForScreenContains("No more directories in history"));
  EXPECT_GT(t.Bells(), bells);
  EXPECT_TRUE(InDir(t, base));
  ASSERT_TRUE(t.Key("F10"));
  EXPECT_EQ(t.WaitExit().code, 0);
}

TEST(E2eDirScreen, EnterOnAFileAndBackToTheSamePage) {
  e2e::TempDir dir;
  for (int i = 1; i <= 30; ++i) {
    char name[12];
    snprintf(name, sizeof name, "g%02d.txt", i);
    dir.Add(name, std::string("contents of ") + name + "\n");
  }
  e2e::Terminal t;
  e2e::StartOptions o;
  o.rows = 10;
  o.args = {"-D2", "-P0", dir.path};
  ASSERT_TRUE(t.Start(o));
  ASSERT_TRUE(t.WaitForText(8, "Page: 1 of"));
  ASSERT_TRUE(t.Keys({"PgDn", "Down"}));
  ASSERT_TRUE(t.WaitForText(8, "Page: 2 of"));
  ASSERT_TRUE(BarOn(t, "g07.txt"));
  ASSERT_TRUE(t.Key("Enter"));
  ASSERT_TRUE(t.WaitForScreenContains("contents of g07.txt"));
  ASSERT_TRUE(t.Key("Esc"));
  ASSERT_TRUE(t.WaitForText(8, "Page: 2 of"));
  ASSERT_TRUE(BarOn(t, "g07.txt"));
  ASSERT_TRUE(t.Key("F10"));
  EXPECT_EQ(t.WaitExit().code, 0);
}

TEST(E2eDirScreen, AltFSwitchesBetweenTheViews) {
  e2e::TempDir dir({{"sub/", ""}, {"file.txt", "12345"}});
  e2e::Terminal t;
  e2e::StartOptions o;
  o.args = {"-D1", "-P0", dir.path};
  ASSERT_TRUE(t.Start(o));
  // The IFS view: the size field at 22, the name from 32.
  ASSERT_TRUE(t.WaitFor([&] { return t.Row(4).substr(22, 7) == "      5"; }, "IFS size"));
  EXPECT_EQ(t.Row(4).substr(32, 8), "file.txt");
  ASSERT_TRUE(t.Key("Alt+F"));
  // The FAT view of one column: name, mark, extension, then the size at 12.
  ASSERT_TRUE(
      t.WaitFor([&] { return t.Row(4).substr(0, 19) == "file     txt      5"; }, "FAT row"));
  EXPECT_EQ(t.Row(0).substr(73, 1), "F");
  EXPECT_EQ(t.Row(3).substr(0, 3), "\u2193");  // the way down into sub
  ASSERT_TRUE(t.Key("F10"));
  EXPECT_EQ(t.WaitExit().code, 0);
}
}  // namespace

namespace {
TEST(E2eDirScreen, SortCommand) {
  e2e::TempDir dir({{"sub/", ""}, {"b.txt", "12"}, {"a.txt", "1"}});
  e2e::Terminal t;
  e2e::StartOptions o;
  o.args = {"-D4", "-P0", dir.path};
  ASSERT_TRUE(t.Start(o));
  // kfe: "..", sub, then the files by name.
  ASSERT_TRUE(t.WaitFor([&] { return t.Row(5).substr(10, 5) == "b.txt"; }, "kfe order"));
  ASSERT_TRUE(t.Type("s"));
  ASSERT_TRUE(t.WaitForScreenContains("Sort by: Kind Fname Ext Size Date Time Attr"));
  ASSERT_TRUE(t.Type("kx"));
  ASSERT_TRUE(t.Key("Enter"));
  ASSERT_TRUE(t.WaitForScreenContains("Invalid character 'x' in sort key string \"kx\""));
  ASSERT_TRUE(t.Key("Esc"));
  // A character beyond ASCII is quoted whole.
  ASSERT_TRUE(t.Type("s"));
  ASSERT_TRUE(t.WaitForScreenContains("Sort by:"));
  ASSERT_TRUE(t.Type("k\u00e9"));
  ASSERT_TRUE(t.Key("Enter"));
  ASSERT_TRUE(t.WaitForScreenContains("Invalid character '\u00e9' in sort key string \"k\u00e9\""));
  ASSERT_TRUE(t.Key("Esc"));
  ASSERT_TRUE(t.Type("s"));
  ASSERT_TRUE(t.WaitForScreenContains("Sort by:"));
  ASSERT_TRUE(t.Type("S"));  // largest first; the directory's size takes part
  ASSERT_TRUE(t.Key("Enter"));
  // The directories' sizes take part as the file system reports them, so only the files'
  // order is certain: the larger first.
  ASSERT_TRUE(t.WaitFor(
      [&] {
        std::string text = t.Text();
        return text.find("b.txt") < text.find("a.txt") && text.find("Sort by") == std::string::npos;
      },
      "size order"));
  ASSERT_TRUE(t.Key("F10"));
  EXPECT_EQ(t.WaitExit().code, 0);
}
}  // namespace

namespace {
// A recorded directory that is gone: its report is shown, and when nothing older is left the
// listing on screen stays the current directory (operations act where the screen says).
TEST(E2eDirScreen, HistoryStepIntoAVanishedDirectoryStaysWhereItWas) {
  e2e::TempDir dir({{"gone/", ""}, {"keep.txt", "k"}});
  e2e::Terminal t;
  e2e::StartOptions o;
  o.args = {"-D2", "-P0", dir.path};
  ASSERT_TRUE(t.Start(o));
  std::string base = dir.path.substr(dir.path.rfind('/') + 1);
  ASSERT_TRUE(InDir(t, base));
  ASSERT_TRUE(t.Keys({"Down", "Enter"}));  // into gone
  ASSERT_TRUE(InDir(t, "/gone"));
  ASSERT_TRUE(t.Keys({"Home", "Enter"}));  // back up: the history holds base, gone, base
  ASSERT_TRUE(InDir(t, base));
  ASSERT_EQ(rmdir(dir.Path("gone").c_str()), 0);
  ASSERT_TRUE(t.Key("Esc"));
  ASSERT_TRUE(t.WaitForScreenContains("No more directories in history"));
  EXPECT_TRUE(InDir(t, base));
  ASSERT_TRUE(t.Key("Esc"));    // the message
  ASSERT_TRUE(t.Key("Alt+R"));  // a fresh read lists the same directory
  ASSERT_TRUE(t.WaitIdle());
  EXPECT_TRUE(InDir(t, base));
  EXPECT_NE(t.Text().find("keep"), std::string::npos);
  ASSERT_TRUE(t.Key("F10"));
  EXPECT_EQ(t.WaitExit().code, 0);
}

// The listed directory is gone as well: the screen is read again where the program now stands,
// rather than showing entries of a directory it is no longer in.
TEST(E2eDirScreen, HistoryStepWithTheListedDirectoryGoneReadsAgain) {
  e2e::TempDir dir({{"a/b/", ""}, {"a/b/inner.txt", "i"}});
  e2e::Terminal t;
  e2e::StartOptions o;
  o.args = {"-D2", "-P0", dir.Path("a")};
  ASSERT_TRUE(t.Start(o));
  ASSERT_TRUE(InDir(t, "/a"));
  ASSERT_TRUE(t.Keys({"Down", "Enter"}));  // into b
  ASSERT_TRUE(InDir(t, "/b"));
  ASSERT_TRUE(t.WaitForScreenContains("inner.txt"));
  ASSERT_EQ(unlink(dir.Path("a/b/inner.txt").c_str()), 0);
  ASSERT_EQ(rmdir(dir.Path("a/b").c_str()), 0);
  ASSERT_EQ(rmdir(dir.Path("a").c_str()), 0);
  ASSERT_TRUE(t.Key("Esc"));
  ASSERT_TRUE(t.WaitForScreenContains("No more directories in history"));
  EXPECT_TRUE(InDir(t, "Dir : /"));
  EXPECT_EQ(t.Text().find("inner.txt"), std::string::npos);
  ASSERT_TRUE(t.Key("F10"));
  EXPECT_EQ(t.WaitExit().code, 0);
}
}  // namespace
