// The mouse on the Directory Screen: the entries, the wheel, the key bar and the arrows.
#include "services/mouse.h"

#include "dirscreen/dirinternal.h"
#include "state/state.h"

namespace {
constexpr int kMenuEnd = 66;  // "Opts:" and the option letters follow the command words

// The page position (from 1) of the entry shown at the cell, 0 for none.
int32_t PagePositionAt(int row, int col) {
  if (row < 2 || row >= 2 + listRows || col < 0 || columnWidth < 1) return 0;
  int32_t column = col / columnWidth;
  if (column >= effColumns) return 0;
  int32_t pos = column * listRows + (row - 2) + 1;
  if (pageIndex * perPage + pos > entryCount) return 0;
  return pos;
}

// The bar to entry index (from 1), kept within the listing; no beep at either end, as a wheel
// turned on past the end would otherwise beep for every notch.
void BarToIndex(int32_t index) {
  if (index < 1) index = 1;
  if (index > entryCount) index = entryCount;
  if (index == currentIndex || perPage < 1) return;
  int32_t page = (index - 1) / perPage;
  MoveBarTo(page, index - page * perPage);
}
}  // namespace

bool DirectoryMouse(const KeyEvent& mouse, KeyEvent* key) {
  if (!listHead || entryCount < 1) return false;
  if (int steps = WheelSteps(mouse, perPage)) {
    BarToIndex(currentIndex + steps);
    return false;
  }
  if (KeyBarKey(mouse, kMenuEnd, key)) return true;
  const bool press = mouse.mouse == Mouse::Press;
  if (press && mouse.button == Mouse::Left && mouse.col == lastCol &&
      (mouse.row == 1 || mouse.row == statusRow)) {
    // The arrows at the ends of the entry area: a line up or down.
    *key = KeyEvent{};
    key->scan = mouse.row == 1 ? Scan::Up : Scan::Down;
    return true;
  }
  int32_t pos = PagePositionAt(mouse.row, mouse.col);
  if (pos == 0) return false;
  const int32_t index = pageIndex * perPage + pos;
  if (mouse.mouse == Mouse::Drag && mouse.button == Mouse::Left) {
    BarToIndex(index);
    return false;
  }
  // The middle button is the terminal's paste elsewhere: it moves nothing here.
  if (!press || mouse.button == Mouse::Middle) return false;
  if (mouse.button == Mouse::Left && mouse.clicks == 2 && index == currentIndex) {
    *key = KeyEvent{};
    key->scan = Scan::Enter;
    key->ch = 0x0D;
    return true;
  }
  if (index != currentIndex) MoveBarTo(pageIndex, pos);
  if (mouse.button == Mouse::Right) MarkCurrent(2, true);
  return false;
}
