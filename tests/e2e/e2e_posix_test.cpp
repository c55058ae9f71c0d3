// At home on Linux: symbolic links in the listing, a link to a directory entered as itself, the
// command line's messages on standard error, NO_COLOR, and "~" in a typed path.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "e2e_ops_common.h"
#include "harness.h"

namespace {
using ops_e2e::ReadAll;

std::string B(int n) {
  return std::string(size_t(n > 0 ? n : 0), ' ');
}

// The Directory Screen's status row: page, view, directory, filled out to the arrow.
std::string DirRow(const std::string& dir) {
  std::string text = "Page: 1 of 1     IFS  Dir : " + dir;
  return text + B(79 - int(text.size())) + "\u2193";
}

// A directory, a file, and a link to each of them and to nothing.
struct Links {
  e2e::TempDir dir{{"real/sub/", ""}, {"file.txt", "hello\n"}};
  Links() {
    EXPECT_EQ(symlink("file.txt", dir.Path("lnk").c_str()), 0);
    EXPECT_EQ(symlink("real", dir.Path("dlnk").c_str()), 0);
    EXPECT_EQ(symlink("nowhere", dir.Path("broken").c_str()), 0);
  }
};

// The IFS view gives the target after the name and "@" (or "!" for a link to nothing) before
// it; the FAT views the mark in the first cell of the size field. A link shows the size of what
// it names, a broken one none.
TEST(E2ePosix, LinksInTheIfsAndFatViews) {
  Links l;
  e2e::Terminal t;
  e2e::StartOptions o;
  o.args = {"-D4", l.dir.path};
  ASSERT_TRUE(t.Start(o));
  EXPECT_TRUE(t.WaitForRows(
      2,
      {" <dir>   \u2191..", " <dir>   \u2193dlnk -> real", " <dir>   \u2193real",
       "         !broken -> nowhere", "      6   file.txt", "      6  @lnk -> file.txt"},
      {0, 40}));
  ASSERT_TRUE(t.Key("Alt+F"));
  EXPECT_TRUE(t.WaitForRows(2,
                            {"\u2191..           <dir>\u2551", "\u2193dlnk        @<dir>\u2551",
                             "\u2193real         <dir>\u2551", "broken      !      \u2551",
                             "file     txt      6\u2551", "lnk         @     6\u2551"},
                            {0, 20}));
  ASSERT_TRUE(t.Key("F10"));
  EXPECT_EQ(t.WaitExit().code, 0);
}

// Entered as a shell's cd does: the link's own path is the directory shown and the one the
// history goes back to, and ".." leads out of the link, not to its target's parent.
TEST(E2ePosix, LinkToADirectoryIsEnteredByItsOwnPath) {
  Links l;
  e2e::Terminal t;
  e2e::StartOptions o;
  o.args = {"-D4", "-P0", l.dir.path};
  ASSERT_TRUE(t.Start(o));
  ASSERT_TRUE(t.WaitForRows(23, {DirRow(l.dir.path)}));
  ASSERT_TRUE(t.Keys({"Down", "Enter"}));  // dlnk
  ASSERT_TRUE(t.WaitForRows(23, {DirRow(l.dir.path + "/dlnk")}));
  ASSERT_TRUE(t.WaitForRows(2, {" <dir>   \u2191..", " <dir>   \u2193sub"}, {0, 40}));
  ASSERT_TRUE(t.Keys({"Down", "Enter"}));  // sub
  ASSERT_TRUE(t.WaitForRows(23, {DirRow(l.dir.path + "/dlnk/sub")}));
  ASSERT_TRUE(t.Key("Esc"));  // the history
  ASSERT_TRUE(t.WaitForRows(23, {DirRow(l.dir.path + "/dlnk")}));
  ASSERT_TRUE(t.Keys({"Home", "Enter"}));  // ".."
  ASSERT_TRUE(t.WaitForRows(23, {DirRow(l.dir.path)}));
  ASSERT_TRUE(t.Key("F10"));
  EXPECT_EQ(t.WaitExit().code, 0);
}

// A refused command line speaks on standard error; standard output stays empty.
TEST(E2ePosix, InvalidOptionIsReportedOnStandardError) {
  e2e::TempDir out;
  e2e::Terminal t;
  e2e::StartOptions o;
  o.shellBefore = "exec >'" + out.Path("stdout") + "' 2>'" + out.Path("stderr") + "'";
  o.args = {"-h"};
  ASSERT_TRUE(t.Start(o));
  EXPECT_EQ(t.WaitExit().code, 1);
  EXPECT_EQ(ReadAll(out.Path("stdout")), "");
  EXPECT_EQ(ReadAll(out.Path("stderr")),
            "\n\nInvalid option 'h' in command line input\n"
            "Try 'vantrex --help' for the options.\n\n\n");
}

// --help and --version print on standard output, and fail when it cannot take their text.
TEST(E2ePosix, HelpAndVersionOnStandardOutputAndTheirWriteErrors) {
  e2e::TempDir out;
  const std::string bin = VANTREX_BINARY, so = out.Path("stdout"), se = out.Path("stderr");
  struct {
    const char* arg;
    const char* firstLine;
  } cases[] = {
      {"--help", "      Syntax:  vantrex [options] [--] [[dir/][file]]   (wildcards valid)\n"},
      {"--version", "VANTREX v1.00\n"}};
  // The program's exit status with one argument, its output to `to` and its errors to se.
  auto run = [&](const char* arg, const std::string& to) {
    return WEXITSTATUS(
        std::system((bin + " " + arg + " >'" + to + "' 2>'" + se + "' </dev/null").c_str()));
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.arg);
    EXPECT_EQ(run(c.arg, so), 0);
    EXPECT_EQ(ReadAll(so).substr(0, strlen(c.firstLine)), c.firstLine);
    EXPECT_EQ(ReadAll(se), "");
    EXPECT_EQ(run(c.arg, "/dev/full"), 1);
    EXPECT_EQ(ReadAll(se), "VANTREX: unable to write to standard output\n");
  }
}

// NO_COLOR set and not empty: the picture of a terminal without colours (reverse video for the
// bars, bold reverse for the light bar), unless an option gives colours.
TEST(E2ePosix, NoColorGivesTheMonochromePicture) {
  struct {
    std::vector<std::string> env, options;
    bool colours;
  } cases[] = {{{"NO_COLOR=1"}, {}, false},
               {{"NO_COLOR="}, {}, true},
               {{"NO_COLOR"}, {}, true},
               {{"NO_COLOR=1"}, {"-21F"}, true}};
  e2e::TempDir dir({{"note.txt", "hello\n"}});
  for (auto& c : cases) {
    SCOPED_TRACE(c.env[0] + (c.options.empty() ? "" : " " + c.options[0]));
    e2e::Terminal t;
    e2e::StartOptions o;
    o.env = c.env;
    o.args = c.options;
    o.args.push_back(dir.path);
    ASSERT_TRUE(t.Start(o));
    ASSERT_TRUE(t.WaitForText(1, "F1=Help F2=LocStart F10=Bye"));
    ASSERT_TRUE(t.WaitIdle());
    const std::vector<std::pair<uint8_t, char>> legend =
        c.colours ? std::vector<std::pair<uint8_t, char>>{{0x30, 'b'}, {0x4F, 'l'}, {0x1F, 't'}}
                  : std::vector<std::pair<uint8_t, char>>{{0x70, 'b'}, {0xF0, 'l'}, {0x07, 't'}};
    EXPECT_EQ(t.AttrLetters(0, legend), std::string(80, 'b')) << t.Dump();
    EXPECT_EQ(t.AttrLetters(2, legend), std::string(80, 'l')) << t.Dump();
    EXPECT_EQ(t.AttrLetters(10, legend), std::string(80, 't')) << t.Dump();
    EXPECT_EQ(t.AttrLetters(23, legend), std::string(80, 'b')) << t.Dump();
    ASSERT_TRUE(t.Key("F10"));
    EXPECT_EQ(t.WaitExit().code, 0);
  }
}

// "~" and "~/" at the start of a typed path are $HOME; "~" inside a name is a name.
TEST(E2ePosix, TildeInTheCopyPromptIsHome) {
  struct {
    const char* typed;
    const char* landed;  // under the home directory, or the listed one for "./"
  } cases[] = {{"~/x", "x/a.txt"}, {"~", "a.txt"}, {"./~x", "./~x/a.txt"}};
  for (auto& c : cases) {
    SCOPED_TRACE(c.typed);
    e2e::TempDir home({{"x/", ""}}), dir({{"a.txt", "the file"}, {"~x/", ""}});
    ops_e2e::Session s;
    ASSERT_TRUE(s.Open(dir.path, "a.txt", {"-P0"}, {"HOME=" + home.path}));
    ASSERT_TRUE(s.Select(2));
    ASSERT_TRUE(s.Ask("c", "Copy a.txt to >"));
    ASSERT_TRUE(s.Answer(c.typed, "Copy successful"));
    const std::string landed = c.landed[0] == '.' ? dir.Path(c.landed + 2) : home.Path(c.landed);
    EXPECT_EQ(ReadAll(landed), "the file");
    EXPECT_TRUE(s.Quit());
  }
}
}  // namespace

namespace {
// The program in a mount namespace of its own, in a root of known mounts: a tmpfs root (mounted
// over the test's own directory, the first argument after the program), /usr
// bound from the machine's, /proc, /dev, a 1 MiB tmpfs at /mnt/vtx holding a.txt, and the program
// itself bound over one file (a single-file bind mount, as a container's /etc/hosts).
const char kNamespaceScript[] =
    "set -e; r=$1; shift; mount -t tmpfs -o size=8m vtxroot \"$r\"; "
    "mkdir -p \"$r/usr\" \"$r/proc\" \"$r/dev\" \"$r/mnt/vtx\"; "
    "mount --bind /usr \"$r/usr\"; "
    "ln -s usr/lib \"$r/lib\"; ln -s usr/lib64 \"$r/lib64\"; ln -s usr/bin \"$r/bin\"; "
    "mount -t proc proc \"$r/proc\"; mount --bind /dev \"$r/dev\"; "
    "mount -t tmpfs -o size=1m vtxdata \"$r/mnt/vtx\"; printf 'hello\\n' > \"$r/mnt/vtx/a.txt\"; "
    "touch \"$r/vantrex\"; mount --bind \"$0\" \"$r/vantrex\"; "
    "exec chroot \"$r\" /vantrex \"$@\"";

bool NamespacesAllowed() {
  return std::system("unshare -m sh -c 'mount -t tmpfs none /mnt' >/dev/null 2>&1") == 0;
}

bool StartInNamespace(e2e::Terminal& t, const e2e::TempDir& root,
                      const std::vector<std::string>& args) {
  e2e::StartOptions o;
  o.binary = "/usr/bin/unshare";
  o.args = {"-m", "sh", "-c", kNamespaceScript, VANTREX_BINARY, root.path};
  o.args.insert(o.args.end(), args.begin(), args.end());
  o.env = {"VANTREX_MOUNTINFO"};
  return t.Start(o);
}

// The message box's text row, the text centred in its 76 cells.
std::string BoxRow(const std::string& text) {
  int left = (76 - int(text.size())) / 2;
  return " \u2502" + B(left) + text + B(76 - int(text.size()) - left) + "\u2502 ";
}

std::string SpaceRow(const std::string& text) {
  return text + B(80 - int(text.size()));
}

TEST(E2ePosixMounts, DrivesStatusLinesAndMessagesOfAKnownMountTable) {
  if (!NamespacesAllowed()) GTEST_SKIP() << "no mount namespace to be had here";
  e2e::TempDir root;
  e2e::Terminal t;
  ASSERT_TRUE(StartInNamespace(t, root, {"-D4", "-P0", "/mnt/vtx"}));
  EXPECT_TRUE(t.WaitForRows(2, {" <dir>   \u2191..", "      6   a.txt", " <drv>    /",
                                " <drv>    /mnt/vtx", " <drv>    /usr", ""}));
  EXPECT_TRUE(t.WaitForRows(
      23, {DirRow("/mnt/vtx"), SpaceRow("/mnt/vtx space  total 1,048,576  free 1,044,480"
                                        "         dir 6")}));
  ASSERT_TRUE(t.Key("Alt+F"));  // the FAT view: a mount path over the name's fields
  EXPECT_TRUE(t.WaitForRows(
      4, {"/             <drv>\u2551", "/mnt/vtx      <drv>\u2551", "/usr          <drv>\u2551"},
      {0, 20}));
  ASSERT_TRUE(t.Key("Alt+F"));
  ASSERT_TRUE(t.Key("Down"));
  ASSERT_TRUE(t.Type("c"));
  ASSERT_TRUE(t.WaitForScreenContains("Copy a.txt to >"));
  ASSERT_TRUE(t.Type("/mnt/nowhere"));
  ASSERT_TRUE(t.Key("Enter"));
  EXPECT_TRUE(
      t.WaitForRows(12, {BoxRow("Unable copy a.txt to /mnt/nowhere, directory not found")}));
  ASSERT_TRUE(t.Key("Esc"));
  ASSERT_TRUE(t.Keys({"Down", "Enter"}));  // the drive "/": its mount point listed
  EXPECT_TRUE(t.WaitForRows(23, {DirRow("/")}));
  ASSERT_TRUE(t.Key("Esc"));  // back through the history
  EXPECT_TRUE(t.WaitForRows(23, {DirRow("/mnt/vtx")}));
  ASSERT_TRUE(t.Keys({"Home", "Down", "Enter"}));  // a.txt on the File Screen
  EXPECT_TRUE(t.WaitForText(23, "File: /mnt/vtx/a.txt"));
  ASSERT_TRUE(t.Key("F10"));
  EXPECT_EQ(t.WaitExit().code, 0);
}
}  // namespace
