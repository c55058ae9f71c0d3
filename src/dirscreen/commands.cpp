// The Directory Screen: its loop, the layout and the key bindings.
#include "dirscreen/dirinternal.h"
#include "frame/help.h"
#include "frame/state.h"
#include "layer/system.h"
#include "operations/operations.h"
#include "services/common.h"
#include "services/message.h"
#include "services/paths.h"
#include "services/status.h"

namespace {
constexpr uint32_t kRebuildBits = Mode::EnterDirectory | Mode::HistoryReread | Mode::Reread |
                                  Mode::WildcardSequence | Mode::Quit;

bool KeepListing() { return !IsSet(kRebuildBits) && IsSet(Mode::DirectoryMode); }

void RewriteOptionRow() {
  StampOptionLetters();
  DrawKeyBarRow(0);
}

// The result of one key: go on waiting, or end the dispatch so that the screen is rebuilt.
enum Next { kStay, kRebuild };

Next Done(int rc) { return rc == 0 ? kRebuild : kStay; }

Next Batch(BatchKind kind, int (*single)()) {
  return Done(markedCount > 0 ? ProcessMarkedEntries(kind) : single());
}

Next PlainKey(const KeyEvent& key) {
  switch (key.scan) {
    case Scan::Up: PrevEntry(); return kStay;
    case Scan::Down: NextEntry(); return kStay;
    case Scan::Left: LeftColumn(); return kStay;
    case Scan::Right: RightColumn(); return kStay;
    case Scan::PgUp: PrevPage(); return kStay;
    case Scan::PgDn: NextPage(); return kStay;
    case Scan::Home: FirstEntry(); return kStay;
    case Scan::End: LastEntry(); return kStay;
    case Scan::Enter:
    case Scan::EnterAlt:
      LeaveLocateMode();
      return Done(EnterEntry());
    case Scan::Esc: return Done(HistoryBack());
    case Scan::F1: ShowHelp(HelpPage::Directory); return kRebuild;
    case Scan::F2:
      IsSet(Mode::LocateMode) ? LeaveLocateMode() : EnterLocateMode();
      return kStay;
    case Scan::F10: SetFlags(Mode::Quit); return kRebuild;
    case 0x02: case 0x03: case 0x04: case 0x05: case 0x06:
      SetLayout(key.scan - 1);
      return kRebuild;
    case Scan::A: return Done(ListArchive());
    case Scan::C:
      return Batch(kBatchCopy, [] { return CopyEntry(nullptr, nullptr, 0); });
    case Scan::D:
      return Batch(kBatchDelete, [] { return DeleteEntry(nullptr, 0); });
    case Scan::E: return Done(EditEntry());
    case Scan::K: return Done(MakeDirectory());
    case Scan::M:
      return Batch(kBatchMove, [] { return MoveEntry(nullptr, nullptr); });
    case Scan::O:
      return Batch(kBatchTouch, [] { return TouchEntry(nullptr, nullptr, nullptr, 0); });
    case Scan::P: return Done(NewFileSpec());
    case Scan::R: return Done(RenameEntry());
    case Scan::S: AskSortKeys(); return kStay;
    case Scan::T:
      return Batch(kBatchAttributes, [] { return ChangeAttributes(nullptr, nullptr, 0); });
    case Scan::X: return Done(ExecuteEntry());
    case Scan::Ins: MarkCurrent(1, true); return kStay;
    case Scan::Del: MarkCurrent(0, true); return kStay;
    case Scan::Space:
      if (MarkCurrent(2, true) == 0) NextEntry();
      return kStay;
    default: InvalidKeyBeep(); return kStay;
  }
}

Next AltKey(const KeyEvent& key) {
  switch (key.scan) {
    case 0x02: case 0x03: case 0x04: case 0x05: case 0x06:
      SetLayout(key.scan - 1);
      return kRebuild;
    case Scan::A:
      archiveAction = archiveAction == 'D' ? 'K' : archiveAction == 'K' ? 'P' : 'D';
      RewriteOptionRow();
      return kStay;
    case Scan::B: ToggleFlags(Mode::Beep); RewriteOptionRow(); return kStay;
    case Scan::C: ToggleFlags(Mode::LocateCase); RewriteOptionRow(); return kStay;
    case Scan::F:
      ToggleFlags(Mode::FatViewOnIfs);
      RewriteOptionRow();
      return IsSet(Mode::FatDrive) ? kStay : kRebuild;
    case Scan::I: SwitchHistory(); return kStay;
    case Scan::L: ToggleFlags(Mode::LoopList); RewriteOptionRow(); return kStay;
    case Scan::O: return Done(ShellToPrompt());
    case Scan::R: SetFlags(Mode::Reread); return kRebuild;
    case Scan::V: {
      int rc = ChangeVideoMode(0, 0);
      if (rc == 0) return kRebuild;
      if (rc != 1) ShowMessage(pendingMessage, 0, kCentre | kHold | kEmpty);
      return kStay;
    }
    case Scan::Ins: MarkAll(1); return kStay;
    case Scan::Del: MarkAll(0); return kStay;
    default: InvalidKeyBeep(); return kStay;
  }
}

// Locate mode takes the typing keys and lets the moves, Enter and the switches through.
enum Filter { kToLocate, kToBindings, kRefused };

Filter LocateFilter(const KeyEvent& key) {
  bool alt = key.shift & kShiftAlt, ctrl = key.shift & kShiftCtrl;
  if (!alt && !ctrl) {
    bool typing = key.scan >= 1 && key.scan <= 57 && key.scan != Scan::Enter &&
                  key.scan != Scan::Tab && key.scan != 0x37 && key.scan != 0x2A &&
                  key.scan != 0x36;
    if (typing || key.scan == Scan::F3 || key.scan == Scan::Del) return kToLocate;
    switch (key.scan) {
      case Scan::F2: case Scan::Home: case Scan::End: case Scan::Up: case Scan::Down:
      case Scan::Left: case Scan::Right: case Scan::PgUp: case Scan::PgDn: case Scan::Enter:
      case Scan::EnterAlt:
        return kToBindings;
      default:
        return kRefused;
    }
  }
  if (alt && !ctrl) {
    switch (key.scan) {
      case 0x02: case 0x03: case 0x04: case 0x05: case 0x06: case Scan::A: case Scan::B:
      case Scan::C: case Scan::F: case Scan::I: case Scan::L:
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
  columnWidth = fat ? kFatWidths[columns - 1] : screenCols + 1;
  perPage = int32_t(listRows) * effColumns;
  if (perPage < 1) perPage = 1;
  if (currentIndex < 1) currentIndex = 1;
  pageIndex = currentIndex / perPage;
  if (currentIndex % perPage == 0) --pageIndex;
  pageTop = EntryAt(pageIndex * perPage + 1);
  if (!pageTop) pageTop = listHead;
  pagePos = currentIndex - pageIndex * perPage;
}

void DispatchDirectoryKey() {
  for (;;) {
    KeyEvent key{};
    WaitForKey(&key);
    if (IsSet(Mode::MessageShown)) {
      ClearMessage(0);
      if (key.scan == Scan::Esc && !(key.shift & (kShiftAlt | kShiftCtrl))) continue;
    }
    if (key.scan == 0) continue;
    bool alt = key.shift & kShiftAlt, ctrl = key.shift & kShiftCtrl;
    if (IsSet(Mode::LocateMode)) {
      Filter f = LocateFilter(key);
      if (f == kToLocate) {
        LocateKey(key);
        continue;
      }
      if (f == kRefused) {
        // The keyboard thread waits after handing over Alt+O until a shell has run.
        if (alt && key.scan == Scan::O) PostEvent(shellDoneEvent);
        InvalidKeyBeep();
        continue;
      }
    }
    Next next;
    if (ctrl && !alt) {
      if (key.scan == Scan::Space)
        MarkAll(2);
      else
        InvalidKeyBeep();
      next = kStay;
    } else if (alt && !ctrl) {
      next = AltKey(key);
    } else if (!alt && !ctrl) {
      next = PlainKey(key);
    } else {
      if (key.scan == Scan::O) PostEvent(shellDoneEvent);
      InvalidKeyBeep();
      next = kStay;
    }
    if (next == kRebuild) return;
  }
}

int DirectoryScreen() {
  while (IsSet(Mode::DirectoryMode) && !IsSet(Mode::WildcardSequence | Mode::Quit)) {
    if (IsSet(Mode::EnterDirectory) && HistoryPush(curDrive, curDir) != 0) return 1;
    if (ReadDirectory() != 0) {
      FreeListing();
      return 1;
    }
    do {
      SetLayout(dirColumns);
      RebuildTarget(false);
      DrawKeyBar();
      DrawPage();
      DrawLightBar();
      ClearFlags(Mode::EnterDirectory | Mode::HistoryReread | Mode::Reread);
      DispatchDirectoryKey();
    } while (KeepListing());
    FreeListing();
  }
  return 0;
}
