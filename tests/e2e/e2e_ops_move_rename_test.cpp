// Make directory, move and rename through the keys, on real temporary directories.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "e2e_ops_common.h"

namespace fs = std::filesystem;
using ops_e2e::Exists;
using ops_e2e::ReadAll;
using ops_e2e::Session;

namespace {

// Lists a subdirectory rather than the temporary root, so that a name starting with ".." still
// lands inside the temporary tree.
TEST(E2eOpsMakeDirectory, CreatesRelativeAndParentAndReportsExisting) {
  e2e::TempDir d({{"here/f.txt", "f"}});
  Session s;
  ASSERT_TRUE(s.Open(d.Path("here"), "f.txt"));
  ASSERT_TRUE(s.Ask("k", "Create directory name>"));
  ASSERT_TRUE(s.Answer("new", "Create directory successful"));
  EXPECT_TRUE(fs::is_directory(d.Path("here/new")));
  ASSERT_TRUE(s.Ask("k", "Create directory name>"));
  // The typed backslash works as a separator: "..\beside" entered from here/ creates beside next
  // to here, not a file with a backslash in its name.
  ASSERT_TRUE(s.Answer("..\\beside", "Create directory successful"));
  EXPECT_TRUE(fs::is_directory(d.Path("beside")));
  ASSERT_TRUE(s.Ask("k", "Create directory name>"));
  ASSERT_TRUE(s.Answer("new", "Unable to create "));
  // 183 is the OS/2 and Windows code for "already exists". Answer waits only for the start of the
  // message, so the name and the code are looked up in the screen text afterwards.
  EXPECT_TRUE(s.t.Text().find("new, DosCreateDir error, rc=183") != std::string::npos)
      << s.t.Dump();
  EXPECT_TRUE(s.Quit());
}

TEST(E2eOpsMove, OntoAFileIntoAMissingDirectoryAndRefusals) {
  e2e::TempDir d({{"afile", "x"}, {"b.txt", "b"}, {"c.txt", "c"}});
  Session s;
  ASSERT_TRUE(s.Open(d.path, "b.txt"));
  // Index 0 is the ".." entry, which is refused at once, before any target is asked for.
  ASSERT_TRUE(s.Select(0));
  ASSERT_TRUE(s.Ask("m", "Current entry cannot be moved"));
  // Entries: .. afile b.txt c.txt
  ASSERT_TRUE(s.Select(2));
  ASSERT_TRUE(s.Ask("m", "Move b.txt to target dir >"));
  ASSERT_TRUE(s.Answer("afile", "Move target is a file, not a directory.  Cannot move."));
  EXPECT_EQ(ReadAll(d.Path("afile")), "x");
  EXPECT_TRUE(Exists(d.Path("b.txt")));

  // The capital N in the prompt marks the default, so Enter declines just as n and Esc do.
  for (const char* no : {"n", "Enter", "Esc"}) {
    ASSERT_TRUE(s.Select(2));
    ASSERT_TRUE(s.Ask("m", "Move b.txt to target dir >"));
    ASSERT_TRUE(s.Answer("newdir", "Target directory "));
    ASSERT_TRUE(s.t.WaitForScreenContains("newdir does not exist. Create? ([y]/[N])"));
    // "n" goes in as typed text, while Enter and Esc are names of keys.
    if (std::string(no) == "n")
      ASSERT_TRUE(s.t.Type(no));
    else
      ASSERT_TRUE(s.t.Key(no));
    // The checks below expect nothing to have happened. Without this wait they could pass before
    // the program had acted on the key.
    ASSERT_TRUE(s.t.WaitIdle());
    EXPECT_FALSE(Exists(d.Path("newdir"))) << no;
    EXPECT_TRUE(Exists(d.Path("b.txt"))) << no;
  }
  ASSERT_TRUE(s.Select(2));
  ASSERT_TRUE(s.Ask("m", "Move b.txt to target dir >"));
  ASSERT_TRUE(s.Answer("newdir", "does not exist. Create? ([y]/[N])"));
  ASSERT_TRUE(s.Ask("y", "Move successful"));
  EXPECT_EQ(ReadAll(d.Path("newdir/b.txt")), "b");
  EXPECT_FALSE(Exists(d.Path("b.txt")));
  // The success text alone would not rule out an error message left on the screen beside it.
  EXPECT_TRUE(s.t.Text().find("Unable") == std::string::npos) << s.t.Dump();

  // A move never replaces a file of the same name in the target.
  d.Add("c2/c.txt", "old");
  // c2 was made outside the program, so the listing lacks it until this reread. The new row also
  // shifts the indexes: c.txt is at 4 only once c2 shows.
  ASSERT_TRUE(s.t.Key("Alt+R"));  // read the directory again
  ASSERT_TRUE(s.t.WaitForScreenContains("c2"));
  // Entries: .. c2 newdir afile c.txt
  ASSERT_TRUE(s.Select(4));
  ASSERT_TRUE(s.Ask("m", "Move c.txt to target dir >"));
  ASSERT_TRUE(s.Answer("c2", "Unable move c.txt to "));
  // Both sides are checked: the target keeps its old contents and the source is still there, so a
  // refused move loses neither file.
  EXPECT_EQ(ReadAll(d.Path("c2/c.txt")), "old");
  EXPECT_EQ(ReadAll(d.Path("c.txt")), "c");
  EXPECT_TRUE(s.Quit());
}

TEST(E2eOpsMove, BatchStopsOnAFileTargetAndOnADeclinedCreate) {
  e2e::TempDir d({{"afile", "x"}, {"b.txt", "b"}, {"c.txt", "c"}});
  Session s;
  ASSERT_TRUE(s.Open(d.path, "b.txt"));
  ASSERT_TRUE(s.Select(2));
  // Space marks an entry and steps down, so two presses from index 2 mark b.txt and then c.txt.
  ASSERT_TRUE(s.t.Keys({"Space", "Space"}));
  ASSERT_TRUE(s.t.WaitFor([&] { return s.Marks() == 2; }, "two marks"));
  ASSERT_TRUE(s.Ask("m", "Move 2 entries to >"));
  ASSERT_TRUE(s.Answer("afile", "Move target is a file, not a directory.  Cannot move."));
  // Stopped: no summary, the marks stay.
  ASSERT_TRUE(s.t.WaitIdle());
  EXPECT_TRUE(s.t.Text().find("Move of at least") == std::string::npos);
  EXPECT_EQ(s.Marks(), 2);

  // Nothing is selected again here: the batch is still the two marks that survived the refusal.
  ASSERT_TRUE(s.Ask("m", "Move 2 entries to >"));
  ASSERT_TRUE(s.Answer("newdir", "does not exist. Create? ([y]/[N])"));
  ASSERT_TRUE(s.t.Type("n"));
  ASSERT_TRUE(s.t.WaitIdle());
  EXPECT_EQ(s.Marks(), 2);
  EXPECT_FALSE(Exists(d.Path("newdir")));

  ASSERT_TRUE(s.Ask("m", "Move 2 entries to >"));
  ASSERT_TRUE(s.Answer("newdir", "does not exist. Create? ([y]/[N])"));
  // One yes covers the batch: the directory is created once and both files follow without a second
  // question.
  ASSERT_TRUE(s.Ask("y", "Move successful"));
  EXPECT_EQ(ReadAll(d.Path("newdir/b.txt")), "b");
  EXPECT_EQ(ReadAll(d.Path("newdir/c.txt")), "c");
  EXPECT_TRUE(s.Quit());
}

TEST(E2eOpsMove, AcrossFileSystems) {
  e2e::TempDir d({{"m.txt", "m"}});
  struct stat here, shm;
  // A rename cannot cross devices, so differing st_dev values are what force the copy-and-remove
  // path. On a single device this test would prove nothing about it.
  if (stat(d.path.c_str(), &here) != 0 || stat("/dev/shm", &shm) != 0 || here.st_dev == shm.st_dev)
    GTEST_SKIP() << "/dev/shm is missing or on the same file system as the test directory";
  // The process id keeps runs at the same time from sharing a target.
  std::string target = "/dev/shm/vantrex-ops-move-" + std::to_string(getpid());
  fs::create_directory(target);
  Session s;
  s.writable = {target};
  ASSERT_TRUE(s.Open(d.path, "m.txt"));
  ASSERT_TRUE(s.Select(1));
  ASSERT_TRUE(s.Ask("m", "Move m.txt to target dir >"));
  ASSERT_TRUE(s.t.Type(target));
  ASSERT_TRUE(s.t.Key("Enter"));
  // The move copies across, then removes the source.
  ASSERT_TRUE(s.t.WaitForScreenContains("Move successful"));
  EXPECT_EQ(ReadAll(target + "/m.txt"), "m");
  EXPECT_FALSE(Exists(d.Path("m.txt")));
  EXPECT_TRUE(s.Quit());
  // The target lies outside the temporary directory, so it has to be removed separately.
  fs::remove_all(target);
}

TEST(E2eOpsRename, RefusalsFailureAndSuccess) {
  e2e::TempDir d({{"a.txt", "a"}, {"b.txt", "b"}});
  Session s;
  ASSERT_TRUE(s.Open(d.path, "a.txt"));
  ASSERT_TRUE(s.Select(0));
  ASSERT_TRUE(s.Ask("r", "Current entry cannot be renamed"));
  // The order of the checks shows in "x\*": it holds both a separator and a wildcard, and the
  // separator message wins. In the last case the name is valid but taken, so the failure comes
  // from the move itself, with 80 meaning "file exists".
  struct Case {
    const char* typed;
    const char* message;
  } cases[] = {
      {"a*b", "New name may not contain wildcards"},
      {"x?", "New name may not contain wildcards"},
      {"sub\\x", "Use Move to move to different directory"},
      {"x\\*", "Use Move to move to different directory"},
      {"x/y", "Use Move to move to different directory"},
      {"c:x", "Use Move to move to different directory"},
      {"b.txt", "Unable rename a.txt to b.txt, DosMove error, rc=80"},
  };
  for (const Case& c : cases) {
    // A refused rename leaves the listing as it was, so a.txt is at index 1 in every round.
    ASSERT_TRUE(s.Select(1));
    ASSERT_TRUE(s.Ask("r", "Rename a.txt to >"));
    ASSERT_TRUE(s.Answer(c.typed, c.message)) << c.typed;
    EXPECT_EQ(ReadAll(d.Path("a.txt")), "a") << c.typed;
    // For the typed name b.txt this shows that the existing file was not overwritten.
    EXPECT_EQ(ReadAll(d.Path("b.txt")), "b") << c.typed;
  }
  ASSERT_TRUE(s.Select(1));
  ASSERT_TRUE(s.Ask("r", "Rename a.txt to >"));
  ASSERT_TRUE(s.Answer("z.txt", "Rename successful"));
  EXPECT_EQ(ReadAll(d.Path("z.txt")), "a");
  EXPECT_FALSE(Exists(d.Path("a.txt")));
  EXPECT_TRUE(s.Quit());
}

}  // namespace
