// Drive figures, file-system names, the date, and a directory large enough to be read in parallel.
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <sys/xattr.h>

#include <algorithm>
#include <ctime>
#include <map>
#include <string>

#include "fs_fixture.h"

using FsVolume = FsFixture;

TEST_F(FsVolume, SpaceAndFileSystemOfTheCurrentMount) {
  // Free space moves on a busy disk: it is compared with readings just before and after, with a
  // slack of a thousandth of the disk (well below ext4's 5 % kept for root, so f_bfree would show).
  struct statvfs before, after;
  DiskSpace space{};
  ASSERT_EQ(statvfs(".", &before), 0);
  ASSERT_EQ(QueryDiskSpace(3, &space), 0);
  ASSERT_EQ(statvfs(".", &after), 0);
  EXPECT_EQ(uint64_t(space.sectorsPerCluster) * space.bytesPerSector, uint64_t(before.f_frsize));
  EXPECT_EQ(space.totalClusters, uint64_t(before.f_blocks));
  uint64_t low = std::min(before.f_bavail, after.f_bavail);
  uint64_t high = std::max(before.f_bavail, after.f_bavail);
  uint64_t slack = before.f_blocks / 1000;
  EXPECT_GE(space.freeClusters + slack, low);
  EXPECT_LE(space.freeClusters, high + slack);
  EXPECT_LE(space.freeClusters, space.totalClusters);
  EXPECT_EQ(QueryDiskSpace(4, &space), 15);

  FileSystemInfo info{};
  ASSERT_EQ(QueryFileSystem("C:", &info), 0);
  const char* name = info.names + info.deviceNameLength + 1;
  EXPECT_EQ(info.fileSystemNameLength, strlen(name));
  struct statfs fs;
  ASSERT_EQ(statfs(".", &fs), 0);
  if (fs.f_type == 0xEF53) {
    EXPECT_STREQ(name, "EXT4");
  }
  if (fs.f_type == 0x01021994) {
    EXPECT_STREQ(name, "TMPFS");
  }
  if (chdir("/dev/shm") == 0 && statfs(".", &fs) == 0 && fs.f_type == 0x01021994) {
    ASSERT_EQ(QueryFileSystem("c", &info), 0);
    EXPECT_STREQ(info.names + 1, "TMPFS");
  }
  EXPECT_EQ(QueryFileSystem("D:", &info), 15);
}

TEST_F(FsVolume, DateTimeCountsYearsFrom1900) {
  DateTime now{};
  time_t before = time(nullptr);
  ASSERT_EQ(GetDateTime(&now), 0);
  struct tm local;
  localtime_r(&before, &local);
  EXPECT_EQ(now.year, local.tm_year);
  EXPECT_EQ(now.month, local.tm_mon + 1);
  EXPECT_EQ(now.weekday, local.tm_wday);
  EXPECT_EQ(now.timeZone, 0);
}

TEST_F(FsVolume, LargeDirectoryListsEveryEntryWithItsFlags) {
  ASSERT_EQ(mkdir("big", 0755), 0);
  const int count = 3000;  // past the size that spreads the work over threads
  for (int i = 0; i < count; ++i) {
    std::string name = "big/" + std::string(i % 100 == 0 ? "." : "") + "e" + std::to_string(i);
    WriteFile(name, std::string(size_t(i % 7), 'x'));
    if (i % 10 == 3) {
      ASSERT_EQ(setxattr(name.c_str(), "user.DOSATTRIB", "0x04", 4, 0), 0);
    }
  }
  // From its parent, and from inside it (the stored flags are then read by the names alone).
  for (const char* pattern : {"big\\*", "*"}) {
    SCOPED_TRACE(pattern);
    if (pattern[0] == '*') {
      ASSERT_EQ(chdir("big"), 0);
    }
    std::map<std::string, FindRecord> found;
    SearchHandle handle = nullptr;
    FindRecord record{};
    for (int rc = DosFindFirst(pattern, &handle, &record); rc == 0;
         rc = DosFindNext(handle, &record))
      found[record.name] = record;
    CloseFind(handle);
    ASSERT_EQ(found.size(), size_t(count) + 2);
    for (int i = 0; i < count; ++i) {
      std::string name = std::string(i % 100 == 0 ? "." : "") + "e" + std::to_string(i);
      ASSERT_EQ(found.count(name), 1u) << name;
      const FindRecord& r = found[name];
      uint32_t expected = i % 10 == 3 ? kAttrSystem : kAttrArchive;
      if (i % 100 == 0) expected |= kAttrHidden;
      EXPECT_EQ(r.attributes, expected) << name;
      EXPECT_EQ(r.size, uint64_t(i % 7)) << name;
    }
  }
  ASSERT_EQ(chdir(".."), 0);
}
