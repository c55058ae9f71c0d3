// The layer's drawing interface on the memory device: CP437 bytes, UTF-8 text by display width,
// double-width characters cut by later writes, and what a resize keeps.
#include <gtest/gtest.h>

#include <string>

#include "layer/memory_device.h"
#include "layer/screen.h"

namespace {
void FreshScreen(int cols = 80) {
  InstallMemoryDevice(3, cols);
  SizeScreenImage(3, cols);
  DrawFill(0, 0, cols, ' ', 0x07);
  ShowImageRows(0, 3);
}

struct Utf8Case {
  const char* what;
  std::string text;
  int col, maxCells;
  std::string shown;  // the device's cells from column col, as UTF-8
  int cells;          // what DrawUtf8 returns
};

TEST(ScrDraw, Utf8TextByDisplayWidth) {
  const Utf8Case cases[] = {
      {"ASCII", "plain", 0, 20, "plain", 5},
      {"width 1", "h\u00e9llo \u2500\u2502", 0, 20, "h\u00e9llo \u2500\u2502", 8},
      {"width 2", "\u6f22\u5b57x", 0, 20, "\u6f22\u5b57x", 5},
      {"cut at maxCells", "abcdef", 0, 4, "abcd", 4},
      {"double width past the last cell", "a\u6f22\u5b57", 0, 4, "a\u6f22 ", 4},
      {"double width at the image's edge", "\u6f22\u5b57", 79, 10, " ", 1},
      {"a mark in its letter's cell", "e\u0301t\u00e9", 0, 20, "e\u0301t\u00e9", 3},
      {"marks without a composed form", "q\u0303\u0323x", 0, 20, "q\u0303\u0323x", 2},
      {"mark without a base", "\u0301ab", 0, 20, "ab", 2},
      {"zero width", "a\u200bb\u202ec", 0, 20, "abc", 3},
      {"emoji with a modifier", "\U0001F44D\U0001F3FDz", 0, 20, "\U0001F44D\U0001F3FDz", 3},
      {"joined emoji", "\U0001F468\u200D\U0001F469\u200D\U0001F467.f", 0, 20,
       "\U0001F468\u200D\U0001F469\u200D\U0001F467.f", 4},
      {"emoji with a variation selector", "\u2764\uFE0Fz", 0, 20, "\u2764\uFE0Fz", 2},
      {"flag", "\U0001F1E9\U0001F1EA!", 0, 20, "\U0001F1E9\U0001F1EA!", 3},
      {"Devanagari", "\u0928\u092E\u0938\u094D\u0924\u0947", 0, 20,
       "\u0928\u092E\u0938\u094D\u0924\u0947", 4},
      {"joined emoji past the last cell", "a\U0001F468\u200D\U0001F469", 0, 2, "a ", 2},
      {"invalid bytes",
       "a\xff"
       "b\xc0\xaf"
       "c\xe6\x97",
       0, 20, "a\ufffdb\ufffd\ufffdc\ufffd\ufffd", 8},
      {"C0 controls and DEL", "a\x1b[2J\x07\x7f", 0, 20, "a\u2190[2J\u2022\u2302", 7},
      {"C1 control",
       "a\xc2\x9b"
       "b",
       0, 20, "a\ufffdb", 3},
      {"NUL inside the text", std::string("a\0b", 3), 0, 20, "a b", 3},
  };
  for (const Utf8Case& c : cases) {
    FreshScreen();
    int cells = DrawUtf8(0, c.col, c.maxCells, c.text.data(), c.text.size(), 0x1F);
    ShowImageRows(0, 1);
    EXPECT_EQ(cells, c.cells) << c.what;
    EXPECT_EQ(MemoryRowUtf8(0, c.col, cells), c.shown) << c.what;
    // Nothing past the cells written changed.
    if (c.col + cells < 80) {
      EXPECT_EQ(MemoryCellAttr(0, c.col + cells), 0x07) << c.what;
    }
    // A text that is not cut takes the width it is measured at.
    if (c.maxCells == 20) {
      EXPECT_EQ(Utf8Width(c.text.data(), c.text.size()), cells) << c.what;
    }
  }
}

// A program text: UTF-8 characters by width, any byte outside a valid sequence its CP437 glyph;
// TextFit and TextTailStart give byte offsets of whole clusters only.
TEST(ScrDraw, ProgramTextMixesUtf8AndCp437) {
  const struct {
    const char* what;
    std::string text;
    int maxCells;
    std::string shown;
    size_t fit;   // TextFit(maxCells)
    size_t tail;  // TextTailStart(maxCells, 100)
  } cases[] = {
      {"fixed glyphs", "\xC9\xCD ok \xBA", 10, "\u2554\u2550 ok \u2551", 7, 0},
      {"a name beside them", "\xB3\u65e5\u672c\xB3", 10, "\u2502\u65e5\u672c\u2502", 8, 0},
      {"cut before a wide character", "ab\u65e5", 3, "ab ", 2, 1},
      {"a mark stays with its letter", "e\u0301x", 1, "e\u0301", 3, 3},
      {"a joined emoji is cut whole", "\U0001F468\u200D\U0001F469z", 2,
       "\U0001F468\u200D\U0001F469", 11, 11},
      {"bytes of no character", "\xE6\x97x", 10, "\u00b5\u00f9x", 3, 0},
  };
  for (const auto& c : cases) {
    FreshScreen();
    int cells = DrawText(0, 0, c.maxCells, c.text.data(), c.text.size(), 0x1F);
    ShowImageRows(0, 1);
    EXPECT_EQ(MemoryRowUtf8(0, 0, cells), c.shown) << c.what;
    EXPECT_EQ(TextFit(c.text.data(), c.text.size(), c.maxCells), c.fit) << c.what;
    EXPECT_EQ(TextTailStart(c.text.data(), c.text.size(), c.maxCells, 100), c.tail) << c.what;
  }
  EXPECT_EQ(TextWidth("\xC4\u65e5e\u0301", 7), 4);
  EXPECT_EQ(TextTailStart("\U0001F600\U0001F600", 8, 10, 5), 4u) << "bytes limit it too";
}

TEST(ScrDraw, Cp437BytesAreTheirGlyphs) {
  FreshScreen();
  const char bytes[] =
      "\xC9\xCD\x18\x1B\xFB\x07\x00"
      "A\x9B";
  DrawCp437(0, 2, bytes, 9, 0x30);
  DrawFill(0, 11, 3, 0xB1);  // the attributes there stay
  DrawAttr(0, 13, 1, 0x4F);
  ShowImageRows(0, 1);
  EXPECT_EQ(MemoryRowUtf8(0, 0, 15),
            "  \u2554\u2550\u2191\u2190\u221a\u2022 A\u00a2\u2592\u2592\u2592 ");
  EXPECT_EQ(MemoryRowText(0).substr(2, 9), std::string(bytes, 9));  // the bytes read back
  EXPECT_EQ(MemoryCellAttr(0, 2), 0x30);
  EXPECT_EQ(MemoryCellAttr(0, 11), 0x07);
  EXPECT_EQ(MemoryCellAttr(0, 13), 0x4F);
  EXPECT_EQ(ReadCell(0, 4).ch, U'\u2191');
  EXPECT_EQ(ReadCell(0, 4).attr, 0x30);
  EXPECT_EQ(ReadCell(5, 0).ch, U'\0') << "outside the image";
}

// Every single byte and every code point below U+00A0 lands in the image as something printable.
TEST(ScrDraw, NoControlReachesACell) {
  FreshScreen();
  for (int b = 0; b < 256; ++b) {
    char byte = char(b);
    ASSERT_EQ(DrawUtf8(1, 0, 1, &byte, 1), 1) << b;
    char32_t ch = ReadCell(1, 0).ch;
    EXPECT_TRUE(ch >= 0x20 && !(ch >= 0x7F && ch < 0xA0)) << b << " gave " << uint32_t(ch);
    DrawCp437(1, 1, &byte, 1);
    ch = ReadCell(1, 1).ch;
    EXPECT_TRUE(ch == 0 || (ch >= 0x20 && !(ch >= 0x7F && ch < 0xA0))) << b;
  }
}

// A write over either half of a double-width character blanks its other half, and the console
// is sent that blank too, also when the write is shown on its own.
TEST(ScrDraw, CuttingADoubleWidthCharacterBlanksItsOtherHalf) {
  FreshScreen();
  DrawUtf8(0, 0, 10, "\u6f22\u5b57\u6f22", 9, 0x07);
  ShowImageRows(0, 1);
  EXPECT_EQ(MemoryCell(0, 0).flags, kWideLead);
  EXPECT_EQ(MemoryCell(0, 1).flags, kWideTail);
  WriteText("z", 1, 0, 1);  // onto the first one's second half
  DrawCp437(0, 2, "q", 1);  // onto the second one's first half
  ShowImageRect(0, 2, 1, 1);
  EXPECT_EQ(MemoryRowUtf8(0, 0, 7), " zq \u6f22 ");
  EXPECT_EQ(MemoryCell(0, 0).flags, 0);
  EXPECT_EQ(MemoryCell(0, 3).flags, 0);
  EXPECT_EQ(ReadCell(0, 4).ch, U'\u6f22');
  // A rectangle that holds only one half of a character is sent with the whole character.
  InstallMemoryDevice(3, 80);
  ShowImageRect(0, 5, 1, 1);
  EXPECT_EQ(MemoryCell(0, 4).ch, U'\u6f22');
  EXPECT_EQ(MemoryCell(0, 5).flags, kWideTail);
}

TEST(ScrDraw, ResizeKeepsWhatBothSizesHave) {
  FreshScreen(100);
  DrawCp437(2, 0, "kept", 4, 0x1F);
  DrawUtf8(0, 79, 2, "\u6f22", 3);
  SizeScreenImage(4, 80);
  EXPECT_EQ(ScreenImageRows(), 4);
  EXPECT_EQ(ScreenImageCols(), 80);
  EXPECT_EQ(ReadCell(2, 3).ch, U't');
  EXPECT_EQ(ReadCell(3, 0).ch, U'\0');
  // Half of a double-width character cut off at the new edge is no character.
  EXPECT_EQ(ReadCell(0, 79).ch, U' ');
  EXPECT_EQ(ReadCell(0, 79).flags, 0);
  SizeScreenImage(4, 200);
  DrawCp437(3, 199, "e", 1);
  EXPECT_EQ(ReadCell(3, 199).ch, U'e');
  EXPECT_EQ(ReadCell(2, 0).ch, U'k');
}
}  // namespace
