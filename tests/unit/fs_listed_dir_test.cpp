// The listed directory the layer pins: made current again after the program went elsewhere, the
// very directory even when another took its name, and refused once it is gone.
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "fs_fixture.h"
#include "layer/files.h"

namespace {
using FsListedDir = FsFixture;

std::string Here() {
  char cwd[kPathSize];
  return getcwd(cwd, sizeof cwd) ? cwd : "<none>";
}

TEST_F(FsListedDir, ReturnsFromWhereverTheProgramWent) {
  ASSERT_EQ(mkdir("listed", 0755), 0);
  ASSERT_EQ(mkdir("listed/inner", 0755), 0);
  ASSERT_EQ(chdir("listed"), 0);
  ASSERT_EQ(PinCurrentDirectory(), 0);
  EXPECT_EQ(ReturnToPinnedDirectory(), 0);
  EXPECT_EQ(Here(), dir + "/listed");
  for (const char* elsewhere : {"inner", "/", "/tmp"}) {
    SCOPED_TRACE(elsewhere);
    ASSERT_EQ(DosSetCurrentDir(elsewhere), 0);
    EXPECT_EQ(ReturnToPinnedDirectory(), 0);
    EXPECT_EQ(Here(), dir + "/listed");
  }
}

// Renamed while listed, with a new directory of the old name: the entries shown are those of the
// renamed one, and that is where the program goes back to.
TEST_F(FsListedDir, HoldsTheDirectoryNotItsName) {
  ASSERT_EQ(mkdir("listed", 0755), 0);
  WriteFile("listed/f.txt", "shown");
  ASSERT_EQ(chdir("listed"), 0);
  ASSERT_EQ(PinCurrentDirectory(), 0);
  ASSERT_EQ(chdir(dir.c_str()), 0);
  ASSERT_EQ(rename("listed", "renamed"), 0);
  ASSERT_EQ(mkdir("listed", 0755), 0);
  WriteFile("listed/f.txt", "decoy");
  ASSERT_EQ(chdir("listed"), 0);
  EXPECT_EQ(ReturnToPinnedDirectory(), 0);
  EXPECT_EQ(Here(), dir + "/renamed");
  EXPECT_EQ(ReadWhole("f.txt"), "shown");
}

TEST_F(FsListedDir, RefusedOnceTheDirectoryIsGone) {
  ASSERT_EQ(mkdir("listed", 0755), 0);
  ASSERT_EQ(chdir("listed"), 0);
  ASSERT_EQ(PinCurrentDirectory(), 0);
  ASSERT_EQ(chdir(dir.c_str()), 0);
  ASSERT_EQ(rmdir("listed"), 0);
  ASSERT_EQ(mkdir("listed", 0755), 0);
  EXPECT_EQ(ReturnToPinnedDirectory(), 3);
  // Also while the program still stands in it.
  ASSERT_EQ(chdir((dir + "/listed").c_str()), 0);
  ASSERT_EQ(PinCurrentDirectory(), 0);
  ASSERT_EQ(rmdir((dir + "/listed").c_str()), 0);
  EXPECT_EQ(ReturnToPinnedDirectory(), 3);
}
}  // namespace
