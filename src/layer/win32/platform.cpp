#include "layer/platform.h"

#include <windows.h>

#include <cstring>

#include "layer/win32/win32_common.h"

const PlatformDefaults platformDefaults = {
    .switchCharacter = '/',
    .optionsRunTogether = true,
    .helpQuestion = "/?",
    .badOptionHint = nullptr,
    .posixHelpPages = false,
    .shell = "COMMAND.COM",
    .editor = "EDIT.COM",
    .editorFromEnvironment = false,
    .tempVariable = nullptr,
    .tempDirectory = ".",
    .scriptExtensions = {".CMD", ".BAT", nullptr},
    .scriptOptions = "/K",
    .upperCasePrograms = true,
    .archivers = {{".ARC", "ARC.EXE", "-v"},
                  {".ARJ", "ARJ.EXE", "l"},
                  {".LZH", "LHA.EXE", "l /v /o"},
                  {".RAM", "LOADRAM2.EXE", "/G /Q"},
                  {".TAR", "TAR.EXE", "-tvf"},
                  {".ZIP", "PKUNZIP.EXE", "-v"},
                  {".ZOO", "ZOO.EXE", "l"}},
};

const char* ConsoleRefusal() {
  return "";
}

const char* ShellHintCommand() {
  return "cls & echo To return to VANTREX enter 'exit'";
}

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

// The arguments of main come in the ANSI code page.
int ArgumentText(const char* argument, char* out, size_t outSize) {
  if (strlen(argument) + 1 > outSize) return 206;
  OemName(argument, out, outSize);
  return 0;
}

// The console shows the OEM code page's glyphs; names and texts are not UTF-8 there yet.
bool LocaleTextIsUtf8() {
  return false;
}
