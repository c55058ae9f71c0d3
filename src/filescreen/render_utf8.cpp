// The File Screen's UTF-8 text mode: a grapheme cluster takes its display width, and a byte
// outside a valid sequence is its CP437 glyph, as in the byte mode.
// Rows are laid out by file offsets, so a sequence across a window boundary is one character.
// The colour mode lays rows out the same way, in either mode: an SGR sequence is a unit of no
// cells that sets the colours of the text after it, and an overstruck character is one unit.
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "filescreen/filescreen.h"
#include "filescreen/shown.h"
#include "filescreen/view.h"
#include "layer/cp437.h"
#include "layer/platform.h"
#include "layer/screen.h"
#include "state/state.h"

namespace {
using shown::kBold;
using shown::kUnderline;
using shown::Unit;

Unit UnitAt(uint64_t at) {
  return shown::UnitAt(shown::ViewBytes{}, at, IsSet(Mode::SgrColours), IsSet(Mode::Utf8Text));
}

// After a row that ended at its last column without wrap: on at the line end, past it.
uint64_t PastLineEnd(uint64_t at) {
  uint64_t end = NextLineEndAfter(at == 0 ? 0 : at - 1);
  if (at <= view.lastOffset) {
    uint8_t b = ByteAtOffset(at);
    if (b == kCR || b == kLF) end = at;
  }
  if (end > view.lastOffset) return end;
  uint8_t b = ByteAtOffset(end);
  if (b == kCR && end < view.lastOffset && ByteAtOffset(end + 1) == kLF) return end + 2;
  return end + 1;
}
// The colours that SGR sequences set, as PC colours (0 to 15), -1 the text area's own.
struct Colours {
  int fg = -1, bg = -1;
  bool bold = false, underline = false, reverse = false;
};

// The PC palette as the VGA shows it, for the nearest colour to a 256-colour or direct one.
constexpr uint8_t kPcRgb[16][3] = {{0, 0, 0},     {0, 0, 170},    {0, 170, 0},    {0, 170, 170},
                                   {170, 0, 0},   {170, 0, 170},  {170, 85, 0},   {170, 170, 170},
                                   {85, 85, 85},  {85, 85, 255},  {85, 255, 85},  {85, 255, 255},
                                   {255, 85, 85}, {255, 85, 255}, {255, 255, 85}, {255, 255, 255}};
// ANSI's order (black, red, green, yellow, blue, magenta, cyan, white) in the PC's.
constexpr uint8_t kAnsiToPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};

int NearestPc(int r, int g, int b) {
  int best = 0, bestDistance = 1 << 30;
  for (int i = 0; i < 16; ++i) {
    int dr = r - kPcRgb[i][0], dg = g - kPcRgb[i][1], db = b - kPcRgb[i][2];
    int d = dr * dr + dg * dg + db * db;
    if (d < bestDistance) bestDistance = d, best = i;
  }
  return best;
}

int Pc256(int n) {
  if (n < 8) return kAnsiToPc[n];
  if (n < 16) return kAnsiToPc[n - 8] | 8;
  if (n < 232) {
    static constexpr int kLevel[6] = {0, 95, 135, 175, 215, 255};
    n -= 16;
    return NearestPc(kLevel[n / 36], kLevel[n / 6 % 6], kLevel[n % 6]);
  }
  int grey = 8 + 10 * (n - 232);
  return NearestPc(grey, grey, grey);
}

void ApplySgr(uint64_t at, int length, Colours* c) {
  int params[shown::kLongestSgr], count = 0, value = 0;
  for (uint64_t o = at + 2; o < at + uint64_t(length); ++o) {
    uint8_t b = ByteAtOffset(o);
    if (b >= '0' && b <= '9') {
      value = value * 10 + (b - '0');
      if (value > 0xFFFF) value = 0xFFFF;
    } else {  // ; or : or the final m; sub-parameters are read as parameters
      params[count++] = value;
      value = 0;
    }
  }
  for (int i = 0; i < count; ++i) {
    int p = params[i];
    if (p == 0) {
      *c = Colours{};
    } else if (p == 1) {
      c->bold = true;
    } else if (p == 22) {
      c->bold = false;
    } else if (p == 4) {
      c->underline = true;
    } else if (p == 24) {
      c->underline = false;
    } else if (p == 7) {
      c->reverse = true;
    } else if (p == 27) {
      c->reverse = false;
    } else if (p >= 30 && p <= 37) {
      c->fg = kAnsiToPc[p - 30];
    } else if (p >= 90 && p <= 97) {
      c->fg = kAnsiToPc[p - 90] | 8;
    } else if (p == 39) {
      c->fg = -1;
    } else if (p >= 40 && p <= 47) {
      c->bg = kAnsiToPc[p - 40];
    } else if (p >= 100 && p <= 107) {
      c->bg = kAnsiToPc[p - 100] | 8;
    } else if (p == 49) {
      c->bg = -1;
    } else if ((p == 38 || p == 48) && i + 1 < count) {
      int* to = p == 38 ? &c->fg : &c->bg;
      if (params[i + 1] == 5 && i + 2 < count) {
        *to = Pc256(params[i + 2] & 0xFF);
        i += 2;
      } else if (params[i + 1] == 2 && i + 4 < count) {
        *to = NearestPc(params[i + 2] & 0xFF, params[i + 3] & 0xFF, params[i + 4] & 0xFF);
        i += 4;
      } else {
        i = count;  // a form not known: the rest cannot be read safely
      }
    }
  }
}

// A PC attribute has no bold and no underline. Bold is the bright foreground, as on the PC
// console, and yellow where the area's own colour is bright already (as the default white is);
// underline is a colour of its own, as the Linux console's underline colour: light cyan for
// text in the area's own colour (yellow where the background is cyan), an explicit colour
// brightened.
uint8_t AttrOf(const Colours& c, uint8_t emph) {
  int fg = c.fg < 0 ? textColor & 0x0F : c.fg, bg = c.bg < 0 ? textColor >> 4 : c.bg;
  bool underline = c.underline || (emph & kUnderline);
  if (c.bold || (emph & kBold)) fg = c.fg < 0 && (fg & 8) ? 0x0E : fg | 8;
  if (underline) fg = c.fg < 0 ? ((bg & 7) == 3 ? 0x0E : 0x0B) : fg | 8;
  if (c.reverse) std::swap(fg, bg);
  return uint8_t(bg << 4 | fg);
}

std::vector<uint8_t> pageAttrs;  // each text cell's attribute in the colour mode
}  // namespace

void DrawUtf8TextRows() {
  uint32_t keepWindow = view.curWindow;
  const bool tabs = IsSet(Mode::Tabs), wrap = IsSet(Mode::LineWrap);
  const bool colours = IsSet(Mode::SgrColours);
  const uint64_t tab = tabSize ? tabSize : 1;
  uint64_t at = OffsetOf(view.topPos);
  Colours now;
  if (colours) {
    pageAttrs.assign(size_t(screenRows) * size_t(screenCols), textColor);
    // A top row that goes on with a wrapped line takes the colours its line set before it.
    if (at > 0 && at <= view.lastOffset && ByteAtOffset(at - 1) != kLF &&
        ByteAtOffset(at - 1) != kCR) {
      uint64_t from = LineStartOf(at);
      if (at - from <= kWindowBytes)
        for (uint64_t o = from; o < at;) {
          Unit u = UnitAt(o);
          if (u.sgr) ApplySgr(o, u.length, &now);
          o += uint64_t(u.length);
        }
    }
  }
  auto paint = [&](int row, int col, int count, uint8_t attr) {
    if (!colours || count <= 0) return;
    for (int i = 0; i < count; ++i) {
      pageAttrs[size_t(row) * screenCols + size_t(col + i)] = attr;
      // A held message box keeps its own colours.
      if (!(IsSet(Mode::MessageShown) && row >= boxRow && row <= boxRow + 2 && col + i >= 1 &&
            col + i <= screenCols - 2))
        DrawAttr(row, col + i, 1, attr);
    }
  };
  for (int row = 2; row < statusRow; ++row) {
    int c = 0;
    // Sideways: the cells scrolled off are passed over; a wide character cut by the edge shows
    // its visible half as a blank.
    uint64_t s = 0;
    while (view.leftCol > 0 && at <= view.lastOffset && s < view.leftCol) {
      Unit u = UnitAt(at);
      if (u.lineEnd) break;
      if (u.sgr) ApplySgr(at, u.length, &now);
      uint64_t w = u.tab && tabs ? tab - (s % tab) : uint64_t(u.cells);
      if (s + w > view.leftCol) {
        c = int(s + w - view.leftCol);
        DrawFill(row, 0, c, ' ');
        paint(row, 0, c, textColor);
      }
      s += w;
      at += uint64_t(u.length);
    }
    while (at <= view.lastOffset) {
      Unit u = UnitAt(at);
      if (u.lineEnd) {
        at = PastLineEnd(at);
        now = Colours{};  // a line starts in the area's own colours, as less draws it
        break;
      }
      if (u.sgr) {
        ApplySgr(at, u.length, &now);
        at += uint64_t(u.length);
        continue;
      }
      int w = u.tab && tabs ? int(tab - (uint64_t(c) % tab)) : u.cells;
      if (u.tab && tabs && c + w > lastCol) w = lastCol - c;
      if (c + w > lastCol) {
        // A character that does not fit whole: the next row starts with it, or the line is left.
        if (!wrap) at = PastLineEnd(at), now = Colours{};
        break;
      }
      // Each cluster in its own cells, so that what is drawn is what was measured.
      if (u.tab && tabs)
        DrawFill(row, c, w, ' ');
      else if (u.glyph)
        DrawFill(row, c, 1, uint8_t(u.bytes[0]));
      else if (w > 0)
        DrawUtf8(row, c, w, u.bytes, size_t(u.size));
      paint(row, c, w, AttrOf(now, u.emph));
      for (int i = 0; i < w; ++i) NoteShownOffset(row, c + i, at);
      c += w;
      at += uint64_t(u.length);
      if (c >= lastCol) {
        if (!wrap) at = PastLineEnd(at), now = Colours{};
        break;
      }
    }
    DrawFill(row, c, lastCol - c, ' ');
    paint(row, c, lastCol - c, textColor);
  }
  RestoreWindow(keepWindow);
}

uint8_t PageCellAttr(int row, int col) {
  size_t i = size_t(row) * screenCols + size_t(col);
  if (!IsSet(Mode::SgrColours) || IsSet(Mode::HexDisplay) || i >= pageAttrs.size())
    return textColor;
  return pageAttrs[i];
}

void ToggleSgrColours() {
  ToggleFlags(Mode::SgrColours);
  // Leaving the mode gives the text area back its one colour; the page writes characters only.
  if (!IsSet(Mode::SgrColours) && !IsSet(Mode::HexDisplay))
    for (int row = 2; row < statusRow; ++row) DrawAttr(row, 0, lastCol, textColor);
  RematchSearchLight();
  RedrawOptionLetters();
  DrawFilePage();
}

uint64_t Utf8TextCells(uint64_t lineStart, uint64_t at) {
  const bool tabs = IsSet(Mode::Tabs);
  const uint64_t tab = tabSize ? tabSize : 1;
  uint64_t c = 0;
  for (uint64_t o = lineStart; o < at && o <= view.lastOffset;) {
    Unit u = UnitAt(o);
    c += u.tab && tabs ? tab - c % tab : uint64_t(u.cells);
    o += uint64_t(u.length);
  }
  return c;
}

bool StartsAsUtf8Text() {
  if (!LocaleTextIsUtf8()) return false;
  const uint8_t* bytes = HeldWindow(0);
  uint64_t n = view.fileSize < kWindowBytes ? view.fileSize : kWindowBytes;
  for (uint64_t i = 0; i < n;) {
    // Plain ASCII, most of most text, is valid eight bytes at a time.
    uint64_t eight;
    while (i + 8 <= n && (memcpy(&eight, bytes + i, 8), (eight & 0x8080808080808080ull) == 0))
      i += 8;
    if (i == n) break;
    if (bytes[i] < 0x80) {
      ++i;
      continue;
    }
    uint32_t code;
    int k = DecodeUtf8(bytes + i, size_t(n - i), &code);
    if (k == 0) return true;  // a sequence cut at the window's end counts as valid
    if (k < 0) return false;
    i += uint64_t(k);
  }
  return true;
}
