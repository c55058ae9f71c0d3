// Cells to terminal bytes: colours, glyphs and the diff against what the terminal shows. Pure:
// the device owns the tty and the lock, this part only builds the bytes to send.
#pragma once
#include <cstdint>
#include <string>

#include "layer/screen.h"

struct TermCaps {
  bool utf8;              // the locale's character set is UTF-8
  bool eightBackgrounds;  // TERM=linux: no bright backgrounds
  char acs[128];          // VT100 line-drawing letter -> the terminal's byte (0: none)
  char initAcs[24];       // enacs: some terminals need it before smacs works
  char enterAcs[24];      // smacs / rmacs
  char exitAcs[24];
};

// ESC [ fg ; bg m for a PC attribute byte; its length (at most 15 bytes and the zero).
int AttrSgr(uint8_t attr, bool eightBackgrounds, char out[16]);

// How one CP437 byte goes out: the bytes and whether they are in the alternate character set.
struct Glyph {
  char bytes[4];
  uint8_t length;
  bool acs;
};
Glyph EncodeGlyph(uint8_t ch, const TermCaps& caps);

// The terminal's screen as the device last sent it; cells off the terminal hold what they were
// last given, for when it grows.
struct TermShadow {
  int32_t cell[kImageRows * kImageCols];  // ch | attr << 8, or -1 when unknown
  int rows, cols;                         // terminal size
  int atRow, atCol;                       // where the terminal's cursor is, -1 unknown
  int sgr;                                // attribute in effect, -1 unknown
  int cursorRow, cursorCol;               // where the layer placed the cursor
  bool cursorVisible;
};

void ShadowInit(TermShadow* s, int rows, int cols);
void ShadowForget(TermShadow* s);  // every cell unknown: the next writes send all they get
// Appends to out the bytes that make the terminal show the rectangle; the shadow follows. Cells
// outside the terminal (and past column 80) are dropped. When anything was sent, the layer's
// cursor position and visibility are put back afterwards.
void RenderRect(TermShadow* s, const TermCaps& caps, int top, int left, int width, int height,
                const uint8_t* cells, int stride, std::string* out);
// Sends again every known cell of the shadow that the terminal has (after it lost its contents).
void RenderAll(TermShadow* s, const TermCaps& caps, std::string* out);
void AppendCursorPlace(int row, int col, std::string* out);
