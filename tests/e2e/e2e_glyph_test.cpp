// Every CP437 byte reaches the terminal as its glyph, and attribute bytes as their colours: a
// file of the 256 byte values in the File Screen's hex display, whose character column shows the
// bytes untranslated.
#include <gtest/gtest.h>
#include <iconv.h>

#include <cstdio>
#include <string>

#include "harness.h"

namespace {

using e2e::TempDir;
using e2e::Terminal;

// The PC's glyphs of the control bytes 0x00-0x1F (0x00 shows blank) and of 0x7F. iconv has the
// rest of code page 437 but gives these bytes as controls.
const char32_t kControlGlyphs[32] = {
    U' ',      U'\u263A', U'\u263B', U'\u2665', U'\u2666', U'\u2663', U'\u2660', U'\u2022',
    U'\u25D8', U'\u25CB', U'\u25D9', U'\u2642', U'\u2640', U'\u266A', U'\u266B', U'\u263C',
    U'\u25BA', U'\u25C4', U'\u2195', U'\u203C', U'\u00B6', U'\u00A7', U'\u25AC', U'\u21A8',
    U'\u2191', U'\u2193', U'\u2192', U'\u2190', U'\u221F', U'\u2194', U'\u25B2', U'\u25BC',
};
constexpr char32_t kDeleteGlyph = U'\u2302';

// The glyph of each byte, from glibc's CP437 converter and the list above.
std::u32string ExpectedGlyphs() {
  std::u32string out(256, U'?');
  iconv_t cd = iconv_open("UTF-32LE", "CP437");
  if (cd == iconv_t(-1)) {
    ADD_FAILURE() << "iconv has no CP437";
    return out;
  }
  for (int b = 0; b < 256; ++b) {
    char in = char(b);
    char32_t code = 0;
    char* inp = &in;
    char* outp = reinterpret_cast<char*>(&code);
    size_t inLeft = 1, outLeft = sizeof code;
    if (iconv(cd, &inp, &inLeft, &outp, &outLeft) == size_t(-1))
      ADD_FAILURE() << "iconv cannot convert byte " << b;
    out[size_t(b)] = code;
  }
  iconv_close(cd);
  for (int b = 0; b < 32; ++b) out[size_t(b)] = kControlGlyphs[b];
  out[0x7F] = kDeleteGlyph;
  return out;
}

std::string Hex(int value) {
  char text[8];
  snprintf(text, sizeof text, "0x%02X", value);
  return text;
}

class E2eGlyph : public testing::Test {
 protected:
  void SetUp() override {
    std::string bytes;
    for (int b = 0; b < 256; ++b) bytes += char(b);
    dir_.Add("all.bin", bytes);
    ASSERT_TRUE(t_.StartArgs({dir_.Path("all.bin")}));
    // The last hex row: offset 0000F0, its 16 bytes ending with the star at column 76.
    ASSERT_TRUE(t_.WaitForText(kFirstRow + 15, "0000F0"));
    ASSERT_TRUE(t_.WaitFor([&] { return t_.CellAt(kFirstRow + 15, 76).ch == U'*'; },
                           "the last hex row to be complete"));
  }
  void TearDown() override {
    if (t_.Pid() <= 0) return;
    if (t_.Key("F10")) {
      EXPECT_EQ(t_.WaitExit().code, 0);
    }
  }

  static constexpr int kFirstRow = 2;     // the hex rows start below the two bars
  static constexpr int kCharColumn = 60;  // where each row shows its 16 bytes as characters
  TempDir dir_;
  Terminal t_;
};

TEST_F(E2eGlyph, EveryByteShowsItsCp437Glyph) {
  std::u32string expected = ExpectedGlyphs();
  // Spot checks that the independent table itself is right.
  EXPECT_EQ(expected[0x01], U'\u263A');
  EXPECT_EQ(expected[0xB3], U'\u2502');
  EXPECT_EQ(expected[0xFB], U'\u221A');
  EXPECT_EQ(expected[0xFF], U'\u00A0');
  for (int b = 0; b < 256; ++b) {
    int row = kFirstRow + b / 16, col = kCharColumn + b % 16;
    char32_t shown = t_.CellAt(row, col).ch;
    if (shown == 0) shown = U' ';  // an unwritten cell is blank too
    EXPECT_EQ(uint32_t(shown), uint32_t(expected[size_t(b)]))
        << "byte " << Hex(b) << " at row " << row << ", column " << col << "\n"
        << t_.Dump();
  }
  // A byte sent as a control would have moved the cursor or changed the screen around it.
  for (int r = kFirstRow; r < kFirstRow + 16; ++r) {
    EXPECT_EQ(t_.CellAt(r, 59).ch, U'*') << t_.Dump();
    EXPECT_EQ(t_.CellAt(r, 76).ch, U'*') << t_.Dump();
  }
  EXPECT_EQ(t_.Bells(), 0) << "0x07 rang the bell";
  EXPECT_NE(t_.Row(1).find("F1=Help F2=Srch F3=Resrch F10=Bye"), std::string::npos) << t_.Dump();
}

TEST_F(E2eGlyph, HexRowsShowOffsetAndBytes) {
  std::vector<std::string> rows;
  for (int r = 0; r < 16; ++r) {
    char cell[16];
    snprintf(cell, sizeof cell, "%06X   ", r * 16);
    std::string row = cell;
    for (int i = 0; i < 16; ++i) {
      snprintf(cell, sizeof cell, "%02X%c", r * 16 + i, i == 7 ? '-' : ' ');
      row += cell;
    }
    rows.push_back(row + "  *");
  }
  rows.push_back("");  // nothing after the last byte
  EXPECT_TRUE(t_.RowsAre(kFirstRow, rows, {0, 60}));
}

TEST_F(E2eGlyph, BarsAndTextAreaHaveTheirColours) {
  const int rows = t_.Rows();
  const int statusRow = rows - 2;
  for (int r = 0; r < rows; ++r) {
    std::string attrs = t_.AttrRow(r);
    bool bar = r < kFirstRow || r >= statusRow;
    // Column 79 of the text rows is the scroll bar, checked below.
    for (int c = 0; c < (bar ? 80 : 79); ++c) {
      uint8_t want = bar ? 0x30 : 0x1F;  // black on cyan; bright white on blue
      EXPECT_EQ(int(uint8_t(attrs[size_t(c)])), int(want))
          << "row " << r << ", column " << c << "\n"
          << t_.Dump();
    }
  }
  // The scroll bar in the last column: arrows and track in the bar colour, the thumb 0x7F.
  EXPECT_EQ(t_.CellAt(kFirstRow, 79).ch, U'\u2191');
  EXPECT_EQ(t_.CellAt(kFirstRow, 79).attr, 0x30);
  EXPECT_EQ(t_.CellAt(statusRow - 1, 79).ch, U'\u2193');
  EXPECT_EQ(t_.CellAt(statusRow - 1, 79).attr, 0x30);
  int thumbs = 0;
  for (int r = kFirstRow + 1; r < statusRow - 1; ++r) {
    e2e::Cell cell = t_.CellAt(r, 79);
    if (cell.ch == U'\u2593') {
      ++thumbs;
      EXPECT_EQ(cell.attr, 0x7F) << "thumb at row " << r;
    } else {
      EXPECT_EQ(uint32_t(cell.ch), uint32_t(U'\u2592')) << "track at row " << r;
      EXPECT_EQ(cell.attr, 0x30) << "track at row " << r;
    }
  }
  EXPECT_EQ(thumbs, 1) << t_.Dump();
}

}  // namespace
