#include "layer/platform.h"

#include <windows.h>

#include <cstring>

const PlatformDefaults platformDefaults = {
    '/',
    true,
    "COMMAND.COM",
    "EDIT.COM",
    false,
    nullptr,
    {".CMD", ".BAT", nullptr},
    "/K",
    true,
    "cls & echo To return to VANTREX enter 'exit'",
    {{".ARC", "ARC.EXE", "-v"},
     {".ARJ", "ARJ.EXE", "l"},
     {".LZH", "LHA.EXE", "l /v /o"},
     {".RAM", "LOADRAM2.EXE", "/G /Q"},
     {".TAR", "TAR.EXE", "-tvf"},
     {".ZIP", "PKUNZIP.EXE", "-v"},
     {".ZOO", "ZOO.EXE", "l"}},
};

// The text is already in the console's OEM code page: written as it is.
void WriteStandardOutput(const char* text) {
  HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  if (out == INVALID_HANDLE_VALUE || !out) return;
  size_t length = strlen(text);
  while (length > 0) {
    DWORD written = 0;
    if (!WriteFile(out, text, DWORD(length), &written, nullptr) || written == 0) break;
    text += written;
    length -= written;
  }
}
