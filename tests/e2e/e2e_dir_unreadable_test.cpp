// A directory that can be entered but not read: the program steps back out and says why, rather
// than ending. Root reads every directory, so the program runs as an unprivileged user here.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "harness.h"

namespace {
constexpr const char* kSetpriv = "/usr/bin/setpriv";

TEST(E2eDirUnreadable, EnteringADirectoryThatCannotBeReadStepsBackOut) {
  if (geteuid() != 0 || access(kSetpriv, X_OK) != 0)
    GTEST_SKIP() << "needs root and setpriv to run the program as another user";
  e2e::TempDir dir{{"noread/", ""}, {"noread/inner.txt", "x"}, {"zz.txt", "z"}};
  ASSERT_EQ(chmod(dir.path.c_str(), 0755), 0);
  ASSERT_EQ(chmod(dir.Path("noread").c_str(), 0711), 0);
  e2e::StartOptions o;
  o.binary = kSetpriv;
  o.args = {"--reuid=65534", "--regid=65534", "--clear-groups", VANTREX_BINARY, "-P0", dir.path};
  ASSERT_TRUE(o.cwd.empty());
  o.cwd = "/";
  e2e::Terminal t;
  ASSERT_TRUE(t.Start(o));
  ASSERT_TRUE(t.WaitForScreenContains("noread"));
  // Entries: .. noread zz.txt
  ASSERT_TRUE(t.Key("Down"));
  ASSERT_TRUE(t.Key("Enter"));
  ASSERT_TRUE(t.WaitForScreenContains("access denied"));
  EXPECT_NE(t.Text().find("DosFindFirst error on filespec"), std::string::npos) << t.Dump();
  // Still running, back in the listing that holds the directory.
  EXPECT_NE(t.Text().find("zz.txt"), std::string::npos) << t.Dump();
  ASSERT_TRUE(t.Key("Esc"));  // only takes the message away
  ASSERT_TRUE(t.WaitIdle());
  ASSERT_TRUE(t.Key("F10"));
  EXPECT_EQ(t.WaitExit().code, 0);
}
}  // namespace
