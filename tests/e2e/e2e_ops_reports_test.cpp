// Entry operations as a user meets them: reports that must still be readable after the listing
// is read again.
#include <gtest/gtest.h>

#include "e2e_ops_common.h"

using ops_e2e::Session;

namespace {

// The copy of a subdirectory that fails counts as done, so the listing
// is read again at once; its report must survive that redraw and stay until the next key.
TEST(E2eOpsReports, SubdirectoryCopyReportOutlivesTheReread) {
  // A file of the directory's name in the target: the tree copy cannot merge into it.
  e2e::TempDir d({{"sub/", ""}, {"other/", ""}, {"other/sub", "a file"}, {"a.txt", "a"}});
  Session s;
  ASSERT_TRUE(s.Open(d.path, "a.txt", {"-P0"}));
  // Entries: .. other sub a.txt
  ASSERT_TRUE(s.Select(2));
  ASSERT_TRUE(s.Ask("c", "Copy sub to >"));
  ASSERT_TRUE(s.t.Type("other"));
  ASSERT_TRUE(s.t.Key("Enter"));
  ASSERT_TRUE(s.t.WaitIdle());
  EXPECT_NE(s.t.Text().find("Unable copy sub to other, "), std::string::npos) << s.t.Dump();
  // The light bar stays on the entry; the next key takes the report away.
  ASSERT_TRUE(s.t.Key("Down"));
  ASSERT_TRUE(s.t.WaitIdle());
  EXPECT_EQ(s.t.Text().find("Unable copy"), std::string::npos) << s.t.Dump();
  EXPECT_TRUE(s.Quit());
}

}  // namespace
