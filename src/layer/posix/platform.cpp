#include "layer/platform.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "layer/cp437.h"
#include "layer/posix/names.h"
#include "layer/posix/terminal_state.h"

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
    .posixPaths = true,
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

namespace {
bool WriteConverted(int fd, const char* text) {
  // Control bytes (the line feeds of the exit message) and UTF-8 (names) pass unchanged; any
  // other byte of the upper half is a CP437 glyph and goes out as its UTF-8, as on screen.
  std::string out;
  const auto* p = reinterpret_cast<const unsigned char*>(text);
  for (size_t n = strlen(text); n > 0;) {
    uint32_t code;
    int k = *p < 0x80 ? 1 : DecodeUtf8(p, n, &code);
    if (k > 0) {
      out.append(reinterpret_cast<const char*>(p), size_t(k));
    } else {
      char utf8[4];
      out.append(utf8, size_t(EncodeUtf8(kCp437ToUnicode[*p], utf8)));
      k = 1;
    }
    p += k;
    n -= size_t(k);
  }
  size_t done = 0;
  while (done < out.size()) {
    ssize_t n = write(fd, out.data() + done, out.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += size_t(n);
  }
  return true;
}
}  // namespace

bool WriteStandardOutput(const char* text) {
  return WriteConverted(STDOUT_FILENO, text);
}

void WriteDiagnostic(const char* text) {
  WriteConverted(STDERR_FILENO, text);
}

// The bytes of main's arguments are the names themselves.
void SystemArguments(int*, char***) {}

int ArgumentText(const char* argument, char* out, size_t outSize) {
  if (outSize == 0) return 206;
  return ListedText(argument, out, outSize) < outSize ? 0 : 206;
}

// Decided with the terminal's glyphs when it was taken over: the same locale, the same answer.
bool LocaleTextIsUtf8() {
  return term.caps.utf8;
}
