// The Directory Screen: its loop, the layout and the key bindings.
#include <cstring>

#include "dirscreen/dirinternal.h"
#include "layer/system.h"
#include "layer/text.h"
#include "services/common.h"
#include "services/message.h"
#include "services/paths.h"
#include "services/redraw.h"
#include "services/status.h"
#include "state/state.h"

EntryOperations entryOperations{};

namespace {
constexpr uint32_t kRebuildBits =
    Mode::EnterDirectory | Mode::HistoryReread | Mode::Reread | Mode::WildcardSequence | Mode::Quit;

bool KeepListing() {
  return !IsSet(kRebuildBits) && IsSet(Mode::DirectoryMode);
}

void RewriteOptionRow() {
  StampOptionLetters();
  DrawKeyBarRow(0);
}

// What follows a command: go on with the next key, or end the dispatch so that the screen is
// rebuilt, always or only when the command reports done (0).
enum After { kStay, kRebuild, kRebuildWhenDone };

struct Binding {
  uint8_t scan;
  uint16_t shift;  // kShiftAlt, kShiftCtrl or 0, matched exactly
  int (*action)(const KeyEvent& key);
  After after;
  // Acts on entries of the listing (or in its directory): runs only there.
  bool inListing = false;
};

int Move(void (*move)()) {
  move();
  return 0;
}

int Switch(uint32_t bit) {
  ToggleFlags(bit);
  RewriteOptionRow();
  return 0;
}

int Layout(const KeyEvent& key) {
  SetLayout(key.scan - 1);
  return 0;
}

using K = const KeyEvent&;
constexpr uint16_t kPlain = 0, kAlt = kShiftAlt, kCtrl = kShiftCtrl;

const Binding kBindings[] = {
    {Scan::Up, kPlain, [](K) { return Move(PrevEntry); }, kStay},
    {Scan::Down, kPlain, [](K) { return Move(NextEntry); }, kStay},
    {Scan::Left, kPlain, [](K) { return Move(LeftColumn); }, kStay},
    {Scan::Right, kPlain, [](K) { return Move(RightColumn); }, kStay},
    {Scan::PgUp, kPlain, [](K) { return Move(PrevPage); }, kStay},
    {Scan::PgDn, kPlain, [](K) { return Move(NextPage); }, kStay},
    {Scan::Home, kPlain, [](K) { return Move(FirstEntry); }, kStay},
    {Scan::End, kPlain, [](K) { return Move(LastEntry); }, kStay},
    {Scan::Enter, kPlain, [](K) { return LeaveLocateMode(), EnterEntry(); }, kRebuildWhenDone,
     true},
    {Scan::EnterAlt, kPlain, [](K) { return LeaveLocateMode(), EnterEntry(); }, kRebuildWhenDone,
     true},
    {Scan::Esc, kPlain, [](K) { return HistoryBack(); }, kRebuildWhenDone},
    {Scan::F1, kPlain, [](K) { return helpPages(HelpPage::Directory), 0; }, kRebuild},
    {Scan::F2, kPlain,
     [](K) { return IsSet(Mode::LocateMode) ? LeaveLocateMode() : EnterLocateMode(), 0; }, kStay},
    {Scan::F10, kPlain, [](K) { return SetFlags(Mode::Quit), 0; }, kRebuild},
    {0x02, kPlain, Layout, kRebuild},
    {0x03, kPlain, Layout, kRebuild},
    {0x04, kPlain, Layout, kRebuild},
    {0x05, kPlain, Layout, kRebuild},
    {0x06, kPlain, Layout, kRebuild},
    {0x02, kAlt, Layout, kRebuild},
    {0x03, kAlt, Layout, kRebuild},
    {0x04, kAlt, Layout, kRebuild},
    {0x05, kAlt, Layout, kRebuild},
    {0x06, kAlt, Layout, kRebuild},
    {Scan::A, kPlain, [](K) { return entryOperations.listArchive(); }, kRebuildWhenDone, true},
    {Scan::C, kPlain, [](K) { return entryOperations.copy(); }, kRebuildWhenDone, true},
    {Scan::D, kPlain, [](K) { return entryOperations.remove(); }, kRebuildWhenDone, true},
    {Scan::E, kPlain, [](K) { return entryOperations.edit(); }, kRebuildWhenDone, true},
    {Scan::K, kPlain, [](K) { return entryOperations.makeDirectory(); }, kRebuildWhenDone, true},
    {Scan::M, kPlain, [](K) { return entryOperations.move(); }, kRebuildWhenDone, true},
    {Scan::O, kPlain, [](K) { return entryOperations.touch(); }, kRebuildWhenDone, true},
    {Scan::P, kPlain, [](K) { return NewFileSpec(); }, kRebuildWhenDone, true},
    {Scan::R, kPlain, [](K) { return entryOperations.rename(); }, kRebuildWhenDone, true},
    {Scan::S, kPlain, [](K) { return AskSortKeys(), 0; }, kStay},
    {Scan::T, kPlain, [](K) { return entryOperations.attributes(); }, kRebuildWhenDone, true},
    {Scan::X, kPlain, [](K) { return entryOperations.execute(); }, kRebuildWhenDone, true},
    {Scan::Ins, kPlain, [](K) { return MarkCurrent(1, true), 0; }, kStay},
    {Scan::Del, kPlain, [](K) { return MarkCurrent(0, true), 0; }, kStay},
    {Scan::Space, kPlain,
     [](K) {
       if (MarkCurrent(2, true) == 0) NextEntry();
       return 0;
     },
     kStay},
    {Scan::Space, kCtrl, [](K) { return MarkAll(2), 0; }, kStay},
    {Scan::A, kAlt,
     [](K) {
       archiveAction = archiveAction == 'D' ? 'K' : archiveAction == 'K' ? 'P' : 'D';
       RewriteOptionRow();
       return 0;
     },
     kStay},
    {Scan::B, kAlt, [](K) { return Switch(Mode::Beep); }, kStay},
    {Scan::C, kAlt, [](K) { return Switch(Mode::LocateCase); }, kStay},
    // In the FAT view either way on a FAT drive: nothing to rebuild there.
    {Scan::F, kAlt, [](K) { return Switch(Mode::FatViewOnIfs), IsSet(Mode::FatDrive) ? 1 : 0; },
     kRebuildWhenDone},
    {Scan::I, kAlt, [](K) { return SwitchHistory(), 0; }, kStay},
    {Scan::L, kAlt, [](K) { return Switch(Mode::LoopList); }, kStay},
    {Scan::O, kAlt, [](K) { return ShellToPrompt(); }, kRebuildWhenDone, true},
    {Scan::R, kAlt, [](K) { return SetFlags(Mode::Reread), 0; }, kRebuild},
    {Scan::V, kAlt,
     [](K) {
       int rc = ChangeVideoMode(0, 0);
       if (rc != 0 && rc != 1) ShowMessage(pendingMessage, 0, kCentre | kHold | kEmpty);
       return rc;
     },
     kRebuildWhenDone},
    {Scan::Ins, kAlt, [](K) { return MarkAll(1), 0; }, kStay},
    {Scan::Del, kAlt, [](K) { return MarkAll(0), 0; }, kStay},
};

const Binding* FindBinding(const KeyEvent& key) {
  uint16_t shift = key.shift & (kShiftAlt | kShiftCtrl);
  for (const Binding& b : kBindings)
    if (b.scan == key.scan && b.shift == shift) return &b;
  return nullptr;
}

// A refused key. After Alt+O the keyboard thread waits until a shell has run; when no shell
// is started it must be let go here.
void Refuse(const KeyEvent& key) {
  if ((key.shift & kShiftAlt) && key.scan == Scan::O) PostEvent(shellDoneEvent);
  InvalidKeyBeep();
}

// Locate mode takes the typing keys and lets the moves, Enter and the switches through.
enum Filter { kToLocate, kToBindings, kRefused };

Filter LocateFilter(const KeyEvent& key) {
  bool alt = key.shift & kShiftAlt, ctrl = key.shift & kShiftCtrl;
  if (!alt && !ctrl) {
    bool typing = key.scan >= 1 && key.scan <= 57 && key.scan != Scan::Enter &&
                  key.scan != Scan::Tab && key.scan != 0x37 && key.scan != 0x2A && key.scan != 0x36;
    if (typing || key.scan == Scan::F3 || key.scan == Scan::Del) return kToLocate;
    switch (key.scan) {
      case Scan::F2:
      case Scan::Home:
      case Scan::End:
      case Scan::Up:
      case Scan::Down:
      case Scan::Left:
      case Scan::Right:
      case Scan::PgUp:
      case Scan::PgDn:
      case Scan::Enter:
      case Scan::EnterAlt:
        return kToBindings;
      default:
        return kRefused;
    }
  }
  if (alt && !ctrl) {
    switch (key.scan) {
      case 0x02:
      case 0x03:
      case 0x04:
      case 0x05:
      case 0x06:
      case Scan::A:
      case Scan::B:
      case Scan::C:
      case Scan::F:
      case Scan::I:
      case Scan::L:
        return kToBindings;
      default:
        return kRefused;
    }
  }
  return kRefused;
}
}  // namespace

void SetLayout(int columns) {
  if (columns < 1) columns = 1;
  if (columns > 5) columns = 5;
  static const int kFatWidths[5] = {43, 40, 27, 20, 16};
  dirColumns = uint16_t(columns);
  bool fat = FatViewInForce();
  effColumns = fat ? columns : 1;
  columnWidth = fat ? kFatWidths[columns - 1] + FatNameExtra(columns) : screenCols + 1;
  perPage = int32_t(listRows) * effColumns;
  if (perPage < 1) perPage = 1;
  if (currentIndex < 1) currentIndex = 1;
  pageIndex = currentIndex / perPage;
  if (currentIndex % perPage == 0) --pageIndex;
  pageTop = EntryAt(pageIndex * perPage + 1);
  if (!pageTop) pageTop = listHead;
  pagePos = currentIndex - pageIndex * perPage;
}

int DispatchDirectoryKey() {
  for (;;) {
    KeyEvent key{};
    // Pasted text is taken only as the locate string; anywhere else it is no command.
    WaitForKey(&key, IsSet(Mode::LocateMode), true);
    if (key.mouse != Mouse::None) {
      if (IsSet(Mode::MessageShown) && key.mouse != Mouse::Drag) ClearMessage(0);
      KeyEvent asKey{};
      if (!DirectoryMouse(key, &asKey)) continue;
      asKey.time = key.time;
      key = asKey;
    }
    if (key.paste) {
      if (!IsSet(Mode::LocateMode)) {  // the locate time-out ended it meanwhile
        RefusePaste(key);
        continue;
      }
      if (IsSet(Mode::MessageShown)) ClearMessage(0);
      LocateKey(key);
      continue;
    }
    if (IsSet(Mode::MessageShown)) {
      ClearMessage(0);
      if (key.scan == Scan::Esc && !(key.shift & (kShiftAlt | kShiftCtrl))) continue;
    }
    if (key.scan == 0) continue;
    if (IsSet(Mode::LocateMode)) {
      Filter f = LocateFilter(key);
      if (f == kToLocate) {
        LocateKey(key);
        continue;
      }
      if (f == kRefused) {
        Refuse(key);
        continue;
      }
    }
    const Binding* b = FindBinding(key);
    if (!b) {
      Refuse(key);
      continue;
    }
    if (b->inListing && ReturnToListing() != 0) {
      if ((key.shift & kShiftAlt) && key.scan == Scan::O) PostEvent(shellDoneEvent);
      ShowMessage(pendingMessage, 0, kCentre | kHold | kEmpty);
      continue;
    }
    int rc = b->action(key);
    if (rc == kEndsProgram) return 1;
    // A batch stopped part way has changed entries already (Reread): the listing is read again
    // rather than left showing them as they were.
    if (b->after == kRebuild || (b->after == kRebuildWhenDone && (rc == 0 || IsSet(Mode::Reread))))
      return 0;
  }
}

// A directory may be entered but not read (search permission without read permission). Ending
// the program there, as for a listing that cannot be read at all, would lose the user's place:
// step back out to the directory before it in the history, or its parent, and show why. At the
// root there is nowhere to go and the failure ends the program.
static bool StepOutOfUnreadable() {
  char message[kMessageSize];
  CopyText(message, pendingMessage);
  char target[kPathSize];
  if (HistoryPop(false) == 0) {
    CopyText(target, historyTop->path);
  } else if (strcmp(curDir, "\\") != 0) {
    FormatText(target, sizeof target, "%s%s\\..", curDrive, curDir);
  } else {
    return false;
  }
  if (DosSetCurrentDir(target) != 0 || PinCurrentDirectory() != 0) return false;
  RebuildTarget(false);
  CopyText(pendingMessage, message);
  SetFlags(Mode::EnterDirectory);
  return true;
}

namespace {
void RedrawDirectoryScreen() {
  // Before the first listing (or between two) there is nothing to draw yet; the next reading
  // draws at the new size.
  if (!listHead) return;
  SetLayout(dirColumns);
  DrawKeyBar();
  DrawPage();
  DrawLightBar();
}

void RedrawDirectoryPage() {
  DrawPage();
  DrawLightBar();
}

int ListDirectories() {
  while (IsSet(Mode::DirectoryMode) && !IsSet(Mode::WildcardSequence | Mode::Quit)) {
    if (IsSet(Mode::EnterDirectory) && HistoryPush(curDrive, curDir) != 0) return 1;
    if (ReadDirectory() != 0) {
      FreeListing();
      if (StepOutOfUnreadable()) continue;
      return 1;
    }
    do {
      SetLayout(dirColumns);
      RebuildTarget(false);
      DrawKeyBar();
      DrawPage();
      DrawLightBar();
      ClearFlags(Mode::EnterDirectory | Mode::HistoryReread | Mode::Reread);
      if (DispatchDirectoryKey() != 0) return 1;
    } while (KeepListing());
    FreeListing();
  }
  return 0;
}
}  // namespace

int DirectoryScreen() {
  RedrawFn previousScreen = SetScreenRedraw(RedrawDirectoryScreen);
  void (*previousBeneath)() = redrawBeneathMessage;
  redrawBeneathMessage = RedrawDirectoryPage;
  int rc = ListDirectories();
  redrawBeneathMessage = previousBeneath;
  SetScreenRedraw(previousScreen);
  return rc;
}
