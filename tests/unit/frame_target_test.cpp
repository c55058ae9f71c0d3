// Resolving the file specification on a real temporary directory made current: what is stored,
// which flags say which screen comes next, and the wildcard match list.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "dirscreen/dirinternal.h"
#include "frame/frame.h"
#include "services/paths.h"
#include "state/state.h"

namespace {
// Only the separators change, so "/tmp/x" becomes "\tmp\x". No drive is put in front, which is why
// expectations on curPath add "C:" themselves.
std::string Dos(const std::string& posix) {
  std::string out = posix;
  for (char& c : out)
    if (c == '/') c = '\\';
  return out;
}

// getcwd reports the path with symbolic links resolved, and a failure comes back as an empty
// string rather than an error.
std::string Cwd() {
  char cwd[PATH_MAX];
  return getcwd(cwd, sizeof cwd) ? cwd : "";
}

class FrameTarget : public ::testing::Test {
 protected:
  void SetUp() override {
    // Taken before the chdir below, because TearDown has to find its way back from here.
    previous = Cwd();
    // mkdtemp writes the generated name over the X's, so this must be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/frametargetXXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    ASSERT_EQ(chdir(pattern), 0);
    // Read back through Cwd() instead of copied from pattern: if /tmp is itself a link, the two
    // differ, and later comparisons with Cwd() would fail.
    root = Cwd();
    ASSERT_EQ(mkdir("sub", 0755), 0);
    std::ofstream("sub/inner.txt") << "x";
    for (const char* name : {"b.txt", "a.txt", "c.txt", "README", "README.TXT", "other.dat"})
      std::ofstream(name) << "x";
    ASSERT_EQ(mkdir("dir.txt", 0755), 0);  // matches *.txt but is no file to show
    // A directory holding nothing but directories, one of them with a dot in its name, so a
    // pattern can match names here and still find no file.
    ASSERT_EQ(mkdir("onlydirs", 0755), 0);
    ASSERT_EQ(mkdir("onlydirs/x", 0755), 0);
    ASSERT_EQ(mkdir("onlydirs/y.z", 0755), 0);
    modeFlags = Mode::DirHistory;
    pendingMessage[0] = 0;
  }
  void TearDown() override {
    // The wildcard list is not part of the fixture object, so it would outlive this test and be
    // seen by the next one.
    FreeWildcardList();
    // Leave the tree before deleting it. A process whose current directory is gone gets an error
    // from getcwd, and the next SetUp would store an empty previous.
    ASSERT_EQ(chdir(previous.c_str()), 0);
    std::string command = "rm -rf '" + root + "'";
    ASSERT_EQ(system(command.c_str()), 0);
    modeFlags = 0;
  }
  // What the stored target must look like for a directory below root ("" for root itself).
  void ExpectDirectoryTarget(const std::string& dir) {
    EXPECT_STREQ(curDrive, "C:");
    EXPECT_EQ(std::string(curDir), dir);
    EXPECT_STREQ(curName, "");
    EXPECT_STREQ(curExt, "");
    EXPECT_EQ(std::string(curPath), "C:" + dir);
    ExpectDisplayForms();
    EXPECT_EQ(Dos(Cwd()), dir) << "the directory is made current";
    // The next line dereferences historyTop. Inside a helper this ASSERT returns from the helper
    // alone; the calling test goes on.
    ASSERT_NE(historyTop, nullptr);
    EXPECT_EQ(std::string(historyTop->path), "C:" + dir) << "recorded in the history";
  }
  // Computes both forms afresh from curPath, so it checks that the stored forms are in step with
  // the path, not what they look like.
  void ExpectDisplayForms() {
    char shortForm[80], longForm[80];
    DisplayForms(curPath, shortForm, longForm);
    EXPECT_STREQ(pathShort, shortForm);
    EXPECT_STREQ(pathDisplay, longForm);
  }
  // Relies on WildcardName giving null at the first index past the end; a freed list therefore
  // reads as an empty vector.
  std::vector<std::string> ListedNames() {
    std::vector<std::string> names;
    for (int i = 0; const char* n = WildcardName(i); ++i) names.push_back(n);
    return names;
  }
  // The files of a directory that match a test, in the order the file system lists them.
  std::vector<std::string> FilesInListingOrder(const std::string& dir, bool (*keep)(const char*)) {
    std::vector<std::string> names;
    DIR* d = opendir(dir.c_str());
    while (dirent* e = readdir(d)) {
      struct stat st;
      // d_name is a bare name, so the directory has to go in front for stat. S_ISREG is what drops
      // dir.txt although its name passes the test.
      if (stat((dir + "/" + e->d_name).c_str(), &st) == 0 && S_ISREG(st.st_mode) && keep(e->d_name))
        names.push_back(e->d_name);
    }
    closedir(d);
    return names;
  }
  // Both are host paths with forward slashes; root goes through Dos() before it is compared with
  // curDir or curPath.
  std::string previous, root;
};

TEST_F(FrameTarget, DirectoriesAreListed) {
  struct Case {
    const char* spec;
    std::string dir;  // the expected curDir
  };
  const std::string here = Dos(root);
  // Cuts here before its last backslash: "\tmp\abc" gives "\tmp". For a directory directly below
  // the root nothing is left, and the ".." case then expects "\".
  const std::string parent = here.substr(0, here.rfind('\\'));
  const Case cases[] = {
      {"sub", here + "\\sub"},
      {"sub/", here + "\\sub"},
      {".", here},
      {"..", parent.empty() ? "\\" : parent},
      {"sub/.", here + "\\sub"},
      {"sub/..", here},
      {"", here},
      {"C:", here},
      {"c:sub", here + "\\sub"},
      {"onlydirs/y.z", here + "\\onlydirs\\y.z"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("spec \"") + c.spec + "\"");
    // ResolveTarget makes its target current, so without this step the second spec would be looked
    // up inside the first one's directory.
    ASSERT_EQ(chdir(root.c_str()), 0);
    modeFlags = Mode::DirHistory | Mode::WildcardSequence;  // a stale sequence is ended
    EXPECT_EQ(ResolveTarget(c.spec), 0);
    EXPECT_TRUE(IsSet(Mode::DirectoryMode));
    EXPECT_TRUE(IsSet(Mode::EnterDirectory));
    EXPECT_FALSE(IsSet(Mode::WildcardSequence)) << "a trailing dot of . or .. is no pattern";
    ExpectDirectoryTarget(c.dir);
    EXPECT_STREQ(pendingMessage, "");
  }
}

TEST_F(FrameTarget, FileIsViewed) {
  // DirectoryMode is set beforehand so that its absence afterwards shows it was cleared, not just
  // left unset.
  modeFlags = Mode::DirHistory | Mode::DirectoryMode;
  EXPECT_EQ(ResolveTarget("sub/inner.txt"), 0);
  EXPECT_FALSE(IsSet(Mode::DirectoryMode | Mode::EnterDirectory | Mode::WildcardSequence));
  EXPECT_STREQ(curDrive, "C:");
  EXPECT_EQ(std::string(curDir), Dos(root) + "\\sub");
  EXPECT_STREQ(curName, "inner");
  // The extension keeps its dot; directory, "\", name and extension then join into curPath without
  // adding one.
  EXPECT_STREQ(curExt, ".txt");
  EXPECT_EQ(std::string(curPath), "C:" + Dos(root) + "\\sub\\inner.txt");
  ExpectDisplayForms();
  EXPECT_EQ(Cwd(), root + "/sub");
  ASSERT_NE(historyTop, nullptr);
  // The history records the directory of the viewed file, not the file itself.
  EXPECT_EQ(std::string(historyTop->path), "C:" + Dos(root) + "\\sub");
}

TEST_F(FrameTarget, WildcardBuildsTheListOfFilesInListingOrder) {
  EXPECT_EQ(ResolveTarget("*.txt"), 0);
  EXPECT_TRUE(IsSet(Mode::WildcardSequence));
  EXPECT_TRUE(IsSet(Mode::DirectoryMode));
  EXPECT_TRUE(IsSet(Mode::EnterDirectory));
  EXPECT_TRUE(IsSet(Mode::NewWildcardList));
  ExpectDirectoryTarget(Dos(root));
  // Compares the last four characters: "a.txt" has length 5, so the comparison starts at index 1.
  // A name that is just ".txt" does not count.
  auto txt = [](const char* n) {
    size_t len = strlen(n);
    return len > 4 && strcmp(n + len - 4, ".txt") == 0;
  };
  std::vector<std::string> expected = FilesInListingOrder(root, txt);
  // Checks the expectation itself: a.txt, b.txt and c.txt remain, while README.TXT fails the
  // case-sensitive comparison.
  ASSERT_EQ(expected.size(), 3u);
  EXPECT_EQ(ListedNames(), expected) << "dir.txt is a directory and is left out";

  // A new pattern replaces the list, relative to its own directory.
  ASSERT_EQ(chdir(root.c_str()), 0);
  EXPECT_EQ(ResolveTarget(("C:" + Dos(root) + "\\sub\\*.*").c_str()), 0);
  EXPECT_EQ(ListedNames(), std::vector<std::string>{"inner.txt"});
  ExpectDirectoryTarget(Dos(root) + "\\sub");

  FreeWildcardList();
  // With the list freed, even index 0 gives null.
  EXPECT_EQ(WildcardName(0), nullptr);
}

// The end of a sequence leaves its own directory as the target, even when another directory has
// become current in the meantime.
TEST_F(FrameTarget, EndedSequenceTargetsItsDirectory) {
  ASSERT_EQ(ResolveTarget("*.txt"), 0);
  // The relative name works because resolving "*.txt" has left root as the current directory.
  ASSERT_EQ(chdir("sub"), 0);
  SetFlags(Mode::Quit);  // ends the sequence before any file is shown
  EXPECT_EQ(ShowWildcardSequence(), 0);
  EXPECT_FALSE(IsSet(Mode::WildcardSequence));
  EXPECT_EQ(WildcardName(0), nullptr) << "the list is freed";
  EXPECT_STREQ(curDrive, "C:");
  // The fields are checked one by one because ExpectDirectoryTarget would also demand a current
  // directory and a history entry, which this test leaves open.
  EXPECT_EQ(std::string(curDir), Dos(root));
  EXPECT_STREQ(curName, "");
  EXPECT_STREQ(curExt, "");
  EXPECT_EQ(std::string(curPath), "C:" + Dos(root));
  ExpectDisplayForms();
}

TEST_F(FrameTarget, TrailingDotIsAPatternForNamesWithoutExtension) {
  EXPECT_EQ(ResolveTarget("README."), 0) << pendingMessage;
  EXPECT_TRUE(IsSet(Mode::WildcardSequence));
  // README.TXT has an extension and must not be matched, though it begins with the same letters.
  EXPECT_EQ(ListedNames(), std::vector<std::string>{"README"});
  ExpectDirectoryTarget(Dos(root));
}

TEST_F(FrameTarget, PatternWithoutFilesShowsItsDirectory) {
  for (const char* spec : {"onlydirs/*.*", "onlydirs/*"}) {
    SCOPED_TRACE(spec);
    ASSERT_EQ(chdir(root.c_str()), 0);
    pendingMessage[0] = 0;
    // Result 1 means the directory exists but the pattern found no file there; a path that does
    // not exist gives 2 instead.
    EXPECT_EQ(ResolveTarget(spec), 1);
    std::string pattern = strchr(spec, '/') + 1;
    EXPECT_EQ(std::string(pendingMessage), "No files found matching filespec " + pattern);
    EXPECT_FALSE(IsSet(Mode::WildcardSequence));
    EXPECT_TRUE(IsSet(Mode::DirectoryMode));
    EXPECT_EQ(WildcardName(0), nullptr);
    ExpectDirectoryTarget(Dos(root) + "\\onlydirs");
  }
  // No name matches at all.
  ASSERT_EQ(chdir(root.c_str()), 0);
  EXPECT_EQ(ResolveTarget("*.none"), 1);
  EXPECT_STREQ(pendingMessage, "No files found matching filespec *.none");
  EXPECT_FALSE(IsSet(Mode::WildcardSequence));
}

TEST_F(FrameTarget, MissingPathLeavesTheTargetAlone) {
  // Starts from a file target because it fills the name and extension too, so a field cleared by a
  // failed call would show.
  ASSERT_EQ(ResolveTarget("sub/inner.txt"), 0);
  // Copies, since the globals are the very thing a failing call might overwrite.
  const std::string drive = curDrive, dir = curDir, name = curName, ext = curExt, path = curPath,
                    shortForm = pathShort, display = pathDisplay;
  for (const char* spec : {"nosuch.txt", "nosuch/deeper/x.txt", "nosuch/*.txt", "nosuch/"}) {
    SCOPED_TRACE(spec);
    pendingMessage[0] = 0;
    EXPECT_EQ(ResolveTarget(spec), 2);
    std::string message = pendingMessage;
    // rfind with position 0 can match at the start only, so this is a "starts with" test; the last
    // check takes the 10 characters of " not found" from the end.
    EXPECT_EQ(message.rfind("File/directory ", 0), 0u) << message;
    EXPECT_NE(message.find("nosuch"), std::string::npos) << message;
    EXPECT_EQ(message.substr(message.size() - 10), " not found") << message;
    EXPECT_FALSE(IsSet(Mode::WildcardSequence));
    EXPECT_EQ(curDrive, drive);
    EXPECT_EQ(curDir, dir);
    EXPECT_EQ(curName, name);
    EXPECT_EQ(curExt, ext);
    EXPECT_EQ(curPath, path);
    EXPECT_EQ(pathShort, shortForm);
    EXPECT_EQ(pathDisplay, display);
  }
}

}  // namespace
