#include "services/redraw.h"

#include "frame/state.h"
#include "layer/screen.h"

namespace {
RedrawFn screenRedraw = nullptr;
constexpr int kMinimumRows = 8;
}  // namespace

RedrawFn SetScreenRedraw(RedrawFn redraw) {
  RedrawFn previous = screenRedraw;
  screenRedraw = redraw;
  return previous;
}

RedrawFn CurrentScreenRedraw() { return screenRedraw; }

void HandleResize() {
  ModeInfo mode{};
  QueryScreenMode(&mode);
  int rows = mode.rows < kMinimumRows ? kMinimumRows : mode.rows;
  ModeInfo wanted{uint16_t(kImageCols), uint16_t(rows)};
  if (VioSetMode(&wanted) == 0) rows = wanted.rows;
  screenRows = uint16_t(rows);
  screenCols = kImageCols;
  DeriveGeometry();
  RefreshScreen();
  if (screenRedraw) screenRedraw();
}
