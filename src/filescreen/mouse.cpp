// The mouse on the File Screen: the wheel, the scroll bar and the key bar.
#include "services/mouse.h"

#include <cstdlib>

#include "filescreen/filescreen.h"
#include "filescreen/view.h"
#include "services/message.h"
#include "state/state.h"

namespace {
constexpr int kMenuEnd = 66;  // "Opts:" and the option letters follow the command words
bool barHeld = false;         // the left button went down on the scroll bar's track

// A move takes the found match's highlight away, as a key's does.
void ClearHighlight() {
  if (highlightLen != 0) ClearFoundHighlight();
}

void Wheel(int steps) {
  ClearHighlight();
  TakeCutBefore(0);
  int moved = 0;
  // Quietly at either end: a wheel turned on would beep for every notch.
  for (int i = 0; i < std::abs(steps); ++i, ++moved)
    if ((steps > 0 ? LineDown(2) : LineUp(2)) != 0) break;
  if (moved > 0) DrawFilePage();
}

// The top to the line that holds the byte at offset. Its number comes from the count's index
// once the count is done, and before that from the line ends between it and the top shown.
void TextTopTo(uint64_t offset) {
  const uint64_t start = LineStartOf(offset), top = OffsetOf(view.topPos);
  if (start == top) return;
  uint64_t line;
  if (!LineCountRunning()) {
    WaitForLineCount();
    line = 1 + LineEndsBefore(start);
  } else if (start > top) {
    line = view.topLine + CountRange(top, start - 1);
  } else {
    line = view.topLine - CountRange(start, top - 1);
  }
  PlaceTextTop(start, line);
  DrawFilePage();
}

// The track's rows stand for the file's bytes evenly, as the thumb's row shows the top.
void BarTo(int row) {
  const int track = listRows - 2;
  if (track < 1) return;
  int r = row - 3;
  if (r < 0) r = 0;
  if (r > track - 1) r = track - 1;
  const uint64_t offset = uint64_t(double(view.lastOffset) * r / track);
  ClearHighlight();
  TakeCutBefore(0);
  if (!IsSet(Mode::HexDisplay)) return TextTopTo(offset);
  const uint64_t top = offset & ~uint64_t(HexRowBytes() - 1);
  if (top == OffsetOf(view.hexTopPos)) return;
  ClearFlags(Mode::HexAligned);
  PlaceHexTop(top);
  DrawFilePage();
}
}  // namespace

bool FileMouse(const KeyEvent& mouse, KeyEvent* key) {
  if (int steps = WheelSteps(mouse, listRows)) {
    Wheel(steps);
    return false;
  }
  if (mouse.mouse == Mouse::Press) barHeld = false;
  if (KeyBarKey(mouse, kMenuEnd, key)) return true;
  const int downRow = listRows + 1;
  if (mouse.mouse == Mouse::Press && mouse.button == Mouse::Left && mouse.col == lastCol &&
      mouse.row >= 2 && mouse.row <= downRow) {
    if (mouse.row == 2 || mouse.row == downRow) {
      *key = KeyEvent{};
      key->scan = mouse.row == 2 ? Scan::Up : Scan::Down;
      return true;
    }
    barHeld = true;
  }
  if (barHeld && (mouse.mouse == Mouse::Press || mouse.mouse == Mouse::Drag)) BarTo(mouse.row);
  return false;
}
