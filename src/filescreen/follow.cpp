// Follow mode: the view stays at the end of a file that grows, as tail -f shows a log. The
// layer's watch wakes the key wait when the file changes; nothing runs while it does not.
#include "filescreen/filescreen.h"
#include "filescreen/view.h"
#include "layer/decoded.h"
#include "layer/errors.h"
#include "layer/input.h"
#include "layer/keyboard.h"
#include "layer/system.h"
#include "layer/text.h"
#include "layer/watch.h"
#include "services/message.h"
#include "services/redraw.h"
#include "state/state.h"

bool following = false;
bool inputEndTaken = false;

bool TakeInputArrival() {
  // The end is asked before the size, so that a size taken after the end holds every byte.
  DecodedFacts facts{};
  const bool decoded = viewDecoded && QueryDecoded(view.fileHandle, &facts);
  const bool ended = viewingInput ? InputEnded() : !decoded || facts.done;
  if (ended && !inputEndTaken && decoded && facts.broken)
    FormatText(decodeNote, sizeof decodeNote,
               "The %s data is broken at byte %llu of the file: the text ends there", facts.format,
               (unsigned long long)facts.brokeAt);
  uint64_t size = view.fileSize;
  if (view.fileHandle) DosQueryFileSize(view.fileHandle, &size);
  bool changed = ended != inputEndTaken;
  inputEndTaken = ended;
  if (size > view.fileSize) {
    const bool wasEmpty = view.fileSize == 0;
    TakeFileSize(size);
    // The text mode is chosen by the first bytes, which had not come when the view opened.
    if (wasEmpty) {
      if (StartsAsUtf8Text())
        SetFlags(Mode::Utf8Text);
      else
        ClearFlags(Mode::Utf8Text);
      RedrawOptionLetters();
    }
    changed = true;
  }
  return changed;
}

namespace {
enum class Change { None, Grown, Truncated, Replaced, Lost };

// What happened to the file since the view last looked.
Change Look() {
  if (GrowingView()) return TakeInputArrival() ? Change::Grown : Change::None;
  int same = 1;
  // A name that names nothing (renamed away, not yet created anew) keeps the old file in view.
  if (SameFileAsPath(view.fileHandle, curPath, &same) == 0 && !same) {
    if (ReopenViewedFile() == 0) return Change::Replaced;
    // Not readable (yet): the old file stays in view, unless it was already given up.
    if (!view.fileHandle) return Change::Lost;
  }
  uint64_t size = view.fileSize;
  if (DosQueryFileSize(view.fileHandle, &size) != 0 || size == view.fileSize) return Change::None;
  Change change = size < view.fileSize ? Change::Truncated : Change::Grown;
  TakeFileSize(size);
  return change;
}

// The last page. Where the file's one line has no line end before its last byte, GoToEnd can
// take no step up from that byte: the page then starts at the file's start.
void ShowEnd() {
  GoToEnd(0, 1);
  if (!IsSet(Mode::HexDisplay) && view.lastOffset > 0 && OffsetOf(view.topPos) == view.lastOffset)
    GoToStart(0, 1);
  // The page was drawn over a held message: it comes back over the new page.
  if (IsSet(Mode::MessageShown))
    if (RedrawFn overlay = CurrentOverlayRedraw()) overlay();
}
}  // namespace

// 1 when the key that ended it is to act as well, 0 when it only ended following (Esc, F) or
// following could not start; key holds the key. 2 when the file under the name could not be
// opened after the old one was closed: the view has nothing left to show, and the File Screen
// is left with the report in pendingMessage.
int FollowFile(KeyEvent* key) {
  WatchHandle watch = nullptr;
  // Standard input and a decoded text wake the wait themselves as they grow.
  int rc = GrowingView() ? 0 : StartFileWatch(curPath, WakeKeyWait, &watch);
  if (rc != 0) {
    FormatText(pendingMessage, sizeof pendingMessage, "Unable to follow %s, ", pathShort);
    ReportFailure(rc, pendingMessage, "StartFileWatch", 2);
    ShowMessage(pendingMessage, 0, kCentre | kHold | kEmpty);
    return 0;
  }
  following = true;
  int result = 0;
  bool drawn = false;
  Change change = Look();
  for (;;) {
    if (change == Change::Lost) {
      result = 2;
      break;
    }
    if (change != Change::None || !drawn) ShowEnd();
    drawn = true;
    if (change == Change::Truncated)
      ShowMessage("File truncated, following it from its new end", 0, kCentre | kHold);
    // A read that failed ends the program: the File Screen's loop takes it up from here.
    if (TakeReadFailure()) break;
    if (WaitForKeyOrWake(key, kWaitForever) == 0) {
      bool stopKey = key->scan == Scan::Esc || (key->scan == Scan::F && !(key->shift & kShiftAlt));
      result = stopKey ? 0 : 1;
      break;
    }
    // A wake-up for nothing new (an attribute, a neighbour's name) draws nothing.
    change = Look();
  }
  if (watch) StopFileWatch(watch);
  following = false;
  if (result != 2) {
    SetFlags(Mode::FileFirstDraw);  // the whole status row again, with the file's name
    DrawFilePage();
    if (IsSet(Mode::MessageShown))
      if (RedrawFn overlay = CurrentOverlayRedraw()) overlay();
  }
  return result;
}
