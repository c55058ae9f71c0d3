// The File Screen's key loop and the commands it binds.
#include "filescreen/filescreen.h"
#include "filescreen/view.h"
#include "frame/help.h"
#include "frame/state.h"
#include "layer/keyboard.h"
#include "layer/screen.h"
#include "services/common.h"
#include "services/message.h"
#include "services/status.h"

uint16_t highlightCol = 0, highlightLen = 0;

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
  ViewPosition kept = SaveView();
  for (int i = 0; i < listRows; ++i)
    if (LineDown(1) != 0) {
      RestoreView(kept);  // a page down is made whole or not at all
      return;
    }
  if (mode == 0) DrawFilePage();
}

void PageUp(int mode) {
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
  RedrawOptionLetters();
  DrawFilePage();
}

namespace {
enum class After { Stay, Leave };

void NewSearch() {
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

void Redraw() {
  DrawFileFrame();
  DrawFilePage();
}

After Plain(uint8_t scan) {
  switch (scan) {
    case Scan::Down: LineDown(0); break;
    case Scan::Up: LineUp(0); break;
    case Scan::PgDn: PageDown(0); break;
    case Scan::PgUp: PageUp(0); break;
    case Scan::Home: GoToStart(0, 0); break;
    case Scan::End: GoToEnd(0, 0); break;
    case Scan::Right: ScrollRight(0); break;
    case Scan::Left: ScrollLeft(0); break;
    case Scan::G: GoToLine(0); break;
    case Scan::F2: NewSearch(); break;
    case Scan::Slash:
      ClearFlags(Mode::SearchCase);
      ToggleSetting(Mode::SearchCase);
      NewSearch();
      break;
    case Scan::Backslash:
      SetFlags(Mode::SearchCase);
      ToggleSetting(Mode::SearchCase);
      NewSearch();
      break;
    case Scan::F3:
      searchForward = 1;
      FindText();
      break;
    case Scan::F1:
      ShowHelp(HelpPage::File);
      Redraw();
      break;
    case Scan::P:
      if (NewFileSpec() == 0) return After::Leave;
      break;
    case Scan::Q: SetFlags(Mode::DirectoryMode); return After::Leave;
    case Scan::Esc:
    case Scan::Enter:
    case Scan::EnterAlt:
      ClearFlags(Mode::WildcardSequence);
      SetFlags(Mode::DirectoryMode);
      return After::Leave;
    case Scan::F10: SetFlags(Mode::Quit); return After::Leave;
    default: InvalidKeyBeep();
  }
  return After::Stay;
}

void AfterOutside(int rc) {
  if (rc == 0)
    Redraw();
  else
    ShowMessage(pendingMessage, 0, kCentre | kHold | kEmpty);
}

After WithAlt(uint8_t scan) {
  switch (scan) {
    case Scan::Left: ScrollToColumn1(0); break;
    case Scan::B: ToggleSetting(Mode::Beep); break;
    case Scan::C: ToggleSetting(Mode::SearchCase); break;
    case Scan::H: ToggleHex(); break;
    case Scan::W: ToggleWrap(); break;
    case Scan::T: ToggleTabs(); break;
    case Scan::U:
      ToggleUtf8Text();
      break;
    case Scan::O: AfterOutside(ShellToPrompt()); break;
    case Scan::V: AfterOutside(ChangeVideoMode(0, 0)); break;
    default: InvalidKeyBeep();
  }
  return After::Stay;
}
}  // namespace

int FileCommandLoop() {
  for (;;) {
    KeyEvent key{};
    WaitForKey(&key);
    if (key.scan == 0) continue;
    if (IsSet(Mode::MessageShown)) {
      ClearMessage(0);
      if (key.scan == Scan::Esc || key.scan == Scan::Enter || key.scan == Scan::EnterAlt) continue;
    }
    if (highlightLen != 0) {
      FillAttr(textColor, highlightLen, 2, highlightCol);
      highlightLen = 0;
    }
    After after = (key.shift & kShiftAlt) ? WithAlt(key.scan) : Plain(key.scan);
    if (after == After::Leave) return 0;
  }
}
