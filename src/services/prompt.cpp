// The prompt line: the question in the message box and a one-line editor for the answer after it.
#include "services/prompt.h"

#include <cstring>
#include <string>

#include "layer/cp437.h"
#include "layer/keyboard.h"
#include "layer/screen.h"
#include "layer/system.h"
#include "services/message.h"
#include "services/mouse.h"
#include "services/redraw.h"
#include "state/state.h"

std::atomic<uint32_t> promptKeysTaken{0};

namespace {
// The answer is UTF-8 (a key without a Unicode character keeps its CP437 byte); the field shows
// its characters by display width and scrolls by whole characters.
struct Field {
  char* answer;
  int row, start, end, width;  // the field is columns [start, end)
  int count = 0;               // bytes typed
  int offset = 0;              // first byte shown, always the start of a character
  int cursor = 0;
  const PromptHistory* history = nullptr;
  int historyAt = -1;    // the earlier answer shown, -1 for the user's own text
  char draft[256] = "";  // the user's own text while an earlier answer is shown
  bool notice = false;   // a message stands in the box instead of the prompt until the next key
};

// The byte length of the character that starts at at, or ends at end, of the answer: a UTF-8
// sequence whole, any other byte alone.
int CharLengthAt(const Field& f, int at) {
  uint32_t code;
  int n = DecodeUtf8(reinterpret_cast<const unsigned char*>(f.answer + at), size_t(f.count - at),
                     &code);
  return n > 0 ? n : 1;
}

int CharLengthBefore(const Field& f, int end) {
  int n = 1;
  while (n < end && n < 4 && (static_cast<unsigned char>(f.answer[end - n]) & 0xC0) == 0x80) ++n;
  return CharLengthAt(f, end - n) == n ? n : 1;
}

int ShownCells(const Field& f) {
  return TextWidth(f.answer + f.offset, size_t(f.count - f.offset));
}

void RedrawField(const Field& f, int attr) {
  int used =
      DrawText(f.row, f.start, f.width, f.answer + f.offset, size_t(f.count - f.offset), attr);
  DrawFill(f.row, f.start + used, f.width - used, ' ', borderColor);
  ShowImageRect(f.row, f.start, f.width, 1);
}

void Erase(Field& f) {
  if (f.count == 0) {
    LimitBeep();
    return;
  }
  int cells = TextWidth(f.answer, size_t(f.count));
  // The whole cluster goes, as it is one cell group on the screen: a letter never loses only its
  // mark, nor an emoji sequence its last part.
  f.count = int(TextLastCluster(f.answer, size_t(f.count)));
  f.answer[f.count] = 0;
  if (f.offset > 0) {
    // Scrolled: the field shows one more character from the left and the cursor stays.
    f.offset -= CharLengthBefore(f, f.offset);
    while (ShownCells(f) > f.width) f.offset += CharLengthAt(f, f.offset);
    RedrawField(f, -1);
    f.cursor = f.start + ShownCells(f);
    PlaceCursor(f.row, f.cursor);
    return;
  }
  int gone = cells - TextWidth(f.answer, size_t(f.count));
  f.cursor -= gone;
  DrawFill(f.row, f.cursor, gone, ' ', borderColor);
  ShowImageRect(f.row, f.cursor, gone, 1);
  PlaceCursor(f.row, f.cursor);
}

void Type(Field& f, const char* bytes, int length) {
  // A character that joins the cluster before it (a mark, a joiner, an emoji's modifier): the
  // cluster is drawn again whole, from its first cell.
  std::string shown(f.answer + f.offset, size_t(f.count - f.offset));
  shown.append(bytes, size_t(length));
  const size_t last = TextLastCluster(shown.data(), shown.size());
  if (last < size_t(f.count - f.offset)) {
    int col = f.start + TextWidth(shown.data(), last);
    int cells = TextWidth(shown.data() + last, shown.size() - last);
    memcpy(f.answer + f.count, bytes, size_t(length));
    f.count += length;
    f.answer[f.count] = 0;
    if (col + cells > f.end) {
      while (f.offset < f.count && ShownCells(f) > f.width) f.offset += CharLengthAt(f, f.offset);
      RedrawField(f, -1);
      f.cursor = f.start + ShownCells(f);
    } else {
      int before = f.cursor - col, width = cells > before ? cells : before;
      DrawText(f.row, col, cells, shown.data() + last, shown.size() - last, markColor);
      DrawFill(f.row, col + cells, width - cells, ' ', borderColor);
      ShowImageRect(f.row, col, width, 1);
      f.cursor = col + cells;
    }
    PlaceCursor(f.row, f.cursor);
    return;
  }
  int cells = TextWidth(bytes, size_t(length));
  if (f.cursor + cells > f.end) {
    while (f.offset < f.count && ShownCells(f) + cells > f.width)
      f.offset += CharLengthAt(f, f.offset);
    RedrawField(f, -1);
    f.cursor = f.start + ShownCells(f);
  }
  DrawText(f.row, f.cursor, cells, bytes, size_t(length), markColor);
  ShowImageRect(f.row, f.cursor, cells, 1);
  memcpy(f.answer + f.count, bytes, size_t(length));
  f.count += length;
  f.answer[f.count] = 0;
  f.cursor += cells;
  PlaceCursor(f.row, f.cursor);
}

// The bytes a key types: the UTF-8 of its character, or its CP437 byte when it has no other.
int KeyBytes(const KeyEvent& key, char out[4]) {
  if (key.uch >= 0x80) return EncodeUtf8(key.uch, out);
  out[0] = char(key.ch);
  return 1;
}

// The field shows text instead of what it held, the cursor after it.
void Replace(Field& f, const char* text, int maximum) {
  const uint8_t blank[2] = {' ', borderColor};
  FillCell(blank, f.end - f.start, f.row, f.start);
  f.count = f.offset = 0;
  f.cursor = f.start;
  f.answer[0] = 0;
  for (size_t at = 0, n = strlen(text); at < n;) {
    uint32_t code;
    int k = DecodeUtf8(reinterpret_cast<const unsigned char*>(text + at), n - at, &code);
    if (k <= 0) k = 1;
    if (f.count + k > maximum) break;
    Type(f, text + at, k);
    at += size_t(k);
  }
  PlaceCursor(f.row, f.cursor);
}

// Up steps to an older answer, Down back to a newer one and at last to the user's own text.
void StepHistory(Field& f, int step, int maximum) {
  const int at = f.historyAt + step;
  if (at < -1 || at >= f.history->count) {
    LimitBeep();
    return;
  }
  if (f.historyAt == -1) {
    size_t n = size_t(f.count) < sizeof f.draft - 1 ? size_t(f.count) : sizeof f.draft - 1;
    for (size_t i = 0; i < n; ++i) f.draft[i] = f.answer[i];
    f.draft[n] = 0;
  }
  f.historyAt = at;
  Replace(f, at < 0 ? f.draft : f.history->texts[at], maximum);
}

// The field's columns after the question, shown in the box at the present screen size.
void LayOut(Field& f, const char* question) {
  f.end = screenCols - 3;
  f.start = ShowMessage(question, 0, 0) + 3;
  // A question too long for the box would leave no field; keep at least one column to type in.
  if (f.start > f.end - 1) f.start = f.end - 1;
  f.width = f.end - f.start;
}

// The whole field again as typing at its width would have left it: the text's end in view, and
// as much before it as fits.
void ShowAll(Field& f) {
  while (f.offset > 0) {
    int back = CharLengthBefore(f, f.offset);
    if (TextWidth(f.answer + f.offset - back, size_t(f.count - f.offset + back)) > f.width) break;
    f.offset -= back;
  }
  while (f.offset < f.count && ShownCells(f) > f.width) f.offset += CharLengthAt(f, f.offset);
  RedrawField(f, markColor);
  f.cursor = f.start + ShownCells(f);
  PlaceCursor(f.row, f.cursor);
}

constexpr char kPasteTooLong[] = "The pasted text is too long for this field";

// The prompt on display, for a redraw after a resize: the box in the new middle, the field as
// wide as the new box leaves it, the typed text.
const char* activeQuestion = nullptr;
Field* activeField = nullptr;

void RedrawPrompt() {
  Field& f = *activeField;
  if (f.notice) {
    ShowMessage(kPasteTooLong, 0, kCentre);
    return;
  }
  f.row = boxRow + 1;
  LayOut(f, activeQuestion);
  ShowAll(f);
  SetCursorState(0);
}

// A paste goes in whole or not at all: a path cut short could name another file. Refused, it
// leaves a message in the box that the next key takes down again.
void Paste(Field& f, const KeyEvent& key, int maximum) {
  if (key.overlong || f.count + int64_t(key.text.size()) > maximum) {
    LimitBeepFor(key.paste);
    f.notice = true;
    RedrawPrompt();
    return;
  }
  if (key.text.empty()) return;
  memcpy(f.answer + f.count, key.text.data(), key.text.size());
  f.count += int(key.text.size());
  f.answer[f.count] = 0;
  ShowAll(f);
}

// -1 to go on reading keys, else the prompt's result.
int Act(Field& f, const KeyEvent& key, int maximum, int waitForEnter) {
  if (key.paste) {
    // Pasted text is only typed: its line ends end nothing, and no byte of it is an edit key.
    Paste(f, key, maximum);
    return -1;
  }
  uint8_t scan = key.scan == Scan::Left ? Scan::Backspace : key.scan;
  if (scan == Scan::Enter || scan == Scan::EnterAlt) return 0;
  if (scan == Scan::Esc) {
    f.count = 0;
    return 1;
  }
  if (scan == Scan::Backspace) {
    Erase(f);
    return -1;
  }
  if ((scan == Scan::Up || scan == Scan::Down) && key.ch == 0 && f.history) {
    StepHistory(f, scan == Scan::Up ? 1 : -1, maximum);
    return -1;
  }
  if (scan == Scan::O && (key.shift & kShiftAlt)) {
    // The keyboard thread waits for the end of a shell after every Alt+O; none starts here, so
    // the wait is ended at once. The key itself means nothing on the prompt line.
    PostEvent(shellDoneEvent);
    InvalidKeyBeep();
    return -1;
  }
  // Control characters (Tab, Ctrl letters, the rest below a blank) are refused like keys without
  // a character: they would show as stray glyphs and end up in names and patterns.
  if (key.ch < 0x20 && key.uch < 0x80) {
    InvalidKeyBeep();
    return -1;
  }
  char bytes[4];
  int length = KeyBytes(key, bytes);
  if (f.count + length > maximum) {
    LimitBeep();
    return -1;
  }
  Type(f, bytes, length);
  return !waitForEnter && f.count >= maximum ? 0 : -1;
}
}  // namespace

int PromptInput(const char* question, char* answer, int row, int maximum, int waitForEnter,
                const PromptHistory* history) {
  Field f;
  f.answer = answer;
  f.history = history;
  f.row = row;
  LayOut(f, question);
  f.cursor = f.start;
  answer[0] = 0;
  if (maximum < 0) maximum = 0;

  QueryCursorState();
  SetCursorState(0);
  PlaceCursor(row, f.cursor);

  activeQuestion = question;
  activeField = &f;
  RedrawFn previousOverlay = SetOverlayRedraw(RedrawPrompt);
  int result = -1;
  while (result < 0) {
    // WaitForKey gives up the screen mutex only while it waits, so background threads draw
    // between keys and never in the middle of the field's own writes. A question answered
    // without Enter takes no paste: the answer would act at once.
    KeyEvent key{};
    WaitForKey(&key, waitForEnter != 0, true);
    if (key.mouse != Mouse::None) {
      // Only a question's answers take a click; anything else, the wheel too, does nothing.
      KeyEvent answerKey{};
      if (waitForEnter || f.notice || !BracketedAnswer(key, f.row, f.start, &answerKey)) continue;
      answerKey.time = key.time;
      key = answerKey;
    }
    if (f.notice) {
      f.notice = false;
      RedrawPrompt();
    }
    result = Act(f, key, maximum, waitForEnter);
    if (result < 0) ++promptKeysTaken;
  }
  SetOverlayRedraw(previousOverlay);
  answer[f.count] = 0;
  SetCursorState(-1);
  ClearMessage(0);
  ++promptKeysTaken;
  return result;
}
