// The console device over the Win32 console: a screen buffer of the program's own, so that the
// user's contents stay untouched in the standard buffer, and console input records.
#include <windows.h>

#include <vector>

#include "layer/cp437.h"
#include "layer/device.h"
#include "layer/screen.h"
#include "layer/win32/console_cells.h"
#include "layer/win32/console_keys.h"

namespace {
HANDLE standardBuffer = INVALID_HANDLE_VALUE;  // the user's, as found at start-up
HANDLE ownBuffer = INVALID_HANDLE_VALUE;
HANDLE input = INVALID_HANDLE_VALUE;
DWORD savedInputMode = 0;
bool haveSavedMode = false;
std::vector<CHAR_INFO> consoleCells;  // one rectangle at a time
COORD knownSize = {0, 0};             // of the own buffer, as last set or reported
COORD knownWindow = {0, 0};           // of its window, as last set or seen
WideKeyState keyState;
ConsoleCellForm cellForm;

constexpr DWORD kOwnOutputMode = ENABLE_PROCESSED_OUTPUT;  // 1: no wrap at the line end
constexpr DWORD kOwnInputMode = ENABLE_WINDOW_INPUT | ENABLE_MOUSE_INPUT;  // 0x18
// With the mouse taken, quick-edit is off while the program runs: a click would otherwise start
// the console's own selection instead of reaching the program.
bool mouseWanted = true;
DWORD OwnInputMode() {
  return mouseWanted ? kOwnInputMode | ENABLE_EXTENDED_FLAGS : kOwnInputMode;
}

// Cells go out as characters: the image never holds a control, and what one console cell cannot
// hold (beyond the Basic Multilingual Plane) shows as U+FFFD.
WCHAR WideOf(char32_t ch) {
  if (ch == 0) return L' ';
  if (ch < 0x20 || (ch >= 0x7F && ch < 0xA0)) return WCHAR(kCp437ToUnicode[ch < 0x20 ? ch : 0x7F]);
  if (ch > 0xFFFF || (ch >= 0xD800 && ch <= 0xDFFF)) return WCHAR(0xFFFD);
  return WCHAR(ch);
}

HANDLE Output() {
  if (ownBuffer != INVALID_HANDLE_VALUE) return ownBuffer;
  if (standardBuffer == INVALID_HANDLE_VALUE) standardBuffer = GetStdHandle(STD_OUTPUT_HANDLE);
  return standardBuffer;
}

bool SetWindowSize(HANDLE buffer, int rows, int cols) {
  SMALL_RECT window = {0, 0, SHORT(cols - 1), SHORT(rows - 1)};
  return SetConsoleWindowInfo(buffer, TRUE, &window) != 0;
}

// The window shrinks before the buffer, so that the buffer may get smaller than the window was.
int SetSizeOf(HANDLE buffer, int rows, int cols) {
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!GetConsoleScreenBufferInfo(buffer, &info)) return int(GetLastError() ? GetLastError() : 6);
  if (rows < info.dwSize.Y || cols < info.dwSize.X) {
    int windowRows = rows < info.dwSize.Y ? rows : info.dwSize.Y;
    int windowCols = cols < info.dwSize.X ? cols : info.dwSize.X;
    SetWindowSize(buffer, windowRows, windowCols);
  }
  COORD size = {SHORT(cols), SHORT(rows)};
  if (!SetConsoleScreenBufferSize(buffer, size)) return int(GetLastError() ? GetLastError() : 87);
  if (!SetWindowSize(buffer, rows, cols)) return int(GetLastError() ? GetLastError() : 87);
  if (buffer == ownBuffer) knownSize = knownWindow = size;
  return 0;
}

// Wine without a visible console window writes each cell's character to the terminal it runs in
// and counts one column for it, whatever its width.
bool DrawnCellByCell() {
  HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  if (!ntdll || !GetProcAddress(ntdll, "wine_get_version")) return false;
  HWND window = GetConsoleWindow();
  return !window || !IsWindowVisible(window);
}

int Open() {
  standardBuffer = GetStdHandle(STD_OUTPUT_HANDLE);
  cellForm = ConsoleCellForm{};
  cellForm.cellByCell = DrawnCellByCell();
  HANDLE buffer =
      CreateConsoleScreenBuffer(GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                nullptr, CONSOLE_TEXTMODE_BUFFER, nullptr);
  if (buffer != INVALID_HANDLE_VALUE) {
    SetConsoleMode(buffer, kOwnOutputMode);
    // The user's buffer may be any size (often thousands of rows of scroll-back), so the own
    // buffer is fitted to the visible window.
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (GetConsoleScreenBufferInfo(buffer, &info)) {
      int rows = info.srWindow.Bottom - info.srWindow.Top + 1;
      int cols = info.srWindow.Right - info.srWindow.Left + 1;
      if (rows < 1) rows = 25;
      if (cols < 1) cols = 80;
      if (info.dwSize.X != cols || info.dwSize.Y != rows) SetSizeOf(buffer, rows, cols);
    }
    // Asked before the buffer shows, so that the trial pair is never seen. A console drawn cell by
    // cell keeps the pair too, but sends each half alone, as U+FFFD.
    cellForm.surrogatePairs = !cellForm.cellByCell && KeepsSurrogatePairs(buffer);
    SetConsoleActiveScreenBuffer(buffer);
    ownBuffer = buffer;
    if (GetConsoleScreenBufferInfo(buffer, &info)) {
      knownSize = info.dwSize;
      knownWindow = {SHORT(info.srWindow.Right - info.srWindow.Left + 1),
                     SHORT(info.srWindow.Bottom - info.srWindow.Top + 1)};
    }
  }
  input = CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                      nullptr, OPEN_EXISTING, 0, nullptr);
  if (input != INVALID_HANDLE_VALUE) {
    haveSavedMode = GetConsoleMode(input, &savedInputMode) != 0;
    SetConsoleMode(input, OwnInputMode());
    FlushConsoleInputBuffer(input);
  }
  // Without a console (started detached, or with no console to inherit) no key would ever come:
  // refused, so that the program says why and ends.
  if (input != INVALID_HANDLE_VALUE && haveSavedMode) return 0;
  if (ownBuffer != INVALID_HANDLE_VALUE && standardBuffer != INVALID_HANDLE_VALUE)
    SetConsoleActiveScreenBuffer(standardBuffer);
  return ERROR_INVALID_HANDLE;
}

// The user's buffer is made active again, so that what the program prints at exit lands under
// the user's earlier contents, as after a shell.
// The cursor is made visible in the own buffer first: a console drawn onto a terminal keeps the
// last cursor state it sent there.
void Close() {
  if (input != INVALID_HANDLE_VALUE && haveSavedMode) SetConsoleMode(input, savedInputMode);
  CONSOLE_CURSOR_INFO cursor;
  if (ownBuffer != INVALID_HANDLE_VALUE && GetConsoleCursorInfo(ownBuffer, &cursor)) {
    cursor.bVisible = TRUE;
    SetConsoleCursorInfo(ownBuffer, &cursor);
  }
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
    SetConsoleMode(input, OwnInputMode());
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
  int windowRows = info.srWindow.Bottom - info.srWindow.Top + 1;
  int windowCols = info.srWindow.Right - info.srWindow.Left + 1;
  if (*rows > windowRows) *rows = windowRows;
  if (*cols > windowCols) *cols = windowCols;
}

int SetSize(int rows, int cols) {
  if (rows < 1 || cols < 1) return 87;
  CONSOLE_SCREEN_BUFFER_INFO info;
  HANDLE buffer = Output();
  if (!GetConsoleScreenBufferInfo(buffer, &info))
    return int(GetLastError() ? GetLastError() : 6);  // never 0: the ladder would take it as done
  // A window larger than the screen (or than the terminal Wine draws into) cannot be shown,
  // though the console would accept the buffer: refused, so the row ladder steps on.
  COORD largest = GetLargestConsoleWindowSize(buffer);
  if (largest.Y > 0 && rows > largest.Y) return ERROR_INVALID_PARAMETER;
  if (largest.X > 0 && cols > largest.X) return ERROR_INVALID_PARAMETER;
  return SetSizeOf(buffer, rows, cols);
}

}  // namespace

// A double-width character goes out as the console takes it: the character in both cells, marked
// leading and trailing; one beyond the Basic Multilingual Plane as its two halves there, where the
// console keeps them, else as U+FFFD. Where the console is drawn cell by cell onto a terminal, the
// terminal gives the character both columns already: its second cell is DEL, which terminals
// ignore, or a blank after the one-column U+FFFD.
void ConsoleCellsOf(const ScreenCell* cells, int width, const ConsoleCellForm& form,
                    CHAR_INFO* out) {
  const bool pairs = form.surrogatePairs && !form.cellByCell;
  for (int c = 0; c < width; ++c) {
    // A cell is one UTF-16 unit here (two for a pair): a cluster shows as its one-character form.
    char32_t ch = CellSingle(cells[c].ch);
    WORD attr = cells[c].attr;
    WCHAR wide = 0;
    if (cells[c].flags & kWideTail) {
      if (c == 0 || !(cells[c - 1].flags & kWideLead)) {
        out[c].Char.UnicodeChar = L' ';
        out[c].Attributes = attr;
        continue;
      }
      ch = CellSingle(cells[c - 1].ch);
      attr |= COMMON_LVB_TRAILING_BYTE;
      if (pairs && ch > 0xFFFF && ch <= 0x10FFFF)
        wide = WCHAR(0xDC00 + ((ch - 0x10000) & 0x3FF));
      else if (form.cellByCell)
        wide = WideOf(ch) == 0xFFFD ? L' ' : WCHAR(0x7F);
    } else if ((cells[c].flags & kWideLead) && c + 1 < width) {
      attr |= COMMON_LVB_LEADING_BYTE;
      if (pairs && ch > 0xFFFF && ch <= 0x10FFFF) wide = WCHAR(0xD800 + ((ch - 0x10000) >> 10));
    } else if (cells[c].flags & kWideLead) {
      ch = U' ';
    }
    out[c].Char.UnicodeChar = wide ? wide : WideOf(ch);
    out[c].Attributes = attr;
  }
}

bool KeepsSurrogatePairs(HANDLE buffer) {
  constexpr WCHAR kHigh = 0xD83D, kLow = 0xDE00;  // U+1F600
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!GetConsoleScreenBufferInfo(buffer, &info) || info.dwSize.X < 2) return false;
  CHAR_INFO pair[2] = {};
  pair[0].Char.UnicodeChar = kHigh;
  pair[0].Attributes = info.wAttributes | COMMON_LVB_LEADING_BYTE;
  pair[1].Char.UnicodeChar = kLow;
  pair[1].Attributes = info.wAttributes | COMMON_LVB_TRAILING_BYTE;
  const COORD size = {2, 1};
  const COORD origin = {0, 0};
  SMALL_RECT region = {0, 0, 1, 0};
  if (!WriteConsoleOutputW(buffer, pair, size, origin, &region)) return false;
  CHAR_INFO back[2] = {};
  region = {0, 0, 1, 0};
  const bool kept = ReadConsoleOutputW(buffer, back, size, origin, &region) &&
                    back[0].Char.UnicodeChar == kHigh && back[1].Char.UnicodeChar == kLow;
  CHAR_INFO blank[2] = {};
  for (CHAR_INFO& cell : blank) {
    cell.Char.UnicodeChar = L' ';
    cell.Attributes = info.wAttributes;
  }
  region = {0, 0, 1, 0};
  WriteConsoleOutputW(buffer, blank, size, origin, &region);
  return kept;
}

namespace {
void WriteRect(int top, int left, int width, int height, const ScreenCell* cells, int stride) {
  if (top < 0 || left < 0 || width <= 0 || height <= 0) return;
  consoleCells.resize(size_t(width) * size_t(height));
  for (int r = 0; r < height; ++r)
    ConsoleCellsOf(cells + size_t(r) * size_t(stride), width, cellForm,
                   consoleCells.data() + size_t(r) * size_t(width));
  COORD size = {SHORT(width), SHORT(height)};
  COORD origin = {0, 0};
  SMALL_RECT region = {SHORT(left), SHORT(top), SHORT(left + width - 1), SHORT(top + height - 1)};
  WriteConsoleOutputW(Output(), consoleCells.data(), size, origin, &region);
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

void Bell() {
  Beep(880, 40);
}

// After a change from outside, the own buffer is fitted to its window again, so that the screen
// is the whole window and nothing of it lies outside; true when the window's size is not the one
// last seen. The buffer's own record of that fitting is then no change from outside.
bool FitToWindow() {
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (ownBuffer == INVALID_HANDLE_VALUE || !GetConsoleScreenBufferInfo(ownBuffer, &info))
    return false;
  COORD window = {SHORT(info.srWindow.Right - info.srWindow.Left + 1),
                  SHORT(info.srWindow.Bottom - info.srWindow.Top + 1)};
  bool changed = window.X != knownWindow.X || window.Y != knownWindow.Y;
  knownSize = info.dwSize;
  knownWindow = window;
  if (window.X != info.dwSize.X || window.Y != info.dwSize.Y)
    SetSizeOf(ownBuffer, window.Y, window.X);
  return changed;
}

// A resize of the console comes as a record of the buffer's new size; where the window alone
// changes (a console window made smaller than its buffer, or a host that sends no record) the
// window is looked at whenever no record came for a while.
int ReadInput(InputRecord* rec) {
  constexpr DWORD kWindowCheckMs = 250;
  *rec = InputRecord{};
  if (input == INVALID_HANDLE_VALUE) {
    input = CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                        nullptr, OPEN_EXISTING, 0, nullptr);
    if (input == INVALID_HANDLE_VALUE) return 6;
  }
  while (WaitForSingleObject(input, kWindowCheckMs) == WAIT_TIMEOUT) {
    if (FitToWindow()) {
      rec->kind = InputRecord::Resize;
      return 0;
    }
  }
  INPUT_RECORD record;
  DWORD count = 0;
  if (!ReadConsoleInputW(input, &record, 1, &count))
    return int(GetLastError() ? GetLastError() : 6);
  if (count == 0) return 0;
  if (record.EventType == KEY_EVENT) {
    if (!DecodeKeyRecord(&keyState, record.Event.KeyEvent, rec)) *rec = InputRecord{};
  } else if (record.EventType == MOUSE_EVENT) {
    if (!mouseWanted || !DecodeMouseRecord(&keyState, record.Event.MouseEvent, rec))
      *rec = InputRecord{};
  } else if (record.EventType == WINDOW_BUFFER_SIZE_EVENT) {
    // The program's own size changes come back as such records too; only a change from outside
    // counts, or each redraw after one would ask for the next.
    COORD size = record.Event.WindowBufferSizeEvent.dwSize;
    if (size.X != knownSize.X || size.Y != knownSize.Y) {
      FitToWindow();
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

// Off: window input and mouse records alone, quick-edit as the user had it before.
void MouseReporting(bool on) {
  mouseWanted = on;
  if (input == INVALID_HANDLE_VALUE) return;
  DWORD mode = OwnInputMode();
  if (!on && haveSavedMode)
    mode |= savedInputMode & (ENABLE_QUICK_EDIT_MODE | ENABLE_EXTENDED_FLAGS);
  SetConsoleMode(input, mode);
}

}  // namespace

// A character without a CP437 form carries the scan code that the POSIX decoder gives such
// characters: with no character byte, the key's own scan code would read as an Alt key or a key
// without a character (a typed letter taken for Alt+X).
bool DecodeKeyRecord(WideKeyState* state, const KEY_EVENT_RECORD& key, InputRecord* rec) {
  constexpr uint8_t kCharScan = 0x29;
  *rec = InputRecord{};
  rec->kind = InputRecord::Key;
  rec->down = key.bKeyDown != 0;
  rec->scan = uint8_t(key.wVirtualScanCode & 0xFF);
  uint16_t shift = 0;
  if (key.dwControlKeyState & SHIFT_PRESSED) shift |= 0x0001;
  if (key.dwControlKeyState & (LEFT_CTRL_PRESSED | RIGHT_CTRL_PRESSED)) shift |= 0x0004;
  if (key.dwControlKeyState & (LEFT_ALT_PRESSED | RIGHT_ALT_PRESSED)) shift |= 0x0008;
  rec->shift = shift;
  char32_t code = key.uChar.UnicodeChar;
  bool high = code >= 0xD800 && code < 0xDC00, low = code >= 0xDC00 && code < 0xE000;
  // Only key-down records pair up: the release of the first half may come between the two.
  if (rec->down && high) {
    state->pendingHigh = WCHAR(code);
    return false;
  }
  if (rec->down) {
    WCHAR first = state->pendingHigh;
    state->pendingHigh = 0;
    if (low && !first) return false;
    if (low) code = 0x10000 + ((char32_t(first) - 0xD800) << 10) + (code - 0xDC00);
  } else if (high || low) {
    code = 0;
  }
  if (code < 0x80) {
    rec->ch = uint8_t(code);
  } else {
    int glyph = Cp437FromUnicode(uint32_t(code));
    rec->ch = glyph < 0 ? 0 : uint8_t(glyph);
    if (glyph < 0) rec->scan = kCharScan;
  }
  rec->uch = code >= 0x20 && code != 0x7F ? code : 0;
  return true;
}

bool DecodeMouseRecord(WideKeyState* state, const MOUSE_EVENT_RECORD& mouse, InputRecord* rec) {
  *rec = InputRecord{};
  rec->kind = InputRecord::Mouse;
  rec->row = int16_t(mouse.dwMousePosition.Y);
  rec->col = int16_t(mouse.dwMousePosition.X);
  uint16_t shift = 0;
  if (mouse.dwControlKeyState & SHIFT_PRESSED) shift |= 0x0001;
  if (mouse.dwControlKeyState & (LEFT_CTRL_PRESSED | RIGHT_CTRL_PRESSED)) shift |= 0x0004;
  if (mouse.dwControlKeyState & (LEFT_ALT_PRESSED | RIGHT_ALT_PRESSED)) shift |= 0x0008;
  rec->shift = shift;
  if (mouse.dwEventFlags & MOUSE_WHEELED) {
    // The wheel's delta is the high word of the button state: away from the user is up.
    rec->mouse = SHORT(HIWORD(mouse.dwButtonState)) > 0 ? Mouse::WheelUp : Mouse::WheelDown;
    return true;
  }
  if (mouse.dwEventFlags & MOUSE_HWHEELED) return false;
  constexpr DWORD kButtons[3] = {FROM_LEFT_1ST_BUTTON_PRESSED, FROM_LEFT_2ND_BUTTON_PRESSED,
                                 RIGHTMOST_BUTTON_PRESSED};  // Mouse::Left, Middle, Right
  const DWORD held = mouse.dwButtonState & 7, before = state->buttons;
  state->buttons = held;
  if (mouse.dwEventFlags & MOUSE_MOVED) {
    for (uint8_t b = 0; b < 3; ++b)
      if (held & kButtons[b]) {
        rec->mouse = Mouse::Drag;
        rec->button = b;
        return true;
      }
    return false;
  }
  // A press (or a double click's second one) or a release: the button that changed.
  for (uint8_t b = 0; b < 3; ++b) {
    if ((held & kButtons[b]) && !(before & kButtons[b])) {
      rec->mouse = Mouse::Press;
      rec->button = b;
      rec->down = true;
      return true;
    }
  }
  for (uint8_t b = 0; b < 3; ++b) {
    if (!(held & kButtons[b]) && (before & kButtons[b])) {
      rec->mouse = Mouse::Release;
      rec->button = b;
      return true;
    }
  }
  return false;
}

namespace {
const ConsoleDevice kConsole = {Open,      Close,      Suspend,       Resume,     QuerySize,
                                SetSize,   WriteRect,  PlaceCursor,   ShowCursor, Bell,
                                ReadInput, FlushInput, Invalidate,    nullptr,  // own windows
                                nullptr,   nullptr,    MouseReporting};
}  // namespace

const ConsoleDevice* PlatformConsoleDevice() {
  return &kConsole;
}
