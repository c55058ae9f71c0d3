// Quoting by the rules of CommandLineToArgvW: backslashes are literal except before a quote,
// where 2n backslashes and a quote give n backslashes and the quote ends or starts the quoting,
// and 2n+1 backslashes and a quote give n backslashes and a literal quote.
#include "layer/win32/quoting.h"

#include <windows.h>

#include <cstring>

#include "layer/files.h"
#include "layer/text.h"

namespace {
struct Line {
  char* text;
  size_t size;
  size_t used;
  bool fits;
};

Line Open(char* text, size_t size) {
  Line line{text, size, strnlen(text, size), size > 0};
  if (line.used >= size) line.fits = false;
  return line;
}

void Put(Line* line, char c) {
  if (!line->fits) return;
  if (line->used + 1 >= line->size) {
    line->fits = false;
    return;
  }
  line->text[line->used++] = c;
  line->text[line->used] = 0;
}

void PutText(Line* line, const char* text) {
  while (*text) Put(line, *text++);
}

void Separate(Line* line) {
  if (line->used > 0 && line->text[line->used - 1] != ' ') Put(line, ' ');
}

bool NeedsQuotes(const char* argument) {
  if (!*argument) return true;
  for (const char* p = argument; *p; ++p)
    if (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\v' || *p == '"') return true;
  return false;
}

// The quoted body; a quote inside becomes `quoteInside`.
void PutQuoted(Line* line, const char* argument, const char* quoteInside) {
  Put(line, '"');
  size_t backslashes = 0;
  for (const char* p = argument; *p; ++p) {
    if (*p == '\\') {
      ++backslashes;
      continue;
    }
    if (*p == '"') {
      for (size_t i = 0; i < backslashes * 2; ++i) Put(line, '\\');
      PutText(line, quoteInside);
    } else {
      for (size_t i = 0; i < backslashes; ++i) Put(line, '\\');
      if (*p == '%' && quoteInside[0] == '"')
        PutText(line, "%%cd:~,%");  // "%" and then an empty substring: no variable is formed
      else
        Put(line, *p);
    }
    backslashes = 0;
  }
  for (size_t i = 0; i < backslashes * 2; ++i) Put(line, '\\');
  Put(line, '"');
}

bool SameName(const char* a, const char* b) {
  while (*a && *b && UpperAscii(*a) == UpperAscii(*b)) ++a, ++b;
  return *a == 0 && *b == 0;
}

const char* BaseName(const char* path) {
  const char* base = path;
  for (const char* p = path; *p; ++p)
    if (*p == '\\' || *p == '/' || *p == ':') base = p + 1;
  return base;
}
}  // namespace

bool AppendArgument(char* text, size_t size, const char* argument) {
  Line line = Open(text, size);
  Separate(&line);
  if (NeedsQuotes(argument))
    PutQuoted(&line, argument, "\\\"");
  else
    PutText(&line, argument);
  return line.fits;
}

// cmd.exe reads a quote as a switch of its quoting state, so a quote inside is doubled: the state
// stays "quoted" across it. Always quoted, so that no metacharacter of cmd.exe is ever live.
bool AppendCmdArgument(char* text, size_t size, const char* argument) {
  Line line = Open(text, size);
  Separate(&line);
  PutQuoted(&line, argument, "\"\"");
  return line.fits;
}

bool AppendWords(char* text, size_t size, const char* words) {
  Line line = Open(text, size);
  if (!words) return line.fits;
  while (*words == ' ') ++words;
  if (!*words) return line.fits;
  Separate(&line);
  PutText(&line, words);
  return line.fits;
}

bool IsCommandInterpreter(const char* program) {
  const char* base = BaseName(program);
  if (SameName(base, "CMD") || SameName(base, "CMD.EXE") || SameName(base, "COMMAND") ||
      SameName(base, "COMMAND.COM"))
    return true;
  char comspec[MAX_PATH * 3];
  return GetEnvironment("COMSPEC", comspec, sizeof comspec) == 0 && comspec[0] &&
         SameName(base, BaseName(comspec));
}
