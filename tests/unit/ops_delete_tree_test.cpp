// DeleteTree on real directories: nested trees, read-only and hidden files, links that must not
// be followed, and a tree deeper than any path the system can name at once.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "dir_fixture.h"
#include "layer/faults.h"
#include "layer/memory_device.h"
#include "operations/operations.h"
#include "services/prompt.h"
#include "state/state.h"
#include "svc_harness.h"

namespace fs = std::filesystem;

namespace {
struct InTempDir {
  fs::path root, before;
  InTempDir() {
    char pattern[] = "/tmp/ops_tree_XXXXXX";
    root = mkdtemp(pattern);
    before = fs::current_path();
    fs::current_path(root);
    InstallMemoryDevice(25);
  }
  ~InTempDir() {
    fs::current_path(before);
    std::error_code ec;
    // Give back write permission first, so that whatever a failed test left can go.
    for (auto it = fs::recursive_directory_iterator(root, ec);
         it != fs::recursive_directory_iterator(); it.increment(ec))
      if (!it->is_symlink()) chmod(it->path().c_str(), 0700);
    fs::remove_all(root, ec);
  }
  void Write(const fs::path& p, const std::string& text = "x") {
    fs::create_directories(p.parent_path());
    std::ofstream(p) << text;
  }
};

TEST(OpsDeleteTree, EmptiesNestedTreeWithoutFollowingLinks) {
  InTempDir t;
  // Outside the tree: a directory and a file reached only through links inside it.
  t.Write("outside/keep.txt", "keep");
  t.Write("outside/deeper/keep2.txt", "keep");
  t.Write("tree/a.txt");
  t.Write("tree/.hidden");
  t.Write("tree/sub/b.txt");
  t.Write("tree/sub/subsub/c.txt");
  t.Write("tree/sub/.hiddendir/d.txt");
  t.Write("tree/readonly.txt");
  chmod("tree/readonly.txt", 0444);
  t.Write("tree/rodir/e.txt");
  chmod("tree/rodir", 0555);
  fs::create_directory_symlink(t.root / "outside", "tree/linkdir");
  fs::create_directory_symlink(t.root / "outside", "tree/sub/linkdir2");
  fs::create_symlink(t.root / "outside/keep.txt", "tree/linkfile");
  fs::create_symlink(t.root / "nothing-there", "tree/broken");

  DeleteTree("tree");

  EXPECT_EQ(fs::current_path(), t.root) << "the walk must come back to where it started";
  EXPECT_TRUE(fs::is_directory("tree"));
  EXPECT_TRUE(fs::is_empty("tree")) << "left: " << fs::directory_iterator("tree")->path();
  EXPECT_TRUE(fs::exists("outside/keep.txt"));
  EXPECT_TRUE(fs::exists("outside/deeper/keep2.txt"));
  std::ifstream keep("outside/keep.txt");
  std::string text;
  keep >> text;
  EXPECT_EQ(text, "keep");
}

TEST(OpsDeleteTree, RefusesADirectorySwappedForALink) {
  // The refusal names the directory in its long display form, as a failed change of directory
  // does everywhere: a 24-character name is shown whole.
  for (const char* name : {"tree", "a_link_named_24_chars_xy"}) {
    InTempDir t;
    t.Write("outside/keep.txt");
    fs::create_directory_symlink(t.root / "outside", name);
    screenRows = 25;
    screenCols = 80;
    DeriveGeometry();
    DeleteTree(name);
    EXPECT_EQ(fs::current_path(), t.root);
    EXPECT_TRUE(fs::exists("outside/keep.txt"));
    EXPECT_TRUE(fs::is_symlink(name));
    const std::string text =
        std::string("Unable to change to directory ") + name + ", directory error";
    EXPECT_NE(MemoryScreenText().find(text), std::string::npos) << MemoryScreenText();
  }
}

// Runs an operation on a thread of its own, as the main thread would (holding the screen), and
// answers its one question with "y"; the operation's result.
template <typename Operation>
int RunAnsweringYes(const char* question, Operation operation) {
  std::atomic<int> result{-1};
  std::thread run([&] {
    ScreenHold hold;
    result = operation();
  });
  bool asked = Eventually([&] {
    return MemoryScreenText().find(question) != std::string::npos && MemoryCursorState().visible;
  });
  EXPECT_TRUE(asked) << MemoryScreenText();
  const uint32_t before = promptKeysTaken;
  MemoryPushKey('y', 0x15);
  // A key pressed in the instant the prompt takes over is lost, as in the program: once more.
  if (asked && !Eventually([&] { return promptKeysTaken != before; }, 2000))
    MemoryPushKey('y', 0x15);
  EXPECT_TRUE(Eventually([&] { return result.load() != -1; }, 10000));
  run.join();
  return result.load();
}

// The walk stops inside the tree when a step back to ".." is refused; whatever that left, the
// next command takes its names in the listed directory, never in the one the walk stopped in.
TEST(OpsDeleteTree, AStepBackRefusedPartWayLeavesTheNextCommandInTheListing) {
  InTempDir t;
  SvcStartServices();
  t.Write("tree/a/b/x.txt", "inner");
  t.Write(t.root / "f.txt", "listed");
  ASSERT_EQ(PinCurrentDirectory(), 0);
  FailNextDirectoryChange("..", 5);  // the first step back, out of the emptied b
  {
    ScreenHold hold;
    DeleteTree("tree");
  }
  ASSERT_EQ(fs::current_path(), t.root / "tree/a/b");
  t.Write(t.root / "tree/a/b/f.txt", "decoy");

  dirtest::MakeListing({{"..", kAttrDirectory, 0, 0, 0, false},
                        {"tree", kAttrDirectory, 0, 0, 0, false},
                        {"f.txt", kAttrArchive, 6, 0, 0, true}});
  EXPECT_EQ(RunAnsweringYes("Delete 1 entries. Are you sure?",
                            [] { return ProcessMarkedEntries(kBatchDelete); }),
            kDone);
  EXPECT_FALSE(fs::exists(t.root / "f.txt"));
  std::ifstream decoy(t.root / "tree/a/b/f.txt");
  std::string text;
  decoy >> text;
  EXPECT_EQ(text, "decoy");
  EXPECT_EQ(fs::current_path(), t.root);
  FreeListing();
}

// The delete of the tree's own directory after a walk stopped part way is taken in the listed
// directory: it fails there, as the tree is not empty, and the program stands in the listing.
TEST(OpsDeleteTree, DeleteAfterAStoppedWalkStaysInTheListing) {
  InTempDir t;
  SvcStartServices();
  t.Write("tree/a/b/x.txt", "inner");
  ASSERT_EQ(PinCurrentDirectory(), 0);
  FailNextDirectoryChange("..", 5);
  EXPECT_EQ(RunAnsweringYes("is NOT empty!", [] { return DeleteEntry("tree", kAttrDirectory); }),
            kNotDone);
  EXPECT_EQ(fs::current_path(), t.root);
  EXPECT_TRUE(fs::is_directory(t.root / "tree/a/b"));
  EXPECT_FALSE(fs::exists(t.root / "tree/a/b/x.txt"));
}

TEST(OpsDeleteTree, DeletesATreeDeeperThanAPathCanName) {
  InTempDir t;
  // 400 levels of 20-character names: about 8400 characters, twice what a path may hold.
  const std::string level(20, 'd');
  fs::create_directory("tree");
  int fd = open("tree", O_RDONLY | O_DIRECTORY);
  ASSERT_GE(fd, 0);
  for (int i = 0; i < 400; ++i) {
    ASSERT_EQ(mkdirat(fd, level.c_str(), 0700), 0) << i;
    int next = openat(fd, level.c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(next, 0);
    close(fd);
    fd = next;
  }
  int file = openat(fd, "bottom.txt", O_WRONLY | O_CREAT, 0600);
  ASSERT_GE(file, 0);
  close(file);
  close(fd);

  DeleteTree("tree");
  EXPECT_EQ(fs::current_path(), t.root);
  EXPECT_TRUE(fs::is_empty("tree"));
}

TEST(OpsDeleteTree, ProgressLinesStayInTheBoxRow) {
  InTempDir t;
  screenRows = 25;
  screenCols = 80;
  DeriveGeometry();
  t.Write("a_rather_long_directory_name/a_rather_long_file_name.txt");
  DeleteTree("a_rather_long_directory_name");
  const int row = boxRow + 1;
  EXPECT_EQ(MemoryRowSlice(row, 8, 37), "Processing directory ...g_directory_n")
      << MemoryScreenText();  // the file line covers its end
  EXPECT_EQ(MemoryRowSlice(row, 45, 33), "Deleting file ...ng_file_name.txt");
  EXPECT_EQ(MemoryRowSlice(row + 1, 0, 80), std::string(80, ' ')) << "nothing runs on";
  EXPECT_TRUE(fs::is_empty("a_rather_long_directory_name"));
}

TEST(OpsCompleteTarget, RelativeAbsoluteAndParent) {
  InTempDir t;
  fs::create_directory("sub");
  std::string here = "C:" + t.root.string();
  for (char& c : here)
    if (c == '/') c = '\\';
  char out[kPathSize];
  CompleteTarget("NEW", out);
  EXPECT_EQ(std::string(out), here + "\\NEW");
  CompleteTarget("sub\\..\\x", out);
  EXPECT_EQ(std::string(out), here + "\\x");
  CompleteTarget("C:\\", out);
  EXPECT_EQ(std::string(out), "C:\\");
  std::string parent = here.substr(0, here.rfind('\\'));
  CompleteTarget("..\\NEW", out);
  EXPECT_EQ(std::string(out), parent + "\\NEW");
}
}  // namespace
