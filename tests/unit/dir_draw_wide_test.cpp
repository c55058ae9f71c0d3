// The Directory Screen on screens wider and taller than 80 x 25, as whole rows: the FAT columns
// share the extra width out to their name fields, the IFS names reach the right edge, the bars
// and status lines follow the width and the page takes every row.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dir_fixture.h"
#include "services/status.h"

using namespace dirtest;

namespace {
std::string B(int n) {
  return std::string(size_t(n), ' ');
}

void MakeFixture() {
  MakeListing({
      {"..", kAttrDirectory, 0, PackDate(2000, 1, 1), PackTime(0, 5, 0), false},
      {"DOCS", kAttrDirectory, 4096, PackDate(1998, 12, 31), PackTime(12, 30, 0), false},
      {"README", kAttrArchive, 1234, PackDate(2003, 7, 4), PackTime(13, 15, 0), false},
      {"alpha.doc", kAttrArchive | kAttrReadOnly, 12345678, PackDate(2028, 2, 29),
       PackTime(23, 59, 0), true},
      {"LONGFILENAME.TEXT", kAttrArchive | kAttrSystem | kAttrHidden | kAttrReadOnly, 0,
       PackDate(2107, 12, 31), PackTime(11, 0, 0), false},
      {"C:", 0, 0, 0, 0, false},
  });
}

void Draw(int columns) {
  currentIndex = 1;
  SetLayout(columns);
  DrawKeyBar();
  DrawPage();
  DrawLightBar();
}

void ExpectRows(int first, const std::vector<std::string>& rows, const char* what) {
  for (size_t i = 0; i < rows.size(); ++i)
    EXPECT_EQ(MemoryRowSlice(first + int(i), 0, int(rows[i].size())), rows[i])
        << what << ", row " << first + int(i);
}

TEST(DirDrawWide, TwoFatColumnsAt200x60) {
  SetUpScreen(60, 200);
  SetFlags(Mode::FatViewOnIfs);
  MakeFixture();
  Draw(2);
  EXPECT_EQ(columnWidth, 100);
  EXPECT_EQ(perPage, 2 * 56);
  const std::string empty = B(99) + "\xBA";
  ExpectRows(
      0,
      {"Arc aTtr Copy Del Edit eXec mKdir Move sPec Ren Sort tOuch        Opts:b2FIlDcs" + B(121),
       "F1=Help F2=LocStart F10=Bye" + B(172) + "\x18",
       "\x18.." + B(66) + "     <dir>  1-01-00 12:05a    \xBA" + empty,
       "\x19"
       "DOCS" +
           B(64) + "     <dir> 12-31-98 12:30p    \xBA" + empty,
       "README" + B(62) + "       1234  7-04-03  1:15p    \xBA" + empty,
       "alpha" + B(63) +
           "\xFB"
           "doc 12056K  2-29-28 11:59p    \xBA" +
           empty,
       "LONGFILENAME" + B(56) + " TEX      0 12-31-07 11:00a    \xBA" + empty,
       "C:" + B(72) + "<drv>" + B(20) + "\xBA" + empty, B(99) + "\xBA" + empty},
      "FAT at 200 x 60");
  ExpectRows(58, {"Page: 1 of 1     IFS  Dir : C:\\fix" + B(165) + "\x19"}, "FAT at 200 x 60");
  EXPECT_EQ(MemoryRowSlice(59, 53, 147), "   dir 12,346,912" + B(130));
  // The light bar covers the column but its separator.
  EXPECT_EQ(MemoryCellAttr(2, 98), markColor);
  EXPECT_EQ(MemoryCellAttr(2, 99), textColor);
  EXPECT_EQ(MemoryCellAttr(5, 68), uint8_t(textColor | 0x80));  // the check mark
  ClearFlags(Mode::FatViewOnIfs);
}

// 132 columns: 52 more, 17 for each of three columns; the two cells left over stay blank.
TEST(DirDrawWide, ThreeFatColumnsAt132x43) {
  SetUpScreen(43, 132);
  SetFlags(Mode::FatViewOnIfs);
  MakeFixture();
  Draw(3);
  EXPECT_EQ(columnWidth, 44);
  const std::string rest = B(43) + "\xBA" + B(44);
  ExpectRows(2, {"\x18.." + B(23) + "     <dir>  10100\xBA" + rest}, "FAT at 132 x 43");
  ExpectRows(4, {"README" + B(19) + "       1234  70403\xBA" + rest}, "FAT at 132 x 43");
  ExpectRows(6, {"LONGFILENAME" + B(13) + " TEX      0 123107\xBA" + rest}, "FAT at 132 x 43");
  // The last list row, past the entries: every column's blanks and separators.
  EXPECT_EQ(MemoryRowSlice(40, 0, 132), B(43) + "\xBA" + B(43) + "\xBA" + B(43) + " ");
  ClearFlags(Mode::FatViewOnIfs);
}

TEST(DirDrawWide, EveryFatColumnCountGivesItsShareToTheName) {
  const int widths[] = {43, 40, 27, 20, 16};
  for (int cols : {132, 200}) {
    SetUpScreen(43, cols);
    SetFlags(Mode::FatViewOnIfs);
    MakeFixture();
    for (int n = 1; n <= 5; ++n) {
      Draw(n);
      int extra = (cols - 80) / n;
      EXPECT_EQ(columnWidth, widths[n - 1] + extra) << cols << " columns, " << n;
      // README's name field is 8 + extra cells; the mark cell and the extension follow it.
      EXPECT_EQ(MemoryRowSlice(4, 0, 8 + extra + 4), "README" + B(2 + extra) + "    ")
          << cols << " columns, " << n;
      if (n < 5) {
        EXPECT_EQ(MemoryRowSlice(4, 12 + extra, 7), "   1234") << cols << " columns, " << n;
      }
      if (n != 3) {
        EXPECT_EQ(MemoryCellChar(4, columnWidth - 1), 0xBA) << cols << " columns, " << n;
      }
    }
    ClearFlags(Mode::FatViewOnIfs);
  }
}

TEST(DirDrawWide, IfsNamesReachTheRightEdge) {
  SetUpScreen(60, 200);
  std::string longName = std::string(150, 'n') + std::string(60, 'e');
  MakeListing({
      {"..", kAttrDirectory, 0, PackDate(2000, 1, 1), PackTime(0, 5, 0), false},
      {longName.c_str(), kAttrArchive, 5, PackDate(2003, 7, 4), PackTime(13, 15, 0), false},
      {"C:", 0, 0, 0, 0, false},
  });
  Draw(5);
  ExpectRows(2, {"  \x18.." + B(195), "   " + longName.substr(0, 197), "   C:" + B(195), B(200)},
             "IFS at 200 x 60");
  EXPECT_EQ(MemoryCellAttr(2, 199), markColor);  // the light bar covers the whole row
  Draw(1);
  ExpectRows(3, {"  7-04-03  1:15p  A___      5   " + longName.substr(0, 168)}, "IFS, one column");
}
}  // namespace
