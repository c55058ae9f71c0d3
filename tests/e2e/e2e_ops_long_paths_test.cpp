// Long paths and the listed directory: at every path length up to PATH_MAX each operation acts on
// the entry on the screen, never on a same-named one elsewhere; names from the command line in
// any encoding.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "e2e_ops_common.h"

namespace fs = std::filesystem;
using ops_e2e::Exists;
using ops_e2e::ReadAll;
using ops_e2e::Session;

namespace {

void WriteFile(const std::string& path, const std::string& body) {
  std::ofstream(path, std::ios::binary) << body;
}

// Directories under base whose form inside the program ("C:" and the path) is exactly length
// characters.
std::string DeepDir(const std::string& base, size_t length) {
  std::string path = base;
  size_t rest = length - 2 - base.size();
  for (char letter = 'a'; rest > 0; ++letter) {
    size_t n = rest - 1 <= 200 ? rest - 1 : 150;
    path += "/" + std::string(n, letter);
    rest -= n + 1;
  }
  fs::create_directories(path);
  return path;
}

time_t MTime(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? st.st_mtime : -1;
}

mode_t Mode(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? st.st_mode : 0;
}

// Same-named files that must never change: contents, permissions and last-write time.
struct Decoys {
  struct Facts {
    std::string body;
    mode_t mode;
    time_t mtime;
  };
  std::map<std::string, Facts> files;
  void Plant(const std::string& dir, std::initializer_list<const char*> names) {
    for (const char* name : names) {
      std::string path = dir + "/" + name;
      std::string body = "decoy " + path.substr(0, 40);
      WriteFile(path, body);
      files[path] = {body, Mode(path), MTime(path)};
    }
  }
  void ExpectUnchanged() const {
    for (const auto& [path, facts] : files) {
      EXPECT_EQ(ReadAll(path), facts.body) << path;
      EXPECT_EQ(Mode(path), facts.mode) << path;
      EXPECT_EQ(MTime(path), facts.mtime) << path;
    }
  }
};

// The length of the listed directory's displayed form.
class E2eListedPathLength : public testing::TestWithParam<size_t> {};

TEST_P(E2eListedPathLength, EveryOperationActsOnTheEntryShown) {
  const size_t length = GetParam();
  e2e::TempDir d;
  const std::string deep = DeepDir(d.Path("p"), length);
  const std::string parent = fs::path(deep).parent_path().string();
  for (const char* name : {"f.txt", "g.txt", "h.txt", "k.txt"})
    WriteFile(deep + "/" + name, std::string("shown ") + name);
  fs::create_directory(deep + "/sub");
  // The program starts in d, which holds decoys as well, as does the deep directory's parent.
  Decoys decoys;
  decoys.Plant(d.path, {"f.txt", "g.txt", "h.txt", "h2.txt", "k.txt"});
  decoys.Plant(parent, {"f.txt", "g.txt", "h.txt", "h2.txt", "k.txt"});

  Session s;
  e2e::StartOptions o;
  o.args = {deep};
  o.env = {"TZ=UTC"};
  o.cwd = d.path;
  ASSERT_TRUE(s.t.Start(o));
  // Reached from the command line, then from the parent through P, then entered from the
  // parent's listing: each time the same listing.
  const std::string& shownDir = deep;
  const std::vector<std::string> statusRow = {"Page: 1 of 1     IFS  Dir : ..." +
                                              shownDir.substr(shownDir.size() - 48) + "\u2193"};
  const std::vector<std::string> entries = {
      " <dir>   \u2191..", " <dir>   \u2193sub", "     11   f.txt", "     11   g.txt",
      "     11   h.txt",   "     11   k.txt",    " <drv>    /"};
  ASSERT_TRUE(s.t.WaitForRows(2, entries, {16, -1}));
  EXPECT_TRUE(s.t.RowsAre(23, statusRow));
  ASSERT_TRUE(e2e::NewFilespec(s.t, ".."));
  ASSERT_TRUE(s.t.WaitForScreenContains("h2.txt"));
  // The parent: .. deep f.txt g.txt h.txt h2.txt k.txt
  ASSERT_TRUE(s.Select(1));
  ASSERT_TRUE(s.t.Key("Enter"));
  ASSERT_TRUE(s.t.WaitForRows(2, entries, {16, -1}));
  EXPECT_TRUE(s.t.RowsAre(23, statusRow));

  // View.
  ASSERT_TRUE(s.Select(2));
  ASSERT_TRUE(s.t.Key("Enter"));
  ASSERT_TRUE(s.t.WaitForText(2, "shown f.txt"));
  EXPECT_TRUE(s.t.RowsAre(2, {"shown f.txt", ""}, {0, 79}));
  ASSERT_TRUE(s.t.Key("Esc"));
  ASSERT_TRUE(s.t.WaitForText(4, "f.txt"));

  // Copy into sub, move into sub, rename, touch, attributes, delete.
  ASSERT_TRUE(s.Select(2));
  ASSERT_TRUE(s.Ask("c", "Copy f.txt to >"));
  ASSERT_TRUE(s.Answer("sub", "Copy successful"));
  EXPECT_EQ(ReadAll(deep + "/sub/f.txt"), "shown f.txt");

  ASSERT_TRUE(s.Select(3));
  ASSERT_TRUE(s.Ask("m", "Move g.txt to target dir >"));
  ASSERT_TRUE(s.Answer("sub", "Move successful"));
  EXPECT_EQ(ReadAll(deep + "/sub/g.txt"), "shown g.txt");
  EXPECT_FALSE(Exists(deep + "/g.txt"));
  ASSERT_TRUE(s.t.WaitFor([&] { return s.t.Text().find("g.txt") == std::string::npos; },
                          "the moved entry to go"));
  // Entries: .. sub f.txt h.txt k.txt

  ASSERT_TRUE(s.Select(3));
  ASSERT_TRUE(s.Ask("r", "Rename h.txt to >"));
  ASSERT_TRUE(s.Answer("h2.txt", "Rename successful"));
  EXPECT_EQ(ReadAll(deep + "/h2.txt"), "shown h.txt");
  ASSERT_TRUE(s.t.WaitForScreenContains("h2.txt"));

  ASSERT_TRUE(s.Select(2));
  ASSERT_TRUE(s.Ask("o", "Touch f.txt to (yymmddhhmm)"));
  ASSERT_TRUE(s.t.Type("9901021230"));
  ASSERT_TRUE(s.t.Key("Enter"));
  ASSERT_TRUE(s.t.WaitFor([&] { return MTime(deep + "/f.txt") == 915280200; }, "the touch"));

  ASSERT_TRUE(s.Select(2));
  ASSERT_TRUE(s.Ask("t", "Change f.txt attributes"));
  ASSERT_TRUE(s.t.Type("R"));
  ASSERT_TRUE(s.t.Key("Enter"));
  ASSERT_TRUE(s.t.WaitFor(
      [&] {
        return (fs::status(deep + "/f.txt").permissions() & fs::perms::owner_write) ==
               fs::perms::none;
      },
      "read-only"));

  // Entries: .. sub f.txt h2.txt k.txt
  ASSERT_TRUE(s.t.WaitForScreenContains("h2.txt"));
  ASSERT_TRUE(s.Select(4));
  ASSERT_TRUE(s.Ask("d", "Delete k.txt. Are you sure?"));
  ASSERT_TRUE(s.t.Type("y"));
  ASSERT_TRUE(s.t.WaitFor([&] { return !Exists(deep + "/k.txt"); }, "the delete"));
  ASSERT_TRUE(s.t.WaitFor([&] { return s.t.Text().find("k.txt") == std::string::npos; },
                          "the deleted entry to go"));
  EXPECT_TRUE(s.Quit());
  decoys.ExpectUnchanged();
  EXPECT_EQ(ReadAll(deep + "/f.txt"), "shown f.txt");
  chmod((deep + "/f.txt").c_str(), 0644);
}

INSTANTIATE_TEST_SUITE_P(AroundTheLimits, E2eListedPathLength,
                         testing::Values(250, 254, 255, 256, 257, 260, 4000));

// A file named on the command line by a path of each length opens on the File Screen, never a
// same-named file of the starting directory.
TEST(E2eLongPaths, FileNamedOnTheCommandLine) {
  for (size_t length : {254, 255, 256, 257, 4000}) {
    SCOPED_TRACE(length);
    e2e::TempDir d({{"f.txt", "decoy"}});
    const std::string file = DeepDir(d.Path("p"), length - 6) + "/f.txt";
    WriteFile(file, "the named file");
    e2e::Terminal t;
    e2e::StartOptions o;
    o.args = {file};
    o.cwd = d.path;
    ASSERT_TRUE(t.Start(o));
    ASSERT_TRUE(t.WaitForText(2, "the named file"));
    EXPECT_TRUE(t.RowsAre(2, {"the named file", ""}, {0, 79}));
    ASSERT_TRUE(t.Key("F10"));
    EXPECT_EQ(t.WaitExit().code, 0);
  }
}

// A name that resolves to a path longer than PATH_MAX is refused whole with a message that names
// it shortened: nothing is opened, and the starting directory is listed.
TEST(E2eLongPaths, PathBeyondTheLimitIsRefused) {
  e2e::TempDir d;
  const std::string start = DeepDir(d.Path("p"), 3000);
  WriteFile(start + "/f.txt", "decoy");
  std::string relative;
  int fd = open(start.c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(fd, 0);
  for (char letter = 'q'; letter < 'y'; ++letter) {
    std::string name(150, letter);
    ASSERT_EQ(mkdirat(fd, name.c_str(), 0755), 0);
    int next = openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY);
    close(fd);
    fd = next;
    ASSERT_GE(fd, 0);
    relative += name + "/";
  }
  int file = openat(fd, "f.txt", O_WRONLY | O_CREAT, 0644);
  ASSERT_GE(file, 0);
  close(file);
  close(fd);
  relative += "f.txt";

  Session s;
  e2e::StartOptions o;
  o.args = {relative};
  o.cwd = start;
  ASSERT_TRUE(s.t.Start(o));
  ASSERT_TRUE(s.t.WaitForScreenContains("name too long"));
  EXPECT_TRUE(
      s.t.RowsAre(12, {" \u2502      Unable to use file/directory ...xxxxxxxxxx/f.txt, name "
                       "too long       \u2502"}));
  EXPECT_TRUE(s.t.RowsAre(2,
                          {" <dir>   \u2191..", " <dir>   \u2193" + std::string(54, 'q'),
                           "      5   f.txt", " <drv>    /"},
                          {16, -1}));
  EXPECT_TRUE(s.Quit());
}

// Levels of 100-character names down to a path of 4,063 bytes; the level below would pass
// PATH_MAX and is refused whole, never entered under a cut path.
TEST(E2eLongPaths, FortyLevelsEnteredViewedAndDeleted) {
  e2e::TempDir d;
  auto level = [](int n) {
    return "L" + std::string(n < 10 ? "0" : "") + std::to_string(n) + std::string(97, 'n');
  };
  std::string bottom = d.path;
  for (int n = 1; n <= 40; ++n) bottom += "/" + level(n);
  ASSERT_LT(bottom.size() + 6, 4096u);
  ASSERT_GE(bottom.size() + 101, 4096u);
  fs::create_directories(bottom);
  WriteFile(bottom + "/f.txt", "at the bottom");
  int fd = open(bottom.c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(mkdirat(fd, level(41).c_str(), 0755), 0);
  close(fd);

  Session s;
  ASSERT_TRUE(s.Open(d.path, level(1).substr(0, 40)));
  for (int n = 1; n <= 40; ++n) {
    SCOPED_TRACE(n);
    ASSERT_TRUE(s.Select(1));
    ASSERT_TRUE(s.t.Key("Enter"));
    const std::string next = n < 40 ? level(n + 1).substr(0, 40) : std::string("f.txt");
    ASSERT_TRUE(s.t.WaitFor([&] { return s.t.Row(n < 40 ? 3 : 4).find(next) != std::string::npos; },
                            "the next level"));
  }
  // Entries: .. L41... f.txt
  ASSERT_TRUE(s.Select(1));
  ASSERT_TRUE(s.Ask("\r", "Unable to change to directory"));
  EXPECT_TRUE(s.t.RowsAre(12, {" \u2502      Unable to change to directory ...nnnnnnnnnnnnnnnn, "
                               "name too long      \u2502"}));
  ASSERT_TRUE(s.t.Key("Esc"));
  ASSERT_TRUE(s.Select(2));
  ASSERT_TRUE(s.t.Key("Enter"));
  ASSERT_TRUE(s.t.WaitForText(2, "at the bottom"));
  EXPECT_TRUE(s.t.RowsAre(2, {"at the bottom", ""}, {0, 79}));
  ASSERT_TRUE(s.t.Key("Esc"));
  ASSERT_TRUE(s.t.WaitForText(4, "f.txt"));
  ASSERT_TRUE(s.Select(2));
  ASSERT_TRUE(s.Ask("d", "Delete f.txt. Are you sure?"));
  ASSERT_TRUE(s.t.Type("y"));
  ASSERT_TRUE(s.t.WaitFor([&] { return !Exists(bottom + "/f.txt"); }, "the delete"));
  EXPECT_TRUE(s.Quit());

  // The whole tree from the top, the level no path can name included.
  Session top;
  ASSERT_TRUE(top.Open(d.path, level(1).substr(0, 40)));
  ASSERT_TRUE(top.Select(1));
  ASSERT_TRUE(top.Ask("d", "Are you sure?"));
  ASSERT_TRUE(top.t.Type("y"));
  ASSERT_TRUE(top.t.WaitForScreenContains("is NOT empty!"));
  ASSERT_TRUE(top.t.Type("y"));
  ASSERT_TRUE(top.t.WaitFor([&] { return !Exists(d.Path(level(1))); }, "the tree to go",
                            e2e::Millis(30000)));
  EXPECT_TRUE(top.Quit());
}

// Names that are not ASCII, or not even UTF-8, given on the command line: the same names the
// listing shows and P takes.
TEST(E2eLongPaths, CommandLineNamesInAnyEncoding) {
  e2e::TempDir d({{"caf\u00e9.txt", "latin"},
                  {"\u65e5\u672c.txt", "japanese"},
                  {"bad\xff\xfe.txt", "not utf-8"},
                  {"r\u00e9pertoire/inside.txt", "in the directory"}});
  for (const auto& [arg, row] : std::vector<std::pair<std::string, std::string>>{
           {"caf\u00e9.txt", "latin"},
           {"\u65e5\u672c.txt", "japanese"},
           {"bad\xff\xfe.txt", "not utf-8"},
           {d.Path("caf\u00e9.txt"), "latin"},
           {"r\u00e9pertoire/inside.txt", "in the directory"}}) {
    SCOPED_TRACE(arg);
    e2e::Terminal t;
    e2e::StartOptions o;
    o.args = {arg};
    o.cwd = d.path;
    ASSERT_TRUE(t.Start(o));
    ASSERT_TRUE(t.WaitForText(2, row));
    EXPECT_TRUE(t.RowsAre(2, {row, ""}, {0, 79}));
    ASSERT_TRUE(t.Key("F10"));
    EXPECT_EQ(t.WaitExit().code, 0);
  }
  Session s;
  e2e::StartOptions o;
  o.args = {"r\u00e9pertoire"};
  o.env = {"TZ=UTC"};
  o.cwd = d.path;
  ASSERT_TRUE(s.t.Start(o));
  ASSERT_TRUE(s.t.WaitForScreenContains("inside.txt"));
  EXPECT_TRUE(
      s.t.RowsAre(2, {" <dir>   \u2191..", "     16   inside.txt", " <drv>    /"}, {16, -1}));
  EXPECT_TRUE(s.Quit());
}

}  // namespace
