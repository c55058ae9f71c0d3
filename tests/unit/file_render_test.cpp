// Drawing on the memory device: the hex layout and its offsets beyond 32 bits, the carry of the
// top between text and hex, and a file larger than 4 GiB seen from both displays.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "file_fixture.h"
#include "filescreen/filescreen.h"
#include "layer/memory_device.h"
#include "layer/system.h"
#include "layer/text.h"
#include "state/state.h"

namespace {

std::string Columns(int row, int from, int count) { return MemoryRowSlice(row, from, count); }

TEST(FileRender, HexRowsOfAShortFile) {
  std::string bytes;
  for (int i = 0; i < 40; ++i) bytes += char(i < 2 ? 0x1B : 'a' + i % 26);
  ViewedFile f(bytes, "h.bin");
  SetFlags(Mode::HexDisplay);
  DrawFileFrame();
  DrawFilePage();
  EXPECT_EQ(Columns(2, 0, 33), "000000   1B 1B 63 64 65 66 67 68-");
  EXPECT_EQ(MemoryCellChar(2, 60), 0x1B);  // the byte itself, untranslated in the image
  EXPECT_EQ(MemoryCellChar(2, 59), '*');
  EXPECT_EQ(MemoryCellChar(2, 76), '*');
  EXPECT_EQ(Columns(4, 0, 9), "000020   ");
  EXPECT_EQ(Columns(4, 33, 26), std::string(26, ' '));
  EXPECT_EQ(Columns(4, 59, 18), "*" + bytes.substr(32) + std::string(8, ' ') + "*");
  EXPECT_EQ(Columns(5, 0, 79), std::string(79, ' '));
  EXPECT_EQ(Columns(23, 0, 22), "  1%                  ");
  ClearFlags(Mode::HexDisplay);
}

TEST(FileRender, SwitchingDisplaysCarriesTheTop) {
  std::string bytes;
  for (int i = 0; i < 30; ++i) bytes += std::string(9, char('a' + i % 26)) + "\r\n";  // 11 a line
  ViewedFile f(bytes);
  DrawFileFrame();
  LinesDown(2);  // text top at offset 22
  ASSERT_EQ(TopOffset(), 22u);
  ToggleHex();
  EXPECT_EQ(OffsetOf(view.hexTopPos), 32u);
  ToggleHex();  // back without a move: the same top, its number too
  EXPECT_EQ(TopOffset(), 22u);
  EXPECT_EQ(view.topLine, 3u);
  ToggleHex();
  LineDown(1);  // top row 48, in the line from 44
  ToggleHex();
  EXPECT_EQ(TopOffset(), 44u);
  EXPECT_EQ(view.topLine, 5u);
  EXPECT_EQ(Columns(2, 0, 9), std::string(9, 'e'));
  // From a top in the second half of the file the carry goes the way from the end.
  ToggleHex();
  LinesDown(15);  // row 288, in the line from 286
  ToggleHex();
  EXPECT_EQ(TopOffset(), 286u);
  EXPECT_EQ(view.topLine, 27u);
}

// A file that opens in hex and is switched to text without a move shows its first line, not
// the text top that the previous file left behind.
TEST(FileRender, TextTopOfAHexFileIsItsOwn) {
  {
    std::string bytes;
    for (int i = 0; i < 300; ++i) bytes += "line of the first file\r\n";
    ViewedFile f(bytes);
    DrawFileFrame();
    LinesDown(200);
    ToggleHex();  // leaves the hex display aligned with a text top far down
    ClearFlags(Mode::HexDisplay);
  }
  ViewedFile g("MZ small program", "p.exe");
  // The fixture starts from fresh flags; the program keeps HexAligned from the first file.
  SetFlags(Mode::HexDisplay | Mode::HexAligned);
  DrawFileFrame();
  DrawFilePage();
  ToggleHex();
  EXPECT_EQ(TopOffset(), 0u);
  EXPECT_EQ(view.topLine, 1u);
  EXPECT_EQ(Columns(2, 0, 16), "MZ small program");
}

// A sparse file past 4 GiB with a few lines at its end: offsets, the count, the hex column.
TEST(FileRender, FileBeyondFourGibibytes) {
  const uint64_t size = (4ull << 30) + 100000;
  const std::string tail = "end line\r\nlast\r\n";
  std::string path = testing::TempDir() + "vfile_big_" + std::to_string(MillisecondClock());
  {
    std::ofstream out(path, std::ios::binary);
    out.seekp(std::streamoff(size - tail.size()));
    out << tail;
  }
  ViewedFile f("");  // services and buffer; the big file is opened by hand below
  CloseViewedFile();
  WaitForLineCount();
  CopyText(curPath, path.c_str());
  ASSERT_EQ(OpenViewedFile(), 0);
  ASSERT_EQ(ReadWindow(), 0);
  EXPECT_EQ(view.fileSize, size);
  WaitForLineCount();
  EXPECT_EQ(view.lineCount.load(), 2u);
  GoToEnd(1, 0);
  EXPECT_EQ(TopOffset(), size - 6);  // the line "last"
  EXPECT_EQ(view.topLine, 2u);
  LinesUp(1);
  EXPECT_EQ(TopOffset(), 0u);
  SetFlags(Mode::HexDisplay);
  DrawFilePage();
  GoToOffset(0x100000010ull);
  DrawFilePage();
  EXPECT_EQ(OffsetOf(view.hexTopPos), 0x100000010ull);
  EXPECT_EQ(Columns(2, 0, 6), "100000");  // the first six characters of 100000010
  GoToEnd(1, 1);
  DrawFilePage();
  EXPECT_EQ(Columns(2, 0, 9), "100018   ");
  EXPECT_EQ(Columns(2, 60, 16), tail);
  ClearFlags(Mode::HexDisplay);
  CloseViewedFile();
  std::remove(path.c_str());
}
}  // namespace

namespace {
// A page of long lines with wrapping off passes over many windows; afterwards the buffer again
// holds the top's window, and moves go on from the right bytes.
TEST(FileRender, PageOverLongLinesPutsTheWindowsBack) {
  std::string bytes;
  for (int i = 0; i < 40; ++i) bytes += char('A' + i % 26) + std::string(40000, '.') + "\r\n";
  ViewedFile f(bytes);
  ClearFlags(Mode::LineWrap);
  DrawFileFrame();
  LineDown(1);
  DrawFilePage();
  EXPECT_EQ(fileBuffer[view.topPos], 'B');
  EXPECT_EQ(MemoryCellChar(2, 0), 'B');
  EXPECT_EQ(MemoryCellChar(3, 0), 'C');
  EXPECT_EQ(MemoryCellChar(22, 0), 'V');
  ASSERT_EQ(LineDown(1), 0);
  EXPECT_EQ(fileBuffer[view.topPos], 'C');
  ASSERT_EQ(LineUp(1), 0);
  ASSERT_EQ(LineUp(1), 0);
  EXPECT_EQ(fileBuffer[view.topPos], 'A');
  SetFlags(Mode::LineWrap);
  DrawFilePage();
  EXPECT_EQ(MemoryCellChar(2, 0), 'A');
  EXPECT_EQ(MemoryCellChar(3, 0), '.');
  ClearFlags(Mode::LineWrap);
}
}  // namespace
