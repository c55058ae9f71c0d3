// The Win32 file-system calls on a real temporary directory.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "layer/files.h"
#include "layer/watch.h"
#include "w32_fixture.h"

namespace {
std::map<std::string, FindRecord> FindAll(const char* pattern, int* rc) {
  std::map<std::string, FindRecord> found;
  SearchHandle search = nullptr;
  FindRecord record{};
  *rc = DosFindFirst(pattern, &search, &record);
  if (*rc != 0) return found;
  do found[record.name] = record;
  while (DosFindNext(search, &record) == 0);
  CloseFind(search);
  return found;
}

TEST(W32Files, FindRecordsOfAFixture) {
  W32TempDir dir;
  dir.Add("NOTE.TXT", "hello\r\n");
  dir.Add("SUB/", "");
  dir.Add("README", "0123456789");
  int rc;
  auto found = FindAll("*.*", &rc);
  ASSERT_EQ(rc, 0);
  ASSERT_EQ(found.size(), 5u);  // . and .. outside the root
  EXPECT_TRUE(found.count(".") && found.count(".."));
  EXPECT_EQ(found["NOTE.TXT"].size, 7u);
  EXPECT_EQ(found["README"].size, 10u);
  EXPECT_EQ(found["README"].nameLength, 6);
  EXPECT_EQ(found["SUB"].attributes & kAttrDirectory, kAttrDirectory);
  EXPECT_EQ(found["SUB"].size, 0u);
  EXPECT_EQ(found["NOTE.TXT"].attributes & kAttrDirectory, 0u);
  // The packed date is this year's, in local time.
  SYSTEMTIME now;
  GetLocalTime(&now);
  EXPECT_EQ((found["NOTE.TXT"].writeDate >> 9) + 1980, now.wYear);

  auto texts = FindAll("*.TXT", &rc);
  ASSERT_EQ(rc, 0);
  EXPECT_EQ(texts.size(), 1u);
  FindAll("*.NONE", &rc);
  EXPECT_EQ(rc, kNoMoreFiles);
  FindAll("MISSING\\*.*", &rc);
  EXPECT_EQ(rc, 3);

  PathInfo info{};
  ASSERT_EQ(DosQueryPathInfo("NOTE.TXT", &info), 0);
  EXPECT_EQ(info.size, 7u);
  EXPECT_EQ(info.writeDate, found["NOTE.TXT"].writeDate);
}

TEST(W32Files, CopyRefusesItselfAndKeepsEarlierDestination) {
  W32TempDir dir;
  dir.Add("A.TXT", "source text");
  dir.Add("OUT/", "");
  dir.Add("OUT/A.TXT", "earlier");
  EXPECT_EQ(DosCopy("A.TXT", ".", 1), 32);  // onto itself: refused
  EXPECT_EQ(DosCopy("A.TXT", dir.path.c_str(), 1), 32);
  EXPECT_EQ(dir.Read("A.TXT"), "source text");
  EXPECT_EQ(DosCopy("A.TXT", "OUT", 0), 80);  // no replace: the earlier file stays
  EXPECT_EQ(dir.Read("OUT\\A.TXT"), "earlier");
  EXPECT_EQ(DosCopy("A.TXT", "OUT\\", 1), 0);
  EXPECT_EQ(dir.Read("OUT\\A.TXT"), "source text");
  EXPECT_EQ(DosCopy("OUT", ".", 1), 5);  // a directory is not copied
  EXPECT_EQ(DosCopy("MISSING.TXT", "OUT", 1), 2);
  // A failed copy (no such target directory: "directory not found") leaves no temporary file
  // behind.
  EXPECT_EQ(DosCopy("A.TXT", "NOWHERE", 1), 3);
  EXPECT_EQ(DosCopy("A.TXT", "NOWHERE\\DEEPER\\", 1), 3);
  int rc;
  auto left = FindAll("OUT\\*.*", &rc);
  EXPECT_EQ(left.size(), 3u);
}

// Replacing follows CopyFileA: an existing hidden or read-only destination is refused with
// "access denied" and keeps its contents and attributes.
TEST(W32Files, CopyRefusesHiddenAndReadOnlyDestinations) {
  struct Case {
    DWORD attributes;
    int replace;
    int rc;
  };
  const Case cases[] = {
      {FILE_ATTRIBUTE_HIDDEN, 1, 5},  {FILE_ATTRIBUTE_READONLY, 1, 5},
      {FILE_ATTRIBUTE_HIDDEN, 0, 80}, {FILE_ATTRIBUTE_SYSTEM, 1, 0},
      {FILE_ATTRIBUTE_ARCHIVE, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.attributes);
    W32TempDir dir;
    dir.Add("A.TXT", "source text");
    dir.Add("OUT/", "");
    dir.Add("OUT/A.TXT", "earlier");
    ASSERT_TRUE(SetFileAttributesA("OUT\\A.TXT", c.attributes));
    EXPECT_EQ(DosCopy("A.TXT", "OUT", c.replace), c.rc);
    EXPECT_EQ(dir.Read("OUT\\A.TXT"), c.rc ? "earlier" : "source text");
    if (c.rc) {
      EXPECT_EQ(GetFileAttributesA("OUT\\A.TXT") & c.attributes, c.attributes);
    }
    int rc;
    EXPECT_EQ(FindAll("OUT\\*.*", &rc).size(), 3u);  // no temporary file left
  }
}

// The last-write time goes in as local packed words and comes back the same; a directory gets
// its attributes but cannot be opened for the time.
TEST(W32Files, SetPathInfoStoresTimeAndAttributes) {
  W32TempDir dir;
  dir.Add("F.TXT", "abc");
  dir.Add("D/", "");
  PathInfo info{};
  ASSERT_EQ(DosQueryPathInfo("F.TXT", &info), 0);
  info.writeDate = uint16_t(((2001 - 1980) << 9) | (2 << 5) | 3);
  info.writeTime = uint16_t((4 << 11) | (5 << 5) | 3);
  info.attributes = kAttrArchive | kAttrHidden;
  ASSERT_EQ(DosSetPathInfo("F.TXT", &info), 0);
  PathInfo back{};
  ASSERT_EQ(DosQueryPathInfo("F.TXT", &back), 0);
  EXPECT_EQ(back.writeDate, info.writeDate);
  EXPECT_EQ(back.writeTime, info.writeTime);
  EXPECT_EQ(back.attributes & (kAttrArchive | kAttrHidden), kAttrArchive | kAttrHidden);
  EXPECT_EQ(DosQueryPathInfo("NONE.TXT", &back), 2);  // the code itself, not "no more files"

  PathInfo folder{};
  ASSERT_EQ(DosQueryPathInfo("D", &folder), 0);
  folder.attributes = kAttrDirectory | kAttrHidden;
  EXPECT_EQ(DosSetPathInfo("D", &folder), 5);
  ASSERT_EQ(DosQueryPathInfo("D", &back), 0);
  EXPECT_EQ(back.attributes & (kAttrDirectory | kAttrHidden), kAttrDirectory | kAttrHidden);

  int drive = 0;
  uint32_t map = 0;
  DosQueryCurrentDisk(&drive, &map);
  ASSERT_GT(drive, 0);
  ASSERT_EQ(DosSetDefaultDisk(drive), 0);  // the root, not the drive's current directory
  char here[MAX_PATH];
  GetCurrentDirectoryA(sizeof here, here);
  EXPECT_EQ(std::string(here), std::string(1, char('A' + drive - 1)) + ":\\");
}

TEST(W32Files, MoveDeleteDirectoriesAndEnter) {
  W32TempDir dir;
  dir.Add("F.TXT", "x");
  EXPECT_EQ(DosCreateDir("D"), 0);
  EXPECT_EQ(DosCreateDir("D"), 183);
  EXPECT_EQ(DosMove("F.TXT", "D\\G.TXT"), 0);
  EXPECT_EQ(DosEnterDirNoFollow("D"), 0);
  char here[MAX_PATH];
  GetCurrentDirectoryA(sizeof here, here);
  EXPECT_EQ(std::string(here), dir.path + "\\D");
  EXPECT_EQ(DosEnterDirNoFollow("G.TXT"), 267);  // not a directory
  EXPECT_EQ(DosDelete("G.TXT"), 0);
  EXPECT_EQ(DosDelete("G.TXT"), 2);
  EXPECT_EQ(DosSetCurrentDir(".."), 0);
  EXPECT_EQ(DosDeleteDir("D"), 0);
  EXPECT_EQ(DosEnterDirNoFollow("D"), 2);
}

// The listed directory is made current again after the program went elsewhere, and a path
// longer than the 260 of Win32 is refused whole with 206, never cut.
TEST(W32Files, ListedDirectoryAndPathLimit) {
  W32TempDir dir;
  dir.Add("LISTED/", "");
  ASSERT_EQ(DosSetCurrentDir("LISTED"), 0);
  ASSERT_EQ(PinCurrentDirectory(), 0);
  ASSERT_EQ(DosSetCurrentDir(".."), 0);
  EXPECT_EQ(ReturnToPinnedDirectory(), 0);
  char here[MAX_PATH];
  GetCurrentDirectoryA(sizeof here, here);
  EXPECT_EQ(std::string(here), dir.path + "\\LISTED");
  ASSERT_EQ(DosSetCurrentDir(dir.path.c_str()), 0);
  ASSERT_EQ(DosDeleteDir("LISTED"), 0);
  EXPECT_NE(ReturnToPinnedDirectory(), 0);

  const std::string tooLong = dir.path + "\\" + std::string(300 - dir.path.size(), 'n');
  PathInfo info{};
  EXPECT_EQ(DosQueryPathInfo(tooLong.c_str(), &info), 206);
  EXPECT_EQ(DosSetCurrentDir(tooLong.c_str()), 206);
  char full[kPathSize];
  EXPECT_EQ(FullPathName(tooLong.c_str(), full, sizeof full), 206);
}

TEST(W32Files, OpenReadSeekAndRefuseDevices) {
  W32TempDir dir;
  dir.Add("DATA.BIN", "0123456789");
  FileHandle file = nullptr;
  ASSERT_EQ(DosOpen("DATA.BIN", &file), 0);
  int32_t high = 0;
  ASSERT_EQ(DosSetFilePtr(file, 4, 0, &high), 0);
  char buffer[16] = {};
  uint32_t read = 0;
  ASSERT_EQ(DosRead(file, buffer, sizeof buffer, &read), 0);
  EXPECT_EQ(std::string(buffer, read), "456789");
  ASSERT_EQ(DosRead(file, buffer, sizeof buffer, &read), 0);
  EXPECT_EQ(read, 0u);
  EXPECT_EQ(CloseFile(file), 0);
  EXPECT_EQ(DosOpen("NUL", &file), kDeviceNotFile);  // a device is refused, never read
  EXPECT_EQ(DosOpen("NONE.BIN", &file), 2);
}

// ReadFile at an offset: the bytes there, a read running past the end stops at it, one past it
// reads nothing; threads reading one handle at once each get their own offset's bytes, also
// past 4 GiB.
TEST(W32Files, PositionalReads) {
  W32TempDir dir;
  std::string bytes(1 << 18, 0);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = char(i * 131 % 251);
  dir.Add("POS.BIN", bytes);
  FileHandle file = nullptr;
  ASSERT_EQ(DosOpen("POS.BIN", &file), 0);
  struct {
    uint64_t at;
    uint32_t count, got;
  } cases[] = {{0, 10, 10},          {12345, 4096, 4096},        {bytes.size() - 3, 8, 3},
               {bytes.size(), 8, 0}, {bytes.size() + 100, 8, 0}, {77, 0, 0}};
  char buffer[8192];
  for (const auto& c : cases) {
    uint32_t got = 99;
    ASSERT_EQ(DosReadAt(file, c.at, buffer, c.count, &got), 0) << c.at;
    ASSERT_EQ(got, c.got) << c.at;
    EXPECT_EQ(std::string(buffer, got), bytes.substr(std::min<uint64_t>(c.at, bytes.size()), got))
        << c.at;
  }
  std::atomic<bool> wrong{false};
  std::vector<std::thread> readers;
  for (int t = 0; t < 4; ++t)
    readers.emplace_back([&, t] {
      char piece[4096];
      for (uint64_t at = uint64_t(t) * 4096; at + sizeof piece <= bytes.size(); at += 4 * 4096) {
        uint32_t got = 0;
        if (DosReadAt(file, at, piece, sizeof piece, &got) != 0 || got != sizeof piece ||
            memcmp(piece, bytes.data() + at, got) != 0)
          wrong = true;
      }
    });
  for (std::thread& r : readers) r.join();
  EXPECT_FALSE(wrong.load());
  EXPECT_EQ(CloseFile(file), 0);

  HANDLE sparse = CreateFileA("FAR.BIN", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(sparse, INVALID_HANDLE_VALUE);
  DWORD written = 0;
  DeviceIoControl(sparse, FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &written, nullptr);
  LARGE_INTEGER distant;
  distant.QuadPart = (LONGLONG(5) << 30) + 7;
  ASSERT_TRUE(SetFilePointerEx(sparse, distant, nullptr, FILE_BEGIN));
  ASSERT_TRUE(WriteFile(sparse, "end", 3, &written, nullptr));
  CloseHandle(sparse);
  ASSERT_EQ(DosOpen("FAR.BIN", &file), 0);
  uint32_t got = 0;
  ASSERT_EQ(DosReadAt(file, uint64_t(distant.QuadPart) - 1, buffer, 100, &got), 0);
  EXPECT_EQ(std::string(buffer, got), std::string("\0end", 4));
  EXPECT_EQ(CloseFile(file), 0);
}

TEST(W32Files, PathsDrivesAndEnvironment) {
  W32TempDir dir;
  char full[256];
  ASSERT_EQ(FullPathName("SUB\\..\\X.TXT", full, sizeof full), 0);
  EXPECT_EQ(std::string(full), dir.path + "\\X.TXT");
  char tiny[4];
  EXPECT_NE(FullPathName("X.TXT", tiny, sizeof tiny), 0);
  int drive = 0;
  uint32_t map = 0;
  DosQueryCurrentDisk(&drive, &map);
  ASSERT_GT(drive, 0);
  EXPECT_TRUE(map & (1u << (drive - 1)));
  DiskSpace space{};
  EXPECT_EQ(QueryDiskSpace(drive, &space), 0);
  EXPECT_GT(space.totalClusters, 0u);
  EXPECT_GE(space.totalClusters, space.freeClusters);
  char letter[3] = {char('A' + drive - 1), ':', 0};
  FileSystemInfo fs{};
  EXPECT_EQ(QueryFileSystem(letter, &fs), 0);
  EXPECT_GT(fs.fileSystemNameLength, 0);
  EXPECT_EQ(fs.deviceNameLength, 0);
  SetEnvironmentVariableA("W32_TEST_VALUE", "abc");
  char value[8];
  EXPECT_EQ(GetEnvironment("W32_TEST_VALUE", value, sizeof value), 0);
  EXPECT_STREQ(value, "abc");
  EXPECT_EQ(GetEnvironment("W32_TEST_UNSET", value, sizeof value), 1);
  DateTime now{};
  GetDateTime(&now);
  EXPECT_GE(now.year, 100);
}
}  // namespace

namespace {
std::atomic<int> watchCalls{0};
void CountCall() {
  ++watchCalls;
}

bool CalledWithin(int before, int millis) {
  for (int waited = 0; waited < millis; waited += 20) {
    if (watchCalls.load() > before) return true;
    Sleep(20);
  }
  return false;
}

// The watch of follow mode: growth, a rename away and a new file under the name each call it;
// the view's handle tells its own size and whether the name still names its file. Also for a
// name outside the ANSI code page.
TEST(W32Files, FileWatchSizeAndIdentity) {
  for (const std::string name : {"LOG.TXT", "\xE6\x97\xA5\xE6\x9C\xAC.LOG"}) {
    SCOPED_TRACE(name);
    const std::string moved = name + ".1";
    W32TempDir dir;
    dir.Add(name, "one\r\n");
    FileHandle handle = nullptr;
    ASSERT_EQ(DosOpen(name.c_str(), &handle), 0);
    WatchHandle watch = nullptr;
    ASSERT_EQ(StartFileWatch(name.c_str(), CountCall, &watch), 0);
    int before = watchCalls.load();
    dir.Add(name, "one\r\ntwo\r\n");
    EXPECT_TRUE(CalledWithin(before, 3000));
    uint64_t size = 0;
    EXPECT_EQ(DosQueryFileSize(handle, &size), 0);
    EXPECT_EQ(size, 10u);
    int same = 0;
    EXPECT_EQ(SameFileAsPath(handle, name.c_str(), &same), 0);
    EXPECT_EQ(same, 1);
    // Renamed while open (the view lets others rename it), then made anew under the name.
    ASSERT_EQ(DosMove(name.c_str(), moved.c_str()), 0);
    before = watchCalls.load();
    dir.Add(name, "fresh\r\n");
    EXPECT_TRUE(CalledWithin(before, 3000));
    EXPECT_EQ(SameFileAsPath(handle, name.c_str(), &same), 0);
    EXPECT_EQ(same, 0);
    EXPECT_EQ(SameFileAsPath(handle, moved.c_str(), &same), 0);
    EXPECT_EQ(same, 1);
    EXPECT_EQ(StopFileWatch(watch), 0);
    const int stopped = watchCalls.load();
    dir.Add(name, "fresh\r\nmore\r\n");
    Sleep(500);
    EXPECT_EQ(watchCalls.load(), stopped);
    CloseFile(handle);
  }
}
}  // namespace
