#include "layer/posix/terminal_encode.h"

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "layer/cp437.h"
#include "layer/posix/terminal_info.h"
#include "layer/text.h"

namespace {

// PC colour bits are blue 1, green 2, red 4; ANSI's are red 1, green 2, blue 4.
int AnsiColour(int pc) {
  return (pc & 2) | ((pc & 1) << 2) | ((pc & 4) >> 2);
}

// Without UTF-8, the glyphs that are not lines: ASCII look-alikes of 0x00-0x1F, 0x7F (last) and
// 0x80-0xFF. Lines and blocks take the alternate character set when the terminal has it, else
// these.
constexpr char kLookAlikeLow[] = " oo*****#o#mfdd*><|!PS_|^v><L-^v";
constexpr char kLookAlikeHigh[] =
    "CueaaaaceeeiiiAAEaAooouuyOUcLYPfaiounNao?--%%!<>"  // 0x80-0xAF
    "###||||++||+++++++++-+||++--|-+----++++++++#_||#"  // 0xB0-0xDF
    "aBGpSsmtFTOd8pen=+><||/~o..Vn2# ";                 // 0xE0-0xFF
static_assert(sizeof kLookAlikeLow == 33 && sizeof kLookAlikeHigh == 129);

// CP437 lines (double ones too), shades and a few symbols as VT100 line-drawing letters.
struct AcsGlyph {
  uint8_t cp437;
  char vt100;
};
constexpr AcsGlyph kAcsGlyphs[] = {
    {0xB3, 'x'}, {0xB4, 'u'}, {0xB5, 'u'}, {0xB6, 'u'}, {0xB7, 'k'}, {0xB8, 'k'}, {0xB9, 'u'},
    {0xBA, 'x'}, {0xBB, 'k'}, {0xBC, 'j'}, {0xBD, 'j'}, {0xBE, 'j'}, {0xBF, 'k'}, {0xC0, 'm'},
    {0xC1, 'v'}, {0xC2, 'w'}, {0xC3, 't'}, {0xC4, 'q'}, {0xC5, 'n'}, {0xC6, 't'}, {0xC7, 't'},
    {0xC8, 'm'}, {0xC9, 'l'}, {0xCA, 'v'}, {0xCB, 'w'}, {0xCC, 't'}, {0xCD, 'q'}, {0xCE, 'n'},
    {0xCF, 'v'}, {0xD0, 'v'}, {0xD1, 'w'}, {0xD2, 'w'}, {0xD3, 'm'}, {0xD4, 'm'}, {0xD5, 'l'},
    {0xD6, 'l'}, {0xD7, 'n'}, {0xD8, 'n'}, {0xD9, 'j'}, {0xDA, 'l'}, {0xB0, 'a'}, {0xB1, 'a'},
    {0xB2, 'a'}, {0xDB, '0'}, {0xF8, 'f'}, {0xF1, 'g'}, {0xF3, 'y'}, {0xF2, 'z'}, {0xE3, '{'},
    {0x9C, '}'}, {0xFA, '~'}, {0x07, '~'}, {0x18, '-'}, {0x19, '.'}, {0x1A, '+'}, {0x1B, ','},
};

char AcsLetter(uint8_t ch) {
  for (const AcsGlyph& g : kAcsGlyphs)
    if (g.cp437 == ch) return g.vt100;
  return 0;
}

void Append(std::string* out, const char* text) {
  out->append(text);
}

void AppendCup(const TermCaps& caps, std::string* out, int row, int col) {
  row = row < 0 ? 0 : row > 9998 ? 9998 : row;
  col = col < 0 ? 0 : col > 9998 ? 9998 : col;
  // The ANSI form leaves out a parameter that is its default, 1: the first column costs two
  // bytes less, the top left corner three.
  if (caps.cursorAddress[0] && strcmp(caps.cursorAddress, "\x1b[%i%p1%d;%p2%dH") != 0) {
    TermInfoCursor(caps.cursorAddress, row, col, out);
    return;
  }
  char buf[32];
  if (col > 0)
    snprintf(buf, sizeof buf, "\x1b[%d;%dH", row + 1, col + 1);
  else if (row > 0)
    snprintf(buf, sizeof buf, "\x1b[%dH", row + 1);
  else
    snprintf(buf, sizeof buf, "\x1b[H");
  out->append(buf);
}

// A counted move; a count of one as the ANSI sequence's default (ESC [ A for ESC [ 1 A).
void AppendMove(const char* capability, int count, std::string* out) {
  const size_t from = out->size();
  TermInfoParams(capability, count, 0, out);
  if (count == 1 && out->size() - from == 4 && out->compare(from, 3, "\x1b[1") == 0 &&
      isalpha(static_cast<unsigned char>(out->back())))
    out->erase(from + 2, 1);
}
}  // namespace

#define VANTREX_CAP(field, name, xterm) \
  { offsetof(TermCaps, field), sizeof(TermCaps::field), name, xterm }
const CapString kCapStrings[] = {
    VANTREX_CAP(enterScreen, "smcup", "\x1b[?1049h"),
    VANTREX_CAP(leaveScreen, "rmcup", "\x1b[?1049l"),
    VANTREX_CAP(clear, "clear", "\x1b[H\x1b[2J"),
    VANTREX_CAP(hideCursor, "civis", "\x1b[?25l"),
    VANTREX_CAP(showCursor, "cnorm", "\x1b[?25h"),
    VANTREX_CAP(reset, "sgr0", "\x1b[0m"),
    VANTREX_CAP(reverse, "rev", "\x1b[7m"),
    VANTREX_CAP(bold, "bold", "\x1b[1m"),
    VANTREX_CAP(initAcs, "enacs", ""),
    VANTREX_CAP(enterAcs, "smacs", "\x1b(0"),
    VANTREX_CAP(exitAcs, "rmacs", "\x1b(B"),
    VANTREX_CAP(scrollRegion, "csr", "\x1b[%i%p1%d;%p2%dr"),
    VANTREX_CAP(scrollUp, "ind", "\n"),
    VANTREX_CAP(scrollDown, "ri", "\x1bM"),
    VANTREX_CAP(scrollUpBy, "indn", "\x1b[%p1%dS"),
    VANTREX_CAP(scrollDownBy, "rin", "\x1b[%p1%dT"),
    VANTREX_CAP(moveRight, "cuf", "\x1b[%p1%dC"),
    VANTREX_CAP(moveUp, "cuu", "\x1b[%p1%dA"),
    VANTREX_CAP(moveDown, "cud", "\x1b[%p1%dB"),
    VANTREX_CAP(eraseChars, "ech", "\x1b[%p1%dX"),
    VANTREX_CAP(eraseToEnd, "el", "\x1b[K"),
    VANTREX_CAP(setMargins, "smglr", "\x1b[?69h\x1b[%i%p1%d;%p2%ds"),
    VANTREX_CAP(clearMargins, "mgc", "\x1b[?69l"),
};
#undef VANTREX_CAP
const size_t kCapStringCount = sizeof kCapStrings / sizeof kCapStrings[0];

void SetXtermCaps(TermCaps* caps) {
  bool utf8 = caps->utf8;
  memset(caps, 0, sizeof *caps);
  caps->utf8 = utf8;
  caps->colours = 16;
  caps->xtermKind = true;
  caps->mouse = true;
  caps->wrapPends = true;
  for (const CapString& c : kCapStrings) CopyText(CapField(caps, c), c.size, c.xterm);
  for (int i = 0; i < 16; ++i) {
    int bright = i < 8 ? i : 60 + i - 8;  // 30-37 and 90-97, 40-47 and 100-107
    FormatText(caps->foreground[i], sizeof caps->foreground[i], "\x1b[%dm", 30 + bright);
    FormatText(caps->background[i], sizeof caps->background[i], "\x1b[%dm", 40 + bright);
  }
  for (const char* p = "`afgijklmnopqrstuvwxyz{|}~"; *p; ++p) caps->acs[int(*p)] = *p;
}

void TakeMargins(TermCaps* caps) {
  caps->leftRightMargins = true;
  for (const CapString& c : kCapStrings) {
    char* field = CapField(caps, c);
    if ((field == caps->setMargins || field == caps->clearMargins) && !field[0])
      CopyText(field, c.size, c.xterm);
  }
}

ByteCosts MeasureCosts(const TermCaps& caps, int rows, int cols) {
  std::string cup, right, colour, erase, region, margins;
  AppendCup(caps, &cup, rows / 2, cols / 2);
  if (caps.moveRight[0]) TermInfoParams(caps.moveRight, 10, 0, &right);
  AppendAttr(0x1F, caps, &colour);
  if (caps.eraseChars[0]) TermInfoParams(caps.eraseChars, cols / 2, 0, &erase);
  if (caps.scrollRegion[0]) TermInfoParams(caps.scrollRegion, rows / 4, rows / 2, &region);
  if (caps.setMargins[0]) TermInfoParams(caps.setMargins, 0, cols - 2, &margins);
  ByteCosts c{};
  const int move = int(cup.size()), step = right.empty() ? move : int(right.size());
  c.move = (move + step) / 2;
  c.colour = int(colour.size());
  // After the erase the cursor still stands at the run's start: a short move takes it on.
  c.erase = int(erase.size()) + 3;
  c.region = int(region.size());
  c.scroll = move + int(strlen(caps.scrollUp));
  c.margins = int(margins.size());
  c.clear = caps.clearMargins[0] ? int(strlen(caps.clearMargins)) : c.margins;
  return c;
}

namespace {
// The length of a select-graphic-rendition sequence of plain parameters at p (ESC [ digits and
// semicolons m), or 0.
size_t SgrAt(const std::string& s, size_t p) {
  if (s.compare(p, 2, "\x1b[") != 0) return 0;
  for (size_t i = p + 2; i < s.size(); ++i) {
    if (s[i] == 'm') return i + 1 - p;
    if (!(s[i] == ';' || (s[i] >= '0' && s[i] <= '9'))) return 0;
  }
  return 0;
}

// Sequences of that kind one after another become one with all their parameters, as every
// terminal that takes them takes several at once: a colour change costs a third fewer bytes.
void JoinSgr(std::string* out, size_t from) {
  std::string joined;
  size_t p = from;
  while (p < out->size()) {
    size_t n = SgrAt(*out, p);
    if (n == 0) {
      joined += (*out)[p++];
      continue;
    }
    // An empty list is the reset alone; first beside others it stays an empty parameter, whose
    // default is the reset's 0.
    std::string params = out->substr(p + 2, n - 3);
    for (p += n, n = SgrAt(*out, p); n > 0; p += n, n = SgrAt(*out, p)) {
      std::string one = out->substr(p + 2, n - 3);
      params += ";" + (one.empty() ? std::string("0") : one);
    }
    joined += "\x1b[" + params + "m";
  }
  out->replace(from, std::string::npos, joined);
}
}  // namespace

// Each colour change as the terminal's own strings, one after another.
static bool AppendAttrParts(uint8_t attr, const TermCaps& caps, std::string* out);
static bool AppendAttrChangeParts(int from, uint8_t attr, const TermCaps& caps, std::string* out);

bool AppendAttr(uint8_t attr, const TermCaps& caps, std::string* out) {
  size_t from = out->size();
  bool reset = AppendAttrParts(attr, caps, out);
  JoinSgr(out, from);
  return reset;
}

static bool AppendAttrParts(uint8_t attr, const TermCaps& caps, std::string* out) {
  int fg = attr & 0x0F, bg = attr >> 4;
  int fgAnsi = AnsiColour(fg & 7) | (fg & 8), bgAnsi = AnsiColour(bg & 7) | (bg & 8);
  if (caps.colours >= 16) {
    out->append(caps.foreground[fgAnsi]);
    out->append(caps.background[bgAnsi]);
    return false;
  }
  // Bold and reverse are switched off only by the reset, so every change starts with it. With
  // UTF-8 no glyph takes the alternate character set, and the set chosen on the way in stays:
  // the reset's part that chooses it again (xterm's ESC ( B) is left out.
  if (caps.utf8 && strstr(caps.reset, "\x1b(B") && strcmp(caps.reset, "\x1b(B") != 0) {
    std::string reset = caps.reset;
    for (size_t p = reset.find("\x1b(B"); p != std::string::npos; p = reset.find("\x1b(B"))
      reset.erase(p, 3);
    out->append(reset);
  } else {
    out->append(caps.reset);
  }
  if (caps.colours >= 8) {
    if (fg & 8) out->append(caps.bold);
    out->append(caps.foreground[fgAnsi & 7]);
    out->append(caps.background[bgAnsi & 7]);
  } else if (bg & 6) {
    // Bright on a light background (an input field on a bar) stands out from the bar itself.
    out->append(caps.reverse);
    if (fg & 8) out->append(caps.bold);
  }
  return true;
}

bool AppendAttrChange(int from, uint8_t attr, const TermCaps& caps, std::string* out) {
  size_t start = out->size();
  bool reset = AppendAttrChangeParts(from, attr, caps, out);
  JoinSgr(out, start);
  return reset;
}

static bool AppendAttrChangeParts(int from, uint8_t attr, const TermCaps& caps, std::string* out) {
  if (from < 0 || from > 0xFF || caps.colours < 8) return AppendAttrParts(attr, caps, out);
  int oldFg = from & 0x0F, oldBg = from >> 4, fg = attr & 0x0F, bg = attr >> 4;
  if (caps.colours < 16) {
    // Bold goes off only with the reset; bright backgrounds are the plain ones here.
    if ((oldFg & 8) && !(fg & 8)) return AppendAttrParts(attr, caps, out);
    if (!(oldFg & 8) && (fg & 8)) out->append(caps.bold);
    oldFg &= 7;
    fg &= 7;
    oldBg &= 7;
    bg &= 7;
  }
  if (fg != oldFg) out->append(caps.foreground[AnsiColour(fg & 7) | (fg & 8)]);
  if (bg != oldBg) out->append(caps.background[AnsiColour(bg & 7) | (bg & 8)]);
  return false;
}

void AppendMouseModes(const TermCaps& caps, bool on, std::string* out) {
  if (!caps.mouse) return;
  // Clicks, drags with a button held, and the SGR form, which has no column limit.
  out->append(on ? "\x1b[?1000h\x1b[?1002h\x1b[?1006h" : "\x1b[?1006l\x1b[?1002l\x1b[?1000l");
}

void AppendEnter(const TermCaps& caps, std::string* out) {
  out->append(caps.enterScreen);
  // The user's own metaSendsEscape setting is saved, to be put back on the way out.
  if (caps.xtermKind) out->append("\x1b[?1036s\x1b[?1036h");
  // Bracketed paste, so that pasted text can be told from typed keys; terminals without it
  // ignore the private mode.
  out->append("\x1b[?2004h");
  AppendMouseModes(caps, !caps.mouseOff, out);
  out->append(caps.reset);
  out->append(caps.clear);
  out->append(caps.initAcs);
}

void AppendLeave(const TermCaps& caps, int rows, std::string* out) {
  // A frame cut short (a crash in the middle of its write) may have left a scroll region set.
  if (caps.scrollRegion[0] && rows > 0) TermInfoParams(caps.scrollRegion, 0, rows - 1, out);
  // Off wherever it may have been switched on (the question is asked of every xterm kind), so
  // that the sequence needs no change when the answer comes; a terminal without it ignores it.
  if (caps.xtermKind) out->append("\x1b[?69l");
  out->append(caps.reset);
  out->append(caps.showCursor);
  out->append("\x1b[?2004l");
  AppendMouseModes(caps, false, out);
  if (caps.enterScreen[0]) {
    out->append(caps.leaveScreen);
  } else {
    // Without a screen of its own the program's cells would stay behind under the shell.
    out->append(caps.clear);
    AppendCup(caps, out, rows > 0 ? rows - 1 : 0, 0);
  }
  if (caps.xtermKind) out->append("\x1b[?1036r");
}

Glyph EncodeGlyph(uint8_t ch, const TermCaps& caps) {
  Glyph g{{0, 0, 0, 0}, 1, false};
  if (ch >= 0x20 && ch < 0x7F) {
    g.bytes[0] = char(ch);
    return g;
  }
  if (caps.utf8) {
    g.length = uint8_t(EncodeUtf8(ch == 0 ? 0x20 : kCp437ToUnicode[ch], g.bytes));
    return g;
  }
  char letter = AcsLetter(ch);
  if (letter && caps.acs[int(letter)] && caps.enterAcs[0]) {
    g.bytes[0] = caps.acs[int(letter)];
    // The ACS byte itself must be a plain printable one, or it would act as a control.
    if (uint8_t(g.bytes[0]) >= 0x20 && uint8_t(g.bytes[0]) < 0x7F) {
      g.acs = true;
      return g;
    }
  }
  g.bytes[0] = ch < 0x20 ? kLookAlikeLow[ch] : ch == 0x7F ? '^' : kLookAlikeHigh[ch - 0x80];
  return g;
}

Glyph EncodeChar(char32_t ch, const TermCaps& caps) {
  Glyph g{{0, 0, 0, 0}, 1, false};
  if (ch & kClusterBit) ch = CellSingle(ch);
  if (ch == 0) ch = ' ';
  if (ch >= 0x20 && ch < 0x7F) {
    g.bytes[0] = char(ch);
    return g;
  }
  // The image never holds a control; the seam is guarded all the same.
  bool control = ch < 0x20 || (ch >= 0x7F && ch < 0xA0);
  bool invalid = ch > 0x10FFFF || (ch >= 0xD800 && ch <= 0xDFFF);
  if (caps.utf8) {
    g.length = uint8_t(EncodeUtf8(control || invalid ? 0xFFFD : uint32_t(ch), g.bytes));
    return g;
  }
  int byte = control || invalid ? -1 : Cp437GlyphFromUnicode(uint32_t(ch));
  if (byte > 0) return EncodeGlyph(uint8_t(byte), caps);
  g.bytes[0] = '?';
  return g;
}

void ShadowInit(TermShadow* s, int rows, int cols) {
  s->rows = rows;
  s->cols = cols;
  s->cursorRow = s->cursorCol = 0;
  s->cursorVisible = true;
  // The terminal starts with the region and the margins at the screen's edges.
  s->regionTop = 0;
  s->regionBottom = rows - 1;
  s->regionRows = rows;
  s->marginWidth = s->marginCols = cols;
  ShadowForget(s);
}

void ShadowForget(TermShadow* s) {
  for (ScreenCell& c : s->cell) c.flags = kUnknown;
  s->atRow = s->atCol = -1;
  s->sgr = -1;
  // A region or margins left narrower are not trusted past a resize or a child program: they
  // are put back at the edges before the next bytes.
  if (s->regionRows != s->rows || s->regionTop != 0 || s->regionBottom != s->rows - 1)
    s->regionRows = 0;
  if (s->marginCols != s->cols || s->marginWidth != s->cols) s->marginCols = 0;
}

void AppendCursorPlace(const TermCaps& caps, int row, int col, std::string* out) {
  AppendCup(caps, out, row, col);
}

namespace {
void ShadowReserve(TermShadow* s, int rows, int cols) {
  if (rows <= s->capRows && cols <= s->capCols) return;
  int nr = rows > s->capRows ? rows : s->capRows, nc = cols > s->capCols ? cols : s->capCols;
  std::vector<ScreenCell> next(size_t(nr) * size_t(nc), ScreenCell{0, 0, kUnknown});
  for (int r = 0; r < s->capRows; ++r)
    for (int c = 0; c < s->capCols; ++c)
      next[size_t(r) * nc + c] = s->cell[size_t(r) * s->capCols + c];
  s->cell.swap(next);
  s->capRows = nr;
  s->capCols = nc;
}

ScreenCell& Shown(TermShadow* s, int row, int col) {
  return s->cell[size_t(row) * size_t(s->capCols) + size_t(col)];
}

struct Render {
  TermShadow* s;
  const TermCaps& caps;
  std::string* out;
  size_t start;
  bool inAcs;
  ByteCosts cost;
};

bool RegionKnown(const TermShadow* s) {
  return s->regionRows == s->rows;
}

bool RegionIs(const TermShadow* s, int top, int bottom) {
  return RegionKnown(s) && s->regionTop == top && s->regionBottom == bottom;
}

// Margins narrower than the screen, known to be in force.
bool MarginsIn(const TermShadow* s) {
  return s->marginCols == s->cols && s->marginWidth < s->cols;
}

// Setting either homes the cursor on some terminals and leaves it anywhere on others.
void SetRegion(Render* rd, int top, int bottom) {
  TermShadow* s = rd->s;
  if (RegionIs(s, top, bottom)) return;
  // Without a region the whole screen scrolls, as after a region of all its rows.
  if (rd->caps.scrollRegion[0]) {
    TermInfoParams(rd->caps.scrollRegion, top, bottom, rd->out);
    s->atRow = s->atCol = -1;
  }
  s->regionTop = top;
  s->regionBottom = bottom;
  s->regionRows = s->rows;
}

// Columns 0..width-1 inside the margins; the whole width clears them.
void SetMargins(Render* rd, int width) {
  TermShadow* s = rd->s;
  if (!rd->caps.leftRightMargins || (s->marginCols == s->cols && s->marginWidth == width)) return;
  if (width < s->cols)
    TermInfoParams(rd->caps.setMargins, 0, width - 1, rd->out);
  else if (rd->caps.clearMargins[0])
    Append(rd->out, rd->caps.clearMargins);
  else if (rd->caps.setMargins[0])
    TermInfoParams(rd->caps.setMargins, 0, s->cols - 1, rd->out);
  s->marginWidth = width;
  s->marginCols = s->cols;
  s->atRow = s->atCol = -1;
}

// The first bytes of a render hide the cursor, so that it does not run across the screen; a
// region or margins not known are put back at the edges.
void Begin(Render* rd) {
  if (rd->out->size() != rd->start) return;
  if (rd->s->cursorVisible) Append(rd->out, rd->caps.hideCursor);
  if (!RegionKnown(rd->s)) SetRegion(rd, 0, rd->s->rows - 1);
  if (rd->s->marginCols != rd->s->cols && rd->caps.leftRightMargins) SetMargins(rd, rd->s->cols);
}

// Before cells from col to col + n - 1 are written or erased: margins they would cross are
// cleared, as the terminal would wrap the cells at the right margin.
void ClearMarginsAcross(Render* rd, int col, int n) {
  if (MarginsIn(rd->s) && col < rd->s->marginWidth && col + n > rd->s->marginWidth)
    SetMargins(rd, rd->s->cols);
}

// The bytes that take the cursor from (atRow, atCol) to a cell, the shortest of: a carriage
// return (and line feed), a line feed, the unchanged cells in between written again, a counted
// move up, down or right, the full address.
std::string MoveBytes(const Render* rd, int atRow, int atCol, int row, int col) {
  const TermShadow* s = rd->s;
  std::string cup;
  if (atRow == row && atCol == col) return cup;
  AppendCup(rd->caps, &cup, row, col);
  // From a pending wrap a carriage return stays on the row only where the wrap pends.
  if (atRow >= 0 && atCol >= 0 && col == 0 && (atCol < s->cols || rd->caps.wrapPends) &&
      (row == atRow || (row == atRow + 1 && RegionKnown(s) && atRow != s->regionBottom)) &&
      row < s->rows) {
    // The line feed never scrolls: the cursor is above the region's last row, and above the
    // screen's.
    return row == atRow ? "\r" : "\r\n";
  }
  // One row down by a line feed, which keeps the column where it is what scrolls (ind) and the
  // cursor is not at the region's last row; not from a pending wrap, which it may or may not
  // end.
  if (atRow >= 0 && row == atRow + 1 && atCol == col && col < s->cols && RegionKnown(s) &&
      atRow != s->regionBottom && row < s->rows && strcmp(rd->caps.scrollUp, "\n") == 0)
    return "\n";
  // Up or down in the same column (from a pending wrap: the last column's), where the move
  // crosses no edge of the region, at which it would stop.
  const bool sameCol =
      atCol == col || (atCol == s->cols && col == s->cols - 1 && rd->caps.wrapPends);
  if (atRow >= 0 && row != atRow && sameCol && RegionKnown(s)) {
    auto inside = [&](int r) { return r >= s->regionTop && r <= s->regionBottom; };
    const char* move = row < atRow ? rd->caps.moveUp : rd->caps.moveDown;
    if (move[0] && inside(row) == inside(atRow) &&
        (inside(row) || (row < s->regionTop) == (atRow < s->regionTop))) {
      std::string vertical;
      AppendMove(move, row < atRow ? atRow - row : row - atRow, &vertical);
      if (!vertical.empty() && vertical.size() < cup.size()) cup.swap(vertical);
    }
  }
  if (atRow == row && atCol >= 0 && atCol < col) {
    std::string fill;
    bool usable = true;
    for (int c = atCol; c < col && usable; ++c) {
      const ScreenCell& shown = s->cell[size_t(row) * size_t(s->capCols) + size_t(c)];
      if (shown.flags != 0 || shown.attr != s->sgr || (shown.ch & kClusterBit)) {
        usable = false;
        break;
      }
      Glyph g = EncodeChar(shown.ch, rd->caps);
      usable = g.acs == rd->inAcs && fill.size() + g.length < cup.size();
      fill.append(g.bytes, g.length);
    }
    if (usable) return fill;
    if (rd->caps.moveRight[0]) {
      std::string right;
      AppendMove(rd->caps.moveRight, col - atCol, &right);
      if (!right.empty() && right.size() < cup.size()) cup.swap(right);
    }
  }
  return cup;
}

void MoveTo(Render* rd, int row, int col) {
  TermShadow* s = rd->s;
  rd->out->append(MoveBytes(rd, s->atRow, s->atCol, row, col));
  s->atRow = row;
  s->atCol = col;
}

void SetAttr(Render* rd, uint8_t attr) {
  TermShadow* s = rd->s;
  if (s->sgr == attr) return;
  // Colours leave the character set alone; the reset may not.
  if (AppendAttrChange(s->sgr, attr, rd->caps, rd->out)) rd->inAcs = false;
  s->sgr = attr;
}

// Sends the bytes of one glyph at a position, covering `advance` cells of the terminal.
void EmitBytes(Render* rd, int row, int col, uint8_t attr, const char* bytes, size_t length,
               bool acs, int advance) {
  TermShadow* s = rd->s;
  std::string* out = rd->out;
  Begin(rd);
  ClearMarginsAcross(rd, col, advance);
  MoveTo(rd, row, col);
  SetAttr(rd, attr);
  if (acs != rd->inAcs) {
    Append(out, acs ? rd->caps.enterAcs : rd->caps.exitAcs);
    rd->inAcs = acs;
  }
  out->append(bytes, length);
  s->atRow = row;
  s->atCol = col + advance;
  // The last column, or the right margin's, leaves a pending wrap: where the cursor is then
  // depends on the terminal. After a double-width character the terminal's own idea of its
  // width decides.
  // A narrow glyph in the last column leaves the cursor there with the wrap pending, noted as
  // the column past the last: only a carriage return or a move up or down starts from it.
  if (advance > 1 || col + advance > s->cols || (MarginsIn(s) && col + advance == s->marginWidth))
    s->atRow = s->atCol = -1;
  else if (col + advance == s->cols)
    s->atCol = s->cols;
}

void Emit(Render* rd, int row, int col, uint8_t attr, const Glyph& g, int advance) {
  EmitBytes(rd, row, col, attr, g.bytes, g.length, g.acs, advance);
}

// A cell's character: a cluster goes out whole in UTF-8. Where a terminal that joins nothing
// would take more columns for it than its cells, the cells after it are forgotten, to be sent
// again over what it covered; at the right edge, where that would wrap, only its first
// character and the marks on it go.
void EmitCell(Render* rd, int row, int col, uint8_t attr, char32_t ch, int advance) {
  TermShadow* s = rd->s;
  if (!(ch & kClusterBit) || !rd->caps.utf8) {
    Emit(rd, row, col, attr, EncodeChar(ch, rd->caps), advance);
    return;
  }
  int spill = CellSpill(ch);
  bool headOnly = col + advance + spill > s->cols;
  char bytes[kMaxClusterChars * 4];
  size_t length = CellUtf8(ch, bytes, sizeof bytes, headOnly);
  // A joiner at the end joins nothing yet: a terminal that joins emoji (tmux) would keep it
  // pending and join to it whatever comes next, even after a cursor move.
  if (length >= 3 && memcmp(bytes + length - 3, "\xE2\x80\x8D", 3) == 0) length -= 3;
  EmitBytes(rd, row, col, attr, bytes, length, false, advance);
  // The terminal's own idea of the cluster's width decides where its cursor is.
  s->atRow = s->atCol = -1;
  if (headOnly) return;
  for (int c = col + advance; c < col + advance + spill && c < s->capCols; ++c) {
    ScreenCell& shown = Shown(s, row, c);
    if ((shown.flags & kWideLead) && c + 1 < s->capCols) Shown(s, row, c + 1).flags = kUnknown;
    shown.flags = kUnknown;
  }
}

// A narrow glyph over half of a double-width one: the terminal blanks the other half.
void Overwrite(TermShadow* s, int row, int col) {
  ScreenCell& shown = Shown(s, row, col);
  if (shown.flags == kUnknown) return;
  if ((shown.flags & kWideLead) && col + 1 < s->capCols) Shown(s, row, col + 1).flags = kUnknown;
  if ((shown.flags & kWideTail) && col > 0) Shown(s, row, col - 1).flags = kUnknown;
}

void RenderNarrow(Render* rd, int row, int col, const ScreenCell& cell, char32_t ch) {
  ScreenCell& shown = Shown(rd->s, row, col);
  if (shown == cell) return;
  Overwrite(rd->s, row, col);
  shown = cell;
  EmitCell(rd, row, col, cell.attr, ch, 1);
}

void RenderWide(Render* rd, int row, int col, const ScreenCell& lead, const ScreenCell& tail) {
  TermShadow* s = rd->s;
  ScreenCell& shownLead = Shown(s, row, col);
  ScreenCell& shownTail = Shown(s, row, col + 1);
  if (shownLead == lead && shownTail == tail) return;
  Overwrite(s, row, col);
  Overwrite(s, row, col + 1);
  shownLead = lead;
  shownTail = tail;
  EmitCell(rd, row, col, lead.attr, lead.ch, 2);
}

bool IsBlank(const ScreenCell& cell) {
  return cell.flags == 0 && (cell.ch == ' ' || cell.ch == 0);
}

// A run of blanks of one colour that the terminal does not show yet, erased in place (the cursor
// stays) where that is shorter than writing it. The cells it took, or 0.
int EraseRun(Render* rd, int row, int col, const ScreenCell* cells, int count) {
  TermShadow* s = rd->s;
  if (!rd->caps.eraseChars[0] || rd->caps.colours < 8 || !IsBlank(cells[0])) return 0;
  int n = 0, changed = 0, through = 0;
  while (n < count && col + n < s->cols && IsBlank(cells[n]) && cells[n].attr == cells[0].attr) {
    if (!(Shown(s, row, col + n) == cells[n])) {
      ++changed;
      through = n + 1;
    }
    ++n;
  }
  // Up to the last cell that differs: the blanks after it are on the terminal already.
  n = through;
  // The rest of the row erased, shorter than counted, where every cell after the run shows that
  // blank already or is to be written anyway (the scroll bar's cell after a text row).
  bool toEnd = rd->caps.eraseToEnd[0] && !MarginsIn(s) && col + count >= s->cols;
  for (int c = col + n; c < s->cols && toEnd; ++c) {
    const ScreenCell& want = cells[c - col];
    const ScreenCell& shown = Shown(s, row, c);
    toEnd = want.flags != kUnknown &&
            (!(shown == want) || (IsBlank(want) && want.attr == cells[0].attr));
  }
  // The erase and the move after it against the cells written.
  const int cost = toEnd ? int(strlen(rd->caps.eraseToEnd)) + 3 : rd->cost.erase;
  if (changed < cost + 2) return 0;
  Begin(rd);
  ClearMarginsAcross(rd, col, n);
  MoveTo(rd, row, col);
  SetAttr(rd, cells[0].attr);
  if (toEnd) {
    Append(rd->out, rd->caps.eraseToEnd);
    for (int c = col + n; c < s->cols; ++c) {
      Overwrite(s, row, c);
      Shown(s, row, c) = ScreenCell{' ', cells[0].attr, 0};
    }
  } else {
    TermInfoParams(rd->caps.eraseChars, n, 0, rd->out);
  }
  for (int i = 0; i < n; ++i) {
    Overwrite(s, row, col + i);
    Shown(s, row, col + i) = cells[i];
  }
  return n;
}

// One row's cells from column left; cells marked unknown are skipped, and with only >= 0 the
// cells of other colours too.
void RenderRow(Render* rd, int row, int left, const ScreenCell* cells, int width, int only = -1) {
  TermShadow* s = rd->s;
  for (int c = 0; c < width; ++c) {
    int col = left + c;
    const ScreenCell& cell = cells[c];
    if (cell.flags == kUnknown || (only >= 0 && cell.attr != only)) continue;
    if (row >= s->rows || col >= s->cols) {
      // Off the terminal: kept, so that a terminal that grows again gets it from RenderAll.
      Shown(s, row, col) = cell;
      continue;
    }
    if (!(Shown(s, row, col) == cell)) {
      int erased = EraseRun(rd, row, col, cells + c, width - c);
      if (erased > 0) {
        c += erased - 1;
        continue;
      }
    }
    // Without UTF-8 a double-width character is one "?" and a blank.
    bool wideOut = rd->caps.utf8 && col + 1 < s->cols;
    if (cell.flags & kWideTail) {
      if (wideOut && c > 0 && (cells[c - 1].flags & kWideLead)) continue;  // went with its lead
      RenderNarrow(rd, row, col, cell, ' ');
    } else if ((cell.flags & kWideLead) && wideOut) {
      ScreenCell tail = c + 1 < width ? cells[c + 1] : ScreenCell{0, cell.attr, kWideTail};
      RenderWide(rd, row, col, cell, tail);
    } else {
      // A double-width character in the terminal's last column would wrap: a blank there.
      char32_t ch = cell.flags & kWideLead ? (rd->caps.utf8 ? U' ' : U'?') : cell.ch;
      RenderNarrow(rd, row, col, cell, ch);
    }
  }
}

void RenderEnd(Render* rd) {
  TermShadow* s = rd->s;
  if (rd->out->size() == rd->start) return;
  if (rd->inAcs) Append(rd->out, rd->caps.exitAcs);
  // A hidden cursor is placed when it is shown again.
  if (!s->cursorVisible) return;
  if (s->atRow != s->cursorRow || s->atCol != s->cursorCol)
    AppendCup(rd->caps, rd->out, s->cursorRow, s->cursorCol);
  s->atRow = s->cursorRow;
  s->atCol = s->cursorCol;
  Append(rd->out, rd->caps.showCursor);
}

// --- Rows that moved: the terminal scrolls them instead of having them written again ---------

uint64_t RowHash(const ScreenCell* row, int cols) {
  uint64_t h = 1469598103934665603ull;
  for (int c = 0; c < cols; ++c) {
    uint64_t v = uint64_t(row[c].ch) | uint64_t(row[c].attr) << 32 | uint64_t(row[c].flags) << 40;
    h = (h ^ v) * 1099511628211ull;
  }
  return h;
}

// About the bytes that make the terminal show want over have (null: nothing known, or a row
// scrolled in): the cells written, a cursor move for each gap, a colour change where the colour
// of the cells written changes, a run of blanks erased.
int RowCost(const ByteCosts& k, const ScreenCell* want, const ScreenCell* have, int cols,
            int attr) {
  const int kMove = k.move, kColour = k.colour, kErase = k.erase, kWorthErasing = k.erase + 2;
  int cost = 0, gap = 0;  // gap: the cells skipped since the last one sent
  bool moved = true;
  for (int c = 0; c < cols;) {
    if (have && want[c] == have[c]) {
      moved = false;
      ++gap;
      ++c;
      continue;
    }
    // Over a short gap the cells are written again, which is what the cursor's move does.
    if (!moved) cost += gap < kMove ? gap : kMove;
    moved = true;
    gap = 0;
    if (want[c].attr != attr) {
      cost += kColour;
      attr = want[c].attr;
    }
    if (IsBlank(want[c])) {
      int n = 0, changed = 0;
      while (c + n < cols && IsBlank(want[c + n]) && want[c + n].attr == want[c].attr) {
        changed += !have || !(want[c + n] == have[c + n]);
        ++n;
      }
      if (changed >= kWorthErasing) {
        cost += kErase;
        c += n;
        moved = false;  // the erase leaves the cursor at the run's start
        gap = n;
        continue;
      }
    }
    cost += want[c].ch < 0x80 ? 1 : 3;
    ++c;
  }
  return cost;
}

struct Shift {
  int first, last;  // the region, rows of the band
  int by;           // > 0: rows move up by that many (new row i shows old row i + by)
  int saving;       // cells not sent, less the scrolling's own bytes
  int width;        // the columns that move: all, or those left of a right margin
  int blankAttr;    // the colour the rows scrolled in take, set first; -1: whatever comes
};

// The best region for one shift of a band of h rows, by the cells each row would still need;
// scrollCost(a, b) is the bytes of the scroll of rows a..b itself.
template <typename ScrollCost>
Shift BestRegion(int by, int h, const std::vector<int>& stay, const std::vector<int>& moved,
                 const std::vector<int>& fresh, ScrollCost scrollCost) {
  // Prefix sums: the rows kept in place, moved in from by rows away, or left blank.
  std::vector<int> ps(h + 1, 0), pm(h + 1, 0), pf(h + 1, 0);
  for (int i = 0; i < h; ++i) {
    ps[i + 1] = ps[i] + stay[i];
    pm[i + 1] = pm[i] + moved[i];
    pf[i + 1] = pf[i] + fresh[i];
  }
  int d = by > 0 ? by : -by;
  Shift best{0, 0, by, 0, 0, -1};
  for (int a = 0; a < h; ++a)
    for (int b = a + d; b < h; ++b) {
      int cost;
      if (by > 0)  // rows a..b-d get b's rows from below; the last d rows come in blank
        cost = pm[b - d + 1] - pm[a] + pf[b + 1] - pf[b - d + 1];
      else  // rows a+d..b get the rows above; the first d come in blank
        cost = pm[b + 1] - pm[a + d] + pf[a + d] - pf[a];
      int saving = ps[b + 1] - ps[a] - cost - scrollCost(a, b);
      if (saving > best.saving) best = Shift{a, b, by, saving, 0, -1};
    }
  return best;
}

// The best scroll of columns 0..width-1 of rows top..top+h-1: where the new cells are mostly
// those rows moved, or where a run of rows changes whole and comes in cheaper blank (a page
// moved by more than it holds).
Shift PlanScroll(const Render* rd, int top, int h, const ScreenCell* cells, int stride, int width) {
  TermShadow* s = rd->s;
  const TermCaps& caps = rd->caps;
  auto have = [&](int i) { return &Shown(s, top + i, 0); };
  auto want = [&](int i) { return cells + size_t(i) * stride; };
  std::vector<uint64_t> wantHash(h), haveHash(h);
  std::vector<bool> known(h, true);
  for (int i = 0; i < h; ++i) {
    wantHash[i] = RowHash(want(i), width);
    haveHash[i] = RowHash(have(i), width);
    for (int c = 0; c < width && known[i]; ++c) known[i] = have(i)[c].flags != kUnknown;
  }
  // Which shifts whole rows agree with; only those are weighed cell by cell.
  std::vector<int> votes(2 * h, 0);
  for (int i = 0; i < h; ++i) {
    if (wantHash[i] == haveHash[i] && known[i]) continue;
    for (int j = 0; j < h; ++j)
      if (j != i && known[j] && wantHash[i] == haveHash[j]) ++votes[j - i + h];
  }
  int first = 0, second = 0;
  for (int k = 1; k < 2 * h; ++k) {
    if (votes[k] > votes[first]) {
      second = first;
      first = k;
    } else if (k != first && votes[k] > votes[second]) {
      second = k;
    }
  }
  // Every estimate is of whole rows: the columns right of the margin stay as they are. Colours:
  // as after the row before, which is about what the renderer has in effect then.
  const int cols = s->cols;
  auto attrBefore = [&](int i) { return i > 0 ? int(want(i - 1)[cols - 1].attr) : s->sgr; };
  std::vector<ScreenCell> row(static_cast<size_t>(cols));
  // Row i's cost where the moving columns show source (null: unknown, as a row scrolled in).
  auto costOver = [&](int i, const ScreenCell* source) {
    if (width == cols && !source) return RowCost(rd->cost, want(i), nullptr, cols, attrBefore(i));
    for (int c = 0; c < width; ++c) row[c] = source ? source[c] : ScreenCell{0, 0, kUnknown};
    for (int c = width; c < cols; ++c) row[c] = have(i)[c];
    return RowCost(rd->cost, want(i), row.data(), cols, attrBefore(i));
  };
  std::vector<int> stay(h), moved(h), fresh(h);
  for (int i = 0; i < h; ++i) {
    bool whole = true;
    for (int c = width; c < cols && whole; ++c) whole = have(i)[c].flags != kUnknown;
    stay[i] =
        RowCost(rd->cost, want(i), known[i] && whole ? have(i) : nullptr, cols, attrBefore(i));
    fresh[i] = costOver(i, nullptr);
  }
  // Where erased cells take the background in effect (bce), the rows scrolled in come blank in
  // the colour in effect: where that is theirs, their blanks need not be sent. Beside a margin
  // that colour is set first: the one most rows end in.
  bool bce = caps.eraseChars[0] && caps.colours >= 8;
  bool chosen = bce && width < cols;
  int blankAttr = bce ? s->sgr : -1, colourCost = 0;
  std::vector<int> blankFresh = fresh;
  if (chosen) {
    int count[256] = {};
    blankAttr = want(0)[width - 1].attr;
    for (int i = 0; i < h; ++i)
      if (++count[want(i)[width - 1].attr] > count[blankAttr]) blankAttr = want(i)[width - 1].attr;
    std::vector<ScreenCell> blank(size_t(width), ScreenCell{' ', uint8_t(blankAttr), 0});
    for (int i = 0; i < h; ++i) blankFresh[i] = costOver(i, blank.data());
    colourCost = blankAttr == s->sgr ? 0 : rd->cost.colour;
  }
  // The region is kept from one scroll to the next: the same one again costs only the scroll.
  auto scrollCost = [&](int a, int b) {
    return rd->cost.scroll + (RegionIs(s, top + a, top + b) ? 0 : rd->cost.region);
  };
  Shift best{0, 0, 0, 0, width, -1};
  for (int k : {first, second}) {
    int by = k - h;
    if (votes[k] == 0 || by == 0) continue;
    for (int i = 0; i < h; ++i) {
      int from = i + by;
      moved[i] = from >= 0 && from < h && known[from] ? costOver(i, have(from)) : blankFresh[i];
    }
    // Only rows that the shift brings close to what they must show count in its favour: over
    // rows unlike each other the estimates differ by chance, and the best of many regions
    // would pick that chance.
    for (int i = 0; i < h; ++i)
      if (moved[i] * 2 > stay[i] && moved[i] < stay[i]) moved[i] = stay[i];
    Shift shift = BestRegion(by, h, stay, moved, blankFresh, scrollCost);
    shift.saving -= colourCost;
    if (shift.saving > best.saving)
      best = Shift{shift.first, shift.last, by, shift.saving, width, blankAttr};
  }
  if (chosen) {
    // A run of rows that changes whole is scrolled out: its rows come back blank, so that only
    // their characters are sent, not the blanks after them. Only beside a margin: across the
    // whole width the last column's cells (a scroll bar) would all be sent again.
    // Rows not known (the first frame) are left to the erasing of runs of blanks.
    std::vector<int> ps(h + 1, 0), pc(h + 1, 0), unknown(h + 1, 0);
    for (int i = 0; i < h; ++i) {
      ps[i + 1] = ps[i] + stay[i];
      pc[i + 1] = pc[i] + blankFresh[i];
      unknown[i + 1] = unknown[i] + !known[i];
    }
    int fixed = colourCost + (caps.scrollUpBy[0] ? 0 : h);
    for (int a = 0; a < h; ++a)
      for (int b = a + 1; b < h && unknown[b + 1] == unknown[a]; ++b) {
        int saving = ps[b + 1] - ps[a] - (pc[b + 1] - pc[a]) - fixed - scrollCost(a, b);
        if (saving > best.saving) best = Shift{a, b, b - a + 1, saving, width, blankAttr};
      }
  }
  // Margins are kept as the region is: only a change of them costs.
  if (width < s->cols && !(MarginsIn(s) && s->marginWidth == width))
    best.saving -= rd->cost.margins;
  if (width == s->cols && MarginsIn(s)) best.saving -= rd->cost.clear;
  return best;
}

// Scrolls rows top..top+h-1 of the terminal where that saves bytes: the whole rows, or, where
// the terminal has a right margin, only the columns left of a last column or two that stay in
// place (a scroll bar).
void ScrollMovedRows(Render* rd, int top, int h, const ScreenCell* cells, int stride) {
  TermShadow* s = rd->s;
  const TermCaps& caps = rd->caps;
  const int cols = s->cols;
  if (!caps.scrollRegion[0] || h < 2) return;
  // A scroll moves or keeps only rows whose moving columns the terminal is known to show: with
  // none (the first frame) no plan saves a byte, and weighing them is most of that frame's work.
  // The narrowest plan moves all columns but two.
  const int least = cols > 2 ? cols - 2 : cols;
  bool anyKnown = false;
  for (int i = 0; i < h && !anyKnown; ++i) {
    const ScreenCell* row = &Shown(s, top + i, 0);
    anyKnown =
        std::none_of(row, row + least, [](const ScreenCell& c) { return c.flags == kUnknown; });
  }
  if (!anyKnown) return;
  Shift best = PlanScroll(rd, top, h, cells, stride, cols);
  if (caps.leftRightMargins)
    for (int width = cols - 1; width >= cols - 2 && width >= 2; --width) {
      Shift narrow = PlanScroll(rd, top, h, cells, stride, width);
      if (narrow.saving > best.saving) best = narrow;
    }
  if (best.saving <= 0) return;

  std::string* out = rd->out;
  int d = best.by > 0 ? best.by : -best.by;
  int regionTop = top + best.first, regionBottom = top + best.last;
  const int width = best.width;
  // The rows the scroll leaves alone take their cells of the colour in effect first, before the
  // scroll's own colour replaces it.
  if (s->sgr >= 0)
    for (int i = 0; i < h; ++i)
      if (top + i < regionTop || top + i > regionBottom)
        RenderRow(rd, top + i, 0, cells + size_t(i) * stride, cols, s->sgr);
  Begin(rd);
  if (best.blankAttr >= 0) SetAttr(rd, uint8_t(best.blankAttr));
  SetMargins(rd, width);
  SetRegion(rd, regionTop, regionBottom);
  // Scrolling leaves the cursor where it was: at the edge of the region it scrolled from.
  const int edge = best.by > 0 ? regionBottom : regionTop;
  MoveTo(rd, edge, 0);  // a carriage return where the last frame ended on that row
  const char* many = best.by > 0 ? caps.scrollUpBy : caps.scrollDownBy;
  if (d > 1 && many[0]) {
    TermInfoParams(many, d, 0, out);
  } else {
    for (int i = 0; i < d; ++i) out->append(best.by > 0 ? caps.scrollUp : caps.scrollDown);
  }
  s->atRow = edge;
  s->atCol = 0;
  auto row = [&](int r) { return &Shown(s, r, 0); };
  auto blank = [&](int r) {
    for (int c = 0; c < width; ++c)
      row(r)[c] = best.blankAttr >= 0 ? ScreenCell{' ', uint8_t(best.blankAttr), 0}
                                      : ScreenCell{0, 0, kUnknown};
  };
  if (best.by > 0) {
    for (int r = regionTop; r + d <= regionBottom; ++r) std::copy_n(row(r + d), width, row(r));
    for (int r = regionBottom - d + 1; r <= regionBottom; ++r) blank(r);
  } else {
    for (int r = regionBottom; r - d >= regionTop; --r) std::copy_n(row(r - d), width, row(r));
    for (int r = regionTop; r < regionTop + d; ++r) blank(r);
  }
}
}  // namespace

namespace {
// The rows of the rectangle that have cells to send (of colour `only`, where >= 0), top down or
// from the bottom up, whichever the cursor's moves between them cost less: after a scroll the
// cursor stands at the region's edge, and the cells it left wrong there (a scroll bar's ends)
// are the nearest.
void RenderRows(Render* rd, int top, int left, int width, int height, const ScreenCell* cells,
                int stride, int only) {
  TermShadow* s = rd->s;
  struct Span {
    int r, first, end;  // the first column sent and where the cursor is after the last
  };
  std::vector<Span> spans;
  for (int r = 0; r < height && top + r < s->rows; ++r) {
    const ScreenCell* row = cells + size_t(r) * stride;
    int first = -1, end = -1;
    for (int c = 0; c < width && left + c < s->cols; ++c)
      if (row[c].flags != kUnknown && (only < 0 || row[c].attr == only) &&
          !(Shown(s, top + r, left + c) == row[c])) {
        if (first < 0) first = left + c;
        end = left + c + 1;
      }
    if (first >= 0) spans.push_back(Span{top + r, first, end});
  }
  bool upward = false;
  if (spans.size() > 1 && s->atRow >= 0) {
    auto moves = [&](bool up) {
      int atRow = s->atRow, atCol = s->atCol;
      size_t bytes = 0;
      for (size_t i = 0; i < spans.size(); ++i) {
        const Span& span = spans[up ? spans.size() - 1 - i : i];
        bytes += MoveBytes(rd, atRow, atCol, span.r, span.first).size();
        atRow = span.r;
        atCol = span.end;
      }
      return bytes;
    };
    upward = moves(true) < moves(false);
  }
  for (int r = 0; r < height; ++r) {
    int i = upward ? height - 1 - r : r;
    RenderRow(rd, top + i, left, cells + size_t(i) * stride, width, only);
  }
}
}  // namespace

void RenderRect(TermShadow* s, const TermCaps& caps, int top, int left, int width, int height,
                const ScreenCell* cells, int stride, std::string* out) {
  if (top < 0 || left < 0 || width <= 0 || height <= 0) return;
  ShadowReserve(s, top + height, left + width);
  Render rd{s, caps, out, out->size(), false, MeasureCosts(caps, s->rows, s->cols)};
  // Only whole rows scroll: the rectangle must hold every cell of the rows it moves.
  int onScreen = top < s->rows ? (top + height < s->rows ? height : s->rows - top) : 0;
  if (left == 0 && width >= s->cols) ScrollMovedRows(&rd, top, onScreen, cells, stride);
  // A colour change can cost more than a cursor move: where the cells to send change colour
  // often, they go colour by colour, the one in effect first. The last pass takes all that is
  // left (cells a double-width character's change made unknown).
  std::vector<uint8_t> colours;
  int switches = 0, last = s->sgr;
  for (int r = 0; r < height && top + r < s->rows; ++r)
    for (int c = 0; c < width && left + c < s->cols; ++c) {
      const ScreenCell& cell = cells[size_t(r) * stride + c];
      if (cell.flags == kUnknown || Shown(s, top + r, left + c) == cell) continue;
      if (cell.attr != last) ++switches;
      last = cell.attr;
      if (std::find(colours.begin(), colours.end(), cell.attr) == colours.end())
        colours.push_back(cell.attr);
    }
  int grouped =
      int(colours.size()) - (std::find(colours.begin(), colours.end(), s->sgr) != colours.end());
  if (switches >= grouped + 2) {
    auto inEffect = std::find(colours.begin(), colours.end(), s->sgr);
    if (inEffect != colours.end()) std::rotate(colours.begin(), inEffect, inEffect + 1);
    // Then each time the colour cheapest to change to: on a terminal whose bold goes off only
    // with the reset, the bold ones come last.
    for (size_t i = inEffect != colours.end() ? 1 : 0; i + 1 < colours.size(); ++i) {
      int from = i > 0 ? colours[i - 1] : s->sgr;
      size_t cheapest = i, least = SIZE_MAX;
      for (size_t j = i; j < colours.size(); ++j) {
        std::string change;
        AppendAttrChange(from, colours[j], rd.caps, &change);
        if (change.size() < least) least = change.size(), cheapest = j;
      }
      std::swap(colours[i], colours[cheapest]);
    }
    for (uint8_t attr : colours) RenderRows(&rd, top, left, width, height, cells, stride, attr);
  }
  RenderRows(&rd, top, left, width, height, cells, stride, -1);
  RenderEnd(&rd);
}

void RenderAll(TermShadow* s, const TermCaps& caps, std::string* out) {
  // Unknown cells stay unknown: they are blank after the clear that comes before this.
  std::vector<ScreenCell> known = s->cell;
  ShadowForget(s);
  Render rd{s, caps, out, out->size(), false, MeasureCosts(caps, s->rows, s->cols)};
  for (int row = 0; row < s->capRows; ++row)
    RenderRow(&rd, row, 0, known.data() + size_t(row) * s->capCols, s->capCols);
  RenderEnd(&rd);
}
