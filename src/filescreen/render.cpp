// The File Screen's drawing: frame, text page, hex page, status lines and scroll bar.
#include <cstring>
#include <vector>

#include "filescreen/filescreen.h"
#include "filescreen/view.h"
#include "layer/decoded.h"
#include "layer/screen.h"
#include "layer/text.h"
#include "services/message.h"
#include "services/status.h"
#include "state/state.h"

int thumbRow = 3;
uint64_t textTopOffset = 0;

namespace {
// The file offset each cell of the page shows, a row of screenCols cells each.
std::vector<uint64_t> shownOffsets;
char statusText[128];
char spaceLine[96];
// Where "File: " begins as the status line was last written whole: when the fields before it
// grow or shrink, the whole line is written again so that the name moves with them.
size_t nameColumn = 22;

inline void Put(int row, int col, uint8_t ch, uint64_t offset = kNoOffset) {
  DrawFill(row, col, 1, ch);
  if (row >= 0 && row < screenRows && col >= 0 && col < screenCols)
    shownOffsets[size_t(row) * screenCols + size_t(col)] = offset;
}

}  // namespace

void NoteShownOffset(int row, int col, uint64_t offset) {
  if (row >= 0 && row < screenRows && col >= 0 && col < screenCols)
    shownOffsets[size_t(row) * screenCols + size_t(col)] = offset;
}

namespace {
void ForgetShownOffsets() {
  shownOffsets.assign(size_t(screenRows) * size_t(screenCols), kNoOffset);
}
inline bool IsLineEnd(uint8_t b) {
  return b == kCR || b == kLF;
}
inline bool AtLast(uint32_t pos) {
  return OffsetOf(pos) == view.lastOffset;
}

void PadTo(char* text, size_t size, size_t width) {
  size_t len = strlen(text);
  while (len < width && len + 1 < size) text[len++] = ' ';
  text[len] = 0;
}

// The text display's fields: the top line's number (and the count once it is final), then the
// column.
void TextStatusFields(bool withCount) {
  char field[48];
  if (withCount)
    FormatText(field, sizeof field, "%llu of %llu", (unsigned long long)view.topLine,
               (unsigned long long)view.lineCount.load());
  else
    FormatText(field, sizeof field, "%llu", (unsigned long long)view.topLine);
  statusText[0] = 0;
  AppendField(statusText, sizeof statusText, field, 17);
  FormatText(field, sizeof field, "%llu", (unsigned long long)(view.leftCol + 1));
  AppendField(statusText, sizeof statusText, field, 5);
}

// The fields of statusText with the name after them, written over the whole row.
void WriteWholeStatus() {
  nameColumn = strlen(statusText);
  AppendText(statusText, "File: ");
  AppendText(statusText, pathDisplay);
  // The text, then blanks to the row's end, in one write.
  int n = DrawText(statusRow, 0, screenCols, statusText, strlen(statusText), borderColor);
  DrawFill(statusRow, n, screenCols - n, ' ', borderColor);
  ShowImageRect(statusRow, 0, screenCols, 1);
}

// A size in the fewest digits: bytes, then kB, MB, GB and TB with one decimal (of 1000s).
void ShortSize(char* out, size_t size, uint64_t bytes) {
  static const char* const kUnits[] = {"kB", "MB", "GB", "TB"};
  if (bytes < 1000) return FormatText(out, size, "%llu B", (unsigned long long)bytes);
  uint64_t tenths = bytes / 100;  // of kB
  int unit = 0;
  while (tenths >= 10000 && unit < 3) {
    tenths = (tenths + 500) / 1000;
    ++unit;
  }
  FormatText(out, size, "%llu.%llu %s", (unsigned long long)(tenths / 10),
             (unsigned long long)(tenths % 10), kUnits[unit]);
}

void FinishPage() {
  // The mark at the row's end: another one than before leaves the name to write again.
  static char shownMark[48];
  char mark[48] = "";
  DecodedFacts facts{};
  if (following) {
    CopyText(mark, " Following ");
  } else if (viewingInput && !inputEndTaken) {
    CopyText(mark, " Reading input ");
  } else if (viewDecoded && QueryDecoded(view.fileHandle, &facts)) {
    char packed[16], text[16];
    ShortSize(packed, sizeof packed, facts.packedSize);
    ShortSize(text, sizeof text, view.fileSize);
    FormatText(mark, sizeof mark, " %s %s \x1A %s%s ", facts.format, packed, text,
               inputEndTaken ? "" : "+");
  }
  bool first = IsSet(Mode::FileFirstDraw);
  bool whole = first || strlen(statusText) != nameColumn || strcmp(mark, shownMark) != 0;
  CopyText(shownMark, mark);
  DrawScrollBar(false);
  if (whole) {
    WriteWholeStatus();
    ClearFlags(Mode::FileFirstDraw);
  } else {
    WriteTextAttr(statusText, int(nameColumn), statusRow, 0, borderColor);
  }
  if (mark[0]) {
    const int n = int(strlen(mark));
    WriteTextAttr(mark, n, statusRow, screenCols - n, borderColor);
  }
  if (spaceLine[0] == 0) {
    char space[96] = "";
    SpaceText(space);
    CopyText(spaceLine, space);
    AppendText(spaceLine, "  file ");
    char number[32];
    FormatThousands(number, view.fileSize);
    AppendText(spaceLine, number);
    // Blanks to the last column but one; the last cell gets the text's end, a zero.
    int n = int(strlen(spaceLine));
    if (n > screenCols - 1) n = screenCols - 1;
    DrawCp437(statusRow + 1, 0, spaceLine, n, borderColor);
    DrawFill(statusRow + 1, n, screenCols - 1 - n, ' ', borderColor);
    DrawFill(statusRow + 1, screenCols - 1, 1, 0, borderColor);
    ShowImageRect(statusRow + 1, 0, screenCols, 1);
  }
  ShowImageRows(1, statusRow);
  // After the page, not with the frame: the page's characters would cover the box at once.
  if (first) ShowMessage(pendingMessage, 0, kCentre | kHold | kEmpty);
}

void DrawPageOfDisplay() {
  if (IsSet(Mode::HexDisplay))
    DrawHexPage();
  else
    DrawTextPage();
}
}  // namespace

void ForgetSpaceLine() {
  spaceLine[0] = 0;
}

uint64_t ShownOffset(int row, int col) {
  if (row < 0 || row >= screenRows || col < 0 || col >= screenCols ||
      shownOffsets.size() != size_t(screenRows) * size_t(screenCols))
    return kNoOffset;
  return shownOffsets[size_t(row) * screenCols + size_t(col)];
}

void WriteCountStatus() {
  TextStatusFields(true);
  if (strlen(statusText) == nameColumn)
    WriteTextAttr(statusText, 16, statusRow, 0, borderColor);  // the count's own field
  else
    WriteWholeStatus();
}

void DrawFileFrame() {
  SetCursorState(-1);
  FillAttr(borderColor, 2 * screenCols, 0, 0);
  FillChar(' ', (listRows + 2) * screenCols, 2, 0);
  FillAttr(textColor, listRows * screenCols, 2, 0);
  FillAttr(borderColor, screenCols, statusRow, 0);
  SetFlags(Mode::FileFirstDraw);
  CopyText(fileMenuLine,
           "Goto sPec Quit \\ /                                                Opts:");
  PadTo(fileMenuLine, sizeof fileMenuLine, screenCols);
  CopyText(fileKeyLine, "F1=Help F2=Srch F3=Resrch F10=Bye");
  PadTo(fileKeyLine, sizeof fileKeyLine, screenCols);
  StampOptionLetters();
  DrawScrollBar(true);
  DrawKeyBarRow(0);
  DrawKeyBarRow(1);
  spaceLine[0] = 0;
}

void DrawFilePage() {
  // One write for the page: a terminal that must scroll its scroll bar with the text gets the
  // cells to mend beside the status's, in as few colour changes as they need.
  const bool held = ScreenOutputHeld();
  if (!held) HoldScreenOutput();
  // A file cut since it was opened shows what is left, never bytes that are no longer there.
  if (TakeShrunkSize()) spaceLine[0] = 0;
  DrawPageOfDisplay();
  // The page's own reads may be the ones that found the cut.
  if (TakeShrunkSize()) {
    spaceLine[0] = 0;
    DrawPageOfDisplay();
  }
  if (!held) ReleaseScreenOutput();
}

void DrawTextPage() {
  if (IsSet(Mode::HexSwitched)) AlignTextToHex();
  uint32_t keepWindow = view.curWindow;
  const bool tabs = IsSet(Mode::Tabs), wrap = IsSet(Mode::LineWrap);
  const int tab = tabSize ? tabSize : 1;
  ForgetShownOffsets();
  if (IsSet(Mode::Utf8Text) || IsSet(Mode::SgrColours)) {
    DrawUtf8TextRows();
    LightPage();
    RestoreWindow(keepWindow);
    TextStatusFields(!LineCountRunning());
    FinishPage();
    return;
  }
  uint32_t p = view.topPos;
  int row = 2, c = 0;
  // p only moves on while it is not at the last byte, so only the top can lie past it.
  bool endMark = OffsetOf(p) > view.lastOffset;
  while (row < statusRow) {
    if (endMark) {
      if (c >= lastCol) {
        ++row;
        c = 0;
        continue;
      }
      Put(row, c++, ' ');
      continue;
    }
    uint8_t b = fileBuffer[p];
    if (!IsLineEnd(b)) {
      if (c == 0 && view.leftCol > 0) {
        uint64_t s = 0;
        for (;;) {
          if (b == kTab && tabs) s += tab - (s % tab) - 1;
          if (AtLast(p)) {
            endMark = true;
            b = ' ';
            break;
          }
          StepForward(p);
          b = fileBuffer[p];
          if (IsLineEnd(b)) {
            if (OffsetOf(p) != 0) StepBack(p);
            break;
          }
          if (++s >= view.leftCol) break;
        }
      }
      if (IsLineEnd(b)) {
        // the line was passed over by the left scroll: nothing to write
      } else if (b == kTab && tabs) {
        int n = tab - (c % tab);
        if (c + n > lastCol) n = lastCol - c;
        for (int i = 0; i < n; ++i) Put(row, c++, ' ', OffsetOf(p));
      } else {
        Put(row, c++, b, OffsetOf(p));
      }
      if (c >= lastCol) {
        if (wrap) {
          ++row;
          c = 0;
        } else {
          // Onto the byte before the line end (or the last byte), in one jump.
          uint64_t end = NextLineEndAfter(OffsetOf(p));
          MoveToOffset(p, end > view.lastOffset ? view.lastOffset : end - 1);
        }
      }
    } else {
      for (; c < lastCol; ++c) Put(row, c, ' ');
      ++row;
      c = 0;
      if (b == kCR && !AtLast(p)) {
        StepForward(p);
        if (fileBuffer[p] != kLF) StepBack(p);
      }
    }
    if (endMark || AtLast(p))
      endMark = true;
    else
      StepForward(p);
  }
  RestoreWindow(keepWindow);
  LightPage();
  RestoreWindow(keepWindow);
  TextStatusFields(!LineCountRunning());
  FinishPage();
}

namespace {
// The offset column: six digits, and from 16 MiB on as many as the file's size needs, so that
// every row shows its own offset whole.
int HexOffsetDigits() {
  int digits = 6;
  while (digits < 16 && (view.fileSize >> (4 * digits)) != 0) ++digits;
  return digits;
}
}  // namespace

int HexRowBytes() {
  const int wider = HexOffsetDigits() - 6;  // the columns a wider offset takes
  int n = 16;
  while (n < 512 && 16 + wider + 4 * (2 * n) <= screenCols) n *= 2;
  return n;
}

void DrawHexPage() {
  // Row layout for n bytes: offset, hex digits from column 9, "*" at 11 + 3n, the bytes' glyphs,
  // "*" at 12 + 4n; at 80 columns n is 16 and the stars stand at 59 and 76. An offset of more
  // than six digits moves everything after it right by the digits it adds.
  const int n = HexRowBytes();
  const int digits = HexOffsetDigits(), x = digits - 6;
  if (IsSet(Mode::HexSwitched)) {
    textTopOffset = OffsetOf(view.topPos);
    PlaceHexTop((textTopOffset + uint64_t(n - 1)) & ~uint64_t(n - 1));
    ClearFlags(Mode::HexSwitched);
  } else if (OffsetOf(view.hexTopPos) % uint64_t(n) != 0) {
    // The screen widened: the top row starts where a row of the new width does.
    PlaceHexTop(OffsetOf(view.hexTopPos) & ~uint64_t(n - 1));
  }
  uint32_t keepWindow = view.curWindow;
  ForgetShownOffsets();
  view.hexTopOffset = OffsetOf(view.hexTopPos);
  static const char kHex[] = "0123456789ABCDEF";
  // A row is cut at the scroll bar rather than running into the next row.
  auto put = [](int row, int col, uint8_t ch) {
    if (col < lastCol) Put(row, col, ch);
  };
  const int first = 9 + x, star = 11 + 3 * n + x, glyphs = 12 + 3 * n + x, end = 12 + 4 * n + x;
  uint32_t p = view.hexTopPos;
  uint64_t rowOffset = view.hexTopOffset;
  bool ended = view.hexTopOffset > view.lastOffset;
  for (int row = 2; row < 2 + listRows; ++row) {
    if (ended) {
      for (int col = 0; col < lastCol; ++col) put(row, col, ' ');
      continue;
    }
    char number[24];
    FormatText(number, sizeof number, "%0*llX", digits, (unsigned long long)rowOffset);
    for (int k = 0; k < digits; ++k) put(row, k, uint8_t(number[k]));
    for (int k = digits; k < first; ++k) put(row, k, ' ');
    int i = 0;
    for (; i < n && !ended; ++i) {
      uint8_t b = fileBuffer[p];
      put(row, first + 3 * i, uint8_t(kHex[b >> 4]));
      put(row, first + 1 + 3 * i, uint8_t(kHex[b & 15]));
      put(row, first + 2 + 3 * i, i % 16 == 7 ? '-' : ' ');
      put(row, glyphs + i, b);  // the byte itself: the screen shows its glyph
      if (OffsetOf(p) == view.lastOffset)
        ended = true;
      else
        StepForward(p);
    }
    for (int col = first + 3 * i; col < star; ++col) put(row, col, ' ');
    for (int col = glyphs + i; col < end; ++col) put(row, col, ' ');
    put(row, star, '*');
    put(row, end, '*');
    for (int col = end + 1; col < lastCol; ++col) put(row, col, ' ');
    rowOffset += uint64_t(n);
  }
  RestoreWindow(keepWindow);
  uint64_t percent = view.lastOffset == 0 ? 100 : view.hexTopOffset * 100 / view.lastOffset + 1;
  char field[32];
  FormatText(field, sizeof field, "  %llu%%", (unsigned long long)percent);
  statusText[0] = 0;
  AppendField(statusText, sizeof statusText, field, 22);
  FinishPage();
}

void DrawScrollBar(bool full) {
  const int downRow = listRows + 1;
  if (full) {
    WriteTextAttr("\x18", 1, 2, lastCol, borderColor);
    for (int row = 3; row < downRow; ++row) WriteTextAttr("\xB1", 1, row, lastCol, borderColor);
    WriteTextAttr("\x19", 1, downRow, lastCol, borderColor);
    WriteTextAttr("\xB2", 1, 3, lastCol, 0x7F);
    thumbRow = 3;
    return;
  }
  if (LineCountRunning()) return;
  double pos, total;
  if (IsSet(Mode::HexDisplay)) {
    pos = double(view.hexTopOffset);
    total = view.lastOffset ? double(view.lastOffset) : 1.0;
  } else {
    pos = double(view.topLine - 1);
    uint64_t lines = view.lineCount.load();
    total = lines ? double(lines) : 1.0;
  }
  int track = listRows - 2;
  int r = track > 0 ? int(pos / (total / track) + 3) : 3;
  if (following) r = downRow;  // the view stays at the very end
  if (r < 3) r = 3;
  if (r > downRow) r = downRow;  // the very end may cover the down arrow
  if (r == thumbRow) return;
  // The cell the thumb leaves gets back what it showed, the down arrow included.
  WriteTextAttr(thumbRow == downRow ? "\x19" : "\xB1", 1, thumbRow, lastCol, borderColor);
  WriteTextAttr("\xB2", 1, r, lastCol, 0x7F);
  thumbRow = r;
}
