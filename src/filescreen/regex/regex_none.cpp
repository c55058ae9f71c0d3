// The stand-in for builds without RE2: the mode is refused with a message that says why.
#include "filescreen/regex/regex.h"
#include "layer/text.h"

struct Regex {};

bool RegexAvailable() {
  return false;
}

Regex* CompileRegex(const char*, bool, char* error, size_t errorSize, bool) {
  CopyText(error, errorSize, "regular expressions are not available in this build");
  return nullptr;
}

void FreeRegex(Regex*) {}

bool RegexFind(const Regex*, const uint8_t*, size_t, size_t, size_t, size_t*, size_t*) {
  return false;
}

const char* RegexLiteral(const Regex*) {
  return "";
}

int RegexExactTexts(const Regex*, const char**, int) {
  return 0;
}
