// Status texts and helpers: number format, padding, the option letters and the key bar rows.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "layer/files.h"
#include "layer/memory_device.h"
#include "layer/platform.h"
#include "layer/text.h"
#include "services/status.h"
#include "state/state.h"
#include "svc_harness.h"

// Compares the status texts with exact strings: digit groups, in-place padding, the drive space
// line, the option letters and the two key bar rows. Most tests run a table of cases through one
// helper, and many fill the buffer with a marker first so that a missing terminator shows. The
// later tests work through shared globals such as curDrive, modeFlags and the menu lines, so each
// sets the ones it depends on before the call. Those that show something call SvcStartServices
// first and read the result back from the memory screen.
TEST(SvcFormatThousands, GroupsOfThree) {
  const struct {
    uint64_t value;
    const char* text;
  } cases[] = {
      {0, "0"},
      {7, "7"},
      {999, "999"},
      {1000, "1,000"},
      {1005, "1,005"},
      {999999, "999,999"},
      {1000000, "1,000,000"},
      {1234567, "1,234,567"},
      {1000000005, "1,000,000,005"},
      {4294967295u, "4,294,967,295"},
      // Beyond 32 bits the groups go on: a 2 TB disk, and the largest value.
      {4294967296ull, "4,294,967,296"},
      {2000398934016ull, "2,000,398,934,016"},
      {1000000000000000000ull, "1,000,000,000,000,000,000"},
      {18446744073709551615ull, "18,446,744,073,709,551,615"},
  };
  for (const auto& c : cases) {
    char text[kThousandsSize];
    // Without a zero of its own after the last digit, the text would run on into these x
    // characters and the comparison would fail.
    memset(text, 'x', sizeof text);
    FormatThousands(text, c.value);
    EXPECT_STREQ(text, c.text) << c.value;
  }
}

TEST(SvcPadding, PadRightPadLeftCenter) {
  enum Kind { Right, Left, Centre };
  const struct {
    Kind kind;
    const char* text;
    int width;
    const char* result;
  } cases[] = {
      {Right, "", 3, "..."},
      {Right, "ab", 5, "ab..."},
      {Right, "abcde", 5, "abcde"},
      {Right, "abcdef", 3, "abcdef"},  // longer texts are not cut
      {Left, "", 3, "..."},
      {Left, "ab", 5, "...ab"},
      {Left, "abcde", 5, "abcde"},
      {Left, "abcdef", 3, "abcdef"},
      {Centre, "", 4, "...."},
      {Centre, "ab", 5, ".ab.."},  // the odd fill character goes to the end
      {Centre, "ab", 6, "..ab.."},
      {Centre, "a", 4, ".a.."},
      {Centre, "abcd", 4, "abcd"},
      {Centre, "abcdef", 4, "abcdef"},
  };
  for (const auto& c : cases) {
    char text[16];
    // Beyond the copied text there is no zero to fall back on, so a padding helper that lengthens
    // the text must also write the new end.
    memset(text, '#', sizeof text);
    CopyText(text, c.text);
    if (c.kind == Right) PadRight(text, c.width, '.');
    if (c.kind == Left) PadLeft(text, c.width, '.');
    if (c.kind == Centre) CenterText(text, c.width, '.');
    EXPECT_STREQ(text, c.result) << c.kind << " '" << c.text << "' " << c.width;
  }
}

TEST(SvcPadding, FullWidthTextOf76Unchanged) {
  std::string full(76, 'm');
  char text[200];
  CopyText(text, full.c_str());
  PadRight(text, 76, ' ');
  EXPECT_EQ(std::string(text), full);
  CenterText(text, 76, ' ');
  EXPECT_EQ(std::string(text), full);
}

TEST(SvcPadding, PadLeftEndsWithSecondZeroInsideItsBuffer) {
  // A caller of PadLeft has to provide width + 2 bytes. Here "ab" at width 5 becomes three blanks,
  // the two letters and two zeros, which fills all seven.
  char text[7];  // width 5 + 2
  memset(text, '#', sizeof text);
  CopyText(text, "ab");
  PadLeft(text, 5, ' ');
  // The explicit length of 7 keeps the zeros in both strings; a plain C string comparison would
  // stop at the first and never check the second.
  EXPECT_EQ(std::string(text, 7), std::string("   ab\0\0", 7));
}

TEST(SvcSpaceText, DriveTotalAndFreeInTheirColumns) {
  // SpaceText is handed only the output buffer, so the drive has to be set in curDrive beforehand.
  CopyText(curDrive, "C:");
  uint64_t total = 0, free = 0;
  ASSERT_EQ(QueryDiskBytes("C:", &total, &free), 0);
  EXPECT_GT(total, 0u);
  EXPECT_LE(free, total);
  char number[kThousandsSize];
  FormatThousands(number, total);
  // POSIX names the mount that holds the current directory (the unit tests' table has the root
  // alone), Win32 the drive.
  std::string prefix =
      std::string(platformDefaults.posixPaths ? "/" : "C:") + " space  total " + number;
  if (prefix.size() < 33) prefix += std::string(33 - prefix.size(), ' ');
  prefix += "free ";

  char text[80];
  SpaceText(text);
  std::string s(text);
  // The free bytes may move between the two queries; their form may not.
  ASSERT_EQ(s.substr(0, prefix.size()), prefix);
  std::string rest = s.substr(prefix.size());
  // The free figure starts right after the prefix, so the first character that is neither digit
  // nor comma gives its length.
  size_t digits = rest.find_first_not_of("0123456789,");
  ASSERT_GT(digits, 0u);
  EXPECT_EQ(rest.find_first_not_of(' ', digits), std::string::npos) << s;
  // The line is filled with blanks to 53 columns. With a prefix of 38 characters, a free figure of
  // up to 15 characters fits; a longer one sets the length itself.
  EXPECT_EQ(s.size(), prefix.size() + digits > 53 ? prefix.size() + digits : 53u);
}

TEST(SvcSpaceText, UnknownDriveGivesZeros) {
  // Starting from 1 proves that the failing query writes zeros to both outputs instead of leaving
  // them alone.
  uint64_t total = 1, free = 1;
  EXPECT_EQ(QueryDiskBytes("Q:", &total, &free), 1);
  EXPECT_EQ(total, 0u);
  EXPECT_EQ(free, 0u);
  EXPECT_EQ(QueryDiskBytes("", &total, &free), 1);

  CopyText(curDrive, "Q:");
  char text[80];
  SpaceText(text);
  // SpaceText shows a failed query as zeros in the usual columns: 16 characters and 17 blanks, or
  // 17 and 16, reach column 33, then "free 0" and 14 blanks reach 53.
  std::string expected =
      platformDefaults.posixPaths
          ? "/ space  total 0" + std::string(17, ' ') + "free 0" + std::string(14, ' ')
          : "Q: space  total 0" + std::string(16, ' ') + "free 0" + std::string(14, ' ');
  EXPECT_EQ(std::string(text), expected);
  CopyText(curDrive, "C:");
}

// "free" starts at column 33 while the total leaves room for it; a longer total (10^12 bytes and
// more) keeps one blank before it.
TEST(SvcSpaceText, LargeTotalsStayApartFromFree) {
  struct Case {
    uint64_t total, free;
    std::string unpadded;
  } cases[] = {
      {4294967295u, 1024, "C: space  total 4,294,967,295    free 1,024"},
      {999999999999u, 0, "C: space  total 999,999,999,999  free 0"},
      {1000000000000u, 0, "C: space  total 1,000,000,000,000 free 0"},
      {12345678901234u, 5, "C: space  total 12,345,678,901,234 free 5"},
  };
  for (const Case& c : cases) {
    char text[80];
    FormatSpaceText(text, "C:", c.total, c.free);
    // The last case has 41 characters and gets 12 blanks. The subtraction is unsigned, so a new
    // case must not be longer than 53 characters.
    std::string expected = c.unpadded + std::string(53 - c.unpadded.size(), ' ');
    EXPECT_EQ(std::string(text), expected);
  }
}

TEST(SvcIsNotFat, FailureShowsTheAssumptionAndGivesTheCallersAnswer) {
  SvcStartServices();
  ScreenHold hold;
  // Trying both answers shows that the result follows the caller and is no fixed value; a nonzero
  // answer is worded as IFS, zero as FAT.
  for (int answer : {1, 0}) {
    EXPECT_EQ(IsNotFat("Q:", answer), answer);
    EXPECT_EQ(pendingMessage[0], 0);
    std::string expected = std::string("Unable to determine file system for drive Q:, assuming ") +
                           (answer ? "IFS" : "FAT");
    std::string row = MemoryRowSlice(boxRow + 1, 2, 76);
    EXPECT_NE(row.find(expected), std::string::npos) << row;
  }
}

TEST(SvcIsNotFat, TheCurrentDriveIsTold) {
  SvcStartServices();
  ScreenHold hold;
  FileSystemInfo info{};
  ASSERT_EQ(QueryFileSystem("C:", &info), 0);
  // The names field holds the device name, its zero and then the file system name, hence the extra
  // 1 in the offset.
  std::string name(info.names + info.deviceNameLength + 1);
  // The fallback 7 differs from both real answers, so getting it back would show that the query
  // had failed.
  EXPECT_EQ(IsNotFat("C:", 7), name == "FAT" ? 0 : 1) << name;
}

namespace {
void FillBars() {
  for (char* line : {dirMenuLine, locateMenuLine, fileMenuLine}) {
    memset(line, ' ', 80);
    line[80] = 0;
  }
}
}  // namespace

TEST(SvcOptionLetters, StampedIntoTheStateInForce) {
  SvcStartServices();
  // Column 72 holds the dirColumns digit and column 76 the archive letter; the other letters turn
  // upper case with their flag. In the third case Beep gives B, while LocateMode gives S and also
  // moves the stamping to locateMenuLine.
  const struct {
    uint32_t flags;
    uint16_t columns;
    char archive;
    char* line;
    const char* letters;  // columns 71 to 78
  } cases[] = {
      {0, 2, 'D', dirMenuLine, "b2filDcs"},
      {Mode::Beep | Mode::FatViewOnIfs | Mode::DirHistory | Mode::LoopList | Mode::LocateCase, 5,
       'K', dirMenuLine, "B5FILKCs"},
      {Mode::LocateMode | Mode::Beep, 1, 'P', locateMenuLine, "B1filPcS"},
      // Any other archive action leaves its column as it was.
      {0, 3, 'Z', dirMenuLine, "b3fil cs"},
      {Mode::FileScreenActive, 2, 'D', fileMenuLine, "bctwhrue"},
      {Mode::FileScreenActive | Mode::LocateMode | Mode::Beep | Mode::SearchCase | Mode::Tabs |
           Mode::LineWrap | Mode::HexDisplay | Mode::RegexSearch | Mode::Utf8Text |
           Mode::SgrColours,
       2, 'D', fileMenuLine, "BCTWHRUE"},
  };
  for (const auto& c : cases) {
    // Stamping can leave a column untouched, so the bars are blanked for each case; otherwise the
    // P of the case before could remain where 'Z' expects a blank.
    FillBars();
    modeFlags.store(c.flags);
    dirColumns = c.columns;
    archiveAction = c.archive;
    StampOptionLetters();
    EXPECT_EQ(std::string(c.line + 71, 8), c.letters) << std::hex << c.flags;
    EXPECT_EQ(strlen(c.line), 80u);
    for (char* other : {dirMenuLine, locateMenuLine, fileMenuLine}) {
      if (other != c.line) {
        EXPECT_EQ(std::string(other), std::string(80, ' '));
      }
    }
  }
  dirColumns = 2;
  archiveAction = 'D';
}

TEST(SvcOptionLetters, ShortTextIsFilledOutFirst) {
  SvcStartServices();
  CopyText(dirMenuLine, "Menu");
  modeFlags.store(Mode::Beep);
  StampOptionLetters();
  EXPECT_EQ(strlen(dirMenuLine), 80u);
  // The four letters and 67 blanks reach column 71. Without that filling, the zero after "Menu"
  // would end the string before the first option letter.
  EXPECT_EQ(std::string(dirMenuLine, 71), "Menu" + std::string(67, ' '));
  EXPECT_EQ(dirMenuLine[71], 'B');
}

TEST(SvcKeyBar, RowsOfTheStateInForceInBorderColour) {
  SvcStartServices();
  ScreenHold hold;
  borderColor = 0x5A;
  CopyText(dirKeyLine, "Dir keys");
  CopyText(fileKeyLine, "File keys");
  FillBars();
  CopyText(dirMenuLine, "Dir menu");
  // CopyText has ended the line after its eight characters, so it is filled out to the full 80
  // columns again.
  PadRight(dirMenuLine, 80, ' ');
  CopyText(fileMenuLine, "File menu");
  PadRight(fileMenuLine, 80, ' ');

  DrawKeyBarRow(0);
  DrawKeyBarRow(1);
  // No option letters are expected here: drawing a row does not stamp them, that takes a separate
  // call of StampOptionLetters.
  EXPECT_EQ(MemoryRowText(0), std::string("Dir menu") + std::string(72, ' '));
  EXPECT_EQ(MemoryRowText(1), std::string("Dir keys") + std::string(72, ' '));
  for (int col = 0; col < 80; ++col) {
    EXPECT_EQ(MemoryCellAttr(0, col), 0x5A) << col;
    EXPECT_EQ(MemoryCellAttr(1, col), 0x5A) << col;
  }

  // This one flag switches both rows, the menu line in row 0 and the key line in row 1.
  SetFlags(Mode::FileScreenActive);
  DrawKeyBarRow(0);
  DrawKeyBarRow(1);
  EXPECT_EQ(MemoryRowText(0), std::string("File menu") + std::string(71, ' '));
  EXPECT_EQ(MemoryRowText(1), std::string("File keys") + std::string(71, ' '));
  ClearFlags(Mode::FileScreenActive);
}
