// vantrex.exe under Wine in a pseudo-terminal: Wine's console draws the program's own screen
// buffer through the terminal, and turns the terminal's key sequences into console input records.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "harness.h"

namespace {
// The first start of Wine in a fresh prefix sets the prefix up: slow.
constexpr e2e::Millis kStartTimeout{90000};

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// A key that is lost (the program has no type-ahead, and under Wine the harness cannot see when
// it waits: every wait is a read of the wine server's pipe) is typed again, once a second, until
// its effect shows. Only for keys that may safely arrive twice.
bool PressUntil(e2e::Terminal& t, const std::string& bytes, const std::function<bool()>& done,
                std::string_view what) {
  auto last = std::chrono::steady_clock::now() - e2e::Millis(5000);
  return t.WaitFor(
      [&] {
        if (done()) return true;
        if (std::chrono::steady_clock::now() - last > e2e::Millis(1000)) {
          t.WriteRaw(bytes);
          last = std::chrono::steady_clock::now();
        }
        return false;
      },
      what, e2e::Millis(30000));
}

e2e::StartOptions WineOptions(std::vector<std::string> args, const std::string& cwd) {
  e2e::StartOptions options;
  options.args = {VANTREX_EXE};
  for (std::string& a : args) options.args.push_back(a);
  options.env = {"TERM=xterm", "WINEDEBUG=-all"};
  options.cwd = cwd;
  // A Wine thread waits for the wine server by reading its reply pipe.
  options.idleSyscalls = e2e::PollSyscalls();
  options.idleSyscalls.push_back(__NR_read);
  options.idleSyscalls.push_back(__NR_futex);
  // Wine writes its prefix and its server's directory (the server may start in here).
  const char* prefix = getenv("WINEPREFIX");
  const char* home = getenv("HOME");
  options.writable.push_back(prefix && *prefix ? prefix
                                               : std::string(home ? home : "/root") + "/.wine");
  const std::string server = "/tmp/.wine-" + std::to_string(getuid());
  mkdir(server.c_str(), 0700);
  options.writable.push_back(server);
  return options;
}

TEST(W32Smoke, DirectoryFileSearchAndExit) {
  e2e::TempDir dir(
      {{"NOTES.TXT", "first line\r\nsecond line\r\nthe needle is here\r\nlast\r\n"}, {"SUB/", ""}});
  e2e::Terminal t;
  ASSERT_TRUE(t.Start(WineOptions({"/P0"}, dir.path)));
  ASSERT_TRUE(t.WaitForText(1, "F1=Help F2=LocStart F10=Bye", kStartTimeout));
  EXPECT_TRUE(t.WaitForText(0, "Arc aTtr Copy Del Edit eXec mKdir Move sPec Ren Sort tOuch"));
  // Directories first, then files; the drives after them.
  ASSERT_TRUE(t.WaitForText(4, "NOTES.TXT"));
  // The arrow of ".." is the control byte 0x18: drawn as its glyph, never sent as a control.
  EXPECT_NE(t.Row(2).find("<dir>   \u2191.."), std::string::npos) << t.Dump();
  EXPECT_EQ(t.Raw().find('\x18'), std::string::npos);
  EXPECT_NE(t.Row(3).find("<dir>   \u2193SUB"), std::string::npos) << t.Dump();
  EXPECT_NE(t.Row(4).find("51   NOTES.TXT"), std::string::npos) << t.Dump();
  EXPECT_NE(t.Text().find("<drv>"), std::string::npos) << t.Dump();
  EXPECT_NE(t.Row(23).find("Page: 1 of 1"), std::string::npos) << t.Dump();

  ASSERT_TRUE(t.Keys({"Down", "Down"}));
  ASSERT_TRUE(t.Key("Enter"));
  ASSERT_TRUE(t.WaitForText(1, "F1=Help F2=Srch F3=Resrch F10=Bye"));
  ASSERT_TRUE(t.WaitForText(23, "1 of 4"));  // the line count, made in the background
  EXPECT_TRUE(t.WaitForScreenContains("the needle is here"));

  ASSERT_TRUE(t.Key("F2"));
  ASSERT_TRUE(t.WaitForScreenContains("Case-insensitive search>"));
  ASSERT_TRUE(t.Type("needle"));
  ASSERT_TRUE(t.Key("Enter"));
  ASSERT_TRUE(t.WaitForScreenContains("Text \"NEEDLE\" found"));
  EXPECT_EQ(t.Row(23).substr(0, 2), "3 ") << t.Dump();  // the page starts at the found line

  ASSERT_TRUE(t.Key("Esc"));  // the held message goes first
  ASSERT_TRUE(t.Key("Esc"));
  ASSERT_TRUE(t.WaitForText(1, "F1=Help F2=LocStart F10=Bye"));
  ASSERT_TRUE(t.Key("F10"));
  e2e::ExitStatus status = t.WaitExit(e2e::Millis(30000));
  ASSERT_TRUE(status.done) << t.Dump();
  EXPECT_EQ(status.code, 0);
  EXPECT_TRUE(t.CursorVisible()) << "the cursor shown again after the exit";
}

// The message box's middle row with a centred text (of characters one column wide).
std::string Box(const std::string& text) {
  size_t columns = 0;
  for (unsigned char c : text) columns += (c & 0xC0) != 0x80;
  size_t front = (76 - columns) / 2;
  return "\u2502" + std::string(front, ' ') + text + std::string(76 - columns - front, ' ') +
         "\u2502";
}

// F10 until the program is gone (a zombie): a key lost in Wine's console is typed again.
bool EndWithF10(e2e::Terminal& t) {
  const std::string stat = "/proc/" + std::to_string(t.Pid()) + "/stat";
  return PressUntil(
      t, "\x1b[21~",
      [&] {
        std::string state = ReadFile(stat);
        size_t close = state.rfind(')');
        return close == std::string::npos || state.compare(close + 2, 1, "Z") == 0;
      },
      "the program ending after F10");
}

// End reaches the file's last line and Home its first, by the sequences Wine's console turns into
// key records (tmux's ESC[4~ and ESC[1~ it turns into an empty record, which no program can read).
TEST(W32Smoke, EndReachesTheLastLineAndHomeTheFirst) {
  std::string text;
  for (int i = 1; i <= 100; ++i) text += "line " + std::to_string(i) + "\r\n";
  e2e::TempDir dir({{"LONG.TXT", text}});
  e2e::Terminal t;
  ASSERT_TRUE(t.Start(WineOptions({"/P0", "LONG.TXT"}, dir.path)));
  ASSERT_TRUE(t.WaitForText(1, "F1=Help F2=Srch F3=Resrch F10=Bye", kStartTimeout));
  ASSERT_TRUE(t.WaitForText(23, "1 of 100"));
  ASSERT_TRUE(t.Key("End"));
  ASSERT_TRUE(t.WaitForText(23, "81 of 100 "));
  // Wine's console sends the changed cells in its own order: the page is waited for.
  EXPECT_TRUE(t.WaitFor(
      [&] { return t.Row(2).rfind("line 81 ", 0) == 0 && t.Row(21).rfind("line 100 ", 0) == 0; },
      "the last page's lines"));
  ASSERT_TRUE(t.Key("Home"));
  EXPECT_TRUE(t.WaitFor(
      [&] { return t.Row(23).rfind("1 of 100 ", 0) == 0 && t.Row(2).rfind("line 1 ", 0) == 0; },
      "the first page"));
  ASSERT_TRUE(EndWithF10(t));
}

// A gzip file is viewed as its text by the program as built, zlib inside it (the fresh prefix has
// no zlib1.dll): the status row's format and both sizes, the text's lines at End and Home, its own
// bytes on Alt+Z.
TEST(W32Smoke, GzipFileIsViewedAsItsText) {
  std::string text;
  for (int i = 1; i <= 100; ++i) text += "line " + std::to_string(i) + "\r\n";
  e2e::TempDir dir({{"TEXT.TXT", text}});
  ASSERT_EQ(std::system(("cd '" + dir.path + "' && gzip -c TEXT.TXT > LOG.GZ").c_str()), 0);
  struct stat st {};
  ASSERT_EQ(stat(dir.Path("LOG.GZ").c_str(), &st), 0);
  ASSERT_LT(st.st_size, 1000);
  std::string shown = "Z:" + dir.path + "\\LOG.GZ";
  for (char& c : shown)
    if (c == '/') c = '\\';
  const auto status = [&](const std::string& position) {
    std::string row = position;
    row.resize(17, ' ');
    row += "1    File: " + shown;
    const std::string mark =
        " gzip " + std::to_string(st.st_size) + " B \u2192 " + std::to_string(text.size()) + " B ";
    row.resize(80 - (mark.size() - 2), ' ');  // the arrow is one cell of three bytes
    return row + mark;
  };
  e2e::Terminal t;
  ASSERT_TRUE(t.Start(WineOptions({"/P0", "LOG.GZ"}, dir.path)));
  ASSERT_TRUE(t.WaitForText(1, "F1=Help F2=Srch F3=Resrch F10=Bye", kStartTimeout));
  ASSERT_TRUE(t.WaitForRows(23, {status("1 of 100")}, {0, 79}));
  EXPECT_TRUE(t.WaitForRows(2, {"line 1", "line 2", "line 3"}, {0, 78}));
  ASSERT_TRUE(t.Key("End"));
  ASSERT_TRUE(t.WaitForRows(23, {status("81 of 100")}, {0, 79}));
  EXPECT_TRUE(t.WaitFor(
      [&] { return t.Row(2).rfind("line 81 ", 0) == 0 && t.Row(21).rfind("line 100 ", 0) == 0; },
      "the last page's lines"));
  ASSERT_TRUE(t.Key("Home"));
  ASSERT_TRUE(t.WaitForRows(23, {status("1 of 100")}, {0, 79}));
  ASSERT_TRUE(t.Key("Alt+Z"));
  ASSERT_TRUE(t.WaitFor([&] { return t.Row(23).find("\u2192") == std::string::npos; },
                        "the file's own bytes, without the mark"));
  EXPECT_TRUE(t.WaitFor([&] { return t.Row(2).rfind("line 1", 0) != 0; }, "the packed bytes"));
  ASSERT_TRUE(EndWithF10(t));
}

// The build has RE2: Alt+R turns the search into a regular expression, which finds its match;
// one RE2 refuses is reported in RE2's own words. The File Screen's help page names the key.
TEST(W32Smoke, RegexSearchWithRe2) {
  e2e::TempDir dir({{"S.LOG", "first line\r\nthe id=1234 here\r\nlast\r\n"}});
  e2e::Terminal t;
  ASSERT_TRUE(t.Start(WineOptions({"/P0", "S.LOG"}, dir.path)));
  ASSERT_TRUE(t.WaitForText(1, "F1=Help F2=Srch F3=Resrch F10=Bye", kStartTimeout));
  ASSERT_TRUE(t.WaitForRows(2, {"first line", "the id=1234 here", "last"}, {0, 79}));
  ASSERT_TRUE(t.Key("Alt+R"));
  ASSERT_TRUE(
      t.WaitForRows(0, {"Goto sPec Quit \\ /" + std::string(48, ' ') + "Opts:BcTwhRUe"}, {0, 79}));
  ASSERT_TRUE(t.Key("F2"));
  ASSERT_TRUE(t.WaitForScreenContains("Case-insensitive regex search>"));
  ASSERT_TRUE(t.Type("id=[0-9]+ h"));
  ASSERT_TRUE(t.Key("Enter"));
  ASSERT_TRUE(t.WaitForRows(12, {Box("Text \"id=[0-9]+ h\" found")}, {1, 78}));
  EXPECT_EQ(t.Row(23).substr(0, 2), "2 ") << t.Dump();  // the page starts at the found line

  ASSERT_TRUE(t.Key("Esc"));
  ASSERT_TRUE(
      t.WaitFor([&] { return t.Text().find("found") == std::string::npos; }, "the message gone"));
  ASSERT_TRUE(t.Key("F2"));
  ASSERT_TRUE(t.WaitForScreenContains("Case-insensitive regex search>"));
  ASSERT_TRUE(t.Type("id=(7"));
  ASSERT_TRUE(t.Key("Enter"));
  ASSERT_TRUE(t.WaitForRows(12, {Box("Invalid regular expression, missing ): id=(7")}, {1, 78}));
  ASSERT_TRUE(t.Key("Esc"));
  ASSERT_TRUE(
      t.WaitFor([&] { return t.Text().find("Invalid") == std::string::npos; }, "the message gone"));

  // The options page first, then the keys of the File Screen.
  ASSERT_TRUE(t.Key("F1"));
  ASSERT_TRUE(t.WaitForScreenContains("(Press a key to continue)"));
  ASSERT_TRUE(t.Key("Space"));
  EXPECT_TRUE(t.WaitForRows(
      0, {"                       VANTREX v1.00 - File Screen Help", "",
          "  Arrows    Up/down/right/left            G    Go to line number or offset",
          "  a-left    Go to column 1                P    New file, dir or wildcard",
          "  Pgup/pgdn Full screen up/down           Q    Quit to next wildcard file",
          "  Home/end  Top/bottom of file            a-B  Beep on/off",
          "  Esc/Enter Exit file                     a-C  Search case sense on/off",
          "  F1        Help                          a-H  Hex display on/off",
          "  F2        Search for text string        a-O  Shell to OS/2 prompt",
          "  F3        Search for text string again  a-T  Tabs on/off",
          "  F10       End program                   a-V  Change video mode",
          "  /         Case-sensitive search         a-W  Line wrapping on/off",
          "  \\         Case-insensitive search       a-R  Regular expression search on/off",
          "  s-F3      Search backward again         F    Follow the file as it grows",
          "  Up/down   Earlier search texts at the search prompt",
          "                                          a-U  UTF-8 text on/off"}));
  ASSERT_TRUE(t.Key("Esc"));
  ASSERT_TRUE(t.WaitForText(1, "F1=Help F2=Srch F3=Resrch F10=Bye"));
  ASSERT_TRUE(EndWithF10(t));
  e2e::ExitStatus status = t.WaitExit(e2e::Millis(30000));
  ASSERT_TRUE(status.done) << t.Dump();
  EXPECT_EQ(status.code, 0);
}

// A Unix name holding "\\" names, to the Win32 calls, a file in a directory: "back\\slash.txt" is
// "slash.txt" in "back". It is listed with the character escaped, and every operation on it is
// refused with the reason, acting neither on it nor on the file that the calls would take.
TEST(W32Smoke, NameTheCallsCannotNameIsRefusedByEveryOperation) {
  e2e::TempDir dir(
      {{"back\\slash.txt", "listed\r\n"}, {"back/slash.txt", "other\r\n"}, {"TGT/", ""}});
  struct stat before[2];
  ASSERT_EQ(stat(dir.Path("back\\slash.txt").c_str(), &before[0]), 0);
  ASSERT_EQ(stat(dir.Path("back/slash.txt").c_str(), &before[1]), 0);
  e2e::Terminal t;
  ASSERT_TRUE(t.Start(WineOptions({"/P0"}, dir.path)));
  ASSERT_TRUE(t.WaitForText(1, "F1=Help F2=LocStart F10=Bye", kStartTimeout));
  const std::string form = "back\u23025Cslash.txt";
  EXPECT_TRUE(t.WaitForRows(
      2, {" <dir>   \u2191..", " <dir>   \u2193back", " <dir>   \u2193TGT", "      8   " + form},
      {16, 40}));
  ASSERT_TRUE(t.WaitFor([&] { return t.CellAt(2, 5).attr != t.CellAt(3, 5).attr; },
                        "the light bar drawn on \"..\""));
  const uint8_t bar = t.CellAt(2, 5).attr;
  ASSERT_TRUE(PressUntil(
      t, "\x1b[B", [&] { return t.CellAt(5, 5).attr == bar; }, "the light bar on the name"));
  // The target's short display form: its last 16 characters.
  std::string target = "Z:" + dir.path + "\\TGT";
  for (char& c : target)
    if (c == '/') c = '\\';
  struct {
    const char* key;     // the command
    std::string prompt;  // its question, empty when there is none
    const char* answer;  // typed, then Enter
    const char* second;  // a second question, answered with its default
    std::string message;
  } cases[] = {
      {"Enter", "", "", "", "Unable to open file ..." + form + ", invalid name"},
      {"d", "", "", "", "Unable to get info for " + form + ", invalid name"},
      {"c", "Copy " + form + " to >", "TGT", "", "Unable copy " + form + " to TGT, invalid name"},
      {"m", "Move " + form + " to target dir >", "TGT", "",
       "Unable move " + form + " to ..." + target.substr(target.size() - 16) + ", invalid name"},
      {"r", "Rename " + form + " to >", "new.txt", "",
       "Unable rename " + form + " to new.txt, invalid name"},
      {"t", "Change " + form + " attributes", "R", "",
       "Unable to get info for " + form + ", invalid name"},
      {"e", "Edit " + form + "? ([Y]/[n])", "", "", "EDIT.COM execute failed, invalid name"},
      {"x", "Enter arguments to " + form + " >", "", "Execute asynchronously?",
       form + " execute failed, invalid name"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    ASSERT_TRUE(std::string(c.key) == "Enter" ? t.Key(c.key) : t.Type(c.key));
    if (!c.prompt.empty()) {
      ASSERT_TRUE(t.WaitForScreenContains(c.prompt));
      if (c.answer[0]) {
        ASSERT_TRUE(t.Type(c.answer));
      }
      ASSERT_TRUE(t.Key("Enter"));
    }
    if (c.second[0]) {
      ASSERT_TRUE(t.WaitForScreenContains(c.second));
      ASSERT_TRUE(t.Key("Enter"));
    }
    EXPECT_TRUE(t.WaitForRows(12, {Box(c.message)}, {1, 78}));
    ASSERT_TRUE(t.Key("Esc"));
    ASSERT_TRUE(t.WaitFor([&] { return t.Row(12).find("invalid name") == std::string::npos; },
                          "the message gone"));
  }
  // Touch leaves its report for the next drawing of the page: the file's time stays.
  ASSERT_TRUE(t.Type("o"));
  ASSERT_TRUE(t.WaitForScreenContains("Enter for current >"));
  ASSERT_TRUE(t.Key("Enter"));
  ASSERT_TRUE(t.WaitFor([&] { return t.Text().find("Enter for current") == std::string::npos; },
                        "the prompt gone"));
  ASSERT_TRUE(EndWithF10(t));
  e2e::ExitStatus status = t.WaitExit(e2e::Millis(30000));
  ASSERT_TRUE(status.done) << t.Dump();
  EXPECT_EQ(status.code, 0);

  EXPECT_EQ(ReadFile(dir.Path("back\\slash.txt")), "listed\r\n");
  EXPECT_EQ(ReadFile(dir.Path("back/slash.txt")), "other\r\n");
  struct stat after[2];
  ASSERT_EQ(stat(dir.Path("back\\slash.txt").c_str(), &after[0]), 0);
  ASSERT_EQ(stat(dir.Path("back/slash.txt").c_str(), &after[1]), 0);
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(after[i].st_mtime, before[i].st_mtime) << i;
    EXPECT_EQ(after[i].st_mode, before[i].st_mode) << i;
  }
  std::set<std::string> left;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.path))
    left.insert(entry.path().string().substr(dir.path.size()));
  EXPECT_EQ(left, (std::set<std::string>{"/TGT", "/back", "/back/slash.txt", "/back\\slash.txt"}));
}

// A resize of the console re-lays the screen at the new size, whole rows: one that sends the
// record of the buffer's new size, and one of the window alone, which sends none. Wine's console on
// a terminal never learns the terminal's new size, so a second program in the same console resizes
// it as a user resizing the window would; the terminal is resized with it.
TEST(W32Smoke, ConsoleResizeRelaysTheScreen) {
  std::string text;
  for (int i = 1; i <= 60; ++i) text += "line " + std::to_string(i) + "\r\n";
  e2e::TempDir dir({{"T.TXT", text}});
  auto windows = [](std::string path) {
    for (char& c : path)
      if (c == '/') c = '\\';
    return "Z:" + path;
  };
  const std::string trigger = dir.Path("RESIZE.NOW");
  e2e::Terminal t;
  e2e::StartOptions start = WineOptions({}, dir.path);
  start.args = {"cmd", "/c",
                "start /b " + windows(RESIZE_EXE) + " " + windows(trigger) + " & " +
                    windows(VANTREX_EXE) + " /P0 T.TXT"};
  start.rows = 43;
  start.cols = 132;
  ASSERT_TRUE(t.Start(start));
  ASSERT_TRUE(t.WaitForText(1, "F1=Help F2=Srch F3=Resrch F10=Bye", kStartTimeout));
  ASSERT_TRUE(t.WaitForText(3, "line 2"));
  // Wine's console sends the cells in its own order: the status row is waited for too.
  EXPECT_TRUE(t.WaitFor([&] { return t.Row(41).rfind("1 of 60", 0) == 0; }, "the status row"))
      << t.Dump();
  auto resize = [&](const char* how, int cols, int rows) {
    std::ofstream(trigger + ".tmp") << how << " " << cols << " " << rows << "\n";
    std::filesystem::rename(trigger + ".tmp", trigger);
  };
  // The bars, the text rows and the scroll bar's ends at the new width and height.
  auto laidOut = [&](int cols, int rows) {
    std::vector<std::string> page = {"Goto sPec Quit \\ /" + std::string(48, ' ') + "Opts:BcTwhrUe",
                                     "F1=Help F2=Srch F3=Resrch F10=Bye"};
    for (int i = 1; i <= rows - 4; ++i) page.push_back("line " + std::to_string(i));
    return t.RowsAre(0, page, {0, cols - 1}) && t.CellAt(2, cols - 1).ch == U'\u2191' &&
           t.CellAt(rows - 3, cols - 1).ch == U'\u2193' &&
           t.Row(rows - 2).substr(0, 7) == "1 of 60";
  };
  t.Resize(30, 100);
  resize("buffer", 100, 30);
  EXPECT_TRUE(t.WaitFor([&] { return laidOut(100, 30); }, "the page at 100 x 30")) << t.Dump();
  // The terminal keeps its size: the console draws the smaller window into its top left.
  resize("window", 90, 28);
  EXPECT_TRUE(t.WaitFor([&] { return laidOut(90, 28); }, "the page at 90 x 28")) << t.Dump();

  std::ofstream(trigger) << "end\n";
  ASSERT_TRUE(t.WaitFor([&] { return !std::filesystem::exists(trigger); }, "the helper gone"));
  ASSERT_TRUE(EndWithF10(t));
  e2e::ExitStatus status = t.WaitExit(e2e::Millis(30000));
  ASSERT_TRUE(status.done) << t.Dump();
  EXPECT_EQ(status.code, 0);
}

// The calls drop a name's trailing dot: "notes." would open "notes". It is listed with the dot
// escaped and refused; "notes" beside it is not touched, and no copy is made.
TEST(W32Smoke, NameWithATrailingDotIsRefused) {
  e2e::TempDir dir({{"notes.", "dotted\r\n"}, {"notes", "plain\r\n"}});
  e2e::Terminal t;
  ASSERT_TRUE(t.Start(WineOptions({"/P0"}, dir.path)));
  ASSERT_TRUE(t.WaitForText(1, "F1=Help F2=LocStart F10=Bye", kStartTimeout));
  const std::string form = "notes\u23022E";
  EXPECT_TRUE(
      t.WaitForRows(2, {" <dir>   \u2191..", "      7   notes", "      8   " + form}, {16, 40}));
  ASSERT_TRUE(t.WaitFor([&] { return t.CellAt(2, 5).attr != t.CellAt(3, 5).attr; },
                        "the light bar drawn on \"..\""));
  const uint8_t bar = t.CellAt(2, 5).attr;
  ASSERT_TRUE(PressUntil(
      t, "\x1b[B", [&] { return t.CellAt(4, 5).attr == bar; }, "the light bar on the name"));
  ASSERT_TRUE(t.Type("c"));
  ASSERT_TRUE(t.WaitForScreenContains("Copy " + form + " to >"));
  ASSERT_TRUE(t.Type("X"));
  ASSERT_TRUE(t.Key("Enter"));
  EXPECT_TRUE(t.WaitForRows(12, {Box("Unable copy " + form + " to X, invalid name")}, {1, 78}));
  ASSERT_TRUE(t.Key("Esc"));
  ASSERT_TRUE(t.WaitFor([&] { return t.Row(12).find("invalid name") == std::string::npos; },
                        "the message gone"));
  ASSERT_TRUE(t.Type("d"));
  EXPECT_TRUE(
      t.WaitForRows(12, {Box("Unable to get info for " + form + ", invalid name")}, {1, 78}));
  ASSERT_TRUE(t.Key("Esc"));
  ASSERT_TRUE(EndWithF10(t));
  EXPECT_EQ(t.WaitExit(e2e::Millis(30000)).code, 0);
  EXPECT_EQ(ReadFile(dir.Path("notes.")), "dotted\r\n");
  EXPECT_EQ(ReadFile(dir.Path("notes")), "plain\r\n");
  EXPECT_FALSE(std::filesystem::exists(dir.Path("X")));
}

TEST(W32Smoke, BadOptionPrintsTheMessageAndEndsWithOne) {
  e2e::TempDir dir;
  e2e::Terminal t;
  ASSERT_TRUE(t.Start(WineOptions({"/Q"}, dir.path)));
  e2e::ExitStatus status = t.WaitExit(kStartTimeout);
  ASSERT_TRUE(status.done) << t.Dump();
  EXPECT_EQ(status.code, 1);
  EXPECT_NE(t.Text().find("Invalid option 'Q' in command line input"), std::string::npos)
      << t.Dump();
}
// --help, /? and --version print and end without opening the Directory Screen, and --version
// does so without any console too (standard input and output not a console).
TEST(W32Smoke, HelpAndVersionPrintAndEnd) {
  e2e::TempDir dir;
  struct {
    const char* arg;
    const char* line;
  } cases[] = {
      {"--version", "VANTREX v1.00"},
      {"--help", "  /1bf    Border b/f colors (0-F)"},
      {"/?", "  /Efile[~op1~optn~]     file = Text editor filespec, default is EDIT.COM"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arg);
    e2e::Terminal t;
    ASSERT_TRUE(t.Start(WineOptions({c.arg}, dir.path)));
    e2e::ExitStatus status = t.WaitExit(kStartTimeout);
    ASSERT_TRUE(status.done) << t.Dump();
    EXPECT_EQ(status.code, 0);
    EXPECT_NE(t.Text().find(c.line), std::string::npos) << t.Dump();
    EXPECT_EQ(t.Text().find("F10=Bye"), std::string::npos) << t.Dump();
  }
  std::string out;
  std::string command = std::string("timeout 60 '") + VANTREX_BINARY + "' '" + VANTREX_EXE +
                        "' --version </dev/null 2>/dev/null";
  if (FILE* p = popen(command.c_str(), "r")) {
    char buf[256];
    for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
    EXPECT_EQ(pclose(p), 0);
  }
  EXPECT_EQ(out, "VANTREX v1.00\n");
}

// Started with no console at all (standard input and output not a console, nothing to
// inherit), the program says that it needs one and ends with status 1 instead of waiting for
// keys that never come.
TEST(W32Smoke, WithoutAConsoleItSaysSoAndEndsWithOne) {
  e2e::TempDir dir;
  std::string out;
  std::string command = "cd '" + dir.path + "' && timeout 60 '" + VANTREX_BINARY + "' '" +
                        VANTREX_EXE + "' /P0 </dev/null 2>/dev/null";
  int status = -1;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buf[256];
    for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
    status = pclose(p);
  }
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 1) << out;
  for (size_t p; (p = out.find('\r')) != std::string::npos;) out.erase(p, 1);
  EXPECT_EQ(out, "\n\nVANTREX needs a console to run in\n\n\n");
}

// A console wider and taller than 80 x 25: the program's buffer takes the whole window, the
// bars reach its right edge and the page its last rows.
TEST(W32Smoke, WiderConsoleIsFilled) {
  e2e::TempDir dir({{"NOTES.TXT", std::string(110, 'n') + "\r\n"}});
  e2e::Terminal t;
  e2e::StartOptions options = WineOptions({"/P0", "/D5"}, dir.path);
  options.rows = 40;
  options.cols = 120;
  ASSERT_TRUE(t.Start(options));
  ASSERT_TRUE(t.WaitForText(38, "Page: 1 of 1", kStartTimeout));
  EXPECT_TRUE(t.WaitForRows(1, {"F1=Help F2=LocStart F10=Bye" + std::string(92, ' ') + "\u2191"}));
  EXPECT_EQ(t.Row(38, {119, 1}), "\u2193") << t.Dump();
  ASSERT_TRUE(t.WaitFor([&] { return t.CellAt(2, 5).attr != t.CellAt(3, 5).attr; },
                        "the light bar drawn on \"..\""));
  const uint8_t bar = t.CellAt(2, 5).attr;
  EXPECT_EQ(t.CellAt(2, 119).attr, bar) << "the light bar runs to the right edge";
  ASSERT_TRUE(PressUntil(
      t, "\x1b[B", [&] { return t.CellAt(3, 5).attr == bar; }, "the light bar on NOTES.TXT"));
  ASSERT_TRUE(t.Key("Enter"));
  // Text rows reach the scroll bar in the last column.
  EXPECT_TRUE(t.WaitForRows(2, {std::string(110, 'n') + std::string(9, ' ') + "\u2191"}, {},
                            e2e::Millis(30000)));
  ASSERT_TRUE(EndWithF10(t));
  e2e::ExitStatus status = t.WaitExit(e2e::Millis(30000));
  ASSERT_TRUE(status.done) << t.Dump();
  EXPECT_EQ(status.code, 0);
}

// The invalid-key beep reaches the terminal (Wine's Beep rings its bell); a video mode that
// the terminal cannot show steps down the ladder to 25 rows, and the console's own record of
// that size change does not set off redraws without end; the command shell runs on the user's
// screen buffer and gives the program's back after "exit".
TEST(W32Smoke, BeepVideoModeAndShell) {
  e2e::TempDir dir({{"A.TXT", "x\r\n"}});
  e2e::Terminal t;
  e2e::StartOptions options = WineOptions({"/P0"}, dir.path);
  options.env.push_back("SHELL=cmd.exe");
  ASSERT_TRUE(t.Start(options));
  ASSERT_TRUE(t.WaitForText(1, "F1=Help F2=LocStart F10=Bye", kStartTimeout));
  int before = t.Bells();
  ASSERT_TRUE(t.Type("J"));  // no command of the Directory Screen
  EXPECT_TRUE(t.WaitFor([&] { return t.Bells() > before; }, "the invalid-key beep"));

  ASSERT_TRUE(t.Key("Alt+V"));
  ASSERT_TRUE(t.WaitForScreenContains("Enter video parameters ([cols,]rows) >"));
  ASSERT_TRUE(t.Type("43"));
  ASSERT_TRUE(t.Key("Enter"));
  ASSERT_TRUE(t.WaitFor([&] { return t.Text().find("Enter video") == std::string::npos; },
                        "the prompt gone"));
  EXPECT_TRUE(t.WaitForText(1, "F1=Help F2=LocStart F10=Bye"));
  EXPECT_TRUE(t.WaitForText(23, "Page: 1 of 1"));
  EXPECT_TRUE(t.WaitForText(24, "space  total"));  // still 25 rows

  // Down until the light bar is on A.TXT: the program is back in its key loop after the redraw.
  ASSERT_TRUE(t.WaitFor([&] { return t.CellAt(2, 5).attr != t.CellAt(3, 5).attr; },
                        "the light bar drawn on \"..\""));
  const uint8_t bar = t.CellAt(2, 5).attr;
  ASSERT_TRUE(PressUntil(
      t, "\x1b[B", [&] { return t.CellAt(3, 5).attr == bar; }, "the light bar on A.TXT"));
  ASSERT_TRUE(t.Key("Alt+o"));  // ESC and a capital O would start a key sequence
  ASSERT_TRUE(t.WaitForScreenContains("To return to VANTREX enter 'exit'", e2e::Millis(30000)));
  ASSERT_TRUE(t.WaitIdle());
  ASSERT_TRUE(t.Type("exit"));
  ASSERT_TRUE(t.Key("Enter"));
  ASSERT_TRUE(t.WaitForText(1, "F1=Help F2=LocStart F10=Bye"));
  EXPECT_TRUE(t.WaitForText(3, "A.TXT"));
  // The screen is back a moment before the program waits for keys again.
  ASSERT_TRUE(EndWithF10(t));
  e2e::ExitStatus status = t.WaitExit(e2e::Millis(30000));
  ASSERT_TRUE(status.done) << t.Dump();
  EXPECT_EQ(status.code, 0);
}
// E starts the editor in a console of its own (one that Wine never draws in the terminal), waits
// for it, and reads the directory again. The stand-in editor writes the arguments it got.
TEST(W32Smoke, EditorGetsTheEntryAsOneArgument) {
  e2e::TempDir dir({{"A&B C.TXT", "text\r\n"}});
  dir.Add("ED.EXE", ReadFile(ECHO_ARGS_EXE));
  e2e::Terminal t;
  ASSERT_TRUE(t.Start(WineOptions({"/P0", "/Eed.exe~-o~out.txt~"}, dir.path)));
  ASSERT_TRUE(t.WaitForText(1, "F1=Help F2=LocStart F10=Bye", kStartTimeout));
  ASSERT_TRUE(t.WaitForText(3, "A&B C.TXT"));
  ASSERT_TRUE(t.Key("Down"));
  ASSERT_TRUE(t.Type("E"));
  ASSERT_TRUE(t.WaitForScreenContains("Edit A&B C.TXT? ([Y]/[n])"));
  ASSERT_TRUE(t.Key("Enter"));
  ASSERT_TRUE(t.WaitForScreenContains("OUT.TXT"));  // the listing was read again
  std::string written = ReadFile(dir.Path("OUT.TXT"));
  for (size_t p; (p = written.find('\r')) != std::string::npos;) written.erase(p, 1);
  EXPECT_EQ(written, "[A&B C.TXT]\n");
  ASSERT_TRUE(t.Key("F10"));
  e2e::ExitStatus status = t.WaitExit(e2e::Millis(30000));
  ASSERT_TRUE(status.done) << t.Dump();
  EXPECT_EQ(status.code, 0);
}
// Names outside the ANSI code page are listed as their characters and open, also when named on
// the command line. A character beyond
// the Basic Multilingual Plane has no console cell: it shows as U+FFFD over its two columns. The
// console's code page is not UTF-8, and still a UTF-8 file shows its characters; Alt+U shows its
// bytes as CP437.
TEST(W32Smoke, NamesOutsideTheCodePageListAndOpen) {
  e2e::TempDir dir({{"\u65e5\u672c.txt", "caf\u00e9 \u65e5\u672c\r\n"},
                    {"\u00e9t\u00e9.txt", "x\r\n"},
                    {"\U0001F600.txt", "x\r\n"}});
  e2e::Terminal t;
  ASSERT_TRUE(t.Start(WineOptions({"/P0"}, dir.path)));
  ASSERT_TRUE(t.WaitForText(1, "F1=Help F2=LocStart F10=Bye", kStartTimeout));
  EXPECT_TRUE(t.WaitForRows(2,
                            {" <dir>   \u2191..", "      3   \u00e9t\u00e9.txt",
                             "     14   \u65e5 \u672c .txt", "      3   \uFFFD .txt"},
                            {16, 40}));
  ASSERT_TRUE(t.WaitFor([&] { return t.CellAt(2, 5).attr != t.CellAt(3, 5).attr; },
                        "the light bar drawn on \"..\""));
  const uint8_t bar = t.CellAt(2, 5).attr;
  ASSERT_TRUE(PressUntil(
      t, "\x1b[B", [&] { return t.CellAt(4, 5).attr == bar; }, "the light bar on the name"));
  ASSERT_TRUE(t.Key("Enter"));
  ASSERT_TRUE(t.WaitForText(1, "F1=Help F2=Srch F3=Resrch F10=Bye"));
  std::string shown = "Z:" + dir.path + "\\\u65e5 \u672c .txt";
  for (char& c : shown)
    if (c == '/') c = '\\';
  const std::string options = "Goto sPec Quit \\ /" + std::string(48, ' ') + "Opts:BcTwhr";
  EXPECT_TRUE(t.WaitForRows(
      0, {options + "Ue", "F1=Help F2=Srch F3=Resrch F10=Bye", "caf\u00e9 \u65e5 \u672c "},
      {0, 79}));
  // Wine's console may draw the status row after the text rows.
  EXPECT_TRUE(t.WaitForRows(23, {"1 of 1           1    File: " + shown}, {0, 79}));
  ASSERT_TRUE(t.Key("Alt+u"));
  EXPECT_TRUE(t.WaitForRows(0,
                            {options + "ue", "F1=Help F2=Srch F3=Resrch F10=Bye",
                             "caf\u251c\u2310 \u00b5\u00f9\u00d1\u00b5\u00a3\u00bc"},
                            {0, 79}));
  ASSERT_TRUE(EndWithF10(t));
  e2e::ExitStatus status = t.WaitExit(e2e::Millis(30000));
  ASSERT_TRUE(status.done) << t.Dump();
  EXPECT_EQ(status.code, 0);

  // Named on the command line, the file opens at once; in the ANSI code page "t\u0151.txt" would
  // be the other file, "to.txt".
  dir.Add("t\u0151.txt", "right\r\n");
  dir.Add("to.txt", "wrong\r\n");
  e2e::Terminal named;
  ASSERT_TRUE(named.Start(WineOptions({"/P0", "t\u0151.txt"}, dir.path)));
  ASSERT_TRUE(named.WaitForText(1, "F1=Help F2=Srch F3=Resrch F10=Bye", kStartTimeout));
  EXPECT_TRUE(named.WaitForRows(2, {"right"}, {0, 79}));
  const std::string other = shown.substr(0, shown.rfind('\\') + 1) + "t\u0151.txt";
  EXPECT_TRUE(named.WaitForRows(23, {"1 of 1           1    File: " + other}, {0, 79}));
  ASSERT_TRUE(EndWithF10(named));
  EXPECT_EQ(named.WaitExit(e2e::Millis(30000)).code, 0);
}

// Wine's console keeps an emoji written as its surrogate pair in a double-width cell pair (what
// the program asks before its first frame), yet draws each cell onto the terminal alone: the
// halves arrive as U+FFFD twice. So where the console is drawn cell by cell the program sends
// U+FFFD and a blank, and the emoji keeps its two columns.
TEST(W32Smoke, EmojiPairIsKeptButDrawnCellByCell) {
  e2e::TempDir dir;
  e2e::Terminal t;
  e2e::StartOptions start = WineOptions({}, dir.path);
  start.args = {CELL_PROBE_EXE};
  ASSERT_TRUE(t.Start(start));
  EXPECT_TRUE(t.WaitForRows(0, {"A\uFFFD\uFFFDB", "A\uFFFD B", ""}, {}, kStartTimeout));
  ASSERT_TRUE(PressUntil(
      t, "x",
      [&] {
        std::string state = ReadFile("/proc/" + std::to_string(t.Pid()) + "/stat");
        size_t close = state.rfind(')');
        return close == std::string::npos || state.compare(close + 2, 1, "Z") == 0;
      },
      "the probe ending after a key"));
  e2e::ExitStatus status = t.WaitExit(e2e::Millis(30000));
  ASSERT_TRUE(status.done) << t.Dump();
  EXPECT_EQ(status.code, 0) << "the console did not keep the pair, or left the trial cells";
}

// Characters typed at a prompt reach the program whole, also one that comes as two halves of a
// surrogate pair: the new name is the one on disk.
TEST(W32Smoke, PromptTakesCharactersOutsideTheCodePage) {
  e2e::TempDir dir({{"\u00e9t\u00e9.txt", "summer\r\n"}});
  e2e::Terminal t;
  ASSERT_TRUE(t.Start(WineOptions({"/P0"}, dir.path)));
  ASSERT_TRUE(t.WaitForText(1, "F1=Help F2=LocStart F10=Bye", kStartTimeout));
  ASSERT_TRUE(t.WaitFor([&] { return t.CellAt(2, 5).attr != t.CellAt(3, 5).attr; },
                        "the light bar drawn on \"..\""));
  const uint8_t bar = t.CellAt(2, 5).attr;
  ASSERT_TRUE(PressUntil(
      t, "\x1b[B", [&] { return t.CellAt(3, 5).attr == bar; }, "the light bar on the name"));
  ASSERT_TRUE(t.Type("R"));
  ASSERT_TRUE(t.WaitForScreenContains("Rename \u00e9t\u00e9.txt to >"));
  ASSERT_TRUE(t.Type("\u65e5\u672c \U0001F600.txt"));
  ASSERT_TRUE(
      t.WaitForRows(12, {"Rename \u00e9t\u00e9.txt to > \u65e5 \u672c  \uFFFD .txt"}, {2, 76}));
  ASSERT_TRUE(t.Key("Enter"));
  ASSERT_TRUE(t.WaitForScreenContains("Rename successful"));
  EXPECT_EQ(ReadFile(dir.Path("\u65e5\u672c \U0001F600.txt")), "summer\r\n");
  EXPECT_EQ(ReadFile(dir.Path("\u00e9t\u00e9.txt")), "");
  ASSERT_TRUE(EndWithF10(t));
  e2e::ExitStatus status = t.WaitExit(e2e::Millis(30000));
  ASSERT_TRUE(status.done) << t.Dump();
  EXPECT_EQ(status.code, 0);
}

// Under any console code page (chcp in the shell that starts the program: UTF-8, or the OEM page)
// a file whose first window is valid UTF-8 shows its characters, with the option letter U; one
// that is not shows its bytes as CP437. Alt+U switches either; in the UTF-8 mode a byte outside a
// sequence is still its CP437 glyph.
TEST(W32Smoke, Utf8TextModeStartsFromTheFileUnderAnyCodePage) {
  std::string exe = std::string("Z:") + VANTREX_EXE;
  for (char& c : exe)
    if (c == '/') c = '\\';
  struct {
    const char* contents;
    char letter, switched;
    std::string row, switchedRow;
  } cases[] = {
      {"caf\u00e9 \u65e5\u672c\r\n", 'U', 'u', "caf\u00e9 \u65e5 \u672c ",
       "caf\u251c\u2310 \u00b5\u00f9\u00d1\u00b5\u00a3\u00bc"},
      {"caf\xe9 \u65e5\r\n", 'u', 'U', "caf\u0398 \u00b5\u00f9\u00d1", "caf\u0398 \u65e5 "},
  };
  const std::string options = "Goto sPec Quit \\ /" + std::string(48, ' ') + "Opts:BcTwhr";
  for (const char* codePage : {"65001", "437"})
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(codePage) + " " + c.row);
      e2e::TempDir dir({{"T.TXT", c.contents}});
      e2e::Terminal t;
      e2e::StartOptions start = WineOptions({}, dir.path);
      start.args = {"cmd", "/c", "chcp " + std::string(codePage) + " >nul & " + exe + " /P0 T.TXT"};
      ASSERT_TRUE(t.Start(start));
      ASSERT_TRUE(t.WaitForText(1, "F1=Help F2=Srch F3=Resrch F10=Bye", kStartTimeout));
      EXPECT_TRUE(t.WaitForRows(
          0, {options + c.letter + "e", "F1=Help F2=Srch F3=Resrch F10=Bye", c.row}, {0, 79}));
      ASSERT_TRUE(t.Key("Alt+u"));
      EXPECT_TRUE(t.WaitForRows(
          0, {options + c.switched + "e", "F1=Help F2=Srch F3=Resrch F10=Bye", c.switchedRow},
          {0, 79}));
      ASSERT_TRUE(EndWithF10(t));
      e2e::ExitStatus status = t.WaitExit(e2e::Millis(30000));
      ASSERT_TRUE(status.done) << t.Dump();
      EXPECT_EQ(status.code, 0);
    }
}
}  // namespace
