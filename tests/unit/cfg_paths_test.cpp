// Splitting and joining file specifications, display forms, and the reporting wrappers, on a
// real temporary directory made current for the test.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <fstream>
#include <string>

#include "layer/files.h"
#include "services/paths.h"
#include "state/state.h"

namespace {
// "/a/b" as the layer gives it back: "\a\b".
std::string Dos(const std::string& posix) {
  std::string out = posix;
  for (char& c : out)
    if (c == '/') c = '\\';
  return out;
}

// Every test runs inside its own new directory, because the functions under test work from the
// process's current directory and query real entries.
class CfgPaths : public ::testing::Test {
 protected:
  void SetUp() override {
    char cwd[PATH_MAX];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    previous = cwd;
    // mkdtemp writes the chosen name over the X characters, so this must be an array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/cfgpathsXXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    ASSERT_EQ(chdir(pattern), 0);
    // Read back rather than copied from pattern: if /tmp is a link, the current directory is
    // reported by its resolved name, and the expected paths must match that.
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    root = cwd;
    ASSERT_EQ(mkdir("WORK", 0755), 0);
    std::ofstream("README.TXT") << "x";
    std::ofstream("A.B.C") << "x";
    ASSERT_EQ(mkdir("sub", 0755), 0);
    std::ofstream("sub/file.txt") << "x";
    pendingMessage[0] = 0;
  }
  void TearDown() override {
    // Leaves the directory before removing it, since the next SetUp calls getcwd, which fails in a
    // deleted directory.
    ASSERT_EQ(chdir(previous.c_str()), 0);
    std::string command = "rm -rf '" + root + "'";
    ASSERT_EQ(system(command.c_str()), 0);
  }
  std::string previous, root;
};

struct SpecCase {
  std::string spec;
  std::string dir;  // below the temporary directory, "" for itself
  std::string name, ext, full;
  bool missing;  // queried and not found: the query's failure text is removed
};

TEST_F(CfgPaths, NormalizeSpecTable) {
  const std::string here = Dos(root);
  const SpecCase cases[] = {
      {"WORK\\", "\\WORK", "", "", "C:" + here + "\\WORK", false},
      {"C:" + here + "\\WORK\\", "\\WORK", "", "", "C:" + here + "\\WORK", false},
      {root + "/WORK", "\\WORK", "", "", "C:" + here + "\\WORK", false},
      {"*.TXT", "", "*", ".TXT", "C:" + here + "\\*.TXT", false},
      {"README.", "", "README", ".", "C:" + here + "\\README.", false},
      {"README.TXT", "", "README", ".TXT", "C:" + here + "\\README.TXT", false},
      {"NOSUCH.DAT", "", "NOSUCH", ".DAT", "C:" + here + "\\NOSUCH.DAT", true},
      {"A.B.C", "", "A.B", ".C", "C:" + here + "\\A.B.C", false},
      {"sub/file.txt", "\\sub", "file", ".txt", "C:" + here + "\\sub\\file.txt", false},
      {"WORK\\..\\sub\\", "\\sub", "", "", "C:" + here + "\\sub", false},
      {"", "", "", "", "C:" + here, false},
      {"C:", "", "", "", "C:" + here, false},
      {"c:sub", "\\sub", "", "", "C:" + here + "\\sub", false},
  };
  for (const SpecCase& c : cases) {
    SCOPED_TRACE("spec \"" + c.spec + "\"");
    char spec[kPathSize], drive[8] = "", dir[kPathSize] = "", name[kNameSize] = "",
                          ext[kNameSize] = "";
    snprintf(spec, sizeof spec, "%s", c.spec.c_str());
    // A marker text: it shows whether NormalizeSpec emptied the message buffer or left it alone.
    snprintf(pendingMessage, sizeof pendingMessage, "earlier");
    // spec goes in as typed and comes back as the full path, while the four parts are filled
    // beside it. An existing directory goes wholly into dir, with name and ext empty.
    NormalizeSpec(spec, drive, dir, name, ext);
    EXPECT_STREQ(drive, "C:");
    EXPECT_EQ(std::string(dir), here + c.dir);
    EXPECT_STREQ(name, c.name.c_str());
    EXPECT_STREQ(ext, c.ext.c_str());
    EXPECT_EQ(std::string(spec), c.full);
    // A name that does not exist stays a file name and leaves no failure text behind.
    // Otherwise a message already there stays: an existing entry, or a pattern, which is not
    // queried at all (README. would fail the query).
    EXPECT_STREQ(pendingMessage, c.missing ? "" : "earlier");
  }
}

TEST_F(CfgPaths, RootKeepsItsBackslash) {
  ASSERT_EQ(chdir("/"), 0);
  // An empty spec stands for the current directory, here the root. Other directories come back
  // without a closing backslash, but the root would be left as a bare C: without it.
  char spec[kPathSize] = "", drive[8] = "", dir[kPathSize] = "", name[kNameSize] = "",
       ext[kNameSize] = "";
  NormalizeSpec(spec, drive, dir, name, ext);
  EXPECT_STREQ(spec, "C:\\");
  EXPECT_STREQ(dir, "\\");
  char spec2[kPathSize] = "/";
  NormalizeSpec(spec2, drive, dir, name, ext);
  EXPECT_STREQ(spec2, "C:\\");
  EXPECT_STREQ(drive, "C:");
}

TEST_F(CfgPaths, RebuildTargetFromCurrentDirectory) {
  snprintf(curName, sizeof curName, "README");
  snprintf(curExt, sizeof curExt, ".TXT");
  // A wrong directory on purpose: RebuildTarget must take it from the current directory instead.
  snprintf(curDir, sizeof curDir, "\\stale");
  RebuildTarget(true);
  EXPECT_EQ(std::string(curPath), "C:" + Dos(root) + "\\README.TXT");
  EXPECT_STREQ(curDrive, "C:");
  EXPECT_EQ(std::string(curDir), Dos(root));
  char expectedShort[80];
  DisplayForms(curPath, expectedShort, nullptr);
  EXPECT_STREQ(pathShort, expectedShort);
  RebuildTarget(false);
  EXPECT_EQ(std::string(curPath), "C:" + Dos(root));
  EXPECT_STREQ(curName, "");
  EXPECT_STREQ(curExt, "");
}

// A spec whose directory or name is too long for its buffer is refused with 206 and no part of it
// kept, since any cut of it names something else; at the limits it is taken whole.
TEST_F(CfgPaths, OverlongPartsAreRefusedNotCut) {
  // kNameSize - 1 and kPathSize - 1 characters are the limits, one byte being kept for the closing
  // zero. dir4094 has kPathSize - 2, so one backslash still fits, while d\f brings it to kPathSize
  // + 1.
  const std::string name255(kNameSize - 1, 'n'), dir4094 = "C:\\" + std::string(kPathSize - 5, 'd');
  struct {
    std::string spec;
    int rc;
    std::string name;  // the name and extension parts joined
  } cases[] = {
      {name255, 0, name255},
      {name255 + "n", kPathTooLong, ""},
      {"sub\\" + name255.substr(4) + ".txt", 0, name255.substr(4) + ".txt"},
      {dir4094 + "\\", 0, ""},
      {dir4094 + "d\\f", kPathTooLong, ""},
      {std::string(kPathSize, 'p'), kPathTooLong, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.spec.substr(0, 40) + " " + std::to_string(c.spec.size()));
    // Filled with x so that a refused spec must be seen to empty each part, not merely leave it.
    char drive[8] = "x", dir[kPathSize] = "x", name[kNameSize] = "x", ext[kNameSize] = "x";
    EXPECT_EQ(SplitSpec(c.spec.c_str(), drive, dir, name, ext, 0), c.rc);
    // Name and extension share one limit: 251 letters and .txt make 255.
    EXPECT_EQ(std::string(name) + ext, c.name);
    if (c.rc) {
      EXPECT_EQ(std::string(drive) + dir, "");
    }
  }
}

// A path that does not fit its buffer is never cut into a shorter path naming something else.
TEST_F(CfgPaths, OverlongJoinNamesNothing) {
  // Grows by 41 characters a step and stops between kPathSize - 200 and kPathSize - 160, which
  // leaves 156 to 196 characters for longName, less than kNameSize.
  std::string deep = root;
  while (deep.size() < kPathSize - 200) {
    deep += "/" + std::string(40, 'd');
    ASSERT_EQ(mkdir(deep.c_str(), 0755), 0);
  }
  ASSERT_EQ(chdir(deep.c_str()), 0);
  // C: + dir + \ + name = the longest path a buffer holds.
  std::string longName(kPathSize - 1 - 2 - deep.size() - 1, 'n');
  ASSERT_LT(longName.size(), kNameSize);
  std::ofstream(longName) << "x";

  char spec[kPathSize], drive[8] = "", dir[kPathSize] = "";
  JoinPathParts(spec, drive, dir, longName.c_str(), "", 1);
  EXPECT_EQ(strlen(spec), kPathSize - 1);
  EXPECT_EQ(std::string(spec), "C:" + Dos(deep) + "\\" + longName);

  // Two characters more than fit: the result is empty, not the path without its extension, which
  // names an existing file.
  JoinPathParts(spec, drive, dir, longName.c_str(), ".X", 1);
  EXPECT_STREQ(spec, "");
  PathInfo info;
  EXPECT_NE(DosQueryPathInfo(spec, &info), 0);

  snprintf(curName, sizeof curName, "%s", longName.c_str());
  snprintf(curExt, sizeof curExt, ".TXT");
  RebuildTarget(true);
  EXPECT_STREQ(curPath, "");
  EXPECT_EQ(std::string(curDir), Dos(deep));
  EXPECT_EQ(std::string(curName), longName);
}

TEST_F(CfgPaths, DisplayFormsAtTheirLimits) {
  // Length 18 is shown whole in the short form and 50 in the long form. Beyond that the last 16 or
  // 48 characters follow three dots, giving at most 19 or 51 in all.
  struct {
    size_t length;
    bool shortCut, longCut;
  } cases[] = {{18, false, false},
               {19, true, false},
               {50, true, false},
               {51, true, true},
               {255, true, true}};
  for (auto& c : cases) {
    std::string path;
    for (size_t i = 0; i < c.length; ++i) path += char('a' + i % 26);
    SCOPED_TRACE(c.length);
    char shortForm[80], longForm[80];
    DisplayForms(path.c_str(), shortForm, longForm);
    EXPECT_EQ(std::string(shortForm), c.shortCut ? "..." + path.substr(c.length - 16) : path);
    EXPECT_EQ(std::string(longForm), c.longCut ? "..." + path.substr(c.length - 48) : path);
    EXPECT_LE(strlen(shortForm), 19u);
    EXPECT_LE(strlen(longForm), 51u);
  }
  char only[80];
  DisplayForms("C:\\A", nullptr, only);
  EXPECT_STREQ(only, "/A");
}

// Paths are shown in the system's form, and the forms' lengths count that form: "C:\" and 16
// characters is an 18-character path to the user, shown whole.
TEST_F(CfgPaths, ShownPathIsThePosixForm) {
  struct {
    const char* path;
    const char* shown;
  } cases[] = {{"C:\\", "/"},
               {"C:", "/"},
               {"c:\\usr\\share\\doc", "/usr/share/doc"},
               {"\\tmp\\data.LST", "/tmp/data.LST"},
               {"sub\\file.txt", "sub/file.txt"},
               {"README.TXT", "README.TXT"},
               {"/already/posix", "/already/posix"},
               {"C:\\a\\b\x7F"
                "5Cc",
                "/a/b\x7F"
                "5Cc"}};  // a "\" of a name stays escaped
  for (auto& c : cases) {
    char shown[kPathSize];
    ShownPath(c.path, shown, sizeof shown);
    EXPECT_STREQ(shown, c.shown) << c.path;
  }
  char shortForm[80], longForm[80];
  // The stored path has 20 characters but the shown one has 18, so it is not cut. One letter more
  // makes 19, and the last 16, cdefgh/ijklmnopq, follow the dots.
  DisplayForms("C:\\abcdefgh\\ijklmnop", shortForm, longForm);
  EXPECT_STREQ(shortForm, "/abcdefgh/ijklmnop");
  DisplayForms("C:\\abcdefgh\\ijklmnopq", shortForm, longForm);
  EXPECT_STREQ(shortForm, "...cdefgh/ijklmnopq");
  EXPECT_STREQ(longForm, "/abcdefgh/ijklmnopq");
}

// Forms count display cells and cut between characters: a double-width one that would cross the
// limit is left out, and a name's bytes never split.
TEST_F(CfgPaths, DisplayFormsCutByCharacters) {
  // The wide character takes 3 bytes and 2 cells; the accented one takes 3 bytes and 1 cell, as
  // the mark joins the letter.
  const std::string wide = "\u65e5", accent = "e\u0301";
  auto times = [](const std::string& unit, int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += unit;
    return s;
  };
  // Thirty wide characters and x are 61 cells. For 16 cells, x and seven wide ones take 15 and an
  // eighth would make 17; for 48, x and 23 take 47.
  struct {
    std::string path, shortForm, longForm;
  } cases[] = {
      {times(wide, 9), times(wide, 9), times(wide, 9)},
      {times(wide, 10), "..." + times(wide, 8), times(wide, 10)},
      {times(wide, 30) + "x", "..." + times(wide, 7) + "x", "..." + times(wide, 23) + "x"},
      {times(accent, 18), times(accent, 18), times(accent, 18)},
      {times(accent, 19), "..." + times(accent, 16), times(accent, 19)},
      {times("\U0001F600", 40), "..." + times("\U0001F600", 8), "..." + times("\U0001F600", 19)},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.path);
    // The buffer size matters for the last case: 24 emoji would fit 48 cells, but the dots, 19
    // emoji of 4 bytes and the closing zero already fill 80 bytes, hence 19.
    char shortForm[80], longForm[80];
    DisplayForms(c.path.c_str(), shortForm, longForm);
    EXPECT_EQ(std::string(shortForm), c.shortForm);
    EXPECT_EQ(std::string(longForm), c.longForm);
  }
}

TEST_F(CfgPaths, SplitExtensionTable) {
  // The last dot divides the name, so A.B.C gives .C. A closing dot is an extension with nothing
  // after it, unlike no dot at all, and a name with its only dot in front is all extension.
  struct {
    const char *name, *base, *withDot, *withoutDot;
  } cases[] = {{"A.B.C", "A.B", ".C", "C"},
               {"NAME", "NAME", "", ""},
               {"README.", "README", ".", ""},
               {".profile", "", ".profile", "profile"}};
  for (auto& c : cases) {
    char base[256], withDot[256], withoutDot[256];
    SplitExtension(c.name, base, withDot, withoutDot);
    EXPECT_STREQ(base, c.base) << c.name;
    EXPECT_STREQ(withDot, c.withDot) << c.name;
    EXPECT_STREQ(withoutDot, c.withoutDot) << c.name;
  }
  char base[256] = "SAME.EXT";
  // The base may be written over the name it is taken from, and null leaves an output out.
  SplitExtension(base, base, nullptr, nullptr);
  EXPECT_STREQ(base, "SAME");
}

TEST_F(CfgPaths, EntryStatusAndAttributes) {
  PathInfo info{};
  // The results are 1 for a file, 2 for a directory and 3 for nothing found; info may be null when
  // just the kind is wanted.
  EXPECT_EQ(QueryEntryStatus("README.TXT", &info), 1);
  EXPECT_EQ(QueryEntryStatus("WORK", nullptr), 2);
  EXPECT_EQ(QueryEntryStatus("C:", nullptr), 2);
  EXPECT_EQ(QueryEntryStatus("NO-SUCH-FILE.TXT", nullptr), 3);
  EXPECT_STREQ(pendingMessage, "Unable to get info for NO-SUCH-FILE.TXT, file/dir not found");

  ASSERT_EQ(SetAttributeBits("README.TXT", kAttrReadOnly, 1), 0);
  EXPECT_EQ(QueryEntryStatus("README.TXT", &info), 1);
  EXPECT_TRUE(info.attributes & kAttrReadOnly);
  ASSERT_EQ(SetAttributeBits("README.TXT", kAttrReadOnly, 0), 0);
  EXPECT_EQ(QueryEntryStatus("README.TXT", &info), 1);
  EXPECT_FALSE(info.attributes & kAttrReadOnly);

  // Setting bits needs the present attributes first, so a missing entry fails at the query and
  // gets its message. SetEntryStatus makes no such query and reports the setting itself.
  EXPECT_EQ(SetAttributeBits("GONE", kAttrReadOnly, 1), 1);
  EXPECT_STREQ(pendingMessage, "Unable to get info for GONE, file/dir not found");
  EXPECT_NE(SetEntryStatus("GONE", &info), 0);
  EXPECT_STREQ(pendingMessage, "Unable to set file attributes for GONE, file/dir not found");
}

TEST_F(CfgPaths, DriveAndDirectoryChanges) {
  // An empty name counts as success and changes nothing, as the WORK check below still starts from
  // root.
  EXPECT_EQ(ChangeDirectory(""), 0);
  EXPECT_EQ(ChangeDrive(""), 0);
  EXPECT_EQ(ChangeDirectory("NOSUCH"), 1);
  EXPECT_STREQ(pendingMessage, "Unable to change to directory NOSUCH, file/dir not found");
  EXPECT_EQ(ChangeDirectory("WORK"), 0);
  char cwd[PATH_MAX];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  EXPECT_EQ(std::string(cwd), root + "/WORK");
  EXPECT_EQ(ChangeDrive("c:"), 0);
  EXPECT_EQ(ChangeDrive("D:"), 1);
  EXPECT_STREQ(pendingMessage, "Unable to change to drive D:, drive not found");
  int drive = 0;
  uint32_t map = 0;
  EXPECT_EQ(QueryDiskReported(&drive, &map), 0);
  // Drives count from 1 for A, so C: is 3.
  EXPECT_EQ(drive, 3);
}

TEST_F(CfgPaths, SearchReports) {
  SearchHandle handle = nullptr;
  FindRecord record;
  ASSERT_EQ(mkdir("empty", 0755), 0);
  // A directory without a match is an ordinary end, with no message; a directory that does not
  // exist is a failure and gets one.
  EXPECT_EQ(FindFirstReported("empty\\*.x", &handle, &record, 0), kNoMoreFiles);
  EXPECT_STREQ(pendingMessage, "");
  EXPECT_EQ(FindFirstReported("NOWHERE\\*.*", &handle, &record, 0), 3);
  EXPECT_STREQ(pendingMessage, "DosFindFirst error on filespec NOWHERE/*.*, directory not found");
  ASSERT_EQ(FindFirstReported("*.TXT", &handle, &record, 0), 0);
  EXPECT_STREQ(record.name, "README.TXT");
  EXPECT_EQ(FindNextReported(handle, &record), kNoMoreFiles);
  // The old text still stands: neither a successful search nor its end touches the message.
  EXPECT_STREQ(pendingMessage, "DosFindFirst error on filespec NOWHERE/*.*, directory not found");
  CloseFind(handle);
}
}  // namespace
