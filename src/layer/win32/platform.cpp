#include "layer/platform.h"

#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "layer/cp437.h"
#include "layer/text.h"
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
    .posixPaths = false,
    .archivers = {{".ARC", "ARC.EXE", "-v"},
                  {".ARJ", "ARJ.EXE", "l"},
                  {".LZH", "LHA.EXE", "l /v /o"},
                  {".RAM", "LOADRAM2.EXE", "/G /Q"},
                  {".TAR", "TAR.EXE", "-tvf"},
                  {".ZIP", "PKUNZIP.EXE", "-v"},
                  {".ZOO", "ZOO.EXE", "l"}},
};

const char* ConsoleRefusal() {
  return "VANTREX needs a console to run in";
}

const char* ShellHintCommand() {
  return "cls & echo To return to VANTREX enter 'exit'";
}

// ASCII and UTF-8 (names) are characters as they are; any other byte of the upper half is a
// CP437 glyph of the program's own texts. A console is given the characters; a file or a pipe
// gets them in UTF-8, which holds every name.
bool WriteStandardOutput(const char* text) {
  HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  if (out == INVALID_HANDLE_VALUE || !out) return false;
  std::wstring wide;
  const auto* p = reinterpret_cast<const unsigned char*>(text);
  for (size_t n = strlen(text); n > 0;) {
    uint32_t code = *p;
    int k = *p < 0x80 ? 1 : DecodeUtf8(p, n, &code);
    if (k <= 0) {
      code = kCp437ToUnicode[*p];
      k = 1;
    }
    if (code >= 0x10000) {
      wide.push_back(WCHAR(0xD800 + ((code - 0x10000) >> 10)));
      wide.push_back(WCHAR(0xDC00 + ((code - 0x10000) & 0x3FF)));
    } else {
      wide.push_back(WCHAR(code));
    }
    p += k;
    n -= size_t(k);
  }
  DWORD mode;
  if (GetConsoleMode(out, &mode)) {
    for (size_t done = 0; done < wide.size();) {
      DWORD written = 0;
      if (!WriteConsoleW(out, wide.data() + done, DWORD(wide.size() - done), &written, nullptr) ||
          written == 0)
        return false;
      done += written;
    }
    return true;
  }
  int bytes =
      WideCharToMultiByte(CP_UTF8, 0, wide.data(), int(wide.size()), nullptr, 0, nullptr, nullptr);
  if (bytes <= 0) return wide.empty();
  std::string utf8(size_t(bytes), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), int(wide.size()), utf8.data(), bytes, nullptr,
                      nullptr);
  for (size_t done = 0; done < utf8.size();) {
    DWORD written = 0;
    if (!WriteFile(out, utf8.data() + done, DWORD(utf8.size() - done), &written, nullptr) ||
        written == 0)
      return false;
    done += written;
  }
  return true;
}

void WriteDiagnostic(const char* text) {
  WriteStandardOutput(text);
}

char** ProgramArguments(const WCHAR* commandLine, int* argc) {
  *argc = 0;
  int count = 0;
  LPWSTR* wide = CommandLineToArgvW(commandLine, &count);
  if (!wide) return nullptr;
  char** args = static_cast<char**>(malloc(sizeof(char*) * size_t(count + 1)));
  for (int i = 0; args && i < count; ++i) {
    size_t size = ProgramText(wide[i], nullptr, 0) + 1;
    args[i] = static_cast<char*>(malloc(size));
    if (!args[i]) {
      args = nullptr;
      break;
    }
    ProgramText(wide[i], args[i], size);
  }
  LocalFree(wide);
  if (!args) return nullptr;
  args[count] = nullptr;
  *argc = count;
  return args;
}

// The C runtime's arguments are in the ANSI code page, which loses every name outside it.
void SystemArguments(int* argc, char*** argv) {
  int count;
  if (char** args = ProgramArguments(GetCommandLineW(), &count)) {
    *argc = count;
    *argv = args;
  }
}

// The arguments are in the program's form already.
int ArgumentText(const char* argument, char* out, size_t outSize) {
  if (strlen(argument) + 1 > outSize) return 206;
  CopyText(out, outSize, argument);
  return 0;
}

// The console shows every character through the wide calls whatever its code page, so a text
// file that starts as valid UTF-8 is taken as such under any code page, as in a UTF-8 locale on
// POSIX; one that does not has its upper half drawn as CP437.
bool LocaleTextIsUtf8() {
  return true;
}
