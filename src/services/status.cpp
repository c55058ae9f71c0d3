// Status texts and helpers: drive space, thousands separators, the FAT test, padding, and the
// key bar rows with the option letters of the settings in force.
#include "services/status.h"

#include <cstring>

#include "layer/files.h"
#include "layer/screen.h"
#include "layer/text.h"
#include "services/message.h"
#include "services/paths.h"
#include "state/state.h"

char dirMenuLine[81], dirKeyLine[81];
char locateMenuLine[81], locateKeyLine[81];
char fileMenuLine[81], fileKeyLine[81];

namespace {
// a * b * c, held at the largest value rather than wrapped.
uint64_t Product(uint64_t a, uint64_t b, uint64_t c) {
  uint64_t ab = 0, abc = 0;
  if (__builtin_mul_overflow(a, b, &ab) || __builtin_mul_overflow(ab, c, &abc)) return UINT64_MAX;
  return abc;
}

char Letter(uint32_t bit, char upper) {
  return IsSet(bit) ? upper : char(upper - 'A' + 'a');
}

char* MenuLine() {
  if (IsSet(Mode::FileScreenActive)) return fileMenuLine;
  if (IsSet(Mode::LocateMode)) return locateMenuLine;
  return dirMenuLine;
}

char* KeyLine() {
  if (IsSet(Mode::FileScreenActive)) return fileKeyLine;
  if (IsSet(Mode::LocateMode)) return locateKeyLine;
  return dirKeyLine;
}
}  // namespace

void SpaceText(char* text) {
  uint64_t total = 0, free = 0;
  QueryDiskBytes(curDrive, &total, &free);
  char label[kPathSize], shown[80];
  QueryDriveLabel(curDrive, label, sizeof label);
  DisplayForms(label, shown, nullptr);
  FormatSpaceText(text, shown, total, free);
}

void FormatSpaceText(char* text, const char* drive, uint64_t total, uint64_t free) {
  constexpr size_t kSize = 80;
  char number[kThousandsSize];
  CopyText(text, kSize, drive);
  AppendText(text, kSize, " space");
  AppendText(text, kSize, "  total ");
  FormatThousands(number, total);
  AppendText(text, kSize, number);
  PadRight(text, 33, ' ');
  // A total of 10^12 bytes or more reaches column 33; "free" must still stand apart from it.
  if (text[strlen(text) - 1] != ' ') AppendText(text, kSize, " ");
  AppendText(text, kSize, "free ");
  FormatThousands(number, free);
  AppendText(text, kSize, number);
  PadRight(text, 53, ' ');
}

int QueryDiskBytes(const char* drive, uint64_t* total, uint64_t* free) {
  *total = 0;
  *free = 0;
  // A small drive letter names the same drive as its capital.
  int number = UpperAscii(drive[0]) - 64;
  if (number < 1 || number > 26) return 1;
  DiskSpace space{};
  if (QueryDiskSpace(number, &space) != 0) return 1;
  *total = Product(space.sectorsPerCluster, space.totalClusters, space.bytesPerSector);
  *free = Product(space.sectorsPerCluster, space.freeClusters, space.bytesPerSector);
  return 0;
}

void FormatThousands(char* text, uint64_t value) {
  // Groups of three digits, least significant first; a 64-bit value has at most seven.
  unsigned groups[7];
  int count = 0;
  do {
    groups[count++] = unsigned(value % 1000);
    value /= 1000;
  } while (value != 0);
  text[0] = 0;
  AppendFormat(text, kThousandsSize, "%u", groups[count - 1]);
  for (int i = count - 2; i >= 0; --i) AppendFormat(text, kThousandsSize, ",%03u", groups[i]);
}

int IsNotFat(const char* drive, int answerOnFailure) {
  FileSystemInfo info{};
  if (QueryFileSystem(drive, &info) != 0) {
    FormatText(pendingMessage, kMessageSize,
               "Unable to determine file system for drive %s, assuming %s", drive,
               answerOnFailure ? "IFS" : "FAT");
    ShowMessage(pendingMessage, 2, kCentre | kEmpty);
    return answerOnFailure;
  }
  // The file-system name follows the device name and its terminating zero.
  size_t at = size_t(info.deviceNameLength) + 1;
  if (at >= sizeof info.names) return 1;
  size_t room = sizeof info.names - at;
  return strnlen(info.names + at, room) == 3 && memcmp(info.names + at, "FAT", 3) == 0 ? 0 : 1;
}

void PadRight(char* text, int width, char fill) {
  int length = int(strlen(text));
  if (length >= width) return;
  memset(text + length, fill, size_t(width - length));
  text[width] = 0;
}

void AppendField(char* text, size_t size, const char* field, size_t width) {
  size_t start = strlen(text);
  AppendText(text, size, field);
  size_t length = strlen(text), end = start + width;
  if (end <= length) end = length + 1;
  while (length < end && length + 1 < size) text[length++] = ' ';
  text[length] = 0;
}

void PadLeft(char* text, int width, char fill) {
  int length = int(strlen(text));
  if (length >= width) return;
  int shift = width - length;
  memmove(text + shift, text, size_t(length) + 1);
  memset(text, fill, size_t(shift));
  text[width + 1] = 0;
}

void CenterText(char* text, int width, char fill) {
  int length = int(strlen(text));
  if (length >= width) return;
  // The end takes the extra fill character when the difference is odd.
  int front = (width - length) / 2;
  int back = width - length - front;
  memmove(text + front, text, size_t(length));
  memset(text, fill, size_t(front));
  memset(text + front + length, fill, size_t(back));
  text[width] = 0;
}

void StampOptionLetters() {
  char* line = MenuLine();
  // A text the screen has not filled out yet gets its blanks first, so the letters never stand
  // beyond its end.
  PadRight(line, kKeyLineCols, ' ');
  line[71] = Letter(Mode::Beep, 'B');
  if (IsSet(Mode::FileScreenActive)) {
    line[72] = Letter(Mode::SearchCase, 'C');
    line[73] = Letter(Mode::Tabs, 'T');
    line[74] = Letter(Mode::LineWrap, 'W');
    line[75] = Letter(Mode::HexDisplay, 'H');
    line[76] = Letter(Mode::RegexSearch, 'R');
    line[77] = Letter(Mode::Utf8Text, 'U');
    line[78] = Letter(Mode::SgrColours, 'E');
    return;
  }
  char digits[8];
  FormatText(digits, sizeof digits, "%u", unsigned(dirColumns));
  line[72] = digits[0];
  line[73] = Letter(Mode::FatViewOnIfs, 'F');
  line[74] = Letter(Mode::DirHistory, 'I');
  line[75] = Letter(Mode::LoopList, 'L');
  if (archiveAction == 'D' || archiveAction == 'K' || archiveAction == 'P')
    line[76] = archiveAction;
  line[77] = Letter(Mode::LocateCase, 'C');
  line[78] = Letter(Mode::LocateMode, 'S');
  // An option that came after the letters the rows always show: its letter shows only when it
  // is on, so the rows stay as they were without it.
  line[79] = IsSet(Mode::AskReplace) ? 'R' : ' ';
}

void DrawKeyBarRow(int row) {
  const char* text = row == 0 ? MenuLine() : KeyLine();
  int cols = screenCols > kKeyLineCols ? kKeyLineCols : screenCols;
  // Only the text's own characters are written; the rest of the row is blanks.
  int length = int(strnlen(text, size_t(cols)));
  const uint8_t blank[2] = {' ', borderColor};
  if (row == 1 && screenCols > kKeyLineCols && length == kKeyLineCols) {
    // The key row's last cell (its up arrow) stays the row's last cell on a wider screen.
    DrawCp437(row, 0, text, kKeyLineCols - 1, borderColor);
    DrawFill(row, kKeyLineCols - 1, screenCols - kKeyLineCols, ' ', borderColor);
    DrawCp437(row, screenCols - 1, text + kKeyLineCols - 1, 1, borderColor);
    ShowImageRect(row, 0, screenCols, 1);
    return;
  }
  WriteTextAttr(text, length, row, 0, borderColor);
  FillCell(blank, screenCols - length, row, length);
}
