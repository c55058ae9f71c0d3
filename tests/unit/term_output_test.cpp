// Cells to terminal bytes: colours, glyphs and the diff against the terminal's shadow.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "layer/cp437.h"
#include "layer/posix/terminal_encode.h"
#include "layer/posix/terminal_info.h"
#include "vterm_screen.h"

namespace {
// A cell as the layer makes it from a CP437 byte.
ScreenCell Cp437Cell(uint8_t ch, uint8_t attr) {
  return ScreenCell{kCp437ToUnicode[ch], attr, 0};
}

TermCaps Utf8Caps() {
  TermCaps caps{};
  caps.utf8 = true;
  SetXtermCaps(&caps);
  return caps;
}

// The Linux console's kind of entry: 8 colours, bright foregrounds by bold, a reset that also
// leaves the line-drawing set.
TermCaps EightColourCaps() {
  TermCaps caps = Utf8Caps();
  caps.colours = 8;
  strcpy(caps.reset, "\x1b[m\x0f");
  return caps;
}

std::string Attr(uint8_t attr, const TermCaps& caps) {
  std::string out;
  AppendAttr(attr, caps, &out);
  return out;
}

TEST(TermOutput, AttributeByTheTerminalsColours) {
  TermCaps sixteen = Utf8Caps(), eight = EightColourCaps(), none = EightColourCaps();
  none.colours = 0;
  struct {
    uint8_t attr;
    const TermCaps& caps;
    const char* want;
  } cases[] = {
      {0x07, sixteen, "\x1b[37;40m"},
      {0x1F, sixteen, "\x1b[97;44m"},
      {0x30, sixteen, "\x1b[30;46m"},
      {0x4E, sixteen, "\x1b[93;41m"},
      {0x21, sixteen, "\x1b[34;42m"},
      {0xF0, sixteen, "\x1b[30;107m"},
      {0x9A, sixteen, "\x1b[92;104m"},
      {0x1F, eight, "\x1b[m\x0f\x1b[1;37;44m"},
      {0xF0, eight, "\x1b[m\x0f\x1b[30;47m"},  // no bright backgrounds
      {0x9A, eight, "\x1b[m\x0f\x1b[1;32;44m"},
      // Without colours: text on black or blue is plain, the bars (0x30) are reverse video, the
      // light bar and input fields (0x4F) bold reverse video, so a field on a bar stands out.
      {0x1F, none, "\x1b[m\x0f"},
      {0x9F, none, "\x1b[m\x0f"},
      {0x07, none, "\x1b[m\x0f"},
      {0x30, none, "\x1b[m\x0f\x1b[7m"},
      {0x4F, none, "\x1b[m\x0f\x1b[7;1m"},
      {0x70, none, "\x1b[m\x0f\x1b[7m"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Attr(c.attr, c.caps), c.want) << "attr " << int(c.attr) << " " << c.caps.colours;
}

// A reset inside a run of line-drawing cells leaves the set on such terminals: it is entered again.
TEST(TermOutput, LineDrawingSetEnteredAgainAfterAReset) {
  TermCaps caps = EightColourCaps();
  caps.utf8 = false;
  strcpy(caps.enterAcs, "\x0e");
  strcpy(caps.exitAcs, "\x0f");
  TermShadow shadow;
  ShadowInit(&shadow, 25, 80);
  shadow.cursorVisible = false;
  const ScreenCell cells[] = {Cp437Cell(0xC4, 0x1F), Cp437Cell(0xC4, 0x30)};
  std::string out;
  RenderRect(&shadow, caps, 0, 0, 2, 1, cells, 2, &out);
  EXPECT_EQ(out,
            "\x1b[H\x1b[m\x0f\x1b[1;37;44m\x0eq"
            "\x1b[m\x0f\x1b[30;46m\x0eq\x0f");
}

// A terminal whose cursor address is not the ANSI one is addressed by its own capability, without
// the padding meant for serial lines.
TEST(TermOutput, CursorByTheTerminalsOwnAddress) {
  TermCaps caps = Utf8Caps();
  std::string out;
  AppendCursorPlace(caps, 4, 9, &out);
  EXPECT_EQ(out, "\x1b[5;10H");
  strcpy(caps.cursorAddress, "\x1b=%p1%' '%+%c%p2%' '%+%c$<5>");  // adm3a's kind
  out.clear();
  AppendCursorPlace(caps, 4, 9, &out);
  EXPECT_EQ(out, "\x1b=$)");
}

std::string GlyphText(uint8_t ch, const TermCaps& caps, bool* acs = nullptr) {
  Glyph g = EncodeGlyph(ch, caps);
  if (acs) *acs = g.acs;
  return std::string(g.bytes, g.length);
}

TEST(TermOutput, GlyphsInUtf8AndWithoutIt) {
  TermCaps utf8 = Utf8Caps();
  struct {
    uint8_t ch;
    const char* want;
  } cases[] = {
      {0x41, "A"},      {0x00, " "},      {0xC9, "\u2554"}, {0xC4, "\u2500"}, {0xB3, "\u2502"},
      {0x1B, "\u2190"}, {0x18, "\u2191"}, {0xFB, "\u221a"}, {0x9B, "\u00a2"}, {0x07, "\u2022"},
      {0x0A, "\u25d9"}, {0x7F, "\u2302"}, {0xFF, "\u00a0"}, {0x82, "\u00e9"},
  };
  for (const auto& c : cases) EXPECT_EQ(GlyphText(c.ch, utf8), c.want) << int(c.ch);

  TermCaps ascii{};
  EXPECT_EQ(GlyphText(0xC4, ascii), "-");
  EXPECT_EQ(GlyphText(0xB3, ascii), "|");
  EXPECT_EQ(GlyphText(0xC9, ascii), "+");
  EXPECT_EQ(GlyphText(0x82, ascii), "e");
  EXPECT_EQ(GlyphText(0x1B, ascii), "<");
  EXPECT_EQ(GlyphText(0x00, ascii), " ");
  // Every byte comes out as one printable ASCII character.
  for (int ch = 0; ch < 256; ++ch) {
    std::string g = GlyphText(uint8_t(ch), ascii);
    ASSERT_EQ(g.size(), 1u) << ch;
    EXPECT_TRUE(g[0] >= 0x20 && g[0] < 0x7F) << ch;
  }

  TermCaps acs{};
  acs.acs[int('q')] = 'q';
  acs.acs[int('l')] = 'l';
  acs.acs[int('x')] = 0x0E;  // a control byte is never used as a glyph
  strcpy(acs.enterAcs, "\x1b(0");
  strcpy(acs.exitAcs, "\x1b(B");
  bool inAcs = false;
  EXPECT_EQ(GlyphText(0xC4, acs, &inAcs), "q");
  EXPECT_TRUE(inAcs);
  EXPECT_EQ(GlyphText(0xC9, acs, &inAcs), "l");  // the double corner takes the single one
  EXPECT_EQ(GlyphText(0xB3, acs, &inAcs), "|");
  EXPECT_FALSE(inAcs);
}

struct Screen {
  TermShadow shadow;
  TermCaps caps = Utf8Caps();
  static constexpr int kRows = 60, kCols = 200;
  std::vector<ScreenCell> image = std::vector<ScreenCell>(kRows * kCols, ScreenCell{0, 0, 0});
  Screen(int rows, int cols) { ShadowInit(&shadow, rows, cols); }
  void Set(int row, int col, uint8_t ch, uint8_t attr) {
    image[row * kCols + col] = Cp437Cell(ch, attr);
  }
  void SetCell(int row, int col, ScreenCell cell) { image[row * kCols + col] = cell; }
  std::string Send(int top, int left, int width, int height) {
    std::string out;
    RenderRect(&shadow, caps, top, left, width, height, image.data() + top * kCols + left, kCols,
               &out);
    return out;
  }
};

TEST(TermOutput, SendsOnlyChangedCellsAndPutsTheCursorBack) {
  Screen s(25, 80);
  s.shadow.cursorRow = 5;
  s.shadow.cursorCol = 6;
  for (int c = 0; c < 80; ++c) s.Set(2, c, 'a', 0x07);
  std::string first = s.Send(2, 0, 80, 1);
  EXPECT_EQ(first.rfind("\x1b[?25l\x1b[3H\x1b[37;40m", 0), 0u) << first;
  EXPECT_NE(first.find(std::string(80, 'a')), std::string::npos);
  EXPECT_EQ(first.substr(first.size() - 12), "\x1b[6;7H\x1b[?25h");

  EXPECT_EQ(s.Send(2, 0, 80, 1), "");  // nothing changed

  s.Set(2, 40, 'b', 0x1F);
  EXPECT_EQ(s.Send(2, 0, 80, 1), "\x1b[?25l\x1b[3;41H\x1b[97;44mb\x1b[6;7H\x1b[?25h");

  // A hidden cursor stays where the writing left it; it is placed when shown again.
  s.shadow.cursorVisible = false;
  s.Set(2, 41, 'c', 0x1F);
  EXPECT_EQ(s.Send(2, 0, 80, 1), "\x1b[3;42Hc");

  ShadowForget(&s.shadow);  // after a resize or a child program: everything again
  EXPECT_NE(s.Send(2, 0, 80, 1).find(std::string(40, 'a')), std::string::npos);
}

// After the last column the cursor is where the terminal's wrap puts it: where the wrap pends
// (xenl) it stays in the row, and a carriage return and line feed go on; elsewhere only a full
// address is sure.
TEST(TermOutput, LastColumnFollowedByAMoveTheWrapAllows) {
  for (bool pends : {true, false}) {
    Screen s(25, 80);
    s.caps.wrapPends = pends;
    s.Set(0, 79, 'x', 0x07);
    s.Set(1, 0, 'y', 0x07);
    std::string out = s.Send(0, 0, 80, 2);
    size_t x = out.find('x');
    ASSERT_NE(x, std::string::npos);
    const std::string next = pends ? "\r\ny" : "\x1b[2Hy";
    EXPECT_EQ(out.compare(x + 1, next.size(), next), 0) << out;
  }
}

TEST(TermOutput, NothingOutsideTheTerminal) {
  Screen small(20, 100);
  small.Set(30, 0, 'x', 0x07);
  EXPECT_EQ(small.Send(30, 0, 80, 1), "");  // a row the terminal does not have

  Screen wide(25, 200);
  for (int c = 75; c < 205; ++c) wide.Set(0, c % 200, 'w', 0x07);
  std::string out = wide.Send(0, 75, 125, 1);
  EXPECT_NE(out.find(std::string(125, 'w')), std::string::npos) << "all of a wide terminal";
  Screen narrow(25, 80);
  for (int c = 75; c < 85; ++c) narrow.Set(0, c, 'w', 0x07);
  out = narrow.Send(0, 75, 10, 1);
  EXPECT_NE(out.find("wwwww"), std::string::npos);
  EXPECT_EQ(out.find("wwwwww"), std::string::npos);  // columns past the terminal's are not written
}

TEST(TermOutput, ResendAfterTheTerminalGrowsShowsRowsItDidNotHave) {
  Screen s(20, 80);
  s.Set(2, 0, 'a', 0x07);
  s.Set(22, 0, 'z', 0x07);
  std::string out = s.Send(0, 0, 80, 25);
  EXPECT_EQ(out.find('z'), std::string::npos);
  s.shadow.rows = 25;  // the terminal grew
  out.clear();
  RenderAll(&s.shadow, s.caps, &out);
  VtermScreen shown(25, 80);
  shown.Feed(out);
  EXPECT_EQ(shown.Char(2, 0), U'a') << out;
  EXPECT_EQ(shown.Attr(2, 0), 0x07) << out;
  EXPECT_EQ(shown.Char(22, 0), U'z') << out;
  EXPECT_EQ(shown.Attr(22, 0), 0x07) << out;
  EXPECT_EQ(shown.Char(22, 1), U' ') << out;
  EXPECT_EQ(s.Send(0, 0, 80, 25), "");  // the shadow is right again
}

TEST(TermOutput, FileBytesNeverBecomeControls) {
  Screen s(25, 80);
  for (int c = 0; c < 80; ++c) s.Set(0, c, uint8_t(c < 32 ? c : 0x7F + c - 32), 0x07);
  s.Set(1, 0, 0x9B, 0x07);  // 8-bit CSI
  s.Set(1, 1, 0x1B, 0x07);
  s.Set(1, 2, '[', 0x07);
  s.Set(1, 3, '2', 0x07);
  s.Set(1, 4, 'J', 0x07);
  std::string out = s.Send(0, 0, 80, 2);
  EXPECT_NE(out.find("\u00a2\u2190[2J"), std::string::npos);
  for (size_t i = 0; i < out.size(); ++i) {
    unsigned char b = uint8_t(out[i]);
    if (b == 0x1B) {
      // Only the device's own sequences: CSI, then parameters, then one final byte.
      ASSERT_LT(i + 1, out.size());
      EXPECT_EQ(out[i + 1], '[') << i;
      continue;
    }
    // Only the device's own moves: a carriage return and line feed.
    if ((b == '\r' && i + 1 < out.size() && out[i + 1] == '\n') ||
        (b == '\n' && i > 0 && out[i - 1] == '\r'))
      continue;
    EXPECT_TRUE(b >= 0x20 && b != 0x7F) << "control byte " << int(b) << " at " << i;
  }
}
}  // namespace

namespace {
TEST(TermOutput, CellsOfAnyCharacter) {
  struct {
    char32_t ch;
    bool utf8;
    const char* want;
  } cases[] = {
      {U'\u00e9', true, "\u00e9"},
      {U'\u6f22', true, "\u6f22"},
      {U'\U0001F44D', true, "\U0001F44D"},
      {U'\u2554', false, "+"},  // CP437 look-alike
      {U'\u00e9', false, "e"},
      {U'\u6f22', false, "?"},
      {U'\x1b', true, "\ufffd"},
      {U'\x9b', false, "?"},  // never a control
      {char32_t(0xD800), true, "\ufffd"},
      {U'\0', true, " "},
  };
  for (const auto& c : cases) {
    TermCaps caps{};
    caps.utf8 = c.utf8;
    if (c.utf8) caps = Utf8Caps();
    Glyph g = EncodeChar(c.ch, caps);
    EXPECT_EQ(std::string(g.bytes, g.length), c.want) << uint32_t(c.ch) << " utf8 " << c.utf8;
  }
}

// A double-width character goes out once for its two cells; the cursor is placed afresh after
// it, whatever width the terminal gave it. Without UTF-8 it is a "?" and a blank.
TEST(TermOutput, DoubleWidthCharacters) {
  Screen s(25, 80);
  s.shadow.cursorVisible = false;
  s.Set(0, 0, 'a', 0x07);
  s.SetCell(0, 1, ScreenCell{U'\u6f22', 0x07, kWideLead});
  s.SetCell(0, 2, ScreenCell{0, 0x07, kWideTail});
  s.Set(0, 3, 'b', 0x07);
  EXPECT_EQ(s.Send(0, 0, 4, 1), "\x1b[H\x1b[37;40ma\u6f22\x1b[1;4Hb");
  EXPECT_EQ(s.Send(0, 0, 4, 1), "");
  // A narrow character over the first half: the terminal blanks the second, so it is sent.
  s.Set(0, 1, 'c', 0x07);
  s.Set(0, 2, ' ', 0x07);
  EXPECT_EQ(s.Send(0, 1, 2, 1), "\x1b[1;2Hc ");

  Screen plain(25, 80);
  plain.caps.utf8 = false;
  plain.shadow.cursorVisible = false;
  plain.SetCell(0, 0, ScreenCell{U'\u6f22', 0x07, kWideLead});
  plain.SetCell(0, 1, ScreenCell{0, 0x07, kWideTail});
  EXPECT_EQ(plain.Send(0, 0, 2, 1), "\x1b[H\x1b[37;40m? ");

  // In the terminal's last column it would wrap: a blank there instead.
  Screen edge(25, 80);
  edge.shadow.cursorVisible = false;
  edge.SetCell(0, 79, ScreenCell{U'\u6f22', 0x07, kWideLead});
  std::string out = edge.Send(0, 79, 1, 1);
  EXPECT_EQ(out.find("\u6f22"), std::string::npos) << out;
  EXPECT_NE(out.find("\x1b[1;80H\x1b[37;40m "), std::string::npos) << out;
}

// A cluster goes out whole; the cursor is placed afresh after it. A terminal that joins nothing
// (libvterm here) draws the rest of a joined emoji past its cells: those cells are sent again,
// and at the right edge, where it would wrap, only the first character goes.
TEST(TermOutput, ClustersGoOutWhole) {
  Screen s(25, 80);
  s.shadow.cursorVisible = false;
  const char32_t mark[] = {U'q', 0x0303}, conjunct[] = {0x0938, 0x094D}, sign[] = {0x0924, 0x0947};
  const char32_t family[] = {0x1F468, 0x200D, 0x1F469, 0x200D, 0x1F467};
  const char32_t f = ClusterChar(family, 5);
  s.SetCell(0, 0, ScreenCell{ClusterChar(mark, 2), 0x07, 0});
  s.Set(0, 1, 'x', 0x07);
  s.SetCell(0, 2, ScreenCell{ClusterChar(conjunct, 2), 0x07, 0});
  s.SetCell(0, 3, ScreenCell{ClusterChar(sign, 2), 0x07, 0});
  s.SetCell(0, 4, ScreenCell{f, 0x07, kWideLead});
  s.SetCell(0, 5, ScreenCell{0, 0x07, kWideTail});
  const std::string after = ".fam|";
  for (int i = 0; i < 5; ++i) s.Set(0, 6 + i, uint8_t(after[size_t(i)]), 0x07);
  s.SetCell(0, 78, ScreenCell{f, 0x07, kWideLead});
  s.SetCell(0, 79, ScreenCell{0, 0x07, kWideTail});
  std::string out = s.Send(0, 0, 80, 1);
  EXPECT_NE(out.find("👨‍👩‍👧"), std::string::npos) << out;
  VtermScreen shown(25, 80);
  shown.Feed(out);
  EXPECT_EQ(shown.Text(0, 0), U"q̃");
  EXPECT_EQ(shown.Text(0, 1), U"x");
  EXPECT_EQ(shown.Text(0, 2), U"स्");
  EXPECT_EQ(shown.Text(0, 3), U"ते");
  EXPECT_EQ(shown.Text(0, 4), U"👨‍");
  for (int i = 0; i < 5; ++i) EXPECT_EQ(shown.Char(0, 6 + i), char32_t(after[size_t(i)])) << i;
  EXPECT_EQ(shown.Text(0, 78), U"👨");
  EXPECT_EQ(shown.Char(1, 0), U' ') << "nothing wrapped";
  EXPECT_EQ(s.Send(0, 0, 80, 1), "") << "all shown";

  // The cells after a cluster sent alone are sent again with the next rectangle there.
  s.SetCell(0, 4, ScreenCell{ClusterChar(family, 3), 0x07, kWideLead});
  out = s.Send(0, 4, 2, 1);
  shown.Feed(out);
  out = s.Send(0, 6, 3, 1);
  EXPECT_NE(out.find(".f"), std::string::npos) << out;
  shown.Feed(out);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(shown.Char(0, 6 + i), char32_t(after[size_t(i)])) << i;

  // A joiner at a cluster's end is not sent: a terminal that joins emoji would join the next.
  s.SetCell(0, 4, ScreenCell{ClusterChar(family, 2), 0x07, kWideLead});
  out = s.Send(0, 4, 2, 1);
  EXPECT_NE(out.find("\U0001F468"), std::string::npos) << out;
  EXPECT_EQ(out.find("\u200D"), std::string::npos) << out;
}

// UTF-8 glyphs or the line-drawing set follow the locale's character set, found as setlocale
// finds the locale: LC_ALL, then LC_CTYPE, then LANG, an empty one passed over.
TEST(TermOutput, Utf8ByTheLocalesCharacterSet) {
  const struct {
    const char *all, *ctype, *lang;
    bool utf8;
  } cases[] = {
      {nullptr, nullptr, "C.UTF-8", true},
      {nullptr, nullptr, "en_US.utf8", true},
      {nullptr, nullptr, "de_DE.UTF-8@euro", true},
      {nullptr, nullptr, "fr_FR.Utf-8", true},
      {nullptr, nullptr, "C", false},
      {nullptr, nullptr, "POSIX", false},
      {nullptr, nullptr, "en_US", false},
      {nullptr, nullptr, "ja_JP.eucJP", false},
      {nullptr, nullptr, "xx.UTF-16", false},
      {nullptr, nullptr, "en_US.UTF-8x", false},
      {nullptr, nullptr, nullptr, false},
      {"C", nullptr, "en_US.UTF-8", false},
      {"", nullptr, "en_US.UTF-8", true},
      {nullptr, "C.UTF-8", "C", true},
      {"", "", "C.utf8", true},
      {nullptr, "POSIX", "C.UTF-8", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(LocaleNamesUtf8(c.all, c.ctype, c.lang), c.utf8)
        << (c.all ? c.all : "-") << " " << (c.ctype ? c.ctype : "-") << " "
        << (c.lang ? c.lang : "-");
}
}  // namespace
