// Field formats of the Directory Screen: dates (with the two-digit year of every packed year),
// times on the 12-hour clock, attributes, sizes in their 7-cell field, and the name split.
#include <gtest/gtest.h>

#include <string>

#include "dirscreen/dirinternal.h"

namespace {
uint16_t PackDate(int year, int month, int day) {
  // The year counts from 1980 in the top seven bits, above four bits of month and five of day, so
  // 2107 (127) is the last year that fits.
  return uint16_t(((year - 1980) << 9) | (month << 5) | day);
}
uint16_t PackTime(int h, int m, int s) {
  // Seconds are stored in units of two: 58 becomes 29, and an odd second is lost.
  return uint16_t((h << 11) | (m << 5) | (s / 2));
}

TEST(DirFields, DatesShowTheirYearForEveryPackedYear) {
  struct Case {
    int y, m, d;
    const char* withSeparators;
    const char* without;
  } cases[] = {
      {1980, 1, 1, " 1-01-80", " 10180"},  {1998, 12, 31, "12-31-98", "123198"},
      {2000, 1, 1, " 1-01-00", " 10100"},  {2003, 7, 4, " 7-04-03", " 70403"},
      {2027, 6, 15, " 6-15-27", " 61527"}, {2028, 1, 2, " 1-02-28", " 10228"},
      {2099, 9, 9, " 9-09-99", " 90999"},  {2107, 12, 31, "12-31-07", "123107"},
  };
  for (const Case& c : cases) {
    char out[16];
    FormatDate(out, PackDate(c.y, c.m, c.d), true);
    EXPECT_STREQ(out, c.withSeparators) << c.y;
    // Without separators only the dashes go: the month keeps its blank for a leading zero and the
    // day its zero, as in " 10180".
    FormatDate(out, PackDate(c.y, c.m, c.d), false);
    EXPECT_STREQ(out, c.without) << c.y;
  }
}

TEST(DirFields, TimesOnTheTwelveHourClock) {
  struct Case {
    int h, m;
    const char* shown;
  } cases[] = {{0, 5, "12:05a"},   {11, 59, "11:59a"}, {12, 30, "12:30p"},
               {13, 15, " 1:15p"}, {23, 0, "11:00p"},  {9, 7, " 9:07a"}};
  for (const Case& c : cases) {
    char out[16];
    // With 58 seconds, rounding up would turn 11:59 into 12:00; the expected "11:59a" requires
    // them to be dropped.
    FormatTime(out, PackTime(c.h, c.m, 58));
    EXPECT_STREQ(out, c.shown) << c.h << ":" << c.m;
  }
}

TEST(DirFields, AttributeLetters) {
  char out[16];
  FormatAttributes(out, 0);
  EXPECT_STREQ(out, "____");
  // The directory bit has no letter, so it must leave the four fixed positions unchanged.
  FormatAttributes(out, kAttrArchive | kAttrReadOnly | kAttrDirectory);
  EXPECT_STREQ(out, "A__R");
  FormatAttributes(out, kAttrArchive | kAttrSystem | kAttrHidden | kAttrReadOnly);
  EXPECT_STREQ(out, "ASHR");
  FormatAttributes(out, kAttrHidden);
  EXPECT_STREQ(out, "__H_");
}

// A size takes the smallest unit that fits seven cells, letter included, and is cut, not rounded:
// 10000000 / 1024 = 9765.6 shows as 9765K, while 1000000K would need eight cells and becomes 976M.
TEST(DirFields, SizesKeepTheirSevenCells) {
  struct Case {
    uint64_t size;
    const char* shown;
  } cases[] = {
      {0, "      0"},
      {9999999, "9999999"},
      {10000000, "  9765K"},
      {1024ull * 999999, "999999K"},
      {1024ull * 1000000, "   976M"},
      {5678ull << 20, "  5678M"},
      {4ull << 30, "  4096M"},
      {1234ull << 30, "  1234G"},
      {3ull << 40, "  3072G"},
      {UINT64_MAX, " 16383P"},
  };
  for (const Case& c : cases) {
    char out[16];
    FormatSize(out, c.size);
    EXPECT_STREQ(out, c.shown) << c.size;
    EXPECT_EQ(std::string(out).size(), 7u) << c.size;
  }
}

TEST(DirFields, NameSplitAtTheLastDot) {
  struct Case {
    const char* name;
    const char* base;
    const char* ext;
  } cases[] = {{"A.B.C", "A.B", ".C"}, {"..", ".", "."},         {".profile", ".profile", ""},
               {"C:", "C:", ""},       {"README", "README", ""}, {"x.", "x", "."}};
  for (const Case& c : cases) {
    char base[256], ext[256];
    // The extension keeps its dot, so base and extension joined give the name back. A dot in first
    // place does not split: ".profile" stays whole, but ".." splits at its second dot.
    SplitEntryName(c.name, base, ext);
    EXPECT_STREQ(base, c.base) << c.name;
    EXPECT_STREQ(ext, c.ext) << c.name;
  }
}
}  // namespace
