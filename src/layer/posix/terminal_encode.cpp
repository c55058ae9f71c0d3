#include "layer/posix/terminal_encode.h"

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
  if (caps.cursorAddress[0]) {
    TermInfoCursor(caps.cursorAddress, row, col, out);
    return;
  }
  char buf[32];
  snprintf(buf, sizeof buf, "\x1b[%d;%dH", row + 1, col + 1);
  out->append(buf);
}
}  // namespace

void SetXtermCaps(TermCaps* caps) {
  bool utf8 = caps->utf8;
  memset(caps, 0, sizeof *caps);
  caps->utf8 = utf8;
  caps->colours = 16;
  caps->xtermKind = true;
  CopyText(caps->enterScreen, "\x1b[?1049h");
  CopyText(caps->leaveScreen, "\x1b[?1049l");
  CopyText(caps->clear, "\x1b[H\x1b[2J");
  CopyText(caps->hideCursor, "\x1b[?25l");
  CopyText(caps->showCursor, "\x1b[?25h");
  CopyText(caps->reset, "\x1b[0m");
  CopyText(caps->reverse, "\x1b[7m");
  CopyText(caps->bold, "\x1b[1m");
  for (int i = 0; i < 16; ++i) {
    FormatText(caps->foreground[i], sizeof caps->foreground[i], "\x1b[%dm",
               i < 8 ? 30 + i : 90 + i - 8);
    FormatText(caps->background[i], sizeof caps->background[i], "\x1b[%dm",
               i < 8 ? 40 + i : 100 + i - 8);
  }
  for (const char* p = "`afgijklmnopqrstuvwxyz{|}~"; *p; ++p) caps->acs[int(*p)] = *p;
  CopyText(caps->enterAcs, "\x1b(0");
  CopyText(caps->exitAcs, "\x1b(B");
}

bool AppendAttr(uint8_t attr, const TermCaps& caps, std::string* out) {
  int fg = attr & 0x0F, bg = attr >> 4;
  int fgAnsi = AnsiColour(fg & 7) | (fg & 8), bgAnsi = AnsiColour(bg & 7) | (bg & 8);
  if (caps.colours >= 16) {
    out->append(caps.foreground[fgAnsi]);
    out->append(caps.background[bgAnsi]);
    return false;
  }
  // Bold and reverse are switched off only by the reset, so every change starts with it.
  out->append(caps.reset);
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

void AppendEnter(const TermCaps& caps, std::string* out) {
  out->append(caps.enterScreen);
  // The user's own metaSendsEscape setting is saved, to be put back on the way out.
  if (caps.xtermKind) out->append("\x1b[?1036s\x1b[?1036h");
  // Bracketed paste, so that pasted text can be told from typed keys; terminals without it
  // ignore the private mode.
  out->append("\x1b[?2004h");
  out->append(caps.reset);
  out->append(caps.clear);
  out->append(caps.initAcs);
}

void AppendLeave(const TermCaps& caps, int rows, std::string* out) {
  out->append(caps.reset);
  out->append(caps.showCursor);
  out->append("\x1b[?2004l");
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

void ShadowInit(TermShadow* s, int rows, int cols) {
  s->rows = rows;
  s->cols = cols;
  s->cursorRow = s->cursorCol = 0;
  s->cursorVisible = true;
  ShadowForget(s);
}

void ShadowForget(TermShadow* s) {
  for (int32_t& c : s->cell) c = -1;
  s->atRow = s->atCol = -1;
  s->sgr = -1;
}

void AppendCursorPlace(const TermCaps& caps, int row, int col, std::string* out) {
  AppendCup(caps, out, row, col);
}

namespace {
struct Render {
  TermShadow* s;
  const TermCaps& caps;
  std::string* out;
  size_t start;
  bool inAcs;
};

void RenderCell(Render* rd, int row, int col, const uint8_t* cell) {
  TermShadow* s = rd->s;
  std::string* out = rd->out;
  int32_t value = cell[0] | cell[1] << 8;
  int32_t& shown = s->cell[row * kImageCols + col];
  if (shown == value) return;
  if (out->size() == rd->start && s->cursorVisible) Append(out, rd->caps.hideCursor);
  if (s->atRow != row || s->atCol != col) AppendCup(rd->caps, out, row, col);
  if (s->sgr != cell[1]) {
    // Colours leave the character set alone; the reset may not.
    if (AppendAttr(cell[1], rd->caps, out)) rd->inAcs = false;
    s->sgr = cell[1];
  }
  Glyph g = EncodeGlyph(cell[0], rd->caps);
  if (g.acs != rd->inAcs) {
    Append(out, g.acs ? rd->caps.enterAcs : rd->caps.exitAcs);
    rd->inAcs = g.acs;
  }
  out->append(g.bytes, g.length);
  shown = value;
  s->atRow = row;
  s->atCol = col + 1;
  // The last column leaves a pending wrap: where the cursor is then depends on the terminal.
  if (col + 1 >= s->cols) s->atRow = s->atCol = -1;
}

void RenderEnd(Render* rd) {
  TermShadow* s = rd->s;
  if (rd->out->size() == rd->start) return;
  if (rd->inAcs) Append(rd->out, rd->caps.exitAcs);
  AppendCup(rd->caps, rd->out, s->cursorRow, s->cursorCol);
  s->atRow = s->cursorRow;
  s->atCol = s->cursorCol;
  if (s->cursorVisible) Append(rd->out, rd->caps.showCursor);
}

int VisibleRows(const TermShadow* s) {
  return s->rows < kImageRows ? s->rows : kImageRows;
}
int VisibleCols(const TermShadow* s) {
  return s->cols < kImageCols ? s->cols : kImageCols;
}
}  // namespace

void RenderRect(TermShadow* s, const TermCaps& caps, int top, int left, int width, int height,
                const uint8_t* cells, int stride, std::string* out) {
  Render rd{s, caps, out, out->size(), false};
  for (int r = 0; r < height; ++r) {
    int row = top + r;
    if (row < 0 || row >= kImageRows) continue;
    for (int c = 0; c < width; ++c) {
      int col = left + c;
      if (col < 0 || col >= kImageCols) continue;
      const uint8_t* cell = cells + r * stride + c * 2;
      if (row < VisibleRows(s) && col < VisibleCols(s)) {
        RenderCell(&rd, row, col, cell);
      } else {
        // Off the terminal: kept, so that a terminal that grows again gets it from RenderAll.
        s->cell[row * kImageCols + col] = cell[0] | cell[1] << 8;
      }
    }
  }
  RenderEnd(&rd);
}

void RenderAll(TermShadow* s, const TermCaps& caps, std::string* out) {
  // Unknown cells stay unknown: they are blank after the clear that comes before this.
  static int32_t known[kImageRows * kImageCols];  // only under the device's lock
  memcpy(known, s->cell, sizeof known);
  ShadowForget(s);
  Render rd{s, caps, out, out->size(), false};
  for (int row = 0; row < kImageRows; ++row)
    for (int col = 0; col < kImageCols; ++col) {
      int32_t v = known[row * kImageCols + col];
      if (v < 0) continue;
      if (row >= VisibleRows(s) || col >= VisibleCols(s)) {
        s->cell[row * kImageCols + col] = v;
        continue;
      }
      uint8_t cell[2] = {uint8_t(v & 0xFF), uint8_t(v >> 8)};
      RenderCell(&rd, row, col, cell);
    }
  RenderEnd(&rd);
}
