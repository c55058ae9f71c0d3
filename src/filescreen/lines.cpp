// The positioning steps: one line (or hex row) down or up, to the start, to the end.
#include "filescreen/filescreen.h"
#include "filescreen/view.h"
#include "services/message.h"
#include "state/state.h"

namespace {
inline bool AtLast(uint32_t pos) {
  return OffsetOf(pos) == view.lastOffset;
}
inline bool AtZero(uint32_t pos) {
  return OffsetOf(pos) == 0;
}

int Fail(const ViewPosition& saved, int mode) {
  RestoreView(saved);
  if (mode != 2) LimitBeep();
  return 1;
}

int HexRowDown(int mode) {
  ClearFlags(Mode::HexAligned);
  ViewPosition saved = SaveView();
  uint32_t p = view.hexTopPos;
  // A top row past the end (after a switch from a short last line) goes no further down.
  if (OffsetOf(p) > view.lastOffset) return Fail(saved, mode);
  for (int i = 0, n = HexRowBytes(); i < n; ++i) {
    if (AtLast(p)) return Fail(saved, mode);
    StepForward(p);
  }
  view.hexTopPos = p;
  if (mode == 0) DrawFilePage();
  return 0;
}

int HexRowUp(int mode) {
  ClearFlags(Mode::HexAligned);
  ViewPosition saved = SaveView();
  uint32_t p = view.hexTopPos;
  for (int i = 0, n = HexRowBytes(); i < n; ++i) {
    if (AtZero(p)) return Fail(saved, mode);
    StepBack(p);
  }
  view.hexTopPos = p;
  if (mode == 0) DrawFilePage();
  return 0;
}
}  // namespace

// The text steps find the next or previous line end by scanning whole windows, so that a line
// of many megabytes is passed as quickly as a short one; where they land, with the line number,
// is where the byte-by-byte rule of the line ends takes the top.
// A move that draws (mode 0) first takes a cut of the file, and shows it: the move may then
// find nothing to do.
void TakeCutBefore(int mode) {
  if (mode == 0 && TakeCutFile()) DrawFilePage();
}

int LineDown(int mode) {
  TakeCutBefore(mode);
  if (IsSet(Mode::HexDisplay)) return HexRowDown(mode);
  if (TextLinesDown(1) == 0) {
    if (mode != 2) LimitBeep();
    return 1;
  }
  if (mode == 0) DrawFilePage();
  return 0;
}

int LineUp(int mode) {
  TakeCutBefore(mode);
  if (IsSet(Mode::HexDisplay)) return HexRowUp(mode);
  if (TextLinesUp(1) == 0) {
    if (mode != 2) LimitBeep();
    return 1;
  }
  if (mode == 0) DrawFilePage();
  return 0;
}

void GoToStart(int mode, int force) {
  TakeCutBefore(mode);
  bool hex = IsSet(Mode::HexDisplay);
  if (hex) ClearFlags(Mode::HexAligned);
  uint32_t top = hex ? view.hexTopPos : view.topPos;
  if (view.curWindow == 0 && top == 0 && force == 0) {
    if (mode != 2) LimitBeep();
    return;
  }
  view.curWindow = 0;
  view.windowBase = 0;
  view.topPos = view.hexTopPos = 0;
  view.topLine = 1;
  if (view.halfWindow[0] != 0) BringInWindow(0);
  if (view.halfWindow[1] != 1) BringInWindow(1);
  view.curWindow = 0;
  view.windowBase = 0;
  if (mode == 0) DrawFilePage();
}

void GoToEnd(int mode, int force) {
  TakeCutBefore(mode);
  WaitForLineCount();
  bool hex = IsSet(Mode::HexDisplay);
  ViewPosition saved = SaveView();
  uint64_t before = hex ? OffsetOf(view.hexTopPos) : OffsetOf(view.topPos);
  uint32_t last = uint32_t(view.lastOffset / kWindowBytes);
  uint32_t inWindow = uint32_t(view.lastOffset % kWindowBytes);
  if (last > 0 && view.halfWindow[(last - 1) % 2] != last - 1) BringInWindow(last - 1);
  if (view.halfWindow[last % 2] != last) BringInWindow(last);
  view.curWindow = last;
  view.windowBase = BaseOf(last);
  view.topPos = (last % 2) * kWindowBytes + inWindow;
  view.hexTopPos = view.topPos & ~uint32_t(HexRowBytes() - 1);
  uint8_t lastByte = fileBuffer[view.topPos];
  bool loneEnd =
      lastByte == kCR ||
      (lastByte == kLF && !(view.lastOffset > 0 && ByteAtOffset(view.lastOffset - 1) == kCR));
  view.topLine = loneEnd ? view.lineCount.load() : view.lineCount.load() + 1;
  bool failed = false;
  if (mode == 0) {
    for (int i = 0; i < listRows - 1; ++i)
      if (LineUp(2) != 0) {
        failed = true;
        break;
      }
  } else if (!hex) {
    failed = LineUp(2) != 0;
  }
  uint64_t after = hex ? OffsetOf(view.hexTopPos) : OffsetOf(view.topPos);
  if (force == 0 && (failed || after == before)) {
    RestoreView(saved);
    ClearFlags(Mode::HexAligned);
    if (mode != 2) LimitBeep();
    return;
  }
  if (mode == 0) DrawFilePage();
}
