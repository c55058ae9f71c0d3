#include "layer/platform.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "layer/cp437.h"
#include "layer/posix/terminal_state.h"
#include "layer/posix/names.h"

const PlatformDefaults platformDefaults = {
    .switchCharacter = '-',
    .optionsRunTogether = false,
    .helpQuestion = nullptr,
    .badOptionHint = "\nTry 'vantrex --help' for the options.",
    .posixHelpPages = true,
    .shell = "/bin/sh",
    .editor = "vi",
    .editorFromEnvironment = true,
    .tempVariable = "TMPDIR",
    .tempDirectory = "/tmp",
    .scriptExtensions = {".SH", nullptr},
    .scriptOptions = nullptr,
    .upperCasePrograms = false,
    .archivers = {{".ARC", "arc", "-v"},
                  {".ARJ", "arj", "l"},
                  {".LZH", "lha", "l /v /o"},
                  {".RAM", "loadram2", "/G /Q"},
                  {".TAR", "tar", "-tvf"},
                  {".ZIP", "unzip", "-v"},
                  {".ZOO", "zoo", "l"}},
};

// The terminal's own clear, written by printf: clear(1) would also erase the user's scrollback.
// The echo is quoted, so that the shell leaves the quotes around exit on screen.
const char* ShellHintCommand() {
  static std::string command;
  command.clear();
  if (term.caps.clear[0]) {
    command = "printf '";
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(term.caps.clear); *p;
         ++p) {
      char octal[8];
      snprintf(octal, sizeof octal, "\\%03o", *p);
      command += octal;
    }
    command += "'; ";
  }
  command += "echo \"To return to VANTREX enter 'exit'\"";
  return command.c_str();
}

void WriteStandardOutput(const char* text) {
  // Control bytes (the line feeds of the exit message) pass unchanged; the upper half of CP437
  // goes out as UTF-8 so that a name in a message reads as it did on screen.
  std::string out;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
    if (*p < 0x80) {
      out += char(*p);
    } else {
      char utf8[4];
      out.append(utf8, size_t(EncodeUtf8(kCp437ToUnicode[*p], utf8)));
    }
  }
  size_t done = 0;
  while (done < out.size()) {
    ssize_t n = write(STDOUT_FILENO, out.data() + done, out.size() - done);
    if (n <= 0) break;
    done += size_t(n);
  }
}

int ArgumentText(const char* argument, char* out, size_t outSize) {
  if (outSize == 0) return 206;
  return ListedText(argument, out, outSize) < outSize ? 0 : 206;
}
