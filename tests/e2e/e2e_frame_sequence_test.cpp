// The wildcard sequence and the start-up target seen from the terminal: each match on the File
// Screen in turn, the ways a sequence ends, and the command line's odd names and sizes.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <regex>
#include <string>
#include <vector>

#include "harness.h"

namespace {

using e2e::ExitStatus;
using e2e::StartOptions;
using e2e::TempDir;
using e2e::Terminal;

constexpr const char* kDirKeyLine = "F1=Help F2=LocStart F10=Bye";
constexpr const char* kFileKeyLine = "F1=Help F2=Srch F3=Resrch F10=Bye";
constexpr const char* kMarker = "MARKER written before the start";

// Each file holds one line naming it, so the page tells which file is shown.
std::string Body(const std::string& name) {
  return "body of " + name + "\n";
}

// The regular files of a directory that end in the suffix, in the order the file system lists
// them: the order of the sequence.
std::vector<std::string> ListingOrder(const std::string& dir, const std::string& suffix) {
  std::vector<std::string> names;
  DIR* d = opendir(dir.c_str());
  if (!d) return names;
  while (dirent* e = readdir(d)) {
    std::string n = e->d_name;
    struct stat st;
    if (n.size() > suffix.size() &&
        n.compare(n.size() - suffix.size(), suffix.size(), suffix) == 0 &&
        stat((dir + "/").append(n).c_str(), &st) == 0 && S_ISREG(st.st_mode))
      names.push_back(n);
  }
  closedir(d);
  return names;
}

bool StartIn(Terminal& t, const TempDir& dir, std::vector<std::string> args, int rows = 25) {
  StartOptions o;
  o.args = std::move(args);
  o.cwd = dir.path;
  o.rows = rows;
  o.shellBefore = std::string("printf '%s\\n' '") + kMarker + "'";
  return t.Start(o);
}

// Waits until the File Screen shows the named file: its text on the first page row and its name
// on the status line.
bool ShowsFile(Terminal& t, const std::string& name) {
  int status = t.Rows() - 2;
  bool ok = t.WaitFor(
      [&] {
        return t.Row(1).find(kFileKeyLine) != std::string::npos &&
               t.Row(2).rfind("body of " + name, 0) == 0 &&
               t.Row(status).find("File: ") != std::string::npos &&
               t.Row(status).find(name) != std::string::npos;
      },
      "the File Screen of " + name);
  return ok && t.WaitIdle();
}

// The Directory Screen of the directory, its base name on the status line.
bool ShowsDirectory(Terminal& t, const std::string& path) {
  std::string base = path.substr(path.rfind('/') + 1);
  int status = t.Rows() - 2;
  return t.WaitFor(
      [&] {
        return t.Row(1).find(kDirKeyLine) != std::string::npos &&
               t.Row(status).find(base) != std::string::npos &&
               t.Row(status).find("Page:") != std::string::npos;
      },
      "the Directory Screen of " + base);
}

// F10, and nothing is left pending for the exit to print: the user's screen holds only the
// marker.
bool Quit(Terminal& t) {
  if (!t.Key("F10")) return false;
  ExitStatus exit = t.WaitExit();
  EXPECT_EQ(exit.code, 0);
  EXPECT_FALSE(t.AltScreen());
  EXPECT_NE(t.Row(0).find(kMarker), std::string::npos) << t.Dump();
  for (int r = 1; r < t.Rows(); ++r) EXPECT_EQ(t.Row(r), std::string(80, ' ')) << t.Dump();
  return exit.done;
}

TempDir ThreeTextFiles() {
  return TempDir({{"a.txt", Body("a.txt")},
                  {"b.txt", Body("b.txt")},
                  {"c.txt", Body("c.txt")},
                  {"other.dat", Body("other.dat")},
                  {"dir.txt/", ""}});
}

TEST(E2eFrameSequence, QShowsEachFileOnceThenTheDirectory) {
  TempDir dir = ThreeTextFiles();
  std::vector<std::string> order = ListingOrder(dir.path, ".txt");
  ASSERT_EQ(order.size(), 3u);
  Terminal t;
  ASSERT_TRUE(StartIn(t, dir, {"*.txt"}));
  for (const std::string& name : order) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(ShowsFile(t, name));
    ASSERT_TRUE(t.Type("q"));
  }
  ASSERT_TRUE(ShowsDirectory(t, dir.path));
  EXPECT_TRUE(t.WaitForScreenContains("other.dat"));
  // The sequence is over: Q on a file entered from the listing comes back to the listing.
  ASSERT_TRUE(t.WaitIdle());
  EXPECT_EQ(t.Text().find("body of"), std::string::npos) << t.Dump();
  Quit(t);
}

TEST(E2eFrameSequence, EscOnTheFirstFileEndsTheSequence) {
  TempDir dir = ThreeTextFiles();
  std::vector<std::string> order = ListingOrder(dir.path, ".txt");
  ASSERT_EQ(order.size(), 3u);
  Terminal t;
  ASSERT_TRUE(StartIn(t, dir, {"*.txt"}));
  ASSERT_TRUE(ShowsFile(t, order[0]));
  ASSERT_TRUE(t.Key("Esc"));
  ASSERT_TRUE(ShowsDirectory(t, dir.path));
  ASSERT_TRUE(t.WaitIdle());
  std::string raw = t.Raw();
  EXPECT_EQ(raw.find(Body(order[1]).substr(0, 14)), std::string::npos) << "a later file was shown";
  EXPECT_EQ(raw.find(Body(order[2]).substr(0, 14)), std::string::npos) << "a later file was shown";
  Quit(t);
}

TEST(E2eFrameSequence, F10EndsTheProgramWithoutTheRemainingFiles) {
  TempDir dir = ThreeTextFiles();
  std::vector<std::string> order = ListingOrder(dir.path, ".txt");
  ASSERT_EQ(order.size(), 3u);
  Terminal t;
  ASSERT_TRUE(StartIn(t, dir, {"*.txt"}));
  ASSERT_TRUE(ShowsFile(t, order[0]));
  ASSERT_TRUE(t.Type("q"));
  ASSERT_TRUE(ShowsFile(t, order[1]));
  ASSERT_TRUE(t.Key("F10"));
  ExitStatus exit = t.WaitExit();
  EXPECT_EQ(exit.code, 0);
  EXPECT_EQ(t.Raw().find("body of " + order[2]), std::string::npos) << "the last file was shown";
  EXPECT_FALSE(t.AltScreen());
  EXPECT_NE(t.Row(0).find(kMarker), std::string::npos) << t.Dump();
}

TEST(E2eFrameSequence, NewWildcardDuringASequenceStartsFromItsFirstFile) {
  TempDir dir = ThreeTextFiles();
  dir.Add("logs/one.log", Body("one.log"));
  dir.Add("logs/two.log", Body("two.log"));
  dir.Add("logs/three.log", Body("three.log"));
  std::vector<std::string> order = ListingOrder(dir.path, ".txt");
  std::vector<std::string> logs = ListingOrder(dir.Path("logs"), ".log");
  ASSERT_EQ(logs.size(), 3u);
  Terminal t;
  ASSERT_TRUE(StartIn(t, dir, {"*.txt"}));
  ASSERT_TRUE(ShowsFile(t, order[0]));
  ASSERT_TRUE(t.Type("q"));
  ASSERT_TRUE(ShowsFile(t, order[1]));
  ASSERT_TRUE(e2e::NewFilespec(t, "logs/*.log"));
  // The new list from its head, each file once, then the listing of its directory: the rest of
  // the old sequence is gone.
  for (const std::string& name : logs) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(ShowsFile(t, name));
    ASSERT_TRUE(t.Type("q"));
  }
  ASSERT_TRUE(ShowsDirectory(t, dir.Path("logs")));
  ASSERT_TRUE(t.WaitIdle());
  EXPECT_EQ(t.Raw().find("body of " + order[2]), std::string::npos);
  Quit(t);
}

// A plain file named from the File Screen during a sequence ends it and shows that file.
TEST(E2eFrameSequence, NewSingleFileDuringASequenceIsShown) {
  TempDir dir = ThreeTextFiles();
  std::vector<std::string> order = ListingOrder(dir.path, ".txt");
  Terminal t;
  ASSERT_TRUE(StartIn(t, dir, {"*.txt"}));
  ASSERT_TRUE(ShowsFile(t, order[0]));
  ASSERT_TRUE(e2e::NewFilespec(t, "other.dat"));
  ASSERT_TRUE(ShowsFile(t, "other.dat"));
  ASSERT_TRUE(t.Type("q"));
  ASSERT_TRUE(ShowsDirectory(t, dir.path));
  ASSERT_TRUE(t.WaitIdle());
  EXPECT_EQ(t.Raw().find("body of " + order[1]), std::string::npos);
  Quit(t);
}

// A name that is not found puts the file being shown back; the program goes on with it.
TEST(E2eFrameSequence, MissingNameDuringASequenceKeepsTheFileShown) {
  TempDir dir = ThreeTextFiles();
  std::vector<std::string> order = ListingOrder(dir.path, ".txt");
  Terminal t;
  ASSERT_TRUE(StartIn(t, dir, {"*.txt"}));
  ASSERT_TRUE(ShowsFile(t, order[0]));
  ASSERT_TRUE(e2e::NewFilespec(t, "nosuch"));
  ASSERT_TRUE(t.WaitForScreenContains(" not found"));
  ASSERT_TRUE(t.WaitFor([&] { return t.Text().find(" not found") == std::string::npos; },
                        "the message to go"));
  ASSERT_TRUE(ShowsFile(t, order[0]));
  Quit(t);
}

TEST(E2eFrameSequence, PatternWithoutMatchesShowsItsDirectory) {
  TempDir dir({{"sub/x/", ""}, {"sub/note.dat", Body("note.dat")}});
  for (const char* pattern : {"*.none", "sub/*.txt", "sub/x/*.*"}) {
    SCOPED_TRACE(pattern);
    Terminal t;
    ASSERT_TRUE(StartIn(t, dir, {pattern}));
    std::string p = pattern;
    std::string shown = p.substr(p.rfind('/') == std::string::npos ? 0 : p.rfind('/') + 1);
    ASSERT_TRUE(t.WaitForScreenContains("No files found matching filespec " + shown));
    std::string where =
        p.rfind('/') == std::string::npos ? dir.path : dir.Path(p.substr(0, p.rfind('/')));
    ASSERT_TRUE(ShowsDirectory(t, where));
    Quit(t);
  }
}

// A FIFO and a dangling link among the matches: each that cannot be opened shows its message for
// a moment and the sequence goes on with the next.
TEST(E2eFrameSequence, FileThatCannotBeOpenedIsSkipped) {
  TempDir dir({{"a.txt", Body("a.txt")}, {"c.txt", Body("c.txt")}, {"e.txt", Body("e.txt")}});
  ASSERT_EQ(mkfifo(dir.Path("b.txt").c_str(), 0600), 0);
  ASSERT_EQ(symlink(dir.Path("gone").c_str(), dir.Path("d.txt").c_str()), 0);
  std::vector<std::string> readable = ListingOrder(dir.path, ".txt");  // a, c and e
  ASSERT_EQ(readable.size(), 3u);
  Terminal t;
  ASSERT_TRUE(StartIn(t, dir, {"*.txt"}));
  for (const std::string& name : readable) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(ShowsFile(t, name));
    ASSERT_TRUE(t.Type("q"));
  }
  ASSERT_TRUE(ShowsDirectory(t, dir.path));
  std::string raw = t.Raw();
  EXPECT_TRUE(std::regex_search(raw, std::regex("Unable to open file [^\r\n]*b\\.txt")))
      << testing::PrintToString(raw);
  Quit(t);
}

TEST(E2eFrameSequence, DoubleDashViewsANameThatLooksLikeAnOption) {
  for (const char* name : {"-odd-name", "--help"}) {
    SCOPED_TRACE(name);
    TempDir dir({{name, Body(name)}, {"other.txt", Body("other.txt")}});
    Terminal t;
    ASSERT_TRUE(StartIn(t, dir, {"-D2", "--", name}));
    ASSERT_TRUE(ShowsFile(t, name));
    EXPECT_EQ(t.Text().find("Invalid"), std::string::npos) << t.Dump();
    EXPECT_EQ(t.Text().find("Warning"), std::string::npos) << t.Dump();
    Quit(t);
  }
}

// Arguments too long for their buffers are refused whole, before the terminal is taken.
TEST(E2eFrameSequence, OverlongArgumentsEndTheProgram) {
  TempDir dir;
  // The options text holds 79 characters, a path 4095 (PATH_MAX with its zero).
  for (const std::string& arg : {"-E" + std::string(90, 'e'), std::string(4096, 'n')}) {
    Terminal t;
    ASSERT_TRUE(StartIn(t, dir, {arg}));
    ExitStatus exit = t.WaitExit();
    EXPECT_EQ(exit.code, 1);
    std::string raw = t.Raw();
    EXPECT_EQ(raw.find("\x1b[?1049h"), std::string::npos) << "the screen was taken over";
    EXPECT_NE(raw.find("\r\n\r\nCommand line options or file specification too long\r\n\r\n\r\n"),
              std::string::npos)
        << testing::PrintToString(raw);
  }
}

// -V40 on a 50-row terminal draws in 40 rows; the exit sets the 50 rows back without a failure
// and gives the user's screen back whole.
TEST(E2eFrameSequence, ExitRestoresTheStartUpRows) {
  for (const char* option : {"-V40", "-V80,40"}) {
    SCOPED_TRACE(option);
    TempDir dir({{"note.txt", Body("note.txt")}});
    Terminal t;
    ASSERT_TRUE(StartIn(t, dir, {option, dir.path}, 50));
    ASSERT_TRUE(t.WaitForText(38, "Page: 1 of 1"));
    ASSERT_TRUE(t.WaitIdle());
    for (int r = 40; r < 50; ++r)
      EXPECT_EQ(t.Row(r), std::string(80, ' ')) << r << "\n" << t.Dump();
    ASSERT_TRUE(t.Key("F10"));
    ExitStatus exit = t.WaitExit();
    EXPECT_EQ(exit.code, 0);
    EXPECT_EQ(t.Raw().find("Invalid video"), std::string::npos) << testing::PrintToString(t.Raw());
    EXPECT_FALSE(t.AltScreen());
    EXPECT_EQ(t.Rows(), 50);
    EXPECT_NE(t.Row(0).find(kMarker), std::string::npos) << t.Dump();
    for (int r = 1; r < 50; ++r) EXPECT_EQ(t.Row(r), std::string(80, ' ')) << r << "\n" << t.Dump();
  }
}

// The same after Alt+V changed the rows while running.
TEST(E2eFrameSequence, ExitRestoresTheRowsAfterAltV) {
  TempDir dir({{"note.txt", Body("note.txt")}});
  Terminal t;
  ASSERT_TRUE(StartIn(t, dir, {dir.path}, 50));
  ASSERT_TRUE(t.WaitForText(48, "Page: 1 of 1"));
  ASSERT_TRUE(t.Key("Alt+V"));
  ASSERT_TRUE(t.WaitForScreenContains("Enter video parameters ([cols,]rows) >"));
  ASSERT_TRUE(t.Type("30"));
  ASSERT_TRUE(t.Key("Enter"));
  ASSERT_TRUE(t.WaitForText(28, "Page: 1 of 1"));
  ASSERT_TRUE(t.Key("F10"));
  ExitStatus exit = t.WaitExit();
  EXPECT_EQ(exit.code, 0);
  EXPECT_EQ(t.Raw().find("Invalid video"), std::string::npos) << testing::PrintToString(t.Raw());
  EXPECT_NE(t.Row(0).find(kMarker), std::string::npos) << t.Dump();
  for (int r = 1; r < 50; ++r) EXPECT_EQ(t.Row(r), std::string(80, ' ')) << r << "\n" << t.Dump();
}

// A terminal made smaller while the program runs cannot get its start-up rows back: the exit
// still ends quietly, with nothing printed.
TEST(E2eFrameSequence, ExitAfterTheTerminalShrankPrintsNothing) {
  for (bool video : {false, true}) {
    SCOPED_TRACE(video ? "after -V40" : "without -V");
    TempDir dir({{"note.txt", Body("note.txt")}});
    Terminal t;
    std::vector<std::string> args = {dir.path};
    if (video) args.insert(args.begin(), "-V40");
    ASSERT_TRUE(StartIn(t, dir, args, 50));
    ASSERT_TRUE(t.WaitForText(video ? 38 : 48, "Page: 1 of 1"));
    ASSERT_TRUE(t.WaitIdle());
    t.Resize(30, 80);
    ASSERT_TRUE(t.WaitForText(28, "Page: 1 of 1"));
    ASSERT_TRUE(t.WaitIdle());
    ASSERT_TRUE(t.Key("F10"));
    ExitStatus exit = t.WaitExit();
    EXPECT_EQ(exit.code, 0);
    EXPECT_EQ(t.Raw().find("Invalid video"), std::string::npos) << testing::PrintToString(t.Raw());
    EXPECT_FALSE(t.AltScreen());
    for (int r = 1; r < t.Rows(); ++r)
      EXPECT_EQ(t.Row(r), std::string(80, ' ')) << r << "\n" << t.Dump();
  }
}

}  // namespace
