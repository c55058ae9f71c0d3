// Whole trees through the keys: C on a directory copies it (special files skipped and counted),
// an unreadable file asks "Skip it and go on?", and a copy into itself is refused.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "e2e_ops_common.h"

namespace fs = std::filesystem;
using ops_e2e::Exists;
using ops_e2e::ReadAll;

namespace {
constexpr const char* kSetpriv = "/usr/bin/setpriv";

// The middle row of the message box (row 12 of 25) with text centred in its 76 columns.
std::string BoxRow(const std::string& text) {
  const size_t left = (76 - text.size()) / 2;
  return " \u2502" + std::string(left, ' ') + text + std::string(76 - left - text.size(), ' ') +
         "\u2502";
}

struct TreeSession {
  e2e::Terminal t;
  bool Open(const e2e::TempDir& d, bool unprivileged) {
    e2e::StartOptions o;
    o.env = {"TZ=UTC"};
    if (unprivileged) {
      o.binary = kSetpriv;
      o.args = {"--reuid=65534", "--regid=65534", "--clear-groups", VANTREX_BINARY, "-P0", d.path};
      o.cwd = "/";
    } else {
      o.args = {"-P0", d.path};
      o.cwd = d.path;
    }
    return t.Start(o) && t.WaitForScreenContains("tree");
  }
  // Entries: .. dest tree
  bool CopyTreeTo(const std::string& target) {
    return t.Keys({"Home", "Down", "Down"}) && t.Type("c") &&
           t.WaitForScreenContains("Copy tree to >") && t.Type(target) && t.Key("Enter");
  }
};
}  // namespace

TEST(E2eOpsTrees, CopiesADirectoryTreeAndCountsWhatItSkipped) {
  e2e::TempDir d({{"dest/", ""},
                  {"tree/", ""},
                  {"tree/a.txt", "alpha"},
                  {"tree/sub/", ""},
                  {"tree/sub/b.txt", "beta"}});
  ASSERT_EQ(mkfifo(d.Path("tree/sub/pipe").c_str(), 0644), 0);
  ASSERT_EQ(symlink("a.txt", d.Path("tree/link").c_str()), 0);
  TreeSession s;
  ASSERT_TRUE(s.Open(d, false));
  ASSERT_TRUE(s.CopyTreeTo("dest"));
  EXPECT_TRUE(s.t.WaitForRows(12, {BoxRow("Copy: 3 files copied, 1 skipped, 0 failed")}))
      << s.t.Dump();
  EXPECT_EQ(ReadAll(d.Path("dest/tree/a.txt")), "alpha");
  EXPECT_EQ(ReadAll(d.Path("dest/tree/sub/b.txt")), "beta");
  EXPECT_EQ(fs::read_symlink(d.Path("dest/tree/link")), "a.txt");
  EXPECT_FALSE(Exists(d.Path("dest/tree/sub/pipe")));

  // Into itself: refused, nothing written.
  ASSERT_TRUE(s.t.Key("Esc"));
  ASSERT_TRUE(s.t.WaitIdle());
  ASSERT_TRUE(s.CopyTreeTo("tree"));
  EXPECT_TRUE(s.t.WaitForRows(12, {BoxRow("Unable copy tree to tree, access denied")}))
      << s.t.Dump();
  EXPECT_FALSE(Exists(d.Path("tree/tree")));
  ASSERT_TRUE(s.t.Key("Esc"));
  ASSERT_TRUE(s.t.WaitIdle());
  ASSERT_TRUE(s.t.Key("F10"));
  EXPECT_EQ(s.t.WaitExit().code, 0);
}

// Root reads every file, so the program runs as an unprivileged user: one file it cannot read
// is reported by name and cause, the question is asked, and y goes on with the rest.
TEST(E2eOpsTrees, AnUnreadableFileAsksWhetherToSkipItAndGoOn) {
  if (geteuid() != 0 || access(kSetpriv, X_OK) != 0)
    GTEST_SKIP() << "needs root and setpriv to run the program as another user";
  e2e::TempDir d({{"dest/", ""},
                  {"tree/", ""},
                  {"tree/a.txt", "alpha"},
                  {"tree/secret", "s"},
                  {"tree/z.txt", "zeta"}});
  ASSERT_EQ(chmod(d.path.c_str(), 0755), 0);
  ASSERT_EQ(chmod(d.Path("tree").c_str(), 0755), 0);
  ASSERT_EQ(chmod(d.Path("tree/secret").c_str(), 0600), 0);
  for (const char* name : {"tree/a.txt", "tree/z.txt"}) chmod(d.Path(name).c_str(), 0644);
  ASSERT_EQ(chown(d.Path("dest").c_str(), 65534, 65534), 0);
  TreeSession s;
  ASSERT_TRUE(s.Open(d, true));
  ASSERT_TRUE(s.CopyTreeTo("dest"));
  ASSERT_TRUE(s.t.WaitForScreenContains("Skip it and go on? ([Y]/[n]/[a]ll)")) << s.t.Dump();
  ASSERT_TRUE(s.t.Type("y"));
  EXPECT_TRUE(s.t.WaitForRows(12, {BoxRow("Copy: 2 files copied, 0 skipped, 1 failed")}))
      << s.t.Dump();
  EXPECT_EQ(ReadAll(d.Path("dest/tree/a.txt")), "alpha");
  EXPECT_EQ(ReadAll(d.Path("dest/tree/z.txt")), "zeta");
  EXPECT_FALSE(Exists(d.Path("dest/tree/secret")));
  ASSERT_TRUE(s.t.Key("Esc"));
  ASSERT_TRUE(s.t.WaitIdle());
  ASSERT_TRUE(s.t.Key("F10"));
  EXPECT_EQ(s.t.WaitExit().code, 0);
}

// A full disk ends the copy, reported against the file that met it rather than the tree.
TEST(E2eOpsTrees, AFullDiskNamesTheFileThatMetIt) {
  e2e::TempDir d({{"tree/", ""}, {"tree/big", std::string(2 << 20, 'b')}});
  e2e::Terminal t;
  e2e::StartOptions o;
  o.args = {"-P0", d.path};
  o.cwd = d.path;
  o.tmpfs = {d.Path("small")};
  o.tmpfsBytes = 256 << 10;
  ASSERT_TRUE(t.Start(o) && t.WaitForScreenContains("tree"));
  // Entries: .. small tree
  ASSERT_TRUE(t.Keys({"Home", "Down", "Down"}) && t.Type("c") &&
              t.WaitForScreenContains("Copy tree to >") && t.Type("small") && t.Key("Enter"));
  EXPECT_TRUE(t.WaitForRows(12, {BoxRow("Unable copy big to small, disk full")})) << t.Dump();
  ASSERT_TRUE(t.Key("Esc"));
  ASSERT_TRUE(t.WaitIdle());
  ASSERT_TRUE(t.Key("F10"));
  EXPECT_EQ(t.WaitExit().code, 0);
}

// A batch of marked entries counts what its trees skipped, as the tree's own copy does, rather
// than ending "Copy successful".
TEST(E2eOpsTrees, ABatchCountsWhatItsTreesSkipped) {
  e2e::TempDir d({{"dest/", ""}, {"tree/", ""}, {"tree/a.txt", "alpha"}, {"z.txt", "zeta"}});
  ASSERT_EQ(mkfifo(d.Path("tree/pipe").c_str(), 0644), 0);
  TreeSession s;
  ASSERT_TRUE(s.Open(d, false));
  // Entries: .. dest tree z.txt
  ASSERT_TRUE(s.t.Keys({"Home", "Down", "Down", "Space", "Space"}));
  ASSERT_TRUE(s.t.Type("c") && s.t.WaitForScreenContains("Copy 2 entries to >") &&
              s.t.Type("dest") && s.t.Key("Enter"));
  EXPECT_TRUE(s.t.WaitForRows(12, {BoxRow("Copy: 2 files copied, 1 skipped, 0 failed")}))
      << s.t.Dump();
  ASSERT_TRUE(s.t.WaitIdle());
  EXPECT_EQ(ReadAll(d.Path("dest/tree/a.txt")), "alpha");
  EXPECT_EQ(ReadAll(d.Path("dest/z.txt")), "zeta");
  ASSERT_TRUE(s.t.Key("F10"));
  EXPECT_EQ(s.t.WaitExit().code, 0);
}
