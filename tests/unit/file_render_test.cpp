// Drawing on the memory device: the hex layout and its offsets beyond 32 bits, the carry of the
// top between text and hex, a file larger than 4 GiB seen from both displays, and a file cut
// while it is viewed.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "file_fixture.h"
#include "filescreen/filescreen.h"
#include "layer/memory_device.h"
#include "layer/system.h"
#include "layer/text.h"
#include "services/message.h"
#include "state/state.h"

namespace {

std::string Columns(int row, int from, int count) {
  return MemoryRowSlice(row, from, count);
}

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

// A file of one line, back from hex after a move: the page is the line's, from its start (the
// top never stays on the file's last byte), and a word on the line is found from there.
TEST(FileRender, OneLineFileBackFromHexShowsItsStart) {
  const std::string words = "the quick brown fox jumps over the lazy dog and away again, ";
  std::string longLine;
  while (longLine.size() < 200000) longLine += words;  // over several windows
  const struct {
    std::string bytes;
    bool end;  // End in hex, else four Downs
  } cases[] = {{words + words.substr(0, 30) + "\n", false},
               {words + words.substr(0, 30), false},
               {words + words.substr(0, 30) + "\r\n", false},
               {longLine + "\n", true},
               {longLine, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.bytes.size() << " bytes" << (c.end ? ", End" : ""));
    ViewedFile f(c.bytes);
    WaitForLineCount();
    DrawFileFrame();
    DrawFilePage();
    ToggleHex();
    if (c.end)
      GoToEnd(0, 0);
    else
      for (int i = 0; i < 4; ++i) LineDown(0);
    ToggleHex();
    EXPECT_EQ(TopOffset(), 0u);
    EXPECT_EQ(view.topLine, 1u);
    EXPECT_EQ(Columns(2, 0, 79), c.bytes.substr(0, 79));
    EXPECT_EQ(Columns(3, 0, 79), std::string(79, ' '));
    std::string status = "1 of " + std::to_string(ReferenceLineEnds(c.bytes));
    status.resize(17, ' ');
    EXPECT_EQ(Columns(statusRow, 0, 22), status + "1    ");
    CopyText(searchText, "fox");
    searchLine = 0;
    FindText();
    EXPECT_EQ(view.topLine, 1u);
    EXPECT_NE(MemoryScreenText().find("Text \"FOX\" found"), std::string::npos);
    ClearMessage(1);
  }
}

// A cut that no read sees (the file lies wholly in the two windows): the next page move takes
// the new size first and moves over what is left; a cut to nothing leaves the empty page.
TEST(FileRender, CutSeenByTheNextPageMove) {
  auto line = [](int n) { return "line " + std::to_string(100 + n).substr(1); };
  std::string bytes;
  for (int i = 1; i <= 100; ++i) bytes += line(i) + "\n";
  const uint64_t lineBytes = line(1).size() + 1;
  const struct {
    uint64_t top, cutLines;
    char move;  // D: PgDn, E: End
    uint64_t newTop;
    int shown;  // lines on the page from newTop; the rows below are blank
  } cases[] = {{1, 30, 'D', 22, 9}, {40, 30, 'D', 10, 21}, {1, 0, 'E', 1, 0}, {60, 0, 'D', 1, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "top " << c.top << ", cut to " << c.cutLines << " lines, " << c.move);
    ViewedFile f(bytes);
    WaitForLineCount();
    DrawFileFrame();
    LinesDown(c.top - 1);
    DrawFilePage();
    ASSERT_EQ(truncate(f.path.c_str(), off_t(c.cutLines * lineBytes)), 0);
    if (c.move == 'D')
      PageDown(0);
    else
      GoToEnd(0, 0);
    EXPECT_EQ(view.fileSize, c.cutLines * lineBytes);
    EXPECT_EQ(view.topLine, c.newTop);
    std::vector<std::string> rows, want;
    for (int row = 2; row < statusRow; ++row) {
      rows.push_back(Columns(row, 0, 79));
      const int n = int(c.newTop) + row - 2;
      want.push_back(row - 2 < c.shown ? line(n) + std::string(79 - line(n).size(), ' ')
                                       : std::string(79, ' '));
    }
    EXPECT_EQ(rows, want);
  }
}

// From 16 MiB on the hex offset column takes the digits the file's size needs and the fields
// after it move right by as many; below, a row is as it always was.
TEST(FileRender, HexOffsetsOfLargeFilesShowEveryDigit) {
  const std::string data = "ABCDEFGHIJKLMNOP";
  const struct {
    uint64_t size, row;
    const char* digits;
  } cases[] = {{(16ull << 20) - 16, 0xFFFFE0, "FFFFE0"},
               {16ull << 20, 0xFFFFF0, "0FFFFF0"},
               {0x20000000, 0x1FFFFFD0, "1FFFFFD0"}};
  ViewedFile f("");  // services and buffer; the large files are opened by hand below
  for (const auto& c : cases) {
    SCOPED_TRACE(c.digits);
    CloseViewedFile();
    WaitForLineCount();
    const std::string path = f.path + ".big";
    {
      std::ofstream out(path, std::ios::binary);
      out.seekp(std::streamoff(c.row));
      out << data;
    }
    ASSERT_EQ(truncate(path.c_str(), off_t(c.size)), 0);
    CopyText(curPath, path.c_str());
    ASSERT_EQ(OpenViewedFile(), 0);
    ASSERT_EQ(ReadWindow(), 0);
    SetFlags(Mode::HexDisplay);
    DrawFileFrame();
    GoToOffset(c.row);
    DrawFilePage();
    std::string want = std::string(c.digits) + "   ";
    for (int i = 0; i < 16; ++i) {
      char hex[4];
      snprintf(hex, sizeof hex, "%02X", data[size_t(i)]);
      want += std::string(hex) + (i == 7 ? "-" : " ");
    }
    want += "  *" + data + "*";
    want.resize(79, ' ');
    EXPECT_EQ(Columns(2, 0, 79), want);
    ClearFlags(Mode::HexDisplay);
    CloseViewedFile();
    WaitForLineCount();
    std::remove(path.c_str());
  }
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
  EXPECT_EQ(Columns(2, 0, 13), "100000010   0");  // nine digits, all the size needs
  GoToEnd(1, 1);
  DrawFilePage();
  EXPECT_EQ(Columns(2, 0, 12), "100018690   ");
  EXPECT_EQ(Columns(2, 63, 16), tail);  // the glyphs three columns on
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

namespace {
// The page and the status line; the space line below them has the disk's free space, which moves.
std::vector<std::string> PageRows() {
  std::vector<std::string> rows;
  for (int row = 2; row <= statusRow; ++row) rows.push_back(MemoryRowSlice(row, 0, 80));
  return rows;
}

// A file cut while it is viewed: the read that finds the cut makes the view take the new size,
// with the count made again. Where the top's bytes are gone the screen is the last page, as the
// file opened at its new size shows it after End; where they are not, the top stays, numbered
// right, and nothing past the new end is shown.
TEST(FileRender, FileCutWhileViewedShowsWhatIsLeft) {
  auto line = [](int n) {
    char text[24];
    snprintf(text, sizeof text, "line %06d", n);
    return std::string(text);
  };
  std::string bytes;
  for (int i = 1; i <= 15000; ++i) bytes += line(i) + "\n";
  const size_t cut = 8333 * 12;          // inside window 3; the windows after it are gone
  std::vector<std::string> lastPage[2];  // text, hex
  for (bool hex : {false, true}) {
    ViewedFile reference(bytes.substr(0, cut));
    WaitForLineCount();
    if (hex) SetFlags(Mode::HexDisplay);
    DrawFileFrame();
    GoToEnd(0, 0);
    lastPage[hex] = PageRows();
    ClearFlags(Mode::HexDisplay);
  }
  struct {
    bool hex;
    std::vector<uint64_t> moves;  // lines, or offsets in hex
    int top;                      // 0: the last page
  } cases[] = {{false, {10000}, 0},
               {false, {7400, 7930}, 7930},
               {false, {7400, 8320}, 8320},
               {true, {150000}, 0}};
  for (auto& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.hex ? "hex G " : "G ") << c.moves.back());
    ViewedFile f(bytes);
    WaitForLineCount();
    if (c.hex) SetFlags(Mode::HexDisplay);
    DrawFileFrame();
    DrawFilePage();
    ASSERT_EQ(truncate(f.path.c_str(), off_t(cut)), 0);
    for (uint64_t n : c.moves) c.hex ? GoToOffset(n) : GoToLine(n);
    EXPECT_EQ(view.fileSize, cut);
    EXPECT_EQ(view.lastOffset, cut - 1);
    WaitForLineCount();
    EXPECT_EQ(view.lineCount.load(), 8333u);
    DrawFilePage();
    EXPECT_NE(MemoryRowText(statusRow + 1).find("file 99,996 "), std::string::npos)
        << MemoryRowText(statusRow + 1);
    if (c.top == 0) {
      EXPECT_EQ(PageRows(), lastPage[c.hex]);
      ClearFlags(Mode::HexDisplay);
      continue;
    }
    std::vector<std::string> rows;
    for (int row = 2; row < statusRow; ++row) {
      int n = c.top + row - 2;
      rows.push_back((n <= 8333 ? line(n) + std::string(68, ' ') : std::string(79, ' ')) +
                     MemoryRowSlice(row, 79, 1));
    }
    char status[32];
    snprintf(status, sizeof status, "%d of 8333", c.top);
    rows.push_back((status + std::string(17 - strlen(status), ' ') + "1").substr(0, 18));
    std::vector<std::string> shown = PageRows();
    shown.back() = shown.back().substr(0, 18);
    EXPECT_EQ(shown, rows);
    EXPECT_EQ(view.topLine, uint64_t(c.top));
  }
}
}  // namespace

namespace {
// Wide numbers keep a blank after them and push the column and the name right; back at today's
// widths the name is where it was, with nothing of the wide line left behind.
TEST(FileRender, StatusFieldsStayApart) {
  ViewedFile f("one\r\ntwo\r\nthree\r\n");
  WaitForLineCount();
  DrawFileFrame();
  struct {
    uint64_t top, count, col;
    const char* line;
  } cases[] = {{1, 3, 1, "1 of 3           1    File: t.txt"},
               {19391513, 193915321, 1, "19391513 of 193915321 1    File: t.txt"},
               {25000000, 512000011, 123456, "25000000 of 512000011 123456 File: t.txt"},
               {2, 3, 1, "2 of 3           1    File: t.txt"},
               {123, 4567, 1, "123 of 4567      1    File: t.txt"}};
  for (auto& c : cases) {
    view.topLine = c.top;
    view.lineCount = c.count;
    view.leftCol = c.col - 1;
    DrawFilePage();
    std::string want = c.line;
    EXPECT_EQ(MemoryRowSlice(statusRow, 0, 80), want + std::string(80 - want.size(), ' '));
  }
  view.leftCol = 0;
}
}  // namespace
