// The File Screen's key loop and the commands it binds.
#include "filescreen/filescreen.h"
#include "filescreen/literal.h"
#include "filescreen/regex/regex.h"
#include "filescreen/view.h"
#include "layer/input.h"
#include "layer/keyboard.h"
#include "layer/screen.h"
#include "layer/system.h"
#include "services/common.h"
#include "services/message.h"
#include "services/redraw.h"
#include "services/status.h"
#include "state/state.h"

void RedrawOptionLetters() {
  StampOptionLetters();
  DrawKeyBarRow(0);
}

void ScrollRight(int mode) {
  if (IsSet(Mode::HexDisplay)) return InvalidKeyBeep();
  if (IsSet(Mode::LineWrap)) {
    if (mode != 2) LimitBeep();
    return;
  }
  view.leftCol += tabSize;
  if (mode == 0) DrawFilePage();
}

void ScrollLeft(int mode) {
  if (IsSet(Mode::HexDisplay)) return InvalidKeyBeep();
  if (view.leftCol == 0) {
    if (mode != 2) LimitBeep();
    return;
  }
  view.leftCol = view.leftCol > tabSize ? view.leftCol - tabSize : 0;
  if (mode == 0) DrawFilePage();
}

void ScrollToColumn1(int mode) {
  if (IsSet(Mode::HexDisplay)) return InvalidKeyBeep();
  if (view.leftCol == 0) {
    if (mode != 2) LimitBeep();
    return;
  }
  view.leftCol = 0;
  if (mode == 0) DrawFilePage();
}

void PageDown(int mode) {
  TakeCutBefore(mode);
  ViewPosition kept = SaveView();
  for (int i = 0; i < listRows; ++i)
    if (LineDown(1) != 0) {
      RestoreView(kept);  // a page down is made whole or not at all
      return;
    }
  if (mode == 0) DrawFilePage();
}

void PageUp(int mode) {
  TakeCutBefore(mode);
  int moved = 0;
  while (moved < listRows && LineUp(1) == 0) ++moved;
  if (moved > 0 && mode == 0) DrawFilePage();
}

void ToggleHex() {
  SetFlags(Mode::HexSwitched);
  ToggleFlags(Mode::HexDisplay);
  DrawFileFrame();
  DrawFilePage();
  if (IsSet(Mode::HexDisplay)) SetFlags(Mode::HexAligned);
}

void ToggleWrap() {
  ToggleFlags(Mode::LineWrap);
  if (IsSet(Mode::LineWrap)) view.leftCol = 0;
  RedrawOptionLetters();
  DrawFilePage();
}

void ToggleTabs() {
  ToggleFlags(Mode::Tabs);
  RedrawOptionLetters();
  DrawFilePage();
}

void ToggleUtf8Text() {
  ToggleFlags(Mode::Utf8Text);
  RematchSearchLight();  // the lit matches fold as the new mode does
  RedrawOptionLetters();
  DrawFilePage();
}

namespace {
// What follows a command: go on with the next key, or leave the file, always or only when the
// command reports done (0).
enum After { kStay, kLeave, kLeaveIfDone };

struct Binding {
  uint8_t scan;
  // Alt is matched exactly and Shift only where a binding names it; Ctrl is not looked at, so
  // Ctrl or Shift with a key acts as the key alone.
  uint16_t shift;
  int (*action)();
  After after;
};

// A key that ended follow mode and is still to act.
KeyEvent pendingKey;
bool keyPending = false;

void NewSearch() {
  ClearSearchLight();
  searchForward = 1;
  if (AskSearchText() == 0) {
    searchCol = 0;
    FindText();
  }
}

void ToggleSetting(uint32_t bit) {
  ToggleFlags(bit);
  RedrawOptionLetters();
}

// The / and \ keys: the case switched as Alt+C does, so that it ends set or clear, then as F2.
void CaseSearch(bool sensitive) {
  if (sensitive)
    ClearFlags(Mode::SearchCase);
  else
    SetFlags(Mode::SearchCase);
  ToggleSetting(Mode::SearchCase);
  NewSearch();
}

// Both directions go round the file's ends once.
void SearchAgain(uint16_t forward) {
  searchForward = forward;
  FindText(1);
}

void Redraw() {
  DrawFileFrame();
  DrawFilePage();
}

void ShowDecodeNote() {
  if (decodeNote[0] == 0) return;
  ShowMessage(decodeNote, 0, kCentre | kHold);
  decodeNote[0] = 0;
}

// End while more comes on standard input: the end of what has arrived, and the view says so.
void EndOfWhatCame() {
  GoToEnd(0, 0);
  if (!inputEndTaken) ShowMessage("End of what has arrived; more is coming", 0, kCentre | kHold);
}

// Without a regular-expression engine in the build the mode is refused, and says why.
void ToggleRegex() {
  if (!IsSet(Mode::RegexSearch) && !RegexAvailable()) {
    ShowMessage("Regular expressions are not available in this build", 0, kCentre | kHold);
    return;
  }
  ToggleSetting(Mode::RegexSearch);
}

// 0 when the file is to be left.
int Follow() {
  switch (FollowFile(&pendingKey)) {
    case 1:
      keyPending = true;
      break;
    case 2:
      ClearFlags(Mode::WildcardSequence);
      SetFlags(Mode::DirectoryMode);
      return 0;
    default:
      if (IsSet(Mode::MessageShown)) ClearMessage(0);
  }
  return 1;
}

int BackToDirectory() {
  ClearFlags(Mode::WildcardSequence);
  SetFlags(Mode::DirectoryMode);
  return 0;
}

void AfterOutside(int rc) {
  if (rc == 0)
    Redraw();
  else
    ShowMessage(pendingMessage, 0, kCentre | kHold | kEmpty);
}

constexpr uint16_t kPlain = 0, kShift = kShiftShift, kAlt = kShiftAlt;

// clang-format off
const Binding kBindings[] = {
    {Scan::Down,      kPlain, [] { return LineDown(0), 0; },                         kStay},
    {Scan::Up,        kPlain, [] { return LineUp(0), 0; },                           kStay},
    {Scan::PgDn,      kPlain, [] { return PageDown(0), 0; },                         kStay},
    {Scan::PgUp,      kPlain, [] { return PageUp(0), 0; },                           kStay},
    {Scan::Home,      kPlain, [] { return GoToStart(0, 0), 0; },                     kStay},
    {Scan::End,       kPlain, [] { return EndOfWhatCame(), 0; },                     kStay},
    {Scan::Right,     kPlain, [] { return ScrollRight(0), 0; },                      kStay},
    {Scan::Left,      kPlain, [] { return ScrollLeft(0), 0; },                       kStay},
    {Scan::G,         kPlain, [] { return GoToLine(0), 0; },                         kStay},
    {Scan::F2,        kPlain, [] { return NewSearch(), 0; },                         kStay},
    {Scan::Slash,     kPlain, [] { return CaseSearch(true), 0; },                    kStay},
    {Scan::Backslash, kPlain, [] { return CaseSearch(false), 0; },                   kStay},
    {Scan::F3,        kShift, [] { return SearchAgain(0), 0; },                      kStay},
    {Scan::F3,        kPlain, [] { return SearchAgain(1), 0; },                      kStay},
    {Scan::F,         kPlain, Follow,                                                kLeaveIfDone},
    {Scan::F1,        kPlain, [] { return helpPages(HelpPage::File), Redraw(), 0; },  kStay},
    {Scan::P,         kPlain, NewFileSpec,                                           kLeaveIfDone},
    {Scan::Q,         kPlain, [] { return SetFlags(Mode::DirectoryMode), 0; },       kLeave},
    {Scan::Esc,       kPlain, BackToDirectory,                                       kLeave},
    {Scan::Enter,     kPlain, BackToDirectory,                                       kLeave},
    {Scan::EnterAlt,  kPlain, BackToDirectory,                                       kLeave},
    {Scan::F10,       kPlain, [] { return SetFlags(Mode::Quit), 0; },                kLeave},
    {Scan::Left,      kAlt,   [] { return ScrollToColumn1(0), 0; },                  kStay},
    {Scan::B,         kAlt,   [] { return ToggleSetting(Mode::Beep), 0; },           kStay},
    {Scan::C,         kAlt,   [] { return ToggleSetting(Mode::SearchCase), 0; },     kStay},
    {Scan::H,         kAlt,   [] { return ToggleHex(), 0; },                         kStay},
    {Scan::W,         kAlt,   [] { return ToggleWrap(), 0; },                        kStay},
    {Scan::T,         kAlt,   [] { return ToggleTabs(), 0; },                        kStay},
    {Scan::R,         kAlt,   [] { return ToggleRegex(), 0; },                       kStay},
    {Scan::U,         kAlt,   [] { return ToggleUtf8Text(), 0; },                    kStay},
    {Scan::E,         kAlt,   [] { return ToggleSgrColours(), 0; },                  kStay},
    {Scan::Z,         kAlt,   [] { return ToggleRawBytes(), 0; },                    kStay},
    {Scan::O,         kAlt,   [] { return AfterOutside(ShellToPrompt()), 0; },       kStay},
    {Scan::V,         kAlt,   [] { return AfterOutside(ChangeVideoMode(0, 0)), 0; }, kStay},
};
// clang-format on

// The first binding that matches: Shift+F3 stands before F3.
const Binding* FindBinding(const KeyEvent& key) {
  for (const Binding& b : kBindings)
    if (b.scan == key.scan && (b.shift & kShiftAlt) == (key.shift & kShiftAlt) &&
        (b.shift & key.shift) == b.shift)
      return &b;
  return nullptr;
}
}  // namespace

int FileCommandLoop() {
  keyPending = false;
  // What grew before the first wait (a small file decoded whole) is taken at once.
  if (!inputEndTaken) WakeKeyWait();
  ShowDecodeNote();
  for (;;) {
    if (TakeReadFailure()) return kEndsProgram;
    KeyEvent key{};
    if (keyPending) {
      key = pendingKey;
    } else if (!inputEndTaken) {
      if (WaitForKeyOrWake(&key, kWaitForever, true) != 0) {
        if (TakeInputArrival()) {
          if (inputEndTaken) SetFlags(Mode::FileFirstDraw);  // the status row loses its note
          DrawFilePage();
          if (IsSet(Mode::MessageShown))
            if (RedrawFn overlay = CurrentOverlayRedraw()) overlay();
        }
        ShowDecodeNote();
        continue;
      }
    } else {
      WaitForKey(&key, false, true);
    }
    keyPending = false;
    if (key.mouse != Mouse::None) {
      if (IsSet(Mode::MessageShown) && key.mouse != Mouse::Drag) ClearMessage(0);
      KeyEvent asKey{};
      if (!FileMouse(key, &asKey)) continue;
      asKey.time = key.time;
      key = asKey;
    }
    // A drawing while the key was awaited (the clear of a held message) may have failed to read.
    if (TakeReadFailure()) return kEndsProgram;
    if (key.scan == 0) continue;
    if (IsSet(Mode::MessageShown)) {
      ClearMessage(0);
      if (key.scan == Scan::Esc || key.scan == Scan::Enter || key.scan == Scan::EnterAlt) continue;
    }
    if (highlightLen != 0) ClearFoundHighlight();
    const Binding* b = FindBinding(key);
    if (!b) {
      InvalidKeyBeep();
      continue;
    }
    int rc = b->action();
    // The search's mapping of the file goes once its result shows, not before (its unmapping
    // takes a few ms a GiB): the file's pages would stay counted as the program's meanwhile.
    ReleaseSearchMapping();
    // Following may leave after a failure of its own, when the file could not be opened again.
    if (b->after == kLeave || (b->after == kLeaveIfDone && rc == 0))
      return TakeReadFailure() ? kEndsProgram : 0;
  }
}
