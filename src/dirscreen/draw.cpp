// Drawing the Directory Screen: key bar, the page in the FAT or IFS view, status lines and the
// light bar. Everything is drawn into the screen image and then written out.
#include <cstring>

#include "dirscreen/dirinternal.h"
#include "layer/cp437.h"
#include "layer/screen.h"
#include "layer/text.h"
#include "services/message.h"
#include "services/paths.h"
#include "services/status.h"
#include "state/state.h"

namespace {
// Screen bytes in code page 437; PaintBar has to translate kCheck through kCp437ToUnicode to
// recognise it in the image.
constexpr uint8_t kUpArrow = 0x18, kDownArrow = 0x19, kSeparator = 0xBA, kCheck = 0xFB;
// Ored into the attribute of a check cell. Repainting that cell with a plain colour would lose it,
// so PaintBar puts it back.
constexpr uint8_t kMarkBit = 0x80;
constexpr char kEscapeMarker = 0x7F;  // before the hex digits of a byte a name cannot show

// Columns off the screen are dropped here, so callers may run past either edge; the row is not
// checked.
void Put(int row, int col, uint8_t ch, uint8_t attr) {
  if (col < 0 || col >= screenCols) return;
  DrawFill(row, col, 1, ch, attr);
}

// The text cut or blank-filled to width cells from column 0.
void RowText(int row, const char* text, int width, uint8_t attr) {
  int n = DrawText(row, 0, width, text, strlen(text), attr);
  DrawFill(row, n, width - n, ' ', attr);
}

// The cell at to is not touched.
void BlankRow(int row, int from, int to, uint8_t attr) {
  for (int c = from; c < to; ++c) Put(row, c, ' ', attr);
}

// Writes cells from a start column, never past a limit column.
struct Pen {
  // col goes on counting past limit, the first cell not to be written, so clipped output still
  // leaves later fields in their places.
  int row, col, limit;
  void Char(uint8_t ch, uint8_t attr) {
    if (col < limit) Put(row, col, ch, attr);
    ++col;
  }
  void Text(const char* s) {  // a name's characters by display width
    size_t n = strlen(s);
    if (col < limit) DrawText(row, col, limit - col, s, n, textColor);
    col += TextWidth(s, n);
  }
  // Always moves col by exactly width, whatever s holds. With 8 cells and a longer name whose byte
  // 7 of the first 8 is the escape marker, fit falls from 8 to 6 and two blanks take the place of
  // the broken escape.
  void Field(const char* s, int width) {  // cut or blank-filled to width cells
    int room = limit - col < width ? limit - col : width;
    size_t n = strlen(s), fit = room > 0 ? TextFit(s, n, room) : 0;
    // A name's escape (the marker and two hex digits) is cut whole too, as a character is.
    for (size_t back = 1; back <= 2 && back <= fit; ++back)
      if (fit < n && s[fit - back] == kEscapeMarker) fit -= back;
    int used = fit > 0 ? DrawText(row, col, room, s, fit, textColor) : 0;
    col += used;
    Blanks(width - used);
  }
  void Blanks(int n) {
    while (n-- > 0) Char(' ', textColor);
  }
  void Mark(const DirEntry* e) {
    if (e->marked & 1)
      Char(kCheck, uint8_t(textColor | kMarkBit));
    else
      Char(' ', textColor);
  }
};

bool IsDirectory(const DirEntry* e) {
  return (e->find.attributes & kAttrDirectory) != 0;
}

uint8_t DirectionCell(const DirEntry* e) {
  return strcmp(e->name, "..") == 0 ? kUpArrow : kDownArrow;
}

bool IsLink(const DirEntry* e) {
  return (e->find.attributes & kAttrReparse) != 0;
}
bool IsBrokenLink(const DirEntry* e) {
  return IsLink(e) && (e->find.attributes & kAttrBrokenLink) != 0;
}
// The mark of a symbolic link: "@", or "!" when it leads nowhere.
uint8_t LinkMark(const DirEntry* e) {
  return IsBrokenLink(e) ? '!' : '@';
}

// The size field (seven cells): the size of what the entry names, nothing for a link that names
// nothing. A link's mark takes the first cell, so its size keeps to six (in K from a million on).
void LinkSizeField(char* text, const DirEntry* e) {
  if (IsBrokenLink(e)) {
    CopyText(text, 16, "       ");
  } else {
    FormatSize(text, e->find.size);
    if (text[0] != ' ')
      FormatText(text, 16, "%6lluK", static_cast<unsigned long long>(e->find.size / 1024));
  }
  text[0] = char(LinkMark(e));
}

void DrawFatEntry(int row, int column, const DirEntry* e) {
  int x0 = columnWidth * column;
  bool lastOfThree = dirColumns == 3 && column == 2;
  int cells = lastOfThree ? columnWidth - 1 : columnWidth;
  Pen pen{row, x0, x0 + cells};
  BlankRow(row, x0, x0 + cells, textColor);
  if (!lastOfThree) Put(row, x0 + columnWidth - 1, kSeparator, textColor);
  if (dirColumns == 1) BlankRow(row, screenCols - 37, screenCols, textColor);
  if (!e) return;
  bool drive = IsDriveEntry(e), dir = IsDirectory(e);
  if (dir) pen.Char(DirectionCell(e), textColor);
  char base[256], ext[256];
  if (drive) {  // over the name's fields: a mount path is no name with an extension
    pen.Field(e->name, 8 + FatNameExtra(effColumns) + 1 + 3);
  } else {
    SplitExtension(e->name, base, nullptr, ext, LeadingDot::WholeBase);
    pen.Field(base, 8 + FatNameExtra(effColumns));
    pen.Mark(e);
    pen.Field(ext, 3);
  }
  char text[16];
  if (dirColumns < 5) {
    if (drive) {
      pen.Text("  <drv>");
    } else if (dir) {
      pen.Char(IsLink(e) ? LinkMark(e) : ' ', textColor);
      pen.Text("<dir>");
    } else if (IsLink(e)) {
      LinkSizeField(text, e);
      pen.Text(text);
    } else {
      FormatSize(text, e->find.size);
      pen.Text(text);
    }
  }
  if (dirColumns == 5 && IsLink(e)) pen.Char(LinkMark(e), textColor);
  if (drive) return;
  if (dirColumns < 4) {
    FormatDate(text, e->find.writeDate, dirColumns < 3);
    pen.Blanks(1);
    pen.Text(text);
  }
  if (dirColumns < 3) {
    FormatTime(text, e->find.writeTime);
    pen.Blanks(1);
    pen.Text(text);
  }
  if (dirColumns < 2) {
    FormatAttributes(text, e->find.attributes);
    pen.Blanks(2);
    pen.Text(text);
  }
}

void DrawIfsEntry(int row, const DirEntry* e) {
  BlankRow(row, 0, screenCols, textColor);
  if (!e) return;
  Pen pen{row, 0, screenCols};
  bool drive = IsDriveEntry(e), dir = IsDirectory(e);
  char text[16];
  if (dirColumns < 4) {
    pen.Blanks(1);
    if (!drive) {
      FormatDate(text, e->find.writeDate, dirColumns < 3);
      pen.Text(text);
    }
  }
  if (dirColumns < 3 && !drive) {
    FormatTime(text, e->find.writeTime);
    pen.Blanks(1);
    pen.Text(text);
  }
  if (dirColumns < 2 && !drive) {
    FormatAttributes(text, e->find.attributes);
    pen.Blanks(2);
    pen.Text(text);
  }
  if (dirColumns < 5) {
    if (drive) {
      static const int kMissing[5] = {21, 21, 15, 6, 0};
      pen.Blanks(kMissing[dirColumns < 1 ? 0 : dirColumns]);
      pen.Text(" <drv> ");
    } else if (dir) {
      pen.Text(" <dir> ");
    } else if (IsBrokenLink(e)) {
      pen.Blanks(7);
    } else {
      FormatSize(text, e->find.size);
      pen.Text(text);
    }
  }
  pen.Blanks(1);
  pen.Mark(e);
  pen.Char(dir ? DirectionCell(e) : IsLink(e) ? LinkMark(e) : ' ', textColor);
  pen.Text(e->name);
  char target[kPathSize];
  if (IsLink(e) && pen.col + 4 < pen.limit && ReadLinkTarget(e->name, target, sizeof target) == 0) {
    pen.Text(" -> ");
    pen.Text(target);
  }
}

void DrawStatusLines() {
  char line[160];
  // Rounded up for a part-filled last page: 41 entries at 20 a page give 3. An empty listing gives
  // 0.
  int32_t pages = perPage > 0 ? entryCount / perPage + (entryCount % perPage ? 1 : 0) : 0;
  char page[40];
  FormatText(page, sizeof page, "Page: %d of %d", int(pageIndex + 1), int(pages));
  line[0] = 0;
  AppendField(line, sizeof line, page, 17);
  AppendField(line, sizeof line, IsSet(Mode::FatDrive) ? "FAT" : "IFS", 5);
  AppendText(line, "Dir : ");
  AppendText(line, pathDisplay);
  RowText(statusRow, line, screenCols - 1, borderColor);
  Put(statusRow, screenCols - 1, kDownArrow, borderColor);

  char space[160];
  SpaceText(space);
  CopyText(line, space);
  AppendText(line, "   dir ");
  char total[32];
  FormatThousands(total, FilesTotal());
  AppendText(line, total);
  RowText(statusRow + 1, line, screenCols - 1, borderColor);
  Put(statusRow + 1, screenCols - 1, ' ', borderColor);
}

// Overlays text without writing a terminating zero, so what stands after it in the line stays; the
// caller has blanked and terminated the line.
void FillLine(char* line, const char* text, int col) {
  int n = int(strlen(text));
  for (int i = 0; i < n && col + i < screenCols; ++i) line[col + i] = text[i];
}

// Colours width - 1 cells of page position p, keeping the mark bit of check cells.
void PaintBar(int32_t p, uint8_t attr) {
  // Positions count from 1 down each column in turn. With 20 rows and columns of 40 cells,
  // position 23 is row 2 + 22 % 20 = 4, column 40. Below 1 there is no bar to paint.
  if (p < 1 || listRows == 0) return;
  // The IFS width is one more than the screen, so that width - 1 covers the full row, as it covers
  // a FAT column without its separator.
  int width = FatViewInForce() ? columnWidth : screenCols + 1;
  int row = 2 + (p - 1) % listRows;
  int col = ((p - 1) / listRows) * width;
  if (col >= screenCols) return;
  int n = width - 1;
  if (col + n > screenCols) n = screenCols - col;
  for (int i = 0; i < n; ++i)
    DrawAttr(
        row, col + i, 1,
        ReadCell(row, col + i).ch == kCp437ToUnicode[kCheck] ? uint8_t(attr | kMarkBit) : attr);
  int cells = col + width > screenCols ? screenCols - col : width;
  ShowImageRect(row, col, cells, 1);
}
}  // namespace

int FatNameExtra(int columns) {
  // The division drops a remainder: 20 extra cells over 3 columns give 6 each, and 2 stay unused
  // at the right.
  return screenCols > kMinScreenCols && columns > 0 ? (screenCols - kMinScreenCols) / columns : 0;
}

bool FatViewInForce() {
  return IsSet(Mode::FatDrive | Mode::FatViewOnIfs);
}

void BuildKeyBarLines() {
  int cols = screenCols > 80 ? 80 : screenCols;
  memset(dirMenuLine, ' ', size_t(cols));
  memset(dirKeyLine, ' ', size_t(cols));
  memset(locateMenuLine, ' ', size_t(cols));
  memset(locateKeyLine, ' ', size_t(cols));
  dirMenuLine[cols] = dirKeyLine[cols] = locateMenuLine[cols] = locateKeyLine[cols] = 0;
  FillLine(dirMenuLine,
           "Arc aTtr Copy Del Edit eXec mKdir Move sPec Ren Sort tOuch        Opts:", 0);
  FillLine(dirKeyLine, "F1=Help F2=LocStart F10=Bye", 0);
  FillLine(locateMenuLine, "Opts:", 66);
  FillLine(locateKeyLine, "F2=LocEnd F3=Resrch ESC=ClearStr", 0);
  FillLine(locateKeyLine, "><", 39);
  FillLine(locateKeyLine, locateString, 40);
  // As the string is drawn while typing: a full string of 30 leaves no cell for the "<".
  size_t n = strlen(locateString);
  // The string begins at cell 40 and its field ends at 69, the last place the "<" can take.
  if (n < 30) locateKeyLine[40 + n] = '<';
  dirKeyLine[cols - 1] = locateKeyLine[cols - 1] = char(kUpArrow);
}

void DrawLocateString() {
  char cells[32];
  int n = int(strlen(locateString));
  memset(cells, ' ', 30);
  memcpy(cells, locateString, size_t(n));
  cells[n] = '<';
  // Keeps the stored line in step with the screen for a later DrawKeyBarRow. Only 30 bytes are
  // copied, so the "<" after a full string is dropped.
  memcpy(locateKeyLine + 40, cells, 30);
  // The string's characters by display width: the line's bytes stand for cells only in ASCII.
  int used = DrawText(1, 40, 30, locateString, size_t(n));
  if (used < 30) DrawFill(1, 40 + used, 1, '<');
  if (used + 1 < 30) DrawFill(1, 41 + used, 29 - used, ' ');
  ShowImageRect(1, 40, 30, 1);
}

// Also blanks the list rows in the image, so DrawPage has to follow, and DrawLightBar after it.
void DrawKeyBar() {
  SetCursorState(-1);
  FillAttr(borderColor, screenCols, 0, 0);
  FillAttr(borderColor, screenCols, 1, 0);
  FillAttr(borderColor, screenCols, statusRow, 0);
  FillAttr(borderColor, screenCols, statusRow + 1, 0);
  for (int r = 2; r < 2 + listRows; ++r) {
    FillAttr(textColor, screenCols, r, 0);
    FillChar(' ', screenCols, r, 0);
  }
  // Building blanks the lines, so the option letters are stamped after it and before the rows are
  // drawn.
  BuildKeyBarLines();
  StampOptionLetters();
  DrawKeyBarRow(0);
  DrawKeyBarRow(1);
  if (IsSet(Mode::LocateMode)) DrawLocateString();
}

// Fills each column downwards before the next, following the list from pageTop. Once e is null the
// loops still run, to clear the remaining cells.
void DrawPage() {
  bool fat = FatViewInForce();
  const DirEntry* e = pageTop;
  int columns = fat ? effColumns : 1;
  for (int column = 0; column < columns; ++column) {
    for (int r = 0; r < listRows; ++r) {
      if (fat)
        DrawFatEntry(2 + r, column, e);
      else
        DrawIfsEntry(2 + r, e);
      if (e) e = e->next;
    }
  }
  DrawStatusLines();
  ShowImageRows(1, screenRows - 1);
  // The page has just been drawn over the message area, so a message still pending is put up again
  // last.
  if (pendingMessage[0]) ShowMessage(pendingMessage, 0, kCentre | kHold | kEmpty);
}

void DrawLightBar() {
  // The old position is restored first: when both are the same, the bar must end in markColor.
  // PaintBar reads the check marks back from the image, so the page has to be drawn before this.
  PaintBar(prevPagePos, textColor);
  PaintBar(pagePos, markColor);
}
