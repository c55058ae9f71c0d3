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
    "  /1bf    Border b/f colors (0-F)       /R[+-]  Ask before replacing a file",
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

// On POSIX: the options with "-", the defaults and the environment as they are there.
const char* const kPosixOptionsPage[] = {
    "  \xEC VANTREX v1.00 - A Full-Screen Directory/File Viewer for Terminals \xEC",
    "",
    "      Syntax:  vantrex [options] [--] [[dir/][file]]   (wildcards valid)",
    "               vantrex --help | --version   cmd | vantrex [options] [-]",
    "  OPTIONS, each its own argument",
    "  -1bf    Border b/f colors (0-F)       -0[+-]  Hold each message a second",
    "  -2bf    Text b/f colors (0-F)         -Pn     Msg clear pause seconds (0-9)",
    "  -3bf    Marked text b/f colors (0-F)  -S[+-]  Case sensitive search",
    "  -B[+-]  Beep mode                     -Tn     Tab & LR scroll size (1-8)",
    "  -Dn     Number of dir columns (1-5)   -V[c,]r Number of video cols,rows",
    "  -F[+-]  IFS directory view mode       -W[+-]  Line wrap",
    "  -I[+-]  Directory history             -Yn     Locate mode seconds (0-9)",
    "  -L[+-]  Loop directory menu           -Z[+-]  Locate mode case sensitivity",
    "  -R[+-]  Ask before replacing a file   -G[+-]  File Screen colours (Alt+E)",
    "  -An     Archive list file action - K=keep, D=delete, P=prompt",
    "  -Cext~pgm[~op1~optn~]  ext  = Arc extension, pgm = Arc pgm, opts = Arc options",
    "  -Efile[~op1~optn~]     file = Text editor, default $VISUAL, $EDITOR, then vi",
    "  -K[k|K][f|F][e|E][s|S][d|D][t|T][a|A]  Directory menu sort keys",
    "  -M[+-]  Mouse on/off, -Mn rate unused -Xn     Program type (0,1,2,8), unused",
    "  --      End of the options            --help  --version  Print and exit",
    "  Environment: VANTREXFLAGS options, as on the command line; TMP, else TMPDIR,",
    "  the archive list files' directory (else /tmp); SHELL the shell",
    "  (else /bin/sh); VISUAL, EDITOR the editor; COMSPEC runs the shell's hint",
    "  (else /bin/sh); ESCDELAY how long Esc waits for a key sequence (50 ms).",
    "  (Press a key to continue)",
    "%",
};

// Rows of exactly two blanks are slots that DirectoryPage fills in; a row meant to stay blank is
// written "" instead. There are five slots: on POSIX four take the notes and the fifth the mouse
// line, so one more note there would push the mouse line off the page. The "%" row must stay last,
// as DrawPage finds the end of the page by it alone.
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

// "@mouse1" and "@mouse2" are placeholders that WithMouseNotes replaces, and it compares whole
// rows, so they must stand alone with no blanks around them.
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
    "  \\         Case-insensitive search       a-R  Regular expression search on/off",
    "  s-F3      Search backward again         F    Follow the file as it grows",
    "  Up/down   Earlier search texts at the search prompt",
    "                                          a-U  UTF-8 text on/off",
    "                                          a-Z  Compressed file's bytes/text",
    "                                          a-E  Colour escapes, overstrike on/off",
    "@mouse1",
    "@mouse2",
    "",
    "  (Press a key to continue)",
    "",
    "%",
};

// On POSIX the key page's empty rows tell what the system's own forms look like there.
const char* const kPosixDirectoryNotes[] = {
    "  Links: @name -> target (IFS view), @ before the size (FAT view); ! a link to",
    "  nothing. Enter on a link to a directory keeps the link's path, as cd does.",
    "  Drives: the mounted file systems, by their mount paths, the root first.",
    "  Paths as /a/b; a typed ~ or ~/ at the start is $HOME. NO_COLOR: no colours.",
};

// The mouse, on both key pages: what it does, how it is turned off, and how the terminal's own
// selection is still reached.
const char* const kMouseNotes[2][2] = {
    {"  Mouse: click, wheel (s-wheel: a page), scroll bar, key bar words; /M- off",
     "  In the console, select text with the menu's Mark while the mouse is on"},
    {"  Mouse: click, wheel (s-wheel: a page), scroll bar, key bar words; -M- off",
     "  With the mouse on, Shift+drag still selects text in xterm-like terminals"},
};

// Fills the caller's array with the rows of lines, putting the platform's two mouse notes in place
// of the placeholders. The array needs room for count pointers, and count must include the "%"
// row, or the result has no end mark. Only pointers are copied; the texts stay in the constant
// tables.
const char* const* WithMouseNotes(const char* const* lines, const char** page, size_t count) {
  const char* const* notes = kMouseNotes[platformDefaults.posixHelpPages ? 1 : 0];
  for (size_t i = 0; i < count; ++i)
    page[i] = strcmp(lines[i], "@mouse1") == 0   ? notes[0]
              : strcmp(lines[i], "@mouse2") == 0 ? notes[1]
                                                 : lines[i];
  return page;
}

// Builds the directory key page from kDirectoryPage by handing out its two-blank rows in order:
// first the POSIX notes, where they apply, then one mouse line. Slots left over keep their two
// blanks.
const char* const* DirectoryPage() {
  static const char* const kMouse[2] = {
      "  Mouse: click moves, double click enters, right click marks; /M- turns it off",
      "  Mouse: click moves, double click enters, right click marks; -M- turns it off"};
  const bool posix = platformDefaults.posixHelpPages;
  constexpr size_t kLines = sizeof kDirectoryPage / sizeof kDirectoryPage[0];
  // Static, because the returned pointer is used after this function ends, for as long as the page
  // is up and again after a resize. Each call refills the same array.
  static const char* page[kLines];
  constexpr size_t kNotes = sizeof kPosixDirectoryNotes / sizeof kPosixDirectoryNotes[0];
  // Starting at kNotes on Win32 makes the notes count as used up, so the first slot goes straight
  // to the mouse line and the other four stay blank. On POSIX note runs from 0 to 3 over the first
  // four slots and the fifth gets the mouse line.
  size_t note = posix ? 0 : kNotes;
  bool mouse = false;
  for (size_t i = 0; i < kLines; ++i) {
    page[i] = kDirectoryPage[i];
    if (strcmp(kDirectoryPage[i], "  ") != 0) continue;
    if (note < kNotes)
      page[i] = kPosixDirectoryNotes[note++];
    else if (!mouse)
      page[i] = kMouse[posix ? 1 : 0], mouse = true;
  }
  return page;
}

const char* const* FilePage() {
  // Counts the "%" row too, so the end mark is copied into the built page along with the text.
  constexpr size_t kLines = sizeof kFilePage / sizeof kFilePage[0];
  static const char* page[kLines];
  return WithMouseNotes(kFilePage, page, kLines);
}

// Used both for the first help page on screen and for the --help output, so a change to either
// table shows in both places.
const char* const* OptionsPage() {
  return platformDefaults.posixHelpPages ? kPosixOptionsPage : kOptionsPage;
}

// Parts of the key pages that hold only on Win32, and what POSIX says instead; a blank-padded
// replacement keeps the columns after it where they were.
struct PosixWording {
  // Looked for with strstr, so it must match the page's text exactly, including case and blanks;
  // if a row is reworded without this entry, the Win32 wording stays on POSIX.
  const char* win32;
  // May be longer than the text it replaces only where nothing follows in the row: "Shell to
  // command prompt" is three characters longer than "Shell to OS/2 prompt", which ends its row.
  const char* posix;
};
const PosixWording kPosixWordings[] = {
    {"Copy entry (to LPTn to print)", "Copy entry                   "},
    {"Shell to OS/2 prompt", "Shell to command prompt"},
};

// Works on a copy in out, since the rows are string literals and must not be written to. On Win32
// that copy is the result; on POSIX the first occurrence of each wording is replaced.
void AsOnThisPlatform(const char* line, char* out, size_t size) {
  CopyText(out, size, line);
  if (!platformDefaults.posixHelpPages) return;
  for (const PosixWording& w : kPosixWordings) {
    char* at = strstr(out, w.win32);
    if (!at) continue;
    // The tail is saved before the replacement goes in, because appending the new text at the cut
    // writes over the bytes where the tail still lies.
    char rest[128];
    CopyText(rest, at + strlen(w.win32));
    *at = 0;
    AppendText(out, size, w.posix);
    AppendText(out, size, rest);
  }
}

// Draws one page over the whole screen. The lines must end with a row beginning with "%": on a
// screen taller than the page, that row is what stops the loop from reading past the table. On a
// shorter screen the rows that do not fit are left out.
void DrawPage(const char* const* lines) {
  // Every row is filled, not just those with text, so nothing of the previous screen or of a
  // longer page shows through. The fill also brings the colours, as the text is drawn below
  // without naming one.
  for (int row = 0; row < screenRows; ++row)
    DrawFill(row, 0, screenCols, ' ', row == 0 ? borderColor : textColor);
  bool ended = false;
  for (int row = 0; row < screenRows && !ended; ++row) {
    if (lines[row][0] == '%') {
      ended = true;
      break;
    }
    char text[128];
    AsOnThisPlatform(lines[row], text, sizeof text);
    // One byte is one column in CP437, so the byte count can be compared with the screen's width;
    // a row of 78 characters on a 60-column screen is cut to its first 60.
    int length = int(strlen(text));
    DrawCp437(row, 0, text, length < screenCols ? length : screenCols);
  }
  // Comes after the last row is drawn, so that the page is shown as a whole.
  ShowImageRows(0, screenRows);
}

// The key is not looked at, but an Alt+O must not leave the keyboard thread waiting for a shell
// that no help page starts.
void WaitForAnyKey(const char* const* lines) {
  KeyEvent key{};
  // A key typed ahead is taken at once, as if pressed while the page showed.
  while (AwaitKeyEvent(&key) != 0) {
    // A result other than 0 brought no key. Unless a resize caused it, the wait simply starts
    // again; after a resize the page is drawn anew, and only after HandleResize, since DrawPage
    // goes by the current screenRows and screenCols.
    if (!TakeResizeRequest()) continue;
    HandleResize();
    DrawPage(lines);
  }
  if (key.scan == Scan::O && (key.shift & kShiftAlt)) PostEvent(shellDoneEvent);
}

// The pointer must stay valid until a key is pressed, as a resize during the wait draws the same
// lines again.
void RunKeyPage(const char* const* lines) {
  DrawPage(lines);
  WaitForAnyKey(lines);
}
}  // namespace

// Takes no mutex and sets no flag, and neither does ShowFileHelpPage; ShowHelp arranges both
// around them.
void ShowDirectoryHelpPage() {
  RunKeyPage(DirectoryPage());
}
void ShowFileHelpPage() {
  RunKeyPage(FilePage());
}

// Shows the options page, then the key page of the asking screen, each until a key is pressed.
// ProgramMain installs it as helpPages. The caller must hold the screen mutex, which is given up
// while the pages are up and held again on return.
void ShowHelp(HelpPage keyPage) {
  // A held message would otherwise be cleared by its timer right over the help page.
  if (IsSet(Mode::MessageShown)) ClearMessage(1);
  SetFlags(Mode::HelpShown);
  // The file mutex is taken while the screen mutex is still held, and at the end it is released
  // before the screen mutex is waited for. Waiting for the screen mutex with the file mutex in
  // hand could deadlock with a thread that takes the two in the order used here.
  EnterMutex(fileMutex, kWaitForever);
  LeaveMutex(screenMutex);
  SetCursorState(-1);
  // The page's own drawing replaces the screen's redraw while it is up.
  RedrawFn previous = SetScreenRedraw(nullptr);
  DrawPage(OptionsPage());
  WaitForAnyKey(OptionsPage());
  if (keyPage == HelpPage::Directory)
    ShowDirectoryHelpPage();
  else
    ShowFileHelpPage();
  // Put back before the screen mutex is taken again and HelpShown is cleared, so a redraw asked
  // for after the help finds the screen's own function.
  SetScreenRedraw(previous);
  LeaveMutex(fileMutex);
  EnterMutex(screenMutex, kWaitForever);
  ClearFlags(Mode::HelpShown);
}

// Prints the options page as plain text for --help. ProgramMain calls it before the screen is set
// up, so it must not rely on anything that Configure or OpenScreen prepares. False at the first
// failed write, which PrintedStatus turns into exit status 1.
bool WriteHelpText() {
  const char* const* page = OptionsPage();
  // Starts at the syntax row: row 0 is the title, whose 0xEC bytes are meant for the CP437
  // drawing, and row 1 is blank. Both options pages must keep these two rows in front.
  for (int i = 2; page[i][0] != '%'; ++i) {
    // The prompt makes sense only on screen, where a key is awaited.
    if (strstr(page[i], "(Press a key")) continue;
    char text[128];
    CopyText(text, page[i]);
    AppendText(text, "\n");
    if (!WriteStandardOutput(text)) return false;
  }
  return true;
}
