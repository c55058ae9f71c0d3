#include "services/redraw.h"

#include <cstring>

#include "layer/keyboard.h"
#include "layer/screen.h"
#include "layer/system.h"
#include "layer/text.h"
#include "state/state.h"

namespace {
RedrawFn screenRedraw = nullptr;
RedrawFn overlayRedraw = nullptr;

// Rows the old layout left in the image beneath the new one would show through where the new
// drawing leaves cells alone.
void BlankImage() {
  for (int row = 0; row < screenRows; ++row) {
    uint8_t* cells = screenImage + row * kImageRowBytes;
    for (int col = 0; col < kImageCols; ++col) {
      cells[col * 2] = ' ';
      cells[col * 2 + 1] = textColor;
    }
  }
}
}  // namespace

RedrawFn SetScreenRedraw(RedrawFn redraw) {
  RedrawFn previous = screenRedraw;
  screenRedraw = redraw;
  return previous;
}

RedrawFn CurrentScreenRedraw() { return screenRedraw; }

RedrawFn SetOverlayRedraw(RedrawFn redraw) {
  RedrawFn previous = overlayRedraw;
  overlayRedraw = redraw;
  return previous;
}

RedrawFn CurrentOverlayRedraw() { return overlayRedraw; }

namespace {
bool TooSmall(const ModeInfo& mode) {
  return mode.cols < kImageCols || mode.rows < kMinimumRows;
}

// A terminal smaller than any screen shows one line that says so, until it grows back; then the
// image is as it was and the redraw of the new size follows. Keys are not acted on meanwhile:
// nothing they would act on can be seen.
void WaitForRoom() {
  ModeInfo mode{};
  QueryScreenMode(&mode);
  if (!TooSmall(mode)) return;
  static uint8_t saved[kImageBytes];
  memcpy(saved, screenImage, sizeof saved);
  const bool cursorShown = QueryCursorState() == 0;
  for (int cell = 0; cell < kImageRows * kImageCols; ++cell) {
    screenImage[cell * 2] = ' ';
    screenImage[cell * 2 + 1] = 0x07;
  }
  char line[kImageCols + 1];
  FormatText(line, sizeof line, "VANTREX needs a screen of at least %d columns and %d rows",
             kImageCols, kMinimumRows);
  for (int col = 0; line[col]; ++col) screenImage[col * 2] = uint8_t(line[col]);
  SetCursorState(-1);
  RefreshScreen();
  while (TooSmall(mode)) {
    WaitMs(50);
    QueryScreenMode(&mode);
  }
  TakeResizeRequest();  // this very resize is the one about to be taken
  memcpy(screenImage, saved, sizeof saved);
  SetCursorState(cursorShown ? 0 : -1);
}
}  // namespace

void HandleResize() {
  WaitForRoom();
  ModeInfo mode{};
  QueryScreenMode(&mode);
  int rows = mode.rows < kMinimumRows ? kMinimumRows : mode.rows;
  ModeInfo wanted{uint16_t(kImageCols), uint16_t(rows)};
  if (VioSetMode(&wanted) == 0) rows = wanted.rows;
  screenRows = uint16_t(rows);
  screenCols = kImageCols;
  // The terminal is the user's and now has this size: the exit has no other size to put back,
  // and asking it for the old one after a shrink would only leave a failure message behind.
  origRows = screenRows;
  DeriveGeometry();
  bool drawn = screenRedraw || !IsSet(Mode::HelpShown);
  if (drawn) BlankImage();
  RefreshScreen();
  // A help page has none: it draws itself again once the resize is taken.
  if (screenRedraw) screenRedraw();
  if (overlayRedraw) overlayRedraw();
}
