// The File Screen on screens wider than 80 columns, as whole rows: text rows to the scroll bar,
// wrapped and cut, and hex rows of more groups of 16 bytes, with moves and go-to in rows of the
// width in force.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "file_fixture.h"
#include "filescreen/filescreen.h"
#include "layer/memory_device.h"
#include "state/state.h"

namespace {
std::string B(int n) {
  return std::string(size_t(n), ' ');
}

void ExpectRows(int first, const std::vector<std::string>& rows, const char* what) {
  for (size_t i = 0; i < rows.size(); ++i)
    EXPECT_EQ(MemoryRowSlice(first + int(i), 0, int(rows[i].size())), rows[i])
        << what << ", row " << first + int(i);
}

std::string Letters(int from, int count) {
  std::string s;
  for (int i = from; i < from + count; ++i) s += char('a' + i % 26);
  return s;
}

TEST(FileRenderWide, TextRowsReachTheScrollBar) {
  const std::string line = Letters(0, 250);
  ViewedFile f(line + "\r\nshort\r\n", "t.txt", 60, 200);
  SetFlags(Mode::FileScreenActive);  // its key bars
  DrawFileFrame();
  DrawFilePage();
  ExpectRows(0,
             {"Goto sPec Quit \\ /" + B(48) + "Opts:Bctwhrue" + B(121),
              "F1=Help F2=Srch F3=Resrch F10=Bye" + B(167), line.substr(0, 199) + "\x18",
              "short" + B(194) + "\xB2", B(199) + "\xB1"},
             "text at 200 x 60");
  EXPECT_EQ(MemoryCellChar(57, 199), 0x19);
  SetFlags(Mode::LineWrap);
  DrawFilePage();
  ExpectRows(2,
             {line.substr(0, 199) + "\x18", line.substr(199) + B(148) + "\xB2", "short" + B(194)},
             "wrapped at 200 x 60");
  ClearFlags(Mode::LineWrap | Mode::FileScreenActive);
}

TEST(FileRenderWide, HexRowsOf32BytesAt200Columns) {
  ViewedFile f(Letters(0, 40), "h.bin", 60, 200);
  SetFlags(Mode::HexDisplay);
  DrawFileFrame();
  DrawFilePage();
  ExpectRows(2,
             {"000000   61 62 63 64 65 66 67 68-69 6A 6B 6C 6D 6E 6F 70 "
              "71 72 73 74 75 76 77 78-79 7A 61 62 63 64 65 66   *" +
                  Letters(0, 32) + "*" + B(58) + "\x18",
              "000020   67 68 69 6A 6B 6C 6D 6E-" + B(74) + "*" + Letters(32, 8) + B(24) + "*" +
                  B(58) + "\xB2",
              B(199) + "\xB1"},
             "hex at 200 x 60");
  ExpectRows(58, {"  1%" + B(18) + "File: h.bin"}, "hex status");
  ClearFlags(Mode::HexDisplay);
}

// 132 columns do not hold 32 bytes a row (144 cells): 16, as at 80, with blanks to the bar.
TEST(FileRenderWide, HexRowsOf16BytesAt132Columns) {
  ViewedFile f(Letters(0, 20), "h.bin", 43, 132);
  SetFlags(Mode::HexDisplay);
  DrawFileFrame();
  DrawFilePage();
  ExpectRows(2,
             {"000000   61 62 63 64 65 66 67 68-69 6A 6B 6C 6D 6E 6F 70   *" + Letters(0, 16) +
                  "*" + B(54) + "\x18",
              "000010   71 72 73 74" + B(39) + "*" + Letters(16, 4) + B(12) + "*" + B(54) + "\xB2"},
             "hex at 132 x 43");
  ClearFlags(Mode::HexDisplay);
}

// Rows of 32 bytes first fit at 144 columns (16 + 4 x 32 cells): at 143 the rows stay of 16.
TEST(FileRenderWide, HexRowsWidenWhere32BytesFirstFit) {
  const std::string hex16 = "61 62 63 64 65 66 67 68-69 6A 6B 6C 6D 6E 6F 70 ";
  const std::string hex8 = "67 68 69 6A 6B 6C 6D 6E-";
  const struct {
    int cols;
    std::vector<std::string> rows;
  } cases[] = {
      {143,
       {"000000   " + hex16 + "  *" + Letters(0, 16) + "*" + B(65) + "\x18",
        "000010   71 72 73 74 75 76 77 78-79 7A 61 62 63 64 65 66   *" + Letters(16, 16) + "*" +
            B(65) + "\xB2",
        "000020   " + hex8 + B(26) + "*" + Letters(32, 8) + B(8) + "*" + B(65) + "\xB1",
        B(142) + "\xB1"}},
      {144,
       {"000000   " + hex16 + "71 72 73 74 75 76 77 78-79 7A 61 62 63 64 65 66   *" +
            Letters(0, 32) + "*" + B(2) + "\x18",
        "000020   " + hex8 + B(74) + "*" + Letters(32, 8) + B(24) + "*" + B(2) + "\xB2",
        B(143) + "\xB1"}},
  };
  for (const auto& c : cases) {
    ViewedFile f(Letters(0, 40), "h.bin", 25, c.cols);
    SetFlags(Mode::HexDisplay);
    DrawFileFrame();
    DrawFilePage();
    ExpectRows(2, c.rows, c.cols == 143 ? "hex at 143 x 25" : "hex at 144 x 25");
    ClearFlags(Mode::HexDisplay);
  }
}

// Row steps, page moves and go-to count in rows of the width in force; a top row that is not
// one of the wider rows' starts moves back to the start of its row when the screen widens.
TEST(FileRenderWide, HexMovesInRowsOfTheWidthInForce) {
  ViewedFile f(std::string(4096, 'x'), "h.bin", 25, 80);
  SetFlags(Mode::HexDisplay);
  DrawFileFrame();
  DrawFilePage();
  LineDown(0);
  EXPECT_EQ(view.hexTopOffset, 16u);
  InstallMemoryDevice(25, 200);  // the terminal widens
  screenCols = 200;
  DeriveGeometry();
  DrawFileFrame();
  DrawFilePage();
  EXPECT_EQ(view.hexTopOffset, 0u);
  LineDown(0);
  EXPECT_EQ(view.hexTopOffset, 32u);
  PageDown(0);  // 21 rows of 32
  EXPECT_EQ(view.hexTopOffset, 32u + 21 * 32);
  GoToOffset(1000);
  DrawFilePage();
  EXPECT_EQ(view.hexTopOffset, 992u);
  EXPECT_EQ(MemoryRowSlice(2, 0, 9), "0003E0   ");
  GoToEnd(0, 0);
  EXPECT_EQ(view.hexTopOffset, 4096u - 21 * 32);
  ClearFlags(Mode::HexDisplay);
}
}  // namespace
