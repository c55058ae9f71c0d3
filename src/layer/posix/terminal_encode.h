// Cells to terminal bytes: colours, glyphs and the diff against what the terminal shows. Pure:
// the device owns the tty and the lock, this part only builds the bytes to send.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "layer/screen.h"

// What the terminal can do and the strings that make it, read once from terminfo at start (or
// xterm's own when the entry is missing). Empty strings: the terminal has no such thing.
struct TermCaps {
  bool utf8;             // the locale's character set is UTF-8
  int colours;           // 16, 8 (bright foregrounds through bold, no bright backgrounds) or 0
  bool xtermKind;        // understands xterm's private modes (metaSendsEscape)
  bool mouse;            // reports the mouse (xterm kind, or kmous in its entry)
  bool mouseOff;         // the user turned reporting off: the terminal's own selection stays
  char enterScreen[48];  // smcup / rmcup: the alternate screen; without it the screen is
  char leaveScreen[48];  // cleared at exit
  char clear[32];
  char cursorAddress[48];  // cup as terminfo gives it; empty: ESC [ row ; col H
  char hideCursor[32];
  char showCursor[32];
  char reset[32];  // sgr0
  char reverse[16];
  char bold[16];
  char foreground[16][24];  // setaf / setab of the ANSI colour index
  char background[16][24];
  char acs[128];      // VT100 line-drawing letter -> the terminal's byte (0: none)
  char initAcs[24];   // enacs: some terminals need it before smacs works
  char enterAcs[24];  // smacs / rmacs
  char exitAcs[24];
  // Moving a band of whole rows: csr and ind / ri, with indn / rin for several rows at once
  // where the entry has them. Empty scrollRegion: the terminal cannot, every row is written.
  char scrollRegion[48];
  char scrollUp[16];
  char scrollDown[16];
  char scrollUpBy[24];
  char scrollDownBy[24];
  // Left and right margins, where the terminal said it has them (xterm's DECLRMM and DECSLRM):
  // a scroll then moves the columns left of a scroll bar only. smglr sets both (switching their
  // mode on where the terminal needs that), mgc clears them; xterm's where the entry has none.
  bool leftRightMargins;
  char setMargins[48];
  char clearMargins[16];
  char moveRight[24];  // cuf, counted; empty: a full cursor address instead
  char moveUp[24];     // cuu and cud, counted, in the same column
  char moveDown[24];
  bool wrapPends;       // xenl: a glyph in the last column leaves the cursor in it
  char eraseChars[24];  // ech, counted; only where erased cells take the background colour (bce)
  char eraseToEnd[16];  // el, the rest of the row; likewise only with bce
};

// The strings that come from terminfo by name, each with xterm's own (empty: xterm's record
// has none) for a terminal without an entry.
struct CapString {
  size_t offset, size;  // the TermCaps field
  const char* name;
  const char* xterm;
};
extern const CapString kCapStrings[];
extern const size_t kCapStringCount;
inline char* CapField(TermCaps* caps, const CapString& c) {
  return reinterpret_cast<char*>(caps) + c.offset;
}

// The record for xterm and the terminals that claim to be one, without a terminfo entry.
void SetXtermCaps(TermCaps* caps);
// The terminal said it has left and right margins: xterm's strings where its entry has none.
void TakeMargins(TermCaps* caps);

// What the plans of the output weigh, in bytes, measured from the strings in force on a screen
// of rows x cols (their numbers as at mid-screen, the usual case).
struct ByteCosts {
  int move;     // the cursor to a cell: a move right or a full address, as likely
  int colour;   // a change of foreground and background
  int erase;    // a run of blanks erased in place, with the cursor's move past it
  int region;   // the scroll region set (it is kept until another is wanted)
  int scroll;   // the cursor to the region's edge and one row scrolled there
  int margins;  // the left and right margins set (kept as the region is)
  int clear;    // the margins cleared
};
ByteCosts MeasureCosts(const TermCaps& caps, int rows, int cols);

// The bytes that give a PC attribute byte: colours as the terminal has them, or, without colours,
// reverse video for any background but black and blue (the bars, the light bar and the input
// fields, these bold where their foreground is bright), so that every screen stays readable. True
// when they began with the reset, which on some terminals also leaves the alternate character set.
bool AppendAttr(uint8_t attr, const TermCaps& caps, std::string* out);
// The same from an attribute already in effect (-1: unknown): only what differs, where the
// terminal can change it alone. True when it began with the reset.
bool AppendAttrChange(int from, uint8_t attr, const TermCaps& caps, std::string* out);

// What takes the terminal over (alternate screen, metaSendsEscape, a cleared screen) and what
// gives it back; rows is the terminal's height, for the cursor at the bottom of a cleared screen.
void AppendEnter(const TermCaps& caps, std::string* out);
void AppendLeave(const TermCaps& caps, int rows, std::string* out);
// Mouse reporting switched on or off, where the terminal has it.
void AppendMouseModes(const TermCaps& caps, bool on, std::string* out);

// How one CP437 byte goes out: the bytes and whether they are in the alternate character set.
struct Glyph {
  char bytes[4];
  uint8_t length;
  bool acs;
};
Glyph EncodeGlyph(uint8_t ch, const TermCaps& caps);
// How one character of a cell goes out: UTF-8 where the locale has it, else as its CP437 glyph
// would, and "?" for what that cannot show. Never a control.
Glyph EncodeChar(char32_t ch, const TermCaps& caps);

// The terminal's screen as the device last sent it; cells off the terminal hold what they were
// last given, for when it grows.
struct TermShadow {
  std::vector<ScreenCell> cell;  // capRows x capCols; flags kUnknown: not known
  int capRows = 0, capCols = 0;
  int rows, cols;    // terminal size
  int atRow, atCol;  // where the terminal's cursor is, -1 unknown
  int sgr;           // attribute in effect, -1 unknown
  // The scroll region and the margins as last sent, kept until a scroll wants others, for the
  // height and width they were sent at (at another size they are not known). regionRows 0: not
  // known; marginCols 0: not known, else the margins hold columns 0..marginWidth-1.
  int regionTop, regionBottom, regionRows;
  int marginWidth, marginCols;
  int cursorRow, cursorCol;  // where the layer placed the cursor
  bool cursorVisible;
};

constexpr uint8_t kUnknown = 0xFF;
void ShadowInit(TermShadow* s, int rows, int cols);
void ShadowForget(TermShadow* s);  // every cell unknown: the next writes send all they get
// Appends to out the bytes that make the terminal show the rectangle; the shadow follows. Cells
// outside the terminal are kept in the shadow only. When anything was sent, the layer's cursor
// visibility is put back afterwards, and its position too while it is shown (a hidden cursor is
// placed when it is shown again). A rectangle of whole rows whose rows moved up or down since
// the shadow (a page that scrolled by lines) is shifted by the terminal's own scrolling first,
// where that costs fewer bytes; then only the cells that still differ are sent.
void RenderRect(TermShadow* s, const TermCaps& caps, int top, int left, int width, int height,
                const ScreenCell* cells, int stride, std::string* out);
// Sends again every known cell of the shadow that the terminal has (after it lost its contents).
void RenderAll(TermShadow* s, const TermCaps& caps, std::string* out);
void AppendCursorPlace(const TermCaps& caps, int row, int col, std::string* out);
