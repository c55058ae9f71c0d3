// Cells to terminal bytes: colours, glyphs and the diff against the terminal's shadow.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "layer/posix/terminal_encode.h"

namespace {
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
      {0x07, sixteen, "\x1b[37m\x1b[40m"},
      {0x1F, sixteen, "\x1b[97m\x1b[44m"},
      {0x30, sixteen, "\x1b[30m\x1b[46m"},
      {0x4E, sixteen, "\x1b[93m\x1b[41m"},
      {0x21, sixteen, "\x1b[34m\x1b[42m"},
      {0xF0, sixteen, "\x1b[30m\x1b[107m"},
      {0x9A, sixteen, "\x1b[92m\x1b[104m"},
      {0x1F, eight, "\x1b[m\x0f\x1b[1m\x1b[37m\x1b[44m"},
      {0xF0, eight, "\x1b[m\x0f\x1b[30m\x1b[47m"},  // no bright backgrounds
      {0x9A, eight, "\x1b[m\x0f\x1b[1m\x1b[32m\x1b[44m"},
      // Without colours: text on black or blue is plain, the bars (0x30) are reverse video, the
      // light bar and input fields (0x4F) bold reverse video, so a field on a bar stands out.
      {0x1F, none, "\x1b[m\x0f"},
      {0x9F, none, "\x1b[m\x0f"},
      {0x07, none, "\x1b[m\x0f"},
      {0x30, none, "\x1b[m\x0f\x1b[7m"},
      {0x4F, none, "\x1b[m\x0f\x1b[7m\x1b[1m"},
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
  const uint8_t cells[] = {0xC4, 0x1F, 0xC4, 0x30};
  std::string out;
  RenderRect(&shadow, caps, 0, 0, 2, 1, cells, 4, &out);
  EXPECT_EQ(out,
            "\x1b[1;1H\x1b[m\x0f\x1b[1m\x1b[37m\x1b[44m\x0eq"
            "\x1b[m\x0f\x1b[30m\x1b[46m\x0eq\x0f\x1b[1;1H");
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
  uint8_t image[kImageBytes] = {};
  Screen(int rows, int cols) { ShadowInit(&shadow, rows, cols); }
  void Set(int row, int col, uint8_t ch, uint8_t attr) {
    image[row * kImageRowBytes + col * 2] = ch;
    image[row * kImageRowBytes + col * 2 + 1] = attr;
  }
  std::string Send(int top, int left, int width, int height) {
    std::string out;
    RenderRect(&shadow, caps, top, left, width, height, image + top * kImageRowBytes + left * 2,
               kImageRowBytes, &out);
    return out;
  }
};

TEST(TermOutput, SendsOnlyChangedCellsAndPutsTheCursorBack) {
  Screen s(25, 80);
  s.shadow.cursorRow = 5;
  s.shadow.cursorCol = 6;
  for (int c = 0; c < 80; ++c) s.Set(2, c, 'a', 0x07);
  std::string first = s.Send(2, 0, 80, 1);
  EXPECT_EQ(first.rfind("\x1b[?25l\x1b[3;1H\x1b[37m\x1b[40m", 0), 0u) << first;
  EXPECT_NE(first.find(std::string(80, 'a')), std::string::npos);
  EXPECT_EQ(first.substr(first.size() - 12), "\x1b[6;7H\x1b[?25h");

  EXPECT_EQ(s.Send(2, 0, 80, 1), "");  // nothing changed

  s.Set(2, 40, 'b', 0x1F);
  EXPECT_EQ(s.Send(2, 0, 80, 1), "\x1b[?25l\x1b[3;41H\x1b[97m\x1b[44mb\x1b[6;7H\x1b[?25h");

  s.shadow.cursorVisible = false;
  s.Set(2, 41, 'c', 0x1F);
  EXPECT_EQ(s.Send(2, 0, 80, 1), "\x1b[3;42Hc\x1b[6;7H");

  ShadowForget(&s.shadow);  // after a resize or a child program: everything again
  EXPECT_NE(s.Send(2, 0, 80, 1).find(std::string(40, 'a')), std::string::npos);
}

TEST(TermOutput, LastColumnAlwaysFollowedByACursorMove) {
  Screen s(25, 80);
  s.Set(0, 79, 'x', 0x07);
  s.Set(1, 0, 'y', 0x07);
  std::string out = s.Send(0, 0, 80, 2);
  size_t x = out.find('x');
  ASSERT_NE(x, std::string::npos);
  EXPECT_EQ(out.compare(x + 1, 7, "\x1b[2;1Hy"), 0) << out;
}

TEST(TermOutput, NothingOutsideTheTerminalOrPastColumn80) {
  Screen small(20, 100);
  small.Set(30, 0, 'x', 0x07);
  EXPECT_EQ(small.Send(30, 0, 80, 1), "");  // a row the terminal does not have

  Screen wide(25, 100);
  std::string out;
  uint8_t cells[10 * 2];
  for (int i = 0; i < 10; ++i) cells[i * 2] = 'w', cells[i * 2 + 1] = 0x07;
  RenderRect(&wide.shadow, wide.caps, 0, 75, 10, 1, cells, 20, &out);
  EXPECT_NE(out.find("wwwww"), std::string::npos);
  EXPECT_EQ(out.find("wwwwww"), std::string::npos);  // columns 80 and on are not written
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
  EXPECT_NE(out.find("\x1b[3;1H\x1b[37m\x1b[40ma"), std::string::npos) << out;
  EXPECT_NE(out.find("\x1b[23;1H\x1b[37m\x1b[40mz"), std::string::npos) << out;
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
    EXPECT_TRUE(b >= 0x20 && b != 0x7F) << "control byte " << int(b) << " at " << i;
  }
}
}  // namespace
