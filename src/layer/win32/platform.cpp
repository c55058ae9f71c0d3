#include "layer/platform.h"

#include <windows.h>

#include <cstring>

char SwitchCharacter() { return '/'; }

const char* ConsoleRefusal() {
  return "";
}

const char* ShellHintCommand() { return "cls & echo To return to VANTREX enter 'exit'"; }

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
