// The screen image is the only copy of what is on screen; every write updates it first and then
// hands the changed cells to the console device.
#include "layer/screen.h"

#include <cstring>

#include "layer/device.h"

uint8_t screenImage[kImageBytes];
const ConsoleDevice* consoleDevice = nullptr;
void (*terminateRequest)(int signal) = nullptr;

namespace {
int imageRows = 25;  // rows of the console in use, at most kImageRows
bool cursorVisible = true;
int cursorRow = 0, cursorCol = 0;

const ConsoleDevice* Device() {
  if (!consoleDevice) consoleDevice = PlatformConsoleDevice();
  return consoleDevice;
}

// Keeps a write inside the 60 x 80 image; false when nothing of it is left.
bool Clip(int row, int col, int* count) {
  if (row < 0 || row >= kImageRows || col < 0 || col >= kImageCols || *count <= 0) return false;
  if (col + *count > kImageCols) *count = kImageCols - col;
  return true;
}

uint8_t* Cell(int row, int col) { return screenImage + row * kImageRowBytes + col * 2; }

void SendRow(int row, int col, int count) {
  Device()->writeRect(row, col, count, 1, Cell(row, col), kImageRowBytes);
}

int DeviceRows() {
  int rows = 25, cols = 80;
  Device()->querySize(&rows, &cols);
  if (rows > kImageRows) rows = kImageRows;
  if (rows < 1) rows = 1;
  return rows;
}
}  // namespace

int OpenScreen() {
  int rc = Device()->open();
  imageRows = DeviceRows();
  Device()->flushInput();
  return rc;
}

void CloseScreen() { Device()->close(); }

int QueryScreenMode(ModeInfo* mode) {
  int rows = 25, cols = 80;
  Device()->querySize(&rows, &cols);
  if (rows > kImageRows) rows = kImageRows;
  mode->rows = uint16_t(rows);
  mode->cols = uint16_t(cols > kImageCols ? kImageCols : cols);
  return 0;
}

int VioSetMode(ModeInfo* mode) {
  int rows = mode->rows;
  for (;;) {
    // No screen is drawn in fewer rows: such a size is refused like any other the screen
    // cannot take, never half-drawn.
    int rc = rows >= kMinimumRows && rows <= kImageRows ? Device()->setRows(rows) : 87;
    if (rc == 0) {
      imageRows = rows;
      mode->rows = uint16_t(rows);
      mode->cols = kImageCols;
      return 0;
    }
    // Only the ladder's sizes step on; any other refused size ends the attempt.
    if (rows == 43)
      rows = 50;
    else if (rows == 50)
      rows = 60;
    else if (rows == 60)
      rows = 25;
    else
      return rc;
  }
}

int GetScreenImage(uint8_t** image, uint16_t* length) {
  *image = screenImage;
  *length = uint16_t(imageRows * kImageRowBytes);
  return 0;
}

int ShowScreenImage(uint16_t offset, uint16_t length) {
  int top = offset / kImageRowBytes;
  int left = (offset % kImageRowBytes) / 2;
  int width, height;
  if (length <= kImageRowBytes) {
    width = length / 2;
    height = 1;
    if (left + width > kImageCols) width = kImageCols - left;
  } else {
    width = kImageCols;
    left = 0;
    height = length / kImageRowBytes;
  }
  if (top + height > kImageRows) height = kImageRows - top;
  if (width <= 0 || height <= 0) return 0;
  Device()->writeRect(top, left, width, height, Cell(top, left), kImageRowBytes);
  return 0;
}

// Character and attribute writes run on into the next rows, as the console's own do; the
// rectangle writes (WriteTextAttr, WriteCells, FillCell) stay in their row.
template <typename Fn>
static void SpanRows(int row, int col, int count, Fn fn) {
  int done = 0;
  while (count > 0 && row < kImageRows) {
    int n = count;
    if (!Clip(row, col, &n)) return;
    fn(row, col, n, done);
    SendRow(row, col, n);
    count -= n;
    done += n;
    ++row;
    col = 0;
  }
}

int WriteText(const char* text, int count, int row, int col) {
  SpanRows(row, col, count, [&](int r, int c, int n, int done) {
    for (int i = 0; i < n; ++i) Cell(r, c + i)[0] = uint8_t(text[done + i]);
  });
  return 0;
}

int WriteTextAttr(const char* text, int count, int row, int col, uint8_t attr) {
  if (!Clip(row, col, &count)) return 0;
  for (int i = 0; i < count; ++i) {
    Cell(row, col + i)[0] = uint8_t(text[i]);
    Cell(row, col + i)[1] = attr;
  }
  SendRow(row, col, count);
  return 0;
}

int WriteCells(const uint8_t* cells, int lengthBytes, int row, int col) {
  int count = lengthBytes / 2;
  if (!Clip(row, col, &count)) return 0;
  memcpy(Cell(row, col), cells, size_t(count) * 2);
  SendRow(row, col, count);
  return 0;
}

int FillCell(const uint8_t cell[2], int count, int row, int col) {
  if (!Clip(row, col, &count)) return 0;
  for (int i = 0; i < count; ++i) {
    Cell(row, col + i)[0] = cell[0];
    Cell(row, col + i)[1] = cell[1];
  }
  SendRow(row, col, count);
  return 0;
}

int FillChar(char ch, int count, int row, int col) {
  SpanRows(row, col, count, [&](int r, int c, int n, int) {
    for (int i = 0; i < n; ++i) Cell(r, c + i)[0] = uint8_t(ch);
  });
  return 0;
}

int FillAttr(uint8_t attr, int count, int row, int col) {
  SpanRows(row, col, count, [&](int r, int c, int n, int) {
    for (int i = 0; i < n; ++i) Cell(r, c + i)[1] = attr;
  });
  return 0;
}

int QueryCursorState() { return cursorVisible ? 0 : -1; }

int SetCursorState(int state) {
  cursorVisible = state != -1;
  Device()->showCursor(cursorVisible);
  return 0;
}

int QueryCursorPlace(int* row, int* col) {
  *row = cursorRow;
  *col = cursorCol;
  return 0;
}

int PlaceCursor(int row, int col) {
  cursorRow = row;
  cursorCol = col;
  Device()->placeCursor(row, col);
  return 0;
}

void RefreshScreen() {
  Device()->invalidate();
  imageRows = DeviceRows() < imageRows ? DeviceRows() : imageRows;
  Device()->writeRect(0, 0, kImageCols, imageRows, screenImage, kImageRowBytes);
  Device()->placeCursor(cursorRow, cursorCol);
  Device()->showCursor(cursorVisible);
}
