// The help pages: the options page shared by both screens, then the key page of the screen.
#include "frame/help.h"

#include <cstring>

#include "layer/keyboard.h"
#include "layer/platform.h"
#include "layer/screen.h"
#include "layer/system.h"
#include "layer/text.h"
#include "services/message.h"
#include "services/redraw.h"
#include "state/state.h"

namespace {
// A page ends with the line that begins with "%". The title's 0xEC characters are CP437 bytes.
const char* const kOptionsPage[] = {
    "  \xEC VANTREX v1.00 - An Win32 Fullscreen Directory/File Viewing Program \xEC",
    "",
    "           Syntax:  VANTREX [options] [[d:][dir][file]]  (wildcards valid)",
    "  OPTIONS",
    "  /1bf    Border b/f colors (0-F)",
    "  /2bf    Text b/f colors (0-F)         /Pn     Msg clear pause seconds (0-9)",
    "  /3bf    Marked text b/f colors (0-F)  /S[+-]  Case sensitive search",
    "  /B[+-]  Beep mode                     /Tn     Tab & LR scroll size (0-8)",
    "  /Dn     Number of dir columns (1-5)   /V[c,]r Number of video cols,rows",
    "  /F[+-]  IFS directory view mode       /W[+-]  Line wrap",
    "  /I[+-]  Directory history             /Yn     Locate mode seconds (0-9);",
    "  /L[+-]  Loop directory menu           /Z[+-]  Locate mode case sensitivity",
    "  /An     Archive list file action - K=keep, D=delete, P=prompt",
    "",
    "  /Cext~pgm[~op1~optn~]  ext  = Arc extension, pgm = Arc pgm, opts = Arc options",
    "  /Efile[~op1~optn~]     file = Text editor filespec, default is EDIT.COM",
    "                         opts = Text editor options",
    "  /K[k|K][f|F][e|F][s|S][d|D][t|T][a|A]  Directory menu sort keys",
    "  /Xn      Execute program type     - 0=Let pgm decide, 1=Full-screen, ",
    "                                      2=Windowed, 8=Same as VANTREX",
    "  Any option may also be set in the VANTREXFLAGS environment variable.",
    "",
    "  (Press a key to continue)",
    "%",
};

const char* const kDirectoryPage[] = {
    "                    VANTREX v1.00 - Directory Screen Help",
    "",
    "  Arrows    Move entry lightbar           S       Sort directory menu",
    "  Pgup/pgdn Go to prev/next page          T       Change entry's attributes",
    "  Home/end  Go to first/last entry        X       Execute entry",
    "  Enter     View file or enter directory  Ins     Mark entry",
    "  Esc       Prev dir or clear locate str  Del     Unmark entry",
    "  F1        Help                          a-Ins   Mark all entries",
    "  F2        Enter/exit entry locate mode  a-Del   Unmark all entries",
    "  F10       End program                   Space   Toggle mark of entry and move",
    "  A         List archive file entry       c-Space Toggle mark of all entries",
    "  1-5 (alt) Number of directory columns   a-A     Change archive list action",
    "  C         Copy entry (to LPTn to print) a-B     Beep on/off",
    "  D         Delete entry                  a-C     Locate mode case sense on/off",
    "  E         Edit entry                    a-F     FAT-IFS dir screen toggle",
    "  K         Make new directory            a-I     Directory history on/off",
    "  M         Move entry                    a-L     Loop dir list on/off",
    "  R         Rename entry                  a-O     Shell to command prompt",
    "  O         Touch entry                   a-R     Re-read directory",
    "  P         New file, dir or wildcard     a-V     Change video mode",
    "  ",
    "  ",
    "  ",
    "  ",
    "  ",
    "  (Press a key to continue)",
    "",
    "%",
};

const char* const kFilePage[] = {
    "                       VANTREX v1.00 - File Screen Help",
    "",
    "  Arrows    Up/down/right/left            G    Go to line number or offset",
    "  a-left    Go to column 1                P    New file, dir or wildcard",
    "  Pgup/pgdn Full screen up/down           Q    Quit to next wildcard file",
    "  Home/end  Top/bottom of file            a-B  Beep on/off",
    "  Esc/Enter Exit file                     a-C  Search case sense on/off",
    "  F1        Help                          a-H  Hex display on/off",
    "  F2        Search for text string        a-O  Shell to OS/2 prompt",
    "  F3        Search for text string again  a-T  Tabs on/off",
    "  F10       End program                   a-V  Change video mode",
    "  /         Case-sensitive search         a-W  Line wrapping on/off",
    "  \\         Case-insensitive search ",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "  (Press a key to continue)",
    "",
    "%",
};

// The options are written with the platform's switch character: a "/" that starts a word and is
// followed by the option letter. "b/f" and "Directory/File" are not options.
void WithSwitchCharacter(const char* line, char* out, size_t size) {
  CopyText(out, size, line);
  for (size_t i = 0; out[i]; ++i)
    if (out[i] == '/' && (i == 0 || out[i - 1] == ' ') && out[i + 1] && out[i + 1] != ' ')
      out[i] = SwitchCharacter();
}

void DrawPage(const char* const* lines) {
  for (int row = 0; row < screenRows; ++row) {
    uint8_t* cells = screenImage + row * kImageRowBytes;
    uint8_t attr = row == 0 ? borderColor : textColor;
    for (int col = 0; col < screenCols; ++col) {
      cells[col * 2] = ' ';
      cells[col * 2 + 1] = attr;
    }
  }
  bool ended = false;
  for (int row = 0; row < screenRows && !ended; ++row) {
    if (lines[row][0] == '%') {
      ended = true;
      break;
    }
    char text[96];
    WithSwitchCharacter(lines[row], text, sizeof text);
    uint8_t* cells = screenImage + row * kImageRowBytes;
    for (int col = 0; col < screenCols && text[col]; ++col) cells[col * 2] = uint8_t(text[col]);
  }
  ShowScreenImage(0, screenBytes);
}

// The key is not looked at, but an Alt+O must not leave the keyboard thread waiting for a shell
// that no help page starts.
void WaitForAnyKey(const char* const* lines) {
  KeyEvent key{};
  for (;;) {
    AwaitKeyEvent(&key);
    if (!TakeResizeRequest()) break;
    HandleResize();
    DrawPage(lines);
  }
  if (key.scan == Scan::O && (key.shift & kShiftAlt)) PostEvent(shellDoneEvent);
}

void RunKeyPage(const char* const* lines) {
  DrawPage(lines);
  WaitForAnyKey(lines);
}
}  // namespace

void ShowDirectoryHelpPage() { RunKeyPage(kDirectoryPage); }
void ShowFileHelpPage() { RunKeyPage(kFilePage); }

void ShowHelp(HelpPage keyPage) {
  // A held message would otherwise be cleared by its timer right over the help page.
  if (IsSet(Mode::MessageShown)) ClearMessage(1);
  SetFlags(Mode::HelpShown);
  EnterMutex(fileMutex, kWaitForever);
  LeaveMutex(screenMutex);
  SetCursorState(-1);
  // The page's own drawing replaces the screen's redraw while it is up.
  RedrawFn previous = SetScreenRedraw(nullptr);
  DrawPage(kOptionsPage);
  WaitForAnyKey(kOptionsPage);
  if (keyPage == HelpPage::Directory)
    ShowDirectoryHelpPage();
  else
    ShowFileHelpPage();
  SetScreenRedraw(previous);
  LeaveMutex(fileMutex);
  EnterMutex(screenMutex, kWaitForever);
  ClearFlags(Mode::HelpShown);
}

void WriteHelpText() {
  for (int i = 2; kOptionsPage[i][0] != '%'; ++i) {
    if (strstr(kOptionsPage[i], "(Press a key")) continue;
    char text[100];
    WithSwitchCharacter(kOptionsPage[i], text, sizeof text - 1);
    AppendText(text, "\n");
    WriteStandardOutput(text);
  }
}
