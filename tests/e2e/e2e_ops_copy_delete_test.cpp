// Copy and delete through the keys, on real temporary directories.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>

#include "e2e_ops_common.h"

namespace fs = std::filesystem;
using ops_e2e::Exists;
using ops_e2e::ReadAll;
using ops_e2e::Session;

namespace {
// Killed in the middle of a copy (the file-size limit's signal, which the program does not catch,
// stands in for kill -9): nothing of the copy is left in the target directory.
TEST(E2eOpsCopy, ACopyCutShortLeavesNothingBehind) {
  e2e::TempDir d({{"dest/", ""}});
  d.Add("big", std::string(4 << 20, 'x'));
  e2e::Terminal t;
  e2e::StartOptions o;
  o.args = {d.path};
  o.cwd = d.path;
  o.env = {"TZ=UTC"};
  o.shellBefore = "ulimit -f 2048";
  ASSERT_TRUE(t.Start(o));
  ASSERT_TRUE(t.WaitForScreenContains("big"));
  // Entries: .. dest big
  ASSERT_TRUE(t.Keys({"Home", "Down", "Down"}));
  ASSERT_TRUE(t.Type("c"));
  ASSERT_TRUE(t.WaitForScreenContains("Copy big to >"));
  ASSERT_TRUE(t.Type("dest"));
  ASSERT_TRUE(t.Key("Enter"));
  EXPECT_EQ(t.WaitExit().signal, SIGXFSZ);
  EXPECT_TRUE(fs::is_empty(d.Path("dest")));
}

TEST(E2eOpsCopy, CopiesRefusesAndReportsFailures) {
  e2e::TempDir d({{"sub/", ""}, {"a.txt", "alpha"}, {"long_name_of_the_file.txt", "long"}});
  Session s;
  ASSERT_TRUE(s.Open(d.path, "a.txt"));
  // Entries: .. sub a.txt long_name_of_the_file.txt
  ASSERT_TRUE(s.Select(0));
  ASSERT_TRUE(s.Ask("c", "Current entry cannot be copied"));

  ASSERT_TRUE(s.Select(2));
  ASSERT_TRUE(s.Ask("c", "Copy a.txt to >"));
  ASSERT_TRUE(s.Answer("sub", "Copy successful"));
  EXPECT_EQ(ReadAll(d.Path("sub/a.txt")), "alpha");

  // A copy onto itself is refused and leaves the file whole.
  ASSERT_TRUE(s.Select(2));
  ASSERT_TRUE(s.Ask("c", "Copy a.txt to >"));
  ASSERT_TRUE(s.Answer(".", "Unable copy a.txt to ., "));
  EXPECT_EQ(ReadAll(d.Path("a.txt")), "alpha");

  // A missing target directory.
  ASSERT_TRUE(s.Select(2));
  ASSERT_TRUE(s.Ask("c", "Copy a.txt to >"));
  ASSERT_TRUE(s.Answer("nowhere", "Unable copy a.txt to nowhere, "));
  EXPECT_TRUE(s.t.Text().find("not found") != std::string::npos) << s.t.Dump();

  // Long names show in their short form; the whole name is copied.
  ASSERT_TRUE(s.Select(3));
  ASSERT_TRUE(s.Ask("c", "Copy ..._of_the_file.txt to >"));
  ASSERT_TRUE(s.Answer("sub", "Copy successful"));
  EXPECT_EQ(ReadAll(d.Path("sub/long_name_of_the_file.txt")), "long");

  // Esc at the target question does nothing.
  ASSERT_TRUE(s.Select(2));
  ASSERT_TRUE(s.Ask("c", "Copy a.txt to >"));
  ASSERT_TRUE(s.t.Key("Esc"));
  ASSERT_TRUE(s.t.WaitFor([&] { return s.t.Text().find("Copy a.txt") == std::string::npos; },
                          "the question to go"));
  EXPECT_TRUE(s.Quit());
}

TEST(E2eOpsCopy, BatchWithAFailingEntry) {
  e2e::TempDir d({{"sub/", ""}, {"a.txt", "a"}, {"c.txt", "c"}});
  // A FIFO is no regular file: its copy fails at once (never hangs), the others go on.
  ASSERT_EQ(mkfifo(d.Path("b.fifo").c_str(), 0644), 0);
  Session s;
  ASSERT_TRUE(s.Open(d.path, "a.txt"));
  // Entries: .. sub a.txt b.fifo c.txt
  ASSERT_TRUE(s.Select(2));
  ASSERT_TRUE(s.t.Keys({"Space", "Space", "Space"}));
  ASSERT_TRUE(s.t.WaitFor([&] { return s.Marks() == 3; }, "three marks"));
  ASSERT_TRUE(s.Ask("c", "Copy 3 entries to >"));
  ASSERT_TRUE(s.t.Type("sub"));
  ASSERT_TRUE(s.t.Key("Enter"));
  ASSERT_TRUE(s.t.WaitForScreenContains("Unable copy b.fifo to sub, access denied"));
  ASSERT_TRUE(s.t.WaitForScreenContains("Copy of at least one entry failed"));
  EXPECT_EQ(ReadAll(d.Path("sub/a.txt")), "a");
  EXPECT_EQ(ReadAll(d.Path("sub/c.txt")), "c");
  EXPECT_FALSE(Exists(d.Path("sub/b.fifo")));
  // The listing is read again; only the entry that failed is still marked.
  ASSERT_TRUE(s.t.WaitIdle());
  ASSERT_TRUE(s.t.WaitFor([&] { return s.Marks() == 1; }, "one mark left"));
  bool fifoMarked = false;
  for (int r = 2; r < s.t.Rows() - 2; ++r)
    if (s.t.Row(r).find("b.fifo") != std::string::npos)
      fifoMarked = s.t.Row(r).find("\u221a") != std::string::npos;
  EXPECT_TRUE(fifoMarked) << s.t.Dump();
  EXPECT_TRUE(s.Quit());
}

TEST(E2eOpsDelete, FilesWithAttributeWarnings) {
  e2e::TempDir d({{"plain.txt", "p"}, {"ro.txt", "r"}});
  chmod(d.Path("ro.txt").c_str(), 0444);
  Session s;
  ASSERT_TRUE(s.Open(d.path, "plain.txt"));
  ASSERT_TRUE(s.Select(0));
  ASSERT_TRUE(s.Ask("d", "Current entry cannot be deleted"));

  // Entries: .. plain.txt ro.txt
  ASSERT_TRUE(s.Select(1));
  ASSERT_TRUE(s.Ask("d", "Delete plain.txt. Are you sure? ([y]/[N])"));
  ASSERT_TRUE(s.t.Key("Enter"));  // the default is no
  ASSERT_TRUE(s.t.WaitFor([&] { return s.t.Text().find("Are you sure") == std::string::npos; },
                          "the question to go"));
  EXPECT_TRUE(Exists(d.Path("plain.txt")));

  ASSERT_TRUE(s.Select(2));
  ASSERT_TRUE(s.Ask("d", "ro.txt is defined as read-only.  Delete anyway? [y]/[N]"));
  ASSERT_TRUE(s.t.Type("n"));
  ASSERT_TRUE(s.t.WaitIdle());
  EXPECT_TRUE(Exists(d.Path("ro.txt")));
  ASSERT_TRUE(s.Ask("d", "ro.txt is defined as read-only.  Delete anyway? [y]/[N]"));
  ASSERT_TRUE(s.Ask("y", "Delete successful"));
  EXPECT_FALSE(Exists(d.Path("ro.txt")));

  ASSERT_TRUE(s.Select(1));
  ASSERT_TRUE(s.Ask("d", "Delete plain.txt. Are you sure? ([y]/[N])"));
  ASSERT_TRUE(s.Ask("Y", "Delete successful"));
  EXPECT_FALSE(Exists(d.Path("plain.txt")));
  EXPECT_TRUE(s.Quit());
}

TEST(E2eOpsDelete, TreeWithLinkOutsideKeepsWhatTheLinkPointsTo) {
  e2e::TempDir outside({{"keep.txt", "keep"}, {"inner/keep2.txt", "keep2"}});
  e2e::TempDir d({{"tree/a.txt", "a"},
                  {"tree/.hidden", "h"},
                  {"tree/sub/b.txt", "b"},
                  {"tree/sub/deeper/c.txt", "c"},
                  {"tree/sub/.hiddendir/d.txt", "d"},
                  {"tree/ro.txt", "r"},
                  {"tree/rodir/e.txt", "e"},
                  {"zlast.txt", "z"}});
  chmod(d.Path("tree/ro.txt").c_str(), 0444);
  chmod(d.Path("tree/rodir").c_str(), 0555);
  fs::create_directory_symlink(outside.path, d.Path("tree/link"));
  fs::create_directory_symlink(outside.path, d.Path("tree/sub/link2"));
  fs::create_symlink(outside.Path("keep.txt"), d.Path("tree/filelink"));
  fs::create_directory_symlink(outside.path, d.Path("toplink"));

  Session s;
  ASSERT_TRUE(s.Open(d.path, "zlast.txt"));
  // Entries: .. toplink tree zlast.txt (directories first; the link to a directory is one)
  ASSERT_TRUE(s.t.WaitForScreenContains("toplink"));
  std::string screen = s.t.Text();
  int treeAt = screen.find("tree") < screen.find("toplink") ? 1 : 2;
  ASSERT_TRUE(s.Select(treeAt));
  ASSERT_TRUE(s.Ask("d", "Delete tree. Are you sure? ([y]/[N])"));
  ASSERT_TRUE(s.Ask("y", "Directory tree is NOT empty!  Delete anyway? ([y]/[N])"));
  ASSERT_TRUE(s.Ask("y", "Delete successful")) << s.t.Dump();
  EXPECT_FALSE(Exists(d.Path("tree")));
  EXPECT_EQ(ReadAll(outside.Path("keep.txt")), "keep");
  EXPECT_EQ(ReadAll(outside.Path("inner/keep2.txt")), "keep2");

  // The link at the top is removed as a link.
  ASSERT_TRUE(s.t.WaitFor([&] { return s.t.Text().find("tree") == std::string::npos; },
                          "the listing without tree"));
  ASSERT_TRUE(s.Select(1));
  ASSERT_TRUE(s.Ask("d", "Delete toplink. Are you sure? ([y]/[N])"));
  ASSERT_TRUE(s.Ask("y", "Delete successful"));
  EXPECT_FALSE(Exists(d.Path("toplink")));
  EXPECT_EQ(ReadAll(outside.Path("keep.txt")), "keep");
  EXPECT_TRUE(Exists(d.Path("zlast.txt")));
  EXPECT_TRUE(s.Quit());
}

TEST(E2eOpsDelete, BatchAsksOnceAndStillWarnsPerEntry) {
  e2e::TempDir d({{"empty/", ""}, {"full/x.txt", "x"}, {"a.txt", "a"}, {"ro.txt", "r"}});
  chmod(d.Path("ro.txt").c_str(), 0444);
  Session s;
  ASSERT_TRUE(s.Open(d.path, "ro.txt"));
  // Entries: .. empty full a.txt ro.txt
  ASSERT_TRUE(s.Select(1));
  ASSERT_TRUE(s.t.Keys({"Space", "Space", "Space", "Space"}));
  ASSERT_TRUE(s.t.WaitFor([&] { return s.Marks() == 4; }, "four marks"));
  ASSERT_TRUE(s.Ask("d", "Delete 4 entries. Are you sure? ([y]/[N])"));
  ASSERT_TRUE(s.Ask("y", "Directory full is NOT empty!  Delete anyway? ([y]/[N])"));
  // Declined: that one stays, and stays marked until the listing is read again.
  ASSERT_TRUE(s.Ask("n", "ro.txt is defined as read-only.  Delete anyway? [y]/[N]"));
  ASSERT_TRUE(s.Ask("y", "Delete of at least one entry failed"));
  EXPECT_FALSE(Exists(d.Path("empty")));
  EXPECT_TRUE(Exists(d.Path("full/x.txt")));
  EXPECT_FALSE(Exists(d.Path("a.txt")));
  EXPECT_FALSE(Exists(d.Path("ro.txt")));
  EXPECT_TRUE(s.Quit());
}

}  // namespace

namespace {
TEST(E2eOpsDelete, HiddenDotFileAndSystemWordsInOrder) {
  e2e::TempDir d({{".hid", "h"}});
  Session s;
  ASSERT_TRUE(s.Open(d.path, ".hid"));
  ASSERT_TRUE(s.Select(1));
  ASSERT_TRUE(s.Ask("d", ".hid is defined as hidden.  Delete anyway? [y]/[N]"));
  ASSERT_TRUE(s.Ask("y", "Delete successful")) << s.t.Dump();
  EXPECT_FALSE(Exists(d.Path(".hid")));
  EXPECT_TRUE(s.Quit());
}

}  // namespace
