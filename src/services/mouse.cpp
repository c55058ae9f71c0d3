/*
 * Turns mouse events into key events by reading the characters on the screen under the pointer, so
 * what a click means depends on what is drawn at that moment. KeyBarKey and BracketedAnswer take a
 * left press, find the word or bracket group around it and fill in a key, with KeyForChar
 * supplying character keys. WheelSteps only computes a signed distance. Nothing is kept between
 * calls.
 */
#include "services/mouse.h"

#include <cstring>

#include "layer/screen.h"
#include "state/state.h"

namespace {
constexpr int kWheelLines = 3;

char CellAscii(int row, int col) {
  ScreenCell c = ReadCell(row, col);
  // Anything outside printable ASCII counts as a blank, so a frame or line glyph ends a word too.
  return c.ch > 0x20 && c.ch < 0x7F ? char(c.ch) : ' ';
}

// The word (a run without blanks) at column col of the row: its first and last columns.
bool WordAt(int row, int col, int* first, int* last) {
  if (CellAscii(row, col) == ' ') return false;
  *first = *last = col;
  while (*first > 0 && CellAscii(row, *first - 1) != ' ') --*first;
  while (*last + 1 < screenCols && CellAscii(row, *last + 1) != ' ') ++*last;
  return true;
}

bool LeftPress(const KeyEvent& mouse) {
  return mouse.mouse == Mouse::Press && mouse.button == Mouse::Left;
}
}  // namespace

KeyEvent KeyForChar(char c) {
  static const char kRows[4][11] = {"1234567890", "qwertyuiop", "asdfghjkl", "zxcvbnm"};
  static const uint8_t kRowScan[4] = {0x02, 0x10, 0x1E, 0x2C};
  KeyEvent key{};
  key.ch = uint8_t(c);
  key.uch = char32_t(c);
  char lower = c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
  // Scan codes run consecutively along a keyboard row: "s" is at index 1 of the third row, giving
  // 0x1E + 1 = 0x1F. The test of lower is needed because strchr also finds the closing zero.
  for (int r = 0; r < 4; ++r)
    if (const char* at = strchr(kRows[r], lower); at && lower)
      key.scan = uint8_t(kRowScan[r] + (at - kRows[r]));
  if (c == '\\') key.scan = Scan::Backslash;
  if (c == '/') key.scan = Scan::Slash;
  return key;
}

bool KeyBarKey(const KeyEvent& mouse, int menuEnd, KeyEvent* key) {
  int first, last;
  if (!LeftPress(mouse) || (mouse.row != 0 && mouse.row != 1)) return false;
  if (!WordAt(mouse.row, mouse.col, &first, &last)) return false;
  char word[24] = "";
  int n = last - first + 1;
  // At most 23 characters fit, which leaves the closing zero in place.
  if (n >= int(sizeof word)) return false;
  for (int i = 0; i < n; ++i) word[i] = CellAscii(mouse.row, first + i);
  if (mouse.row == 0) {
    if (last >= menuEnd) return false;
    if (n == 1 && (word[0] == '\\' || word[0] == '/')) {
      *key = KeyForChar(word[0]);
      return true;
    }
    // Exactly one capital names the command: "cOpy" gives the key "o".
    char letter = 0;
    for (int i = 0; i < n; ++i) {
      if (word[i] < 'A' || word[i] > 'Z') continue;
      if (letter) return false;  // not one command word
      letter = word[i];
    }
    if (!letter) return false;
    *key = KeyForChar(char(letter - 'A' + 'a'));
    return true;
  }
  const char* equals = strchr(word, '=');
  if (!equals) return false;
  *key = KeyEvent{};
  if (strncmp(word, "ESC=", 4) == 0) {
    key->scan = Scan::Esc;
    key->ch = 0x1B;
    return true;
  }
  // The key is already cleared here, so a false return from now on leaves it blank.
  if (word[0] != 'F') return false;
  int number = 0;
  for (const char* p = word + 1; p < equals; ++p) {
    if (*p < '0' || *p > '9') return false;
    number = number * 10 + (*p - '0');
  }
  // "F=" has no digits and stays 0, so it is refused here.
  if (number < 1 || number > 10) return false;
  key->scan = uint8_t(Scan::F1 + number - 1);
  return true;
}

bool BracketedAnswer(const KeyEvent& mouse, int row, int end, KeyEvent* key) {
  if (!LeftPress(mouse) || mouse.row != row || mouse.col >= end) return false;
  // The press may hit either bracket or the character: column 10 tries groups starting at 8, 9 and
  // 10.
  for (int open = mouse.col - 2; open <= mouse.col; ++open) {
    if (open < 0 || open + 2 >= end) continue;
    char c = CellAscii(row, open + 1);
    if (CellAscii(row, open) == '[' && CellAscii(row, open + 2) == ']' && c != ' ') {
      *key = KeyForChar(c);
      return true;
    }
  }
  return false;
}

int WheelSteps(const KeyEvent& mouse, int page) {
  int steps = (mouse.shift & kShiftShift) ? (page > 0 ? page : 1) : kWheelLines;
  if (mouse.mouse == Mouse::WheelUp) return -steps;
  if (mouse.mouse == Mouse::WheelDown) return steps;
  return 0;
}
