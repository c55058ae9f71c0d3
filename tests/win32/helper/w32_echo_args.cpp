// Writes each argument it was given, as CommandLineToArgvW splits its command line, one a line:
// the stand-in for an outside program in the tests of the command lines.
#include <windows.h>

#include <cstdio>

int main() {
  int count = 0;
  LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &count);
  for (int i = 1; argv && i < count; ++i) {
    char text[1024];
    int n = WideCharToMultiByte(CP_ACP, 0, argv[i], -1, text, sizeof text, nullptr, nullptr);
    if (n > 0) printf("[%s]\n", text);
  }
  return count > 1 && lstrcmpW(argv[1], L"-fail") == 0 ? 4 : 0;  // a lister that failed
}
