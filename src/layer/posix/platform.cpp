#include "layer/platform.h"

#include <unistd.h>

#include <cstring>
#include <string>

#include "layer/cp437.h"

const PlatformDefaults platformDefaults = {
    '-',
    false,
    "/bin/sh",
    "vi",
    true,
    "TMPDIR",
    {".SH", nullptr},
    nullptr,
    false,
    // Quoted, so that the shell leaves the quotes around exit on screen.
    "clear; echo \"To return to VANTREX enter 'exit'\"",
    {{".ARC", "arc", "-v"},
     {".ARJ", "arj", "l"},
     {".LZH", "lha", "l /v /o"},
     {".RAM", "loadram2", "/G /Q"},
     {".TAR", "tar", "-tvf"},
     {".ZIP", "unzip", "-v"},
     {".ZOO", "zoo", "l"}},
};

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
