// Writes each argument it was given, as CommandLineToArgvW splits its command line, in UTF-8, one
// a line in brackets: the stand-in for an outside program in the tests of the command lines. With
// "-o FILE" first, the rest goes to FILE (a program in a console of its own has no output to
// read); with "-fail" first it ends with status 4; with "-forever" first it never ends. "-env NAME"
// writes the environment variable NAME as [NAME=value], or [NAME unset].
#include <windows.h>

#include <cstdio>

int main() {
  int count = 0;
  LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &count);
  int first = 1;
  FILE* out = stdout;
  if (argv && count > 2 && lstrcmpiW(argv[1], L"-o") == 0) {
    out = _wfopen(argv[2], L"w");
    if (!out) return 5;
    first = 3;
  }
  for (int i = first; argv && i < count; ++i) {
    char text[1024];
    if (lstrcmpW(argv[i], L"-env") == 0 && i + 1 < count) {
      WCHAR value[512];
      DWORD length = GetEnvironmentVariableW(argv[++i], value, 512);
      char name[256], utf8[1024];
      WideCharToMultiByte(CP_UTF8, 0, argv[i], -1, name, sizeof name, nullptr, nullptr);
      if (length == 0 || length >= 512) {
        fprintf(out, "[%s unset]\n", name);
      } else {
        WideCharToMultiByte(CP_UTF8, 0, value, -1, utf8, sizeof utf8, nullptr, nullptr);
        fprintf(out, "[%s=%s]\n", name, utf8);
      }
      continue;
    }
    int n = WideCharToMultiByte(CP_UTF8, 0, argv[i], -1, text, sizeof text, nullptr, nullptr);
    if (n > 0) fprintf(out, "[%s]\n", text);
  }
  if (count > 1 && lstrcmpW(argv[1], L"-forever") == 0) {
    for (;;) {
      fprintf(out, "more\n");
      fflush(out);
      Sleep(10);
    }
  }
  if (out != stdout) fclose(out);
  return count > 1 && lstrcmpW(argv[1], L"-fail") == 0 ? 4 : 0;  // a lister that failed
}
