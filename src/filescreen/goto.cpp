// Go to a line number (text display) or a byte offset (hex display), the shortest way.
#include "filescreen/filescreen.h"
#include "filescreen/view.h"
#include "services/message.h"
#include "services/prompt.h"
#include "state/state.h"

namespace {
// Over-long answers: the arithmetic is 64-bit, and a number too big even for that becomes the
// largest value, which the clamping then brings down to lineCount or lastOffset.
bool AddDigit(uint64_t* value, unsigned base, unsigned digit) {
  if (*value > (UINT64_MAX - digit) / base) {
    *value = UINT64_MAX;
    return false;
  }
  *value = *value * base + digit;
  return true;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

bool AllDecimal(const char* text) {
  for (const char* c = text; *c; ++c)
    if (*c < '0' || *c > '9') return false;
  return true;
}

uint64_t Decimal(const char* text) {
  uint64_t value = 0;
  for (const char* c = text; *c; ++c)
    if (!AddDigit(&value, 10, unsigned(*c - '0'))) break;
  return value;
}

void GoToLineNumber(uint64_t n) {
  WaitForLineCount();
  const uint64_t count = view.lineCount.load();
  if (n < 1) n = 1;
  if (n > count) n = count;
  const uint64_t top = view.topLine;
  // Every walk below ends at the start of line n when the steps can reach it (it starts before
  // the last byte): the line index finds that start at once.
  uint64_t start = 0;
  if (n != top && n >= 1 && LineStartFromIndex(n, &start) && start < view.lastOffset) {
    PlaceTextTop(start, n);
    DrawFilePage();
    return;
  }
  if (n < top) {
    // n - 1 wraps for n = 0 (no line end at all), so that file goes up from the top and beeps.
    if (n - 1 < top - n) {
      GoToStart(1, 0);
      LinesDown(n - 1);
    } else {
      LinesUp(top - n);
    }
    DrawFilePage();
  } else if (n > top) {
    if (count - n < n - top) {
      // The step up from the end lands on the line before the last one unless the file ends
      // with CR LF; from there the last line is one step down. Forced, since standing there
      // already is no reason to beep.
      GoToEnd(1, 1);
      if (view.topLine > n) LinesUp(view.topLine - n);
      if (view.topLine < n) LinesDown(n - view.topLine);
    } else {
      LinesDown(n - top);
    }
    DrawFilePage();
  }
}

void GoToRow(uint64_t x) {
  WaitForLineCount();
  const uint64_t last = view.lastOffset;
  if (x > last) x = last;
  const uint64_t n = uint64_t(HexRowBytes());
  x &= ~(n - 1);
  const uint64_t top = view.hexTopOffset;
  if (x < top) {
    if (x - 1 < top - x) {  // never for 0: offset 0 is reached upward from the top
      GoToStart(1, 0);
      LinesDown(x / n);
    } else {
      LinesUp(top / n - x / n);
    }
    DrawFilePage();
  } else if (x > top) {
    if (last - x < x - top) {
      GoToEnd(1, 0);
      LinesUp(last / n - x / n);
    } else {
      LinesDown(x / n - top / n);
    }
    DrawFilePage();
  }
}
}  // namespace

int ParseLineNumber(const char* text, uint64_t* value) {
  if (!AllDecimal(text)) return 1;
  *value = Decimal(text);
  return 0;
}

int ParseOffset(const char* text, uint64_t* value) {
  if (text[0] != 0 && (text[1] == 'x' || text[1] == 'X')) {
    if (HexDigit(text[0]) < 0) return 1;
    for (const char* c = text + 2; *c; ++c)
      if (HexDigit(*c) < 0) return 1;
    uint64_t v = 0;
    for (const char* c = text + 2; *c; ++c)
      if (!AddDigit(&v, 16, unsigned(HexDigit(*c)))) break;
    *value = v;
    return 0;
  }
  if (!AllDecimal(text)) return 1;
  *value = Decimal(text);
  return 0;
}

void GoToLine(uint64_t line) {
  if (IsSet(Mode::HexDisplay)) return GoToOffset(0);
  if (line == 0) {
    char answer[12] = "";
    if (PromptInput("Go to line number>", answer, boxRow + 1, 11, 1) != 0 || answer[0] == 0) return;
    if (ParseLineNumber(answer, &line) != 0) {
      ShowMessage("Invalid line number entered", 0, kCentre | kHold);
      return;
    }
  }
  GoToLineNumber(line);
  // A line that has not arrived yet on standard input: the view stops at what has.
  if (!inputEndTaken && line > view.lineCount)
    ShowMessage("End of what has arrived; more is coming", 0, kCentre | kHold);
}

void GoToOffset(uint64_t offset) {
  if (offset == 0) {
    char answer[12] = "";
    if (PromptInput("Go to hex (0x) or decimal offset>", answer, boxRow + 1, 11, 1) != 0 ||
        answer[0] == 0)
      return;
    if (ParseOffset(answer, &offset) != 0) {
      ShowMessage("Invalid offset entered", 0, kCentre | kHold);
      return;
    }
  }
  GoToRow(offset);
}
