// A fresh directory per test, made current: a file, a hidden file, a symbolic link and a broken
// one. Removed afterwards, and the previous current directory restored.
#pragma once
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "layer/files.h"

// Gives file-system tests a scratch directory and small helpers that reach the host straight
// through POSIX calls. SetUp saves the current directory, enters the new one and fills it through
// WriteFile, so relative names in a test body resolve there. TearDown steps out first, then
// detaches the mounts, then removes the tree.
inline void WriteFile(const std::string& path, const std::string& contents) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0) << path;
  ASSERT_EQ(write(fd, contents.data(), contents.size()), ssize_t(contents.size()));
  close(fd);
}

inline std::string ReadWhole(const std::string& path) {
  std::string text;
  int fd = open(path.c_str(), O_RDONLY);
  if (fd < 0) return "<missing>";
  char buffer[4096];
  ssize_t n;
  while ((n = read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, size_t(n));
  close(fd);
  return text;
}

inline bool Exists(const std::string& path) {
  struct stat st;
  // lstat looks at the link itself, so a broken link still counts as existing.
  return lstat(path.c_str(), &st) == 0;
}

struct FsFixture : ::testing::Test {
  std::string dir;
  char previous[4096];
  std::vector<std::string> mounts;  // detached at the end, also after a failed assertion

  void SetUp() override {
    ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
    const char* base = getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/vtx-fs-XXXXXX";
    std::string buffer = pattern;
    // mkdtemp writes the chosen name over the X's in place, hence the writable copy.
    ASSERT_NE(mkdtemp(buffer.data()), nullptr);
    dir = buffer;
    ASSERT_EQ(chdir(dir.c_str()), 0);
    WriteFile("file.txt", "hello");
    WriteFile(".hidden", "h");
    ASSERT_EQ(symlink("file.txt", "link"), 0);
    ASSERT_EQ(symlink("nowhere", "broken"), 0);
  }

  void TearDown() override {
    ASSERT_EQ(chdir(previous), 0);
    // Detached before the rm -rf below, which would otherwise descend into whatever is mounted
    // there.
    for (const std::string& point : mounts) umount2((dir + "/" + point).c_str(), MNT_DETACH);
    // Entries cannot be removed from a directory without write permission, so it is given back
    // first.
    std::string command = "chmod -R u+w '" + dir + "' 2>/dev/null; rm -rf '" + dir + "'";
    ASSERT_EQ(system(command.c_str()), 0);
  }
};
