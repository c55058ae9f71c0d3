// The Directory Screen's drawing, cell by cell on the in-memory console: both views for every
// column count, marks, arrows, separators, the light bar and the status lines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dir_fixture.h"
#include "layer/platform.h"
#include "services/status.h"

using namespace dirtest;

namespace {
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
  SetLayout(columns);
  DrawKeyBar();
  DrawPage();
  DrawLightBar();
}

struct ViewRows {
  int columns;
  std::vector<std::string> rows;  // one per fixture entry, from row 2
};

// The first columnWidth cells of column 0 in the FAT view. A glyph's hex escape before a hex digit
// ends its literal; a row of two literals is in parentheses, one string on purpose.
const ViewRows kFatRows[] = {
    {1,
     {"\x18..           <dir>  1-01-00 12:05a  ____ \xBA",
      ("\x19"
       "DOCS         <dir> 12-31-98 12:30p  ____ \xBA"),
      "README         1234  7-04-03  1:15p  A___ \xBA",
      ("alpha   \xFB"
       "doc 12056K  2-29-28 11:59p  A__R \xBA"),
      "LONGFILE TEX      0 12-31-07 11:00a  ASHR \xBA",
      "C:            <drv>                       \xBA"}},
    {2,
     {"\x18..           <dir>  1-01-00 12:05a    \xBA",
      ("\x19"
       "DOCS         <dir> 12-31-98 12:30p    \xBA"),
      "README         1234  7-04-03  1:15p    \xBA",
      ("alpha   \xFB"
       "doc 12056K  2-29-28 11:59p    \xBA"),
      "LONGFILE TEX      0 12-31-07 11:00a    \xBA",
      "C:            <drv>                    \xBA"}},
    {3,
     {"\x18..           <dir>  10100\xBA",
      ("\x19"
       "DOCS         <dir> 123198\xBA"),
      "README         1234  70403\xBA",
      ("alpha   \xFB"
       "doc 12056K  22928\xBA"),
      "LONGFILE TEX      0 123107\xBA", "C:            <drv>       \xBA"}},
    {4,
     {"\x18..           <dir>\xBA",
      ("\x19"
       "DOCS         <dir>\xBA"),
      "README         1234\xBA",
      ("alpha   \xFB"
       "doc 12056K\xBA"),
      "LONGFILE TEX      0\xBA", "C:            <drv>\xBA"}},
    {5,
     {"\x18..            \xBA",
      ("\x19"
       "DOCS          \xBA"),
      "README         \xBA",
      ("alpha   \xFB"
       "doc   \xBA"),
      "LONGFILE TEX   \xBA", "C:             \xBA"}},
};

// Whole rows of the IFS view, without their trailing blanks.
const ViewRows kIfsRows[] = {
    {1,
     {"  1-01-00 12:05a  ____ <dir>   \x18..",
      (" 12-31-98 12:30p  ____ <dir>   \x19"
       "DOCS"),
      "  7-04-03  1:15p  A___   1234   README", "  2-29-28 11:59p  A__R 12056K \xFB alpha.doc",
      " 12-31-07 11:00a  ASHR      0   LONGFILENAME.TEXT", "                       <drv>    C:"}},
    {2,
     {"  1-01-00 12:05a <dir>   \x18..",
      (" 12-31-98 12:30p <dir>   \x19"
       "DOCS"),
      "  7-04-03  1:15p   1234   README", "  2-29-28 11:59p 12056K \xFB alpha.doc",
      " 12-31-07 11:00a      0   LONGFILENAME.TEXT", "                 <drv>    C:"}},
    {3,
     {"  10100 <dir>   \x18..",
      (" 123198 <dir>   \x19"
       "DOCS"),
      "  70403   1234   README", "  22928 12056K \xFB alpha.doc",
      " 123107      0   LONGFILENAME.TEXT", "        <drv>    C:"}},
    {4,
     {" <dir>   \x18..",
      (" <dir>   \x19"
       "DOCS"),
      "   1234   README", " 12056K \xFB alpha.doc", "      0   LONGFILENAME.TEXT", " <drv>    C:"}},
    {5,
     {"  \x18..",
      ("  \x19"
       "DOCS"),
      "   README", " \xFB alpha.doc", "   LONGFILENAME.TEXT", "   C:"}},
};

std::string Padded(const std::string& s, size_t width) {
  return s + std::string(width > s.size() ? width - s.size() : 0, ' ');
}

TEST(DirDraw, FatViewEveryColumnCount) {
  SetUpScreen(10);  // six list rows: the fixture fills column 0
  SetFlags(Mode::FatViewOnIfs);
  MakeFixture();
  const int widths[] = {43, 40, 27, 20, 16};
  for (const ViewRows& v : kFatRows) {
    currentIndex = 1;
    Draw(v.columns);
    int w = widths[v.columns - 1];
    EXPECT_EQ(columnWidth, w);
    for (size_t i = 0; i < v.rows.size(); ++i)
      EXPECT_EQ(Cells(2 + int(i), 0, w), v.rows[i]) << v.columns << " columns, row " << i;
    // The other columns are empty: blanks and a separator, none in the third of three.
    for (int c = 1; c < v.columns; ++c) {
      int cells = v.columns == 3 && c == 2 ? 26 : w;
      std::string empty(size_t(cells), ' ');
      if (cells == w) empty.back() = '\xBA';
      EXPECT_EQ(Cells(3, c * w, cells), empty) << v.columns << " columns, column " << c;
    }
    if (v.columns == 1) {
      EXPECT_EQ(Cells(4, 43, 37), std::string(37, ' '));
    }
    // The check mark keeps its blink bit; the light bar stands on entry 1.
    EXPECT_EQ(MemoryCellAttr(5, 8), uint8_t(textColor | 0x80));
    EXPECT_EQ(MemoryCellAttr(2, 0), markColor);
    EXPECT_EQ(MemoryCellAttr(2, w - 2), markColor);
    EXPECT_EQ(MemoryCellAttr(3, 0), textColor);
  }
}

TEST(DirDraw, IfsViewEveryColumnCount) {
  SetUpScreen(12);  // eight list rows: two past the last entry
  MakeFixture();
  for (const ViewRows& v : kIfsRows) {
    currentIndex = 1;
    Draw(v.columns);
    EXPECT_EQ(effColumns, 1);
    for (size_t i = 0; i < v.rows.size(); ++i)
      EXPECT_EQ(Cells(2 + int(i), 0, 80), Padded(v.rows[i], 80))
          << v.columns << " columns, row " << i;
    EXPECT_EQ(Cells(8, 0, 80), std::string(80, ' '));
    EXPECT_EQ(Cells(9, 0, 80), std::string(80, ' '));
    // The light bar covers the whole row.
    EXPECT_EQ(MemoryCellAttr(2, 0), markColor);
    EXPECT_EQ(MemoryCellAttr(2, 79), markColor);
  }
}

// Links in every FAT column count: "@" in the first cell of the size field (after the extension
// in five columns), "!" and no size for one that leads nowhere, a size of seven digits in K to
// leave the mark its cell; a drive by its mount path over the name's fields.
TEST(DirDraw, LinksAndMountDrivesInTheFatView) {
  SetUpScreen(10);
  SetFlags(Mode::FatViewOnIfs);
  MakeListing({
      {"DLNK", kAttrDirectory | kAttrReparse, 0, PackDate(2000, 1, 1), 0, false},
      {"flink.txt", kAttrArchive | kAttrReparse, 1234, PackDate(2000, 1, 1), 0, false},
      {"big", kAttrArchive | kAttrReparse, 2000000, PackDate(2000, 1, 1), 0, false},
      {"gone", kAttrArchive | kAttrReparse | kAttrBrokenLink, 0, PackDate(2000, 1, 1), 0, false},
      {"/media/usb", 0, 0, 0, 0, false},
  });
  const struct {
    int columns;
    std::vector<std::string> rows;  // up to the date field
  } cases[] = {
      {4,
       {("\x19"
         "DLNK        @<dir>\xBA"),
        "flink    txt@  1234\xBA", "big         @ 1953K\xBA", "gone        !      \xBA",
        "/media/usb    <drv>\xBA"}},
      {5,
       {("\x19"
         "DLNK        @ \xBA"),
        "flink    txt@  \xBA", "big         @  \xBA", "gone        !  \xBA",
        "/media/usb     \xBA"}},
  };
  for (auto& c : cases) {
    currentIndex = 5;
    Draw(c.columns);
    for (size_t i = 0; i < c.rows.size(); ++i)
      EXPECT_EQ(Cells(2 + int(i), 0, int(c.rows[i].size())), c.rows[i])
          << c.columns << " columns, row " << i;
  }
  // With dates: the fields after the size stay where they were.
  Draw(2);
  EXPECT_EQ(Cells(3, 0, 25), "flink    txt@  1234  1-01");
  EXPECT_EQ(Cells(5, 0, 25), "gone        !        1-01");
}

TEST(DirDraw, MarkUnderTheLightBarKeepsItsBit) {
  SetUpScreen(10);
  MakeFixture();
  currentIndex = 4;  // alpha.doc, marked
  Draw(2);
  EXPECT_EQ(uint8_t(MemoryCellChar(5, 24)), 0xFB);
  EXPECT_EQ(MemoryCellAttr(5, 24), uint8_t(markColor | 0x80));
  EXPECT_EQ(MemoryCellAttr(5, 23), markColor);
  // Moving the bar away gives the row its text colour back, the mark its bit.
  PrevEntry();
  EXPECT_EQ(MemoryCellAttr(5, 24), uint8_t(textColor | 0x80));
  EXPECT_EQ(MemoryCellAttr(5, 23), textColor);
  EXPECT_EQ(MemoryCellAttr(4, 0), markColor);
}

TEST(DirDraw, PartlyFilledColumnsAndLongNames) {
  SetUpScreen(8);  // four list rows: two entries spill into column 1
  SetFlags(Mode::FatViewOnIfs);
  MakeFixture();
  Draw(3);
  EXPECT_EQ(Cells(2, 27, 27), "LONGFILE TEX      0 123107\xBA");
  EXPECT_EQ(Cells(3, 27, 27), "C:            <drv>       \xBA");
  EXPECT_EQ(Cells(4, 27, 27), std::string(26, ' ') + "\xBA");
  EXPECT_EQ(Cells(2, 54, 26), std::string(26, ' '));
  EXPECT_EQ(Cells(4, 0, 6), "README");
}

TEST(DirDraw, StatusLinesAndKeyBars) {
  SetUpScreen(10);
  MakeFixture();
  Draw(2);
  std::string status1 = Cells(8, 0, 80);
  EXPECT_EQ(status1, Padded("Page: 1 of 1     IFS  Dir : C:\\fix", 79) + "\x19");
  EXPECT_EQ(MemoryCellAttr(8, 0), borderColor);
  // Status line 2: the space text fills 53 cells; the sum of the file sizes follows.
  EXPECT_EQ(Cells(9, 0, 8), platformDefaults.posixPaths ? "/ space " : "C: space");
  EXPECT_EQ(Cells(9, 53, 27), Padded("   dir 12,346,912", 27));
  EXPECT_EQ(Cells(0, 0, 66), "Arc aTtr Copy Del Edit eXec mKdir Move sPec Ren Sort tOuch        ");
  EXPECT_EQ(Cells(0, 66, 5), "Opts:");
  EXPECT_EQ(Cells(1, 0, 80), Padded("F1=Help F2=LocStart F10=Bye", 79) + "\x18");
  EXPECT_EQ(MemoryCellAttr(1, 5), borderColor);
  EXPECT_EQ(FilesTotal(), 1234u + 12345678u);
}

// Wide page numbers keep a blank after them and push the fields after them right; up to the
// widths of today nothing moves.
TEST(DirDraw, StatusLineFieldsStayApart) {
  SetUpScreen(10);
  MakeFixture();
  Draw(2);
  struct {
    int32_t page, pages;
    const char* line;
  } cases[] = {{1, 1, "Page: 1 of 1     IFS  Dir : C:\\fix"},
               {4761, 4761, "Page: 4761 of 4761 IFS  Dir : C:\\fix"},
               {47618, 47618, "Page: 47618 of 47618 IFS  Dir : C:\\fix"},
               {1, 1000000, "Page: 1 of 1000000 IFS  Dir : C:\\fix"}};
  for (auto& c : cases) {
    pageIndex = c.page - 1;
    entryCount = c.pages * perPage;
    DrawPage();
    EXPECT_EQ(Cells(8, 0, 80), Padded(c.line, 79) + "\x19");
  }
}

// The locate key row drawn whole (a rebuild in locate mode) shows the string as typing drew it.
TEST(DirDraw, LocateKeyRowKeepsTheString) {
  SetUpScreen(10);
  MakeFixture();
  SetFlags(Mode::LocateMode);
  for (const std::string& typed : {std::string(""), std::string("alp"), std::string(30, 'x')}) {
    locateString[0] = 0;
    Draw(2);
    CopyText(locateString, typed.c_str());
    DrawLocateString();
    std::string drawn = Cells(1, 39, 41);
    Draw(2);
    EXPECT_EQ(Cells(1, 39, 41), drawn) << typed.size() << " characters";
    EXPECT_EQ(Cells(1, 0, 39), Padded("F2=LocEnd F3=Resrch ESC=ClearStr", 39));
  }
  locateString[0] = 0;
  ClearFlags(Mode::LocateMode);
}

TEST(DirDraw, PageCountOfAFullPageIsOne) {
  SetUpScreen(10);  // six list rows, one column in the IFS view
  MakeFixture();
  Draw(2);
  EXPECT_EQ(Cells(8, 0, 12), "Page: 1 of 1");
  SetFlags(Mode::FatViewOnIfs);
  SetUpScreen(8);  // four rows, one column of FAT entries: two pages
  SetFlags(Mode::FatViewOnIfs);
  MakeFixture();
  Draw(1);
  EXPECT_EQ(Cells(6, 0, 12), "Page: 1 of 2");
  EXPECT_EQ(Cells(6, 17, 3), "IFS");
}
}  // namespace
