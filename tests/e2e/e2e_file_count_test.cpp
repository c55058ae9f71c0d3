// The File Screen's line count and hex offsets seen from the terminal: the status while a large
// file is counted and after, a second file opened while the first is still counted, empty and
// one-row files, and offsets of 16 MB and more.
#include <dirent.h>
#include <limits.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "harness.h"

namespace {

using e2e::Page;
using e2e::StartOptions;
using e2e::Status;
using e2e::TempDir;
using e2e::Terminal;

// Returns as soon as the page is drawn, not waiting for idle: a count may still run.
bool OpenFileAtOnce(Terminal& t, const TempDir& dir, const std::string& name) {
  StartOptions o;
  o.args = {"-P0", name};
  o.cwd = dir.path;
  return t.Start(o) &&
         t.WaitFor([&] { return t.Row(23).find("File: ") != std::string::npos; }, "the first page");
}

bool OpenFile(Terminal& t, const TempDir& dir, const std::string& name) {
  return OpenFileAtOnce(t, dir, name) && t.WaitIdle();
}

// A sparse file of `size` bytes that begins with `head` and ends with `tail`.
void MakeSparse(const std::string& path, uint64_t size, const std::string& tail,
                const std::string& head = "") {
  std::ofstream out(path, std::ios::binary);
  out << head;
  out.seekp(std::streamoff(size - tail.size()));
  out << tail;
}

// How many of the program's open descriptors name this file.
int OpenHandles(pid_t pid, const std::string& path) {
  std::string dir = "/proc/" + std::to_string(pid) + "/fd";
  int n = 0;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d)) {
      char target[PATH_MAX];
      ssize_t len = readlink((dir + "/" + e->d_name).c_str(), target, sizeof target - 1);
      if (len > 0 && std::string(target, size_t(len)) == path) ++n;
    }
    closedir(d);
  }
  return n;
}

// A large file left at once for another: the second is shown only once the first count is over,
// and its count is its own.
TEST(E2eFileCount, SecondFileWaitsForTheFirstCount) {
  TempDir dir({{"small.txt", "a\r\nb\r\nc\r\n"}});
  std::string tail;
  for (int i = 0; i < 1000; ++i) tail += "x\n";
  const std::string big = dir.Path("big.txt");
  // A page of lines first: the first page drawing ends before the long run of zeros.
  std::string head;
  for (int i = 1; i <= 30; ++i) head += "line " + std::to_string(i) + "\r\n";
  MakeSparse(big, 2ull << 30, tail, head);
  char real[PATH_MAX];
  ASSERT_NE(realpath(big.c_str(), real), nullptr);
  Terminal t;
  ASSERT_TRUE(OpenFileAtOnce(t, dir, "big.txt"));

  // Counting two gigabytes takes a while: the top line's number alone, the column at 17.
  EXPECT_EQ(Status(t), "1                1    ");
  EXPECT_EQ(OpenHandles(t.Pid(), real), 2);  // the view's and the count's
  ASSERT_TRUE(e2e::NewFilespec(t, "small.txt"));
  ASSERT_TRUE(t.WaitForText(2, "a "));
  EXPECT_EQ(OpenHandles(t.Pid(), real), 0);
  ASSERT_TRUE(t.WaitForText(23, "1 of 3 "));  // not 1 of 1033: counted from 0
  EXPECT_EQ(Status(t), "1 of 3           1    ");
  ASSERT_TRUE(t.Key("F10"));
  EXPECT_EQ(t.WaitExit().code, 0);
  std::remove(big.c_str());
}

TEST(E2eFileCount, EmptyFileInBothDisplays) {
  TempDir dir({{"e.txt", ""}});
  Terminal t;
  ASSERT_TRUE(OpenFile(t, dir, "e.txt"));
  ASSERT_TRUE(t.WaitForText(23, "1 of 0 "));
  EXPECT_EQ(Status(t), "1 of 0           1    ");
  EXPECT_EQ(Page(t, 2), "");  // the one NUL byte shows blank
  EXPECT_EQ(Page(t, 3), "");
  ASSERT_TRUE(t.Key("Alt+H"));
  ASSERT_TRUE(t.WaitIdle());
  EXPECT_EQ(Page(t, 2), "000000   00" + std::string(48, ' ') + "*" + std::string(16, ' ') + "*");
  EXPECT_EQ(Page(t, 3), "");
  EXPECT_EQ(Status(t), "  100%                ");
}

// Files of /proc report size 0 though they have content: they show as an empty file.
TEST(E2eFileCount, ProcFileOfSizeZeroShowsAsEmpty) {
  TempDir dir;
  Terminal t;
  ASSERT_TRUE(OpenFile(t, dir, "/proc/version"));
  ASSERT_TRUE(t.WaitForText(23, "1 of 0 "));
  EXPECT_EQ(Page(t, 2), "");
  ASSERT_TRUE(t.Key("F10"));
  EXPECT_EQ(t.WaitExit().code, 0);
}

TEST(E2eFileCount, OneFullHexRow) {
  TempDir dir({{"r.bin", "0123456789ABCDEF"}});
  Terminal t;
  ASSERT_TRUE(OpenFile(t, dir, "r.bin"));
  EXPECT_EQ(Page(t, 2),
            "000000   30 31 32 33 34 35 36 37-38 39 41 42 43 44 45 46   *0123456789ABCDEF*");
  for (int row = 3; row <= 22; ++row) EXPECT_EQ(Page(t, row), "") << row;
  EXPECT_EQ(Status(t), "  1%                  ");
}

// From 16 MiB on the offset column takes the digits the file's size needs (seven here), and
// the fields after it move right by one.
TEST(E2eFileCount, FarOffsetsShowAllTheirDigits) {
  TempDir dir;
  const std::string path = dir.Path("far.bin");
  MakeSparse(path, 0x1100000, "TAIL");
  Terminal t;
  ASSERT_TRUE(OpenFile(t, dir, "far.bin"));
  struct {
    const char* answer;
    const char* row;
  } steps[] = {{"0xFFFFF0", "0FFFFF0   00 00"},
               {"0x1000010", "1000010   00 00"},
               {"0x10ABCD5", "10ABCD0   00 00"},
               {"0x2000000", "10FFFF0   00 00"}};
  for (auto& s : steps) {
    ASSERT_TRUE(t.Type("g"));
    ASSERT_TRUE(t.WaitForScreenContains("Go to hex (0x) or decimal offset>"));
    ASSERT_TRUE(t.Type(s.answer));
    ASSERT_TRUE(t.Key("Enter"));
    ASSERT_TRUE(t.WaitIdle());
    EXPECT_EQ(Page(t, 2).substr(0, 15), s.row) << s.answer;
  }
  EXPECT_EQ(Page(t, 2).substr(60), "*" + std::string(12, ' ') + "TAIL*");
  EXPECT_EQ(Page(t, 3), "");
  std::remove(path.c_str());
}
}  // namespace
