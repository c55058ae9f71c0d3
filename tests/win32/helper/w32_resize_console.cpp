// Stands in for the user resizing the console window (Wine's console on a terminal never learns
// the terminal's new size): runs in the same console as the program and, each time the file named
// by its argument appears, resizes the active screen buffer as the file says and deletes it.
// "buffer COLS ROWS" sets the buffer and its window to that size, as a resized window does (the
// console then sends a record of the new size); "window COLS ROWS" makes only the window that
// small, which sends none; "end" ends the helper. It gives up after two minutes.
#include <windows.h>

#include <cstdio>
#include <cstring>

int wmain(int argc, wchar_t** argv) {
  if (argc < 2) return 2;
  for (int waited = 0; waited < 120000; waited += 20) {
    FILE* f = _wfopen(argv[1], L"r");
    if (!f) {
      Sleep(20);
      continue;
    }
    char what[16] = "";
    int cols = 0, rows = 0;
    int fields = fscanf(f, "%15s %d %d", what, &cols, &rows);
    fclose(f);
    if (fields < 1) {  // caught while being written
      Sleep(20);
      continue;
    }
    if (strcmp(what, "end") == 0) {
      _wremove(argv[1]);
      return 0;
    }
    HANDLE out =
        CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
    if (out == INVALID_HANDLE_VALUE) return 3;
    SMALL_RECT window = {0, 0, SHORT(cols - 1), SHORT(rows - 1)};
    if (strcmp(what, "buffer") == 0) {
      CONSOLE_SCREEN_BUFFER_INFO info;
      GetConsoleScreenBufferInfo(out, &info);
      if (cols < info.dwSize.X || rows < info.dwSize.Y) {
        SMALL_RECT fits = {0, 0, SHORT((cols < info.dwSize.X ? cols : info.dwSize.X) - 1),
                           SHORT((rows < info.dwSize.Y ? rows : info.dwSize.Y) - 1)};
        SetConsoleWindowInfo(out, TRUE, &fits);
      }
      COORD size = {SHORT(cols), SHORT(rows)};
      if (!SetConsoleScreenBufferSize(out, size)) return 4;
    }
    if (!SetConsoleWindowInfo(out, TRUE, &window)) return 5;
    CloseHandle(out);
    _wremove(argv[1]);
    waited = 0;
  }
  return 1;
}
