// The harness's confinement: the program may change the test's temporary directories, the extra
// directories and tmpfs mounts a test asks for, and nothing else.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "harness.h"

namespace {

bool Exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

TEST(E2eHarness, OnlyTheTestsDirectoriesAndTmpfsAreWritable) {
  e2e::TempDir temp;
  // Not a TempDir: writable only when asked for.
  std::string pattern =
      (std::filesystem::temp_directory_path() / "vantrex-harness-XXXXXX").string();
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  const std::string extra = pattern + "/extra", unlisted = pattern + "/unlisted";
  ASSERT_EQ(mkdir(extra.c_str(), 0755), 0);
  ASSERT_EQ(mkdir(unlisted.c_str(), 0755), 0);
  const std::string memory = "/run/vantrex-harness-" + std::to_string(getpid()) + "/memory";
  const std::string root = "/vantrex-harness-" + std::to_string(getpid());
  struct Cleanup {
    std::string dir, root;
    ~Cleanup() {
      std::error_code ignored;
      std::filesystem::remove_all(dir, ignored);
      unlink(root.c_str());
    }
  } cleanup{pattern, root};

  e2e::StartOptions o;
  o.args = {"-P0", temp.path};
  o.writable = {extra};
  o.tmpfs = {memory};
  o.shellBefore = "for d in " + temp.path + " " + extra + " " + unlisted + " " + memory +
                  "; do if touch $d/probe 2>/dev/null; then echo \"W:$d\"; else echo \"R:$d\"; fi; "
                  "done; if touch " +
                  root + " 2>/dev/null; then echo W:/; else echo R:/; fi";
  {
    e2e::Terminal t;
    ASSERT_TRUE(t.Start(o));
    ASSERT_TRUE(t.WaitForText(1, "F1=Help F2=LocStart F10=Bye"));
    const std::string said = t.Raw();
    for (const std::string& line :
         {"W:" + temp.path, "W:" + extra, "R:" + unlisted, "W:" + memory, std::string("R:/")})
      EXPECT_NE(said.find(line + "\r\n"), std::string::npos) << line << " in\n" << said;
    ASSERT_TRUE(t.Key("F10"));
    EXPECT_EQ(t.WaitExit().code, 0);
  }
  EXPECT_TRUE(Exists(temp.Path("probe")));
  EXPECT_TRUE(Exists(extra + "/probe"));
  EXPECT_FALSE(Exists(unlisted + "/probe"));
  EXPECT_FALSE(Exists(root));
  // The tmpfs was the program's alone, and its mount point is gone with the terminal.
  EXPECT_FALSE(Exists(memory));
  EXPECT_FALSE(Exists("/run/vantrex-harness-" + std::to_string(getpid())));
}

}  // namespace
