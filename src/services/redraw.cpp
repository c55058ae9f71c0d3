#include "services/redraw.h"

#include "layer/screen.h"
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

void HandleResize() {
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
