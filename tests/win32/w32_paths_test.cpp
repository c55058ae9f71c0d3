// File specifications on Win32: drive letters, both separators, "." and "..", resolved against a
// real temporary directory.
#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "layer/text.h"
#include "services/paths.h"
#include "state/state.h"
#include "w32_fixture.h"

namespace {
struct SpecCase {
  std::string spec;
  std::string dir;  // below the temporary directory, "" for itself
  std::string name, ext;
  std::string tail;  // of the full form after the temporary directory
  // Queried and not found: the query's failure text is removed. FindFirstFileA finds no path
  // that ends in a backslash, so such a directory counts as not found here, and still resolves.
  bool missing;
};

TEST(W32Paths, NormalizeSpecTable) {
  W32TempDir temp;
  temp.Add("WORK/", "");
  temp.Add("sub/", "");
  temp.Add("sub/file.txt", "x");
  temp.Add("README", "x");
  temp.Add("README.TXT", "x");
  temp.Add("A.B.C", "x");
  const std::string drive = temp.path.substr(0, 2);
  const std::string here = temp.path.substr(2);
  const std::string lower = std::string(1, char(tolower(drive[0]))) + ":";
  const SpecCase cases[] = {
      {"WORK\\", "\\WORK", "", "", "\\WORK", true},
      {temp.path + "\\WORK\\", "\\WORK", "", "", "\\WORK", true},
      {temp.path + "/WORK", "\\WORK", "", "", "\\WORK", false},
      {"*.TXT", "", "*", ".TXT", "\\*.TXT", false},
      {"README.", "", "README", ".", "\\README.", false},
      {"README.TXT", "", "README", ".TXT", "\\README.TXT", false},
      {"NOSUCH.DAT", "", "NOSUCH", ".DAT", "\\NOSUCH.DAT", true},
      {"A.B.C", "", "A.B", ".C", "\\A.B.C", false},
      {"sub/file.txt", "\\sub", "file", ".txt", "\\sub\\file.txt", false},
      {"WORK\\..\\sub\\", "\\sub", "", "", "\\sub", true},
      {"", "", "", "", "", false},
      {drive, "", "", "", "", false},
      {lower + "sub", "\\sub", "", "", "\\sub", false},
  };
  for (const SpecCase& c : cases) {
    SCOPED_TRACE("spec \"" + c.spec + "\"");
    char spec[256], driveOut[256] = "", dir[256] = "", name[256] = "", ext[256] = "";
    CopyText(spec, c.spec.c_str());
    CopyText(pendingMessage, "earlier");
    NormalizeSpec(spec, driveOut, dir, name, ext);
    EXPECT_EQ(std::string(driveOut), drive);
    EXPECT_EQ(std::string(dir), here + c.dir);
    EXPECT_STREQ(name, c.name.c_str());
    EXPECT_STREQ(ext, c.ext.c_str());
    EXPECT_EQ(std::string(spec), temp.path + c.tail);
    EXPECT_STREQ(pendingMessage, c.missing ? "" : "earlier");
  }
}
}  // namespace
