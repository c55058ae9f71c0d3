// Asks the console it runs in whether it keeps a surrogate pair written as a double-width pair,
// as the program does at start-up, then shows in its own buffer a row of cells with an emoji in
// each of the forms the program may send, one row each: kept pairs, then the form for a console
// drawn cell by cell. It ends at the first key, with 0 when the console kept the pair and left
// the trial cells blank, else 1.
#include <windows.h>

#include "layer/screen.h"
#include "layer/win32/console_cells.h"

int main() {
  HANDLE buffer =
      CreateConsoleScreenBuffer(GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                nullptr, CONSOLE_TEXTMODE_BUFFER, nullptr);
  if (buffer == INVALID_HANDLE_VALUE) return 2;
  bool kept = KeepsSurrogatePairs(buffer);
  CHAR_INFO back[2] = {};
  const COORD two = {2, 1};
  SMALL_RECT region = {0, 0, 1, 0};
  bool blank = ReadConsoleOutputW(buffer, back, two, COORD{0, 0}, &region) &&
               back[0].Char.UnicodeChar == L' ' && back[1].Char.UnicodeChar == L' ';
  SetConsoleActiveScreenBuffer(buffer);
  const ScreenCell row[] = {{U'A', 7, 0}, {0x1F600, 7, kWideLead}, {0, 7, kWideTail}, {U'B', 7, 0}};
  const int width = int(sizeof row / sizeof row[0]);
  const ConsoleCellForm forms[] = {{false, true}, {true, false}};
  for (int r = 0; r < 2; ++r) {
    CHAR_INFO cells[width];
    ConsoleCellsOf(row, width, forms[r], cells);
    SMALL_RECT place = {0, SHORT(r), SHORT(width - 1), SHORT(r)};
    WriteConsoleOutputW(buffer, cells, COORD{SHORT(width), 1}, COORD{0, 0}, &place);
  }
  HANDLE input =
      CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  nullptr, OPEN_EXISTING, 0, nullptr);
  for (int waited = 0; input != INVALID_HANDLE_VALUE && waited < 120000;) {
    if (WaitForSingleObject(input, 100) == WAIT_TIMEOUT) {
      waited += 100;
      continue;
    }
    INPUT_RECORD record;
    DWORD count = 0;
    if (!ReadConsoleInputW(input, &record, 1, &count)) break;
    if (count == 1 && record.EventType == KEY_EVENT && record.Event.KeyEvent.bKeyDown) break;
  }
  return kept && blank ? 0 : 1;
}
