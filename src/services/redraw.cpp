#include "services/redraw.h"

#include <cstring>
#include <vector>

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
  for (int row = 0; row < screenRows; ++row) DrawFill(row, 0, screenCols, ' ', textColor);
}
}  // namespace

RedrawFn SetScreenRedraw(RedrawFn redraw) {
  RedrawFn previous = screenRedraw;
  screenRedraw = redraw;
  return previous;
}

RedrawFn CurrentScreenRedraw() {
  return screenRedraw;
}

RedrawFn SetOverlayRedraw(RedrawFn redraw) {
  RedrawFn previous = overlayRedraw;
  overlayRedraw = redraw;
  return previous;
}

RedrawFn CurrentOverlayRedraw() {
  return overlayRedraw;
}

namespace {
bool TooSmall(const ModeInfo& mode) {
  return mode.cols < kMinScreenCols || mode.rows < kMinimumRows;
}

// A terminal smaller than any screen shows one line that says so, until it grows back; then the
// image is as it was and the redraw of the new size follows. Keys are not acted on meanwhile:
// nothing they would act on can be seen.
void WaitForRoom() {
  ModeInfo mode{};
  QueryScreenMode(&mode);
  if (!TooSmall(mode)) return;
  std::vector<unsigned char> saved(ScreenImageSaveSize());
  SaveScreenImage(saved.data(), saved.size());
  const bool cursorShown = QueryCursorState() == 0;
  for (int row = 0; row < ScreenImageRows(); ++row) DrawFill(row, 0, ScreenImageCols(), ' ', 0x07);
  char line[96];
  FormatText(line, sizeof line, "VANTREX needs a screen of at least %d columns and %d rows",
             kMinScreenCols, kMinimumRows);
  DrawCp437(0, 0, line, int(strlen(line)));
  SetCursorState(-1);
  RefreshScreen();
  while (TooSmall(mode)) {
    WaitMs(50);
    QueryScreenMode(&mode);
  }
  TakeResizeRequest();  // this very resize is the one about to be taken
  RestoreScreenImage(saved.data(), saved.size());
  SetCursorState(cursorShown ? 0 : -1);
}
}  // namespace

void HandleResize() {
  WaitForRoom();
  ModeInfo mode{};
  QueryScreenMode(&mode);
  int rows = mode.rows < kMinimumRows ? kMinimumRows : mode.rows;
  int cols = mode.cols < kMinScreenCols ? kMinScreenCols : mode.cols;
  ModeInfo wanted{uint16_t(cols), uint16_t(rows)};
  if (VioSetMode(&wanted) == 0) rows = wanted.rows;
  screenRows = uint16_t(rows);
  screenCols = uint16_t(cols);
  // The terminal is the user's and now has this size: the exit has no other size to put back,
  // and asking it for the old one after a shrink would only leave a failure message behind.
  origRows = screenRows;
  origCols = screenCols;
  DeriveGeometry();
  bool drawn = screenRedraw || !IsSet(Mode::HelpShown);
  if (drawn) BlankImage();
  RefreshScreen();
  // A help page has none: it draws itself again once the resize is taken.
  if (screenRedraw) screenRedraw();
  if (overlayRedraw) overlayRedraw();
}
