// The console device over the Win32 console: a screen buffer of the program's own, so that the
// user's contents stay untouched in the standard buffer, and console input records.
#include <windows.h>

#include "layer/cp437.h"
#include "layer/device.h"
#include "layer/screen.h"

namespace {
HANDLE standardBuffer = INVALID_HANDLE_VALUE;  // the user's, as found at start-up
HANDLE ownBuffer = INVALID_HANDLE_VALUE;
HANDLE input = INVALID_HANDLE_VALUE;
DWORD savedInputMode = 0;
bool haveSavedMode = false;
CHAR_INFO consoleCells[kImageRows * kImageCols];
COORD knownSize = {0, 0};  // of the own buffer, as last set or reported
WCHAR glyphOf[256];  // the character each byte shows as
bool glyphsReady = false;

constexpr DWORD kOwnOutputMode = ENABLE_PROCESSED_OUTPUT;  // 1: no wrap at the line end
constexpr DWORD kOwnInputMode = ENABLE_WINDOW_INPUT | ENABLE_MOUSE_INPUT;  // 0x18

// Cells go out as characters rather than bytes: a control byte (ESC in a file, the arrow 0x18 of
// ".." entries) shows as its code page 437 glyph, as the console's own font draws it, and never
// reaches a terminal that a console such as Wine's draws through. Other bytes mean what they mean
// in the console's output code page.
void PrepareGlyphs() {
  UINT codePage = GetConsoleOutputCP();
  if (codePage == 0) codePage = CP_OEMCP;
  for (int b = 0; b < 256; ++b) {
    char byte = char(b);
    WCHAR wide = 0;
    if (b < 0x20 || b == 0x7F || MultiByteToWideChar(codePage, 0, &byte, 1, &wide, 1) != 1 ||
        wide < 0x20 || (wide >= 0x7F && wide < 0xA0))
      wide = WCHAR(kCp437ToUnicode[b]);
    glyphOf[b] = wide ? wide : L' ';  // an unwritten cell shows as a blank
  }
  glyphsReady = true;
}

HANDLE Output() {
  if (ownBuffer != INVALID_HANDLE_VALUE) return ownBuffer;
  if (standardBuffer == INVALID_HANDLE_VALUE) standardBuffer = GetStdHandle(STD_OUTPUT_HANDLE);
  return standardBuffer;
}

bool SetWindowRows(HANDLE buffer, int rows) {
  SMALL_RECT window = {0, 0, SHORT(kImageCols - 1), SHORT(rows - 1)};
  return SetConsoleWindowInfo(buffer, TRUE, &window) != 0;
}

// The window shrinks before the buffer, so that the buffer may get smaller than the window was.
int SetRowsOf(HANDLE buffer, int rows, int width) {
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!GetConsoleScreenBufferInfo(buffer, &info)) return int(GetLastError() ? GetLastError() : 6);
  if (rows < info.dwSize.Y || width < info.dwSize.X) SetWindowRows(buffer, rows);
  COORD size = {SHORT(width), SHORT(rows)};
  if (!SetConsoleScreenBufferSize(buffer, size)) return int(GetLastError() ? GetLastError() : 87);
  if (!SetWindowRows(buffer, rows)) return int(GetLastError() ? GetLastError() : 87);
  if (buffer == ownBuffer) knownSize = size;
  return 0;
}

int Open() {
  standardBuffer = GetStdHandle(STD_OUTPUT_HANDLE);
  HANDLE buffer = CreateConsoleScreenBuffer(GENERIC_READ | GENERIC_WRITE,
                                            FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                            CONSOLE_TEXTMODE_BUFFER, nullptr);
  if (buffer != INVALID_HANDLE_VALUE) {
    SetConsoleMode(buffer, kOwnOutputMode);
    // The program's screen is 80 columns and at most 60 rows; the user's buffer may be any size
    // (often thousands of rows of scroll-back), so the own buffer is fitted to the visible window.
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (GetConsoleScreenBufferInfo(buffer, &info)) {
      int rows = info.srWindow.Bottom - info.srWindow.Top + 1;
      if (rows > kImageRows) rows = kImageRows;
      if (rows < 1) rows = 25;
      if (info.dwSize.X != kImageCols || info.dwSize.Y != rows) SetRowsOf(buffer, rows, kImageCols);
    }
    SetConsoleActiveScreenBuffer(buffer);
    ownBuffer = buffer;
    if (GetConsoleScreenBufferInfo(buffer, &info)) knownSize = info.dwSize;
  }
  input = CreateFileA("CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                      nullptr, OPEN_EXISTING, 0, nullptr);
  if (input != INVALID_HANDLE_VALUE) {
    haveSavedMode = GetConsoleMode(input, &savedInputMode) != 0;
    SetConsoleMode(input, kOwnInputMode);
    FlushConsoleInputBuffer(input);
  }
  return 0;
}

// The user's buffer is made active again, so that what the program prints at exit lands under
// the user's earlier contents, as after a shell.
void Close() {
  if (input != INVALID_HANDLE_VALUE && haveSavedMode) SetConsoleMode(input, savedInputMode);
  if (ownBuffer != INVALID_HANDLE_VALUE && standardBuffer != INVALID_HANDLE_VALUE)
    SetConsoleActiveScreenBuffer(standardBuffer);
}

void Suspend() {
  if (input != INVALID_HANDLE_VALUE && haveSavedMode) SetConsoleMode(input, savedInputMode);
  if (standardBuffer != INVALID_HANDLE_VALUE) SetConsoleActiveScreenBuffer(standardBuffer);
}

// What was typed for the child goes before the program's screen is shown again: a key pressed
// once the user sees it is the program's.
void Resume() {
  if (input != INVALID_HANDLE_VALUE) {
    SetConsoleMode(input, kOwnInputMode);
    FlushConsoleInputBuffer(input);
  }
  if (ownBuffer != INVALID_HANDLE_VALUE) SetConsoleActiveScreenBuffer(ownBuffer);
}

// The buffer's size, not its window; a user's scroll-back buffer counts as its window.
void QuerySize(int* rows, int* cols) {
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!GetConsoleScreenBufferInfo(Output(), &info)) return;
  *cols = info.dwSize.X;
  *rows = info.dwSize.Y;
  if (*rows > kImageRows) *rows = info.srWindow.Bottom - info.srWindow.Top + 1;
}

int SetRows(int rows) {
  if (rows < 1 || rows > kImageRows) return 87;
  CONSOLE_SCREEN_BUFFER_INFO info;
  HANDLE buffer = Output();
  if (!GetConsoleScreenBufferInfo(buffer, &info))
    return int(GetLastError() ? GetLastError() : 6);  // never 0: the ladder would take it as done
  // A window taller than the screen (or than the terminal Wine draws into) cannot be shown,
  // though the console would accept the buffer: refused, so the row ladder steps on.
  COORD largest = GetLargestConsoleWindowSize(buffer);
  if (largest.Y > 0 && rows > largest.Y) return ERROR_INVALID_PARAMETER;
  return SetRowsOf(buffer, rows, info.dwSize.X);
}

void WriteRect(int top, int left, int width, int height, const uint8_t* cells, int stride) {
  if (top < 0 || left < 0 || width <= 0 || height <= 0) return;
  if (top + height > kImageRows) height = kImageRows - top;
  if (left + width > kImageCols) width = kImageCols - left;
  if (width <= 0 || height <= 0) return;
  if (!glyphsReady) PrepareGlyphs();
  for (int r = 0; r < height; ++r) {
    const uint8_t* from = cells + r * stride;
    CHAR_INFO* to = consoleCells + (top + r) * kImageCols + left;
    for (int c = 0; c < width; ++c) {
      to[c].Char.UnicodeChar = glyphOf[from[c * 2]];
      to[c].Attributes = from[c * 2 + 1];
    }
  }
  COORD size = {SHORT(kImageCols), SHORT(kImageRows)};
  COORD origin = {SHORT(left), SHORT(top)};
  SMALL_RECT region = {SHORT(left), SHORT(top), SHORT(left + width - 1), SHORT(top + height - 1)};
  WriteConsoleOutputW(Output(), consoleCells, size, origin, &region);
}

void PlaceCursor(int row, int col) {
  COORD place = {SHORT(col), SHORT(row)};
  SetConsoleCursorPosition(Output(), place);
}

void ShowCursor(int visible) {
  CONSOLE_CURSOR_INFO info;
  if (!GetConsoleCursorInfo(Output(), &info)) return;
  info.bVisible = visible ? TRUE : FALSE;
  SetConsoleCursorInfo(Output(), &info);
}

void Bell() { Beep(880, 40); }

int ReadInput(InputRecord* rec) {
  *rec = InputRecord{};
  if (input == INVALID_HANDLE_VALUE) {
    input = CreateFileA("CONIN$", GENERIC_READ | GENERIC_WRITE,
                        FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    if (input == INVALID_HANDLE_VALUE) return 6;
  }
  INPUT_RECORD record;
  DWORD count = 0;
  if (!ReadConsoleInputA(input, &record, 1, &count)) return int(GetLastError() ? GetLastError() : 6);
  if (count == 0) return 0;
  if (record.EventType == KEY_EVENT) {
    const KEY_EVENT_RECORD& key = record.Event.KeyEvent;
    rec->kind = InputRecord::Key;
    rec->down = key.bKeyDown != 0;
    rec->ch = uint8_t(key.uChar.AsciiChar);
    rec->scan = uint8_t(key.wVirtualScanCode & 0xFF);
    uint16_t shift = 0;
    if (key.dwControlKeyState & SHIFT_PRESSED) shift |= 0x0001;
    if (key.dwControlKeyState & (LEFT_CTRL_PRESSED | RIGHT_CTRL_PRESSED)) shift |= 0x0004;
    if (key.dwControlKeyState & (LEFT_ALT_PRESSED | RIGHT_ALT_PRESSED)) shift |= 0x0008;
    rec->shift = shift;
  } else if (record.EventType == WINDOW_BUFFER_SIZE_EVENT) {
    // The program's own size changes come back as such records too; only a change from outside
    // counts, or each redraw after one would ask for the next.
    COORD size = record.Event.WindowBufferSizeEvent.dwSize;
    if (size.X != knownSize.X || size.Y != knownSize.Y) {
      knownSize = size;
      rec->kind = InputRecord::Resize;
    }
  }
  return 0;
}

void FlushInput() {
  if (input != INVALID_HANDLE_VALUE) FlushConsoleInputBuffer(input);
}

// The console keeps its cells: nothing to forget.
void Invalidate() {}

const ConsoleDevice kConsole = {Open,      Close,      Suspend,     Resume,     QuerySize,
                                SetRows,   WriteRect,  PlaceCursor, ShowCursor, Bell,
                                ReadInput, FlushInput, Invalidate,  nullptr};  // own windows
}  // namespace

const ConsoleDevice* PlatformConsoleDevice() { return &kConsole; }
