// Directory searches and path information on real directories.
#include <sys/mount.h>
#include <sys/time.h>
#include <sys/xattr.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <map>
#include <string>
#include <vector>

#include "fs_fixture.h"

namespace {
// Checks directory searches and path information against files, links and mounts that each test
// sets up itself. Search drives a whole find sequence and gathers the records, which Names and
// Sorted reduce to what a test compares. The path information tests set modes and times through
// the system and read them back through the layer, or the other way round. PackedDate and
// LocalTime give the two sides of the same moment: the packed fields the layer uses and the
// seconds the system stores.
struct Found {
  std::string name;
  uint32_t attributes;
  uint64_t size;
};

// Every record of a search, in order; the code of the first call in *code.
std::vector<Found> Search(const std::string& pattern, int* code = nullptr) {
  std::vector<Found> found;
  SearchHandle handle = nullptr;
  FindRecord record{};
  int rc = DosFindFirst(pattern.c_str(), &handle, &record);
  // Stored before the early return, so a test can see why a search gave no records; the code that
  // ends a longer search is checked below instead.
  if (code) *code = rc;
  if (rc != 0) return found;
  while (rc == 0) {
    found.push_back({record.name, record.attributes, record.size});
    rc = DosFindNext(handle, &record);
  }
  // A search that started must end because the records ran out; another code would mean that the
  // listing broke off.
  EXPECT_EQ(rc, kNoMoreFiles) << pattern;
  if (handle) CloseFind(handle);
  return found;
}

std::vector<std::string> Names(const std::vector<Found>& found) {
  std::vector<std::string> names;
  names.reserve(found.size());
  for (const Found& f : found) names.push_back(f.name);
  return names;
}

std::vector<std::string> Sorted(std::vector<std::string> names) {
  std::sort(names.begin(), names.end());
  return names;
}

// Seven bits of years since 1980, four of month and five of day: 15 June 2020 is 40 << 9 | 6 << 5
// | 15 = 20687. The last year that fits is 1980 + 127 = 2107.
uint16_t PackedDate(int year, int month, int day) {
  return uint16_t(((year - 1980) << 9) | (month << 5) | day);
}

time_t LocalTime(int year, int month, int day, int hour, int minute, int second) {
  struct tm t {};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  t.tm_sec = second;
  // Lets mktime find out whether summer time applied on that date; a fixed 0 would be an hour off
  // for summer dates in many zones.
  t.tm_isdst = -1;
  return mktime(&t);
}

// Sets the time of a link itself rather than of its target. The ASSERT needs a void function and
// leaves only this helper, so the calling test goes on after a failure.
void SetMtime(const char* path, time_t when, long nanos = 0) {
  struct timespec times[2] = {{when, 0}, {when, nanos}};
  ASSERT_EQ(utimensat(AT_FDCWD, path, times, AT_SYMLINK_NOFOLLOW), 0);
}
}  // namespace

using FsFind = FsFixture;

TEST_F(FsFind, DotEntriesFirstThenEveryEntryWithItsAttributes) {
  std::vector<Found> found = Search("*.*");
  ASSERT_GE(found.size(), 2u);
  EXPECT_EQ(found[0].name, ".");
  EXPECT_EQ(found[1].name, "..");
  std::map<std::string, Found> byName;
  for (const Found& f : found) byName[f.name] = f;
  // The four entries of the fixture and the two dot entries.
  ASSERT_EQ(byName.size(), 6u);
  EXPECT_EQ(byName["."].attributes, kAttrDirectory);
  EXPECT_EQ(byName["."].size, 0u);
  EXPECT_EQ(byName["file.txt"].attributes, kAttrArchive);
  EXPECT_EQ(byName["file.txt"].size, 5u);
  EXPECT_EQ(byName[".hidden"].attributes, kAttrArchive | kAttrHidden);
  EXPECT_EQ(byName["link"].attributes, kAttrArchive | kAttrReparse);
  EXPECT_EQ(byName["link"].size, 5u);  // what it points to
  EXPECT_EQ(byName["broken"].attributes, kAttrArchive | kAttrReparse | kAttrBrokenLink);
}

// "*.*" matches names without a dot too, "*." matches only those, and "noext.*" finds noext
// itself. Letter case counts, so "A*" finds nothing. The expected lists are in byte order because
// the results are sorted before comparison.
TEST_F(FsFind, Win32WildcardForms) {
  ASSERT_EQ(mkdir("w", 0755), 0);
  for (const char* name : {"a.txt", "b.c", "noext", "a.b.c", "ab"})
    WriteFile(std::string("w/") + name, "");
  const std::vector<std::pair<const char*, std::vector<std::string>>> cases = {
      {"w\\*.*", {".", "..", "a.b.c", "a.txt", "ab", "b.c", "noext"}},
      {"w\\*", {".", "..", "a.b.c", "a.txt", "ab", "b.c", "noext"}},
      {"w\\*.", {".", "..", "ab", "noext"}},
      {"w\\?.txt", {"a.txt"}},
      {"w\\a?", {"ab"}},
      {"w\\a*", {"a.b.c", "a.txt", "ab"}},
      {"w\\*.c", {"a.b.c", "b.c"}},
      {"w\\noext.*", {"noext"}},
      {"C:w/*b*", {"a.b.c", "ab", "b.c"}},
  };
  for (auto& c : cases) EXPECT_EQ(Sorted(Names(Search(c.first))), c.second) << c.first;
  for (const char* none : {"w\\A*", "w\\*.TXT", "w\\zz*"}) {
    int code = 0;
    EXPECT_TRUE(Search(none, &code).empty()) << none;
    EXPECT_EQ(code, kNoMoreFiles) << none;
  }
  // Sorting above hides the order of the records, so the place of the dot entries is checked on an
  // unsorted search.
  std::vector<std::string> dots = Names(Search("w\\*.*"));
  EXPECT_EQ(dots[0], ".");
  EXPECT_EQ(dots[1], "..");
}

TEST_F(FsFind, RootHasNoDotEntries) {
  for (const char* root : {"C:\\*.*", "\\*", "/*.*"}) {
    std::vector<std::string> names = Names(Search(root));
    EXPECT_FALSE(names.empty()) << root;
    EXPECT_EQ(std::count(names.begin(), names.end(), "."), 0) << root;
    EXPECT_EQ(std::count(names.begin(), names.end(), ".."), 0) << root;
  }
}

// A name missing from an existing directory is an empty search, with the same code as a wildcard
// without matches. A missing directory gives 3 and a missing drive 15, even where the last part is
// a plain name.
TEST_F(FsFind, LiteralSearchesAndFailures) {
  EXPECT_EQ(Names(Search("file.txt")), std::vector<std::string>{"file.txt"});
  // The record holds only the last part of the path, not the directory it was searched in.
  EXPECT_EQ(Names(Search(dir + "/link")), std::vector<std::string>{"link"});
  int code = 0;
  Search("none", &code);
  EXPECT_EQ(code, kNoMoreFiles);
  Search("nodir\\*.*", &code);
  EXPECT_EQ(code, 3);
  Search("nodir\\x", &code);
  EXPECT_EQ(code, 3);
  Search("D:\\*.*", &code);
  EXPECT_EQ(code, 15);
}

// A link takes its directory or archive attribute from its target and adds the reparse flag. A
// trailing separator is accepted after a directory, but after a file it gives 267.
TEST_F(FsFind, PathInfoOfEntriesRootAndTrailingSeparator) {
  ASSERT_EQ(mkdir("sub", 0755), 0);
  ASSERT_EQ(symlink("sub", "dirlink"), 0);
  WriteFile("ro", "1234");
  ASSERT_EQ(chmod("ro", 0444), 0);
  const std::pair<const char*, uint32_t> cases[] = {
      {"file.txt", kAttrArchive},
      {".hidden", kAttrArchive | kAttrHidden},
      {"link", kAttrArchive | kAttrReparse},
      {"broken", kAttrArchive | kAttrReparse | kAttrBrokenLink},
      {"sub", kAttrDirectory},
      {"sub\\", kAttrDirectory},
      {"dirlink", kAttrDirectory | kAttrReparse},
      {"ro", kAttrArchive | kAttrReadOnly},
      {"C:\\", kAttrDirectory},
      {"C:", kAttrDirectory},
      {".", kAttrDirectory},
  };
  for (auto& c : cases) {
    PathInfo info{};
    ASSERT_EQ(DosQueryPathInfo(c.first, &info), 0) << c.first;
    EXPECT_EQ(info.attributes, c.second) << c.first;
  }
  PathInfo info{};
  ASSERT_EQ(DosQueryPathInfo("ro", &info), 0);
  EXPECT_EQ(info.size, 4u);
  EXPECT_EQ(DosQueryPathInfo("none", &info), 2);
  EXPECT_EQ(DosQueryPathInfo("nodir\\none", &info), 3);
  EXPECT_EQ(DosQueryPathInfo("file.txt\\", &info), 267);
}

TEST_F(FsFind, DatesPackedInLocalTimeAndClamped) {
  SetMtime("file.txt", LocalTime(2020, 6, 15, 13, 45, 31));
  SetMtime(".hidden", LocalTime(1975, 3, 1, 8, 0, 0));
  PathInfo info{};
  ASSERT_EQ(DosQueryPathInfo("file.txt", &info), 0);
  EXPECT_EQ(info.writeDate, PackedDate(2020, 6, 15));
  // Seconds are stored in units of two, so 31 becomes 15.
  EXPECT_EQ(info.writeTime, (13 << 11) | (45 << 5) | 15);
  ASSERT_EQ(DosQueryPathInfo(".hidden", &info), 0);
  // 1975 lies before the first date the format can hold, so the result is its very start, with the
  // time of day dropped as well.
  EXPECT_EQ(info.writeDate, PackedDate(1980, 1, 1));
  EXPECT_EQ(info.writeTime, 0);
  // A 32-bit time_t ends in 2038 and could not express the year 2200.
  if (sizeof(time_t) == 8) {
    SetMtime(".hidden", LocalTime(2200, 1, 1, 0, 0, 0));
    ASSERT_EQ(DosQueryPathInfo(".hidden", &info), 0);
    EXPECT_EQ(info.writeDate, PackedDate(2107, 12, 31));
  }
}

TEST_F(FsFind, SetPathInfoStoresFlagsModeAndTime) {
  struct stat before;
  ASSERT_EQ(stat("file.txt", &before), 0);
  PathInfo info{};
  ASSERT_EQ(DosQueryPathInfo("file.txt", &info), 0);
  info.attributes = kAttrSystem | kAttrHidden | kAttrReadOnly;
  info.writeDate = PackedDate(2001, 2, 3);
  // Three units of two seconds, which the check of st_mtime below expects as 6.
  info.writeTime = (4 << 11) | (5 << 5) | 3;
  ASSERT_EQ(DosSetPathInfo("file.txt", &info), 0);  // read-only and a new time at once
  char stored[16] = {};
  ASSERT_GT(getxattr("file.txt", "user.DOSATTRIB", stored, sizeof stored - 1), 0);
  // Hidden is 2 and system 4, hence 0x06. Read-only is not stored here but shown by the missing
  // write bits of the mode.
  EXPECT_STREQ(stored, "0x06");
  struct stat after;
  ASSERT_EQ(stat("file.txt", &after), 0);
  EXPECT_EQ(after.st_mode & 0222, 0u);
  EXPECT_EQ(after.st_mtime, LocalTime(2001, 2, 3, 4, 5, 6));
  // Setting the write time must carry the old access time along.
  EXPECT_EQ(after.st_atim.tv_sec, before.st_atim.tv_sec);
  PathInfo back{};
  ASSERT_EQ(DosQueryPathInfo("file.txt", &back), 0);
  EXPECT_EQ(back.attributes, kAttrSystem | kAttrHidden | kAttrReadOnly);
  EXPECT_EQ(back.writeDate, info.writeDate);
  EXPECT_EQ(back.writeTime, info.writeTime);

  // Clearing read-only gives the owner write permission back, and the stored flags go with it.
  back.attributes = kAttrArchive;
  ASSERT_EQ(DosSetPathInfo("file.txt", &back), 0);
  ASSERT_EQ(stat("file.txt", &after), 0);
  // Read-only took every write bit away; clearing it returns only the owner's, so group and others
  // stay at read.
  EXPECT_EQ(after.st_mode & 0777, 0644u);
  ASSERT_EQ(DosQueryPathInfo("file.txt", &back), 0);
  EXPECT_EQ(back.attributes, kAttrArchive);
}

// The packed form of 3:04:05 means 3:04:04 and has no nanoseconds. Writing it back along with the
// new attribute would shift the file's time, so an unchanged packed time must leave the stored one
// alone.
TEST_F(FsFind, AttributeChangeKeepsTheExactTime) {
  SetMtime("file.txt", LocalTime(2019, 1, 2, 3, 4, 5), 123456789);  // odd second and nanoseconds
  PathInfo info{};
  ASSERT_EQ(DosQueryPathInfo("file.txt", &info), 0);
  info.attributes |= kAttrReadOnly;
  ASSERT_EQ(DosSetPathInfo("file.txt", &info), 0);
  struct stat st;
  ASSERT_EQ(stat("file.txt", &st), 0);
  EXPECT_EQ(st.st_mtim.tv_sec, LocalTime(2019, 1, 2, 3, 4, 5));
  EXPECT_EQ(st.st_mtim.tv_nsec, 123456789);
}

// System needs an extended attribute, which ramfs cannot store, so the call gives 50. The same
// request also asks for read-only and a new date, and the checks show that neither was applied:
// the refusal must come before the first change.
TEST_F(FsFind, FlagsRefusedWhereTheFileSystemHasNoUserXattrs) {
  ASSERT_EQ(mkdir("ram", 0755), 0);
  if (mount("none", "ram", "ramfs", 0, nullptr) != 0) {
    GTEST_SKIP() << "cannot mount a ramfs here (" << strerror(errno) << ")";
  }
  mounts.push_back("ram");
  WriteFile("ram/f", "x");
  struct stat before;
  ASSERT_EQ(stat("ram/f", &before), 0);
  PathInfo info{};
  ASSERT_EQ(DosQueryPathInfo("ram\\f", &info), 0);
  EXPECT_EQ(info.attributes, kAttrArchive);
  info.attributes = kAttrSystem | kAttrReadOnly;
  info.writeDate = PackedDate(2001, 2, 3);
  EXPECT_EQ(DosSetPathInfo("ram\\f", &info), 50);
  struct stat after;
  ASSERT_EQ(stat("ram/f", &after), 0);
  EXPECT_EQ(after.st_mode, before.st_mode);  // nothing changed
  EXPECT_EQ(after.st_mtime, before.st_mtime);
  info.attributes = kAttrArchive | kAttrReadOnly;  // read-only alone needs no xattr
  EXPECT_EQ(DosSetPathInfo("ram\\f", &info), 0);
  ASSERT_EQ(stat("ram/f", &after), 0);
  EXPECT_EQ(after.st_mode & 0222, 0u);
}

// Without search permission the names can be read but the entries behind them cannot be examined.
// A listing that dropped such entries would hide files that exist.
TEST_F(FsFind, EntriesThatCannotBeExaminedAreStillListed) {
  if (geteuid() == 0) GTEST_SKIP() << "permissions do not hold for root";
  ASSERT_EQ(mkdir("locked", 0755), 0);
  WriteFile("locked/inside", "x");
  ASSERT_EQ(chmod("locked", 0444), 0);  // readable, not searchable
  std::vector<std::string> names = Names(Search("locked\\*"));
  EXPECT_NE(std::find(names.begin(), names.end(), "inside"), names.end());
  // Search permission is needed again before the file inside can be removed.
  ASSERT_EQ(chmod("locked", 0755), 0);
}
