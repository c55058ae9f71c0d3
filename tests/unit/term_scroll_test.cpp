// Rows that moved go out as the terminal's own scrolling, then only the cells that still differ;
// libvterm reads the bytes back and must show exactly the image, cell by cell.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "layer/cp437.h"
#include "layer/posix/terminal_encode.h"
#include "vterm_screen.h"

namespace {
TermCaps XtermCaps() {
  TermCaps caps{};
  caps.utf8 = true;
  SetXtermCaps(&caps);
  return caps;
}

constexpr uint8_t kBar = 0x30, kText = 0x1F, kThumb = 0x7F;

// A File Screen's kind of layout: two key bar rows, the text with a scroll bar in the last
// column, two status rows.
struct Page {
  int rows, cols;
  std::vector<ScreenCell> image;
  std::vector<std::string> lines;
  Page(int r, int c) : rows(r), cols(c), image(size_t(r) * c, ScreenCell{' ', kBar, 0}) {}
  ScreenCell& At(int row, int col) { return image[size_t(row) * cols + col]; }
  int TextRows() const { return rows - 4; }
  void Draw(int top, int thumb) {
    for (int r = 0; r < TextRows(); ++r) {
      const std::string& line =
          size_t(top + r) < lines.size() ? lines[size_t(top + r)] : std::string();
      for (int c = 0; c < cols - 1; ++c)
        At(2 + r, c) = ScreenCell{c < int(line.size()) ? char32_t(line[c]) : U' ', kText, 0};
      uint8_t bar = r == 0 ? 0x18 : r == TextRows() - 1 ? 0x19 : 0xB1;
      At(2 + r, cols - 1) = ScreenCell{kCp437ToUnicode[bar], kBar, 0};
    }
    At(2 + thumb, cols - 1) = ScreenCell{kCp437ToUnicode[0xB2], kThumb, 0};
    std::string status = "line " + std::to_string(top + 1);
    for (int c = 0; c < cols; ++c)
      At(rows - 2, c) = ScreenCell{c < int(status.size()) ? char32_t(status[c]) : U' ', kBar, 0};
  }
};

struct Terminal {
  TermCaps caps = XtermCaps();
  TermShadow shadow;
  VtermScreen shown;
  Terminal(int rows, int cols) : shown(rows, cols) {
    ShadowInit(&shadow, rows, cols);
    shadow.cursorVisible = false;
  }
  std::string Send(Page& p, int top, int left, int width, int height) {
    std::string out;
    RenderRect(&shadow, caps, top, left, width, height, &p.At(top, left), p.cols, &out);
    shown.Feed(out);
    return out;
  }
  testing::AssertionResult ShowsAll(Page& p) const {
    for (int r = 0; r < p.rows; ++r)
      for (int c = 0; c < p.cols; ++c) {
        const ScreenCell& want = p.At(r, c);
        if (want.flags & kWideTail) continue;  // shown by its lead
        if (!shown.Shows(r, c, want))
          return testing::AssertionFailure()
                 << "row " << r << " col " << c << ": shows " << uint32_t(shown.Char(r, c))
                 << " attr " << shown.Attr(r, c) << ", image " << uint32_t(want.ch) << " attr "
                 << int(want.attr) << " flags " << int(want.flags);
      }
    return testing::AssertionSuccess();
  }
};

// Lines unlike each other, some of them empty.
std::vector<std::string> Lines(int n) {
  std::vector<std::string> lines;
  for (int i = 0; i < n; ++i) {
    std::string line;
    if (i % 7 != 3)
      for (int k = 0; k < 10 + i % 13; ++k) line += char('a' + (i * 7 + k * k) % 26);
    lines.push_back(line);
  }
  return lines;
}

TEST(TermScroll, OneRowUpIsTheRegionAndALineFeed) {
  Page page(25, 80);
  page.lines = Lines(100);
  Terminal t(25, 80);
  page.Draw(0, 1);
  t.Send(page, 0, 0, 80, 25);
  ASSERT_TRUE(t.ShowsAll(page));

  page.Draw(1, 1);
  std::string out = t.Send(page, 1, 0, 80, 23);  // the key bar row to the status row, as drawn
  EXPECT_TRUE(t.ShowsAll(page)) << out;
  // The text band rows 3..23 moves up one; the thumb stays in its row, the arrows are put back
  // and the new bottom line written, colour by colour (the thumb's is in effect, then the one
  // cheapest to change to). The region stays for the next scroll.
  // The rest of the new row is erased to its end, the arrow written after it.
  EXPECT_EQ(out,
            "\x1b[3;23r\x1b[23H\n"
            "\x1b[4;80H\u2593"
            "\x1b[23H\x1b[44mrsvahqbodunifefinu\x1b[K"
            "\x1b[3;80H\x1b[30;46m\u2191\x1b[19B\u2592\x1b[B\u2193\x1b[24;6H2")
      << out;
  // The next scroll in the same region sends only the scroll, after the status cell that has
  // the colour in effect.
  page.Draw(2, 1);
  out = t.Send(page, 1, 0, 80, 23);
  EXPECT_TRUE(t.ShowsAll(page)) << out;
  EXPECT_EQ(out.rfind("\x1b[24;6H3\x1b[23H\n", 0), 0u) << out;
  EXPECT_EQ(out.find("r\x1b"), std::string::npos) << out;
}

// Without left and right margins the scroll bar column moves with the text: a one-line scroll
// costs the region, the new line, the bar's cells it moved (the arrows, the thumb and the track
// beside them) and the status, each colour set once, on xterm of 8 colours (bold for bright).
// The bounds: what the line itself costs, and about what less sends besides its line.
TEST(TermScroll, OneLineWithoutMarginsCostsTheLineAndTheBarsMovedCells) {
  struct Size {
    int rows, cols;
  };
  for (const Size& size : {Size{25, 80}, Size{60, 200}}) {
    Page page(size.rows, size.cols);
    page.lines = Lines(200);
    Terminal t(size.rows, size.cols);
    t.caps.colours = 8;
    page.Draw(0, 1);
    t.Send(page, 0, 0, size.cols, size.rows);
    ASSERT_TRUE(t.ShowsAll(page));
    const int text = page.TextRows();
    for (int top : {1, 2, 3}) {
      page.Draw(top, 1);
      std::string out = t.Send(page, 1, 0, size.cols, size.rows - 2);
      EXPECT_TRUE(t.ShowsAll(page)) << out;
      const size_t line = page.lines[size_t(top + text - 1)].size();
      // The first sets the region; the bar's four cells are 3 bytes each in UTF-8, and the
      // thumb's colour is bold where the others are not: a reset for each frame. The cursor
      // goes by the shortest moves (a line feed, a counted move of one without its count, the
      // address without its defaults) and the new row is erased to its end before its arrow.
      const size_t bound = line + (top == 1 ? 80 : 70);
      EXPECT_LE(out.size(), bound)
          << size.cols << "x" << size.rows << " top " << top << ": " << testing::PrintToString(out);
    }
  }
}

// Where the terminal has left and right margins the scroll bar column stays where it is: the
// text scrolls left of it, the row scrolled in comes blank in the text's colour, and nothing of
// the bar is sent again. The margins and the region are sent once and kept.
TEST(TermScroll, BesideAMarginTheScrollBarStays) {
  for (int cols : {80, 200}) {
    Page page(60, cols);
    page.lines = Lines(200);
    Terminal t(60, cols);
    t.caps.leftRightMargins = true;
    page.Draw(0, 1);
    std::string all = t.Send(page, 0, 0, cols, 60);
    ASSERT_TRUE(t.ShowsAll(page));
    const std::string margin = "\x1b[1;" + std::to_string(cols - 1) + "s";
    page.Draw(1, 1);
    std::string out = t.Send(page, 1, 0, cols, 58);
    EXPECT_TRUE(t.ShowsAll(page)) << out;
    EXPECT_EQ(out, "\x1b[44m\x1b[?69h" + margin + "\x1b[3;58r\x1b[58H\n" + page.lines[56] +
                       "\x1b[59;6H\x1b[30;46m2")
        << out;
    all += out;
    page.Draw(0, 1);
    out = t.Send(page, 1, 0, cols, 58);
    EXPECT_TRUE(t.ShowsAll(page)) << out;
    // The status cell first, in the colour in effect.
    EXPECT_EQ(out, "\x1b[59;6H1\x1b[97;44m\x1b[3H\x1bM" + page.lines[0]) << out;
    all += out;
    size_t on = all.find("\x1b[?69h");
    EXPECT_NE(on, std::string::npos);
    EXPECT_EQ(all.find("\x1b[?69h", on + 1), std::string::npos);
  }
}

// Margins kept after a scroll would wrap what crosses them: a double-width character over the
// margin, a run of blanks erased across it, clear them first; cells right of them need not.
TEST(TermScroll, WhatCrossesAKeptMarginClearsItFirst) {
  Page page(25, 80);
  page.lines = Lines(100);
  Terminal t(25, 80);
  t.caps.leftRightMargins = true;
  page.Draw(0, 1);
  t.Send(page, 0, 0, 80, 25);
  page.Draw(1, 1);
  std::string out = t.Send(page, 1, 0, 80, 23);
  ASSERT_NE(out.find("\x1b[1;79s"), std::string::npos) << out;
  // The scroll bar's cell alone: right of the margins, which stay.
  page.At(10, 79) = ScreenCell{U'x', kBar, 0};
  out = t.Send(page, 10, 79, 1, 1);
  EXPECT_TRUE(t.ShowsAll(page)) << out;
  EXPECT_EQ(out.find("\x1b[?69l"), std::string::npos) << out;
  // A double-width character in the last two columns of a text row.
  page.At(5, 78) = ScreenCell{U'\u6f22', kText, kWideLead};
  page.At(5, 79) = ScreenCell{0, kText, kWideTail};
  out = t.Send(page, 5, 0, 80, 1);
  EXPECT_TRUE(t.ShowsAll(page)) << out;
  EXPECT_EQ(out.rfind("\x1b[?69l", 0), 0u) << out;
  // Scrolled again beside the margin, then a status row erased across it.
  page.Draw(2, 1);
  t.Send(page, 1, 0, 80, 23);
  for (int c = 0; c < 80; ++c) page.At(23, c) = ScreenCell{' ', kText, 0};
  out = t.Send(page, 23, 0, 80, 1);
  EXPECT_TRUE(t.ShowsAll(page)) << out;
  EXPECT_NE(out.find("\x1b[?69l"), std::string::npos) << out;
}

// The region is kept after a scroll: a move up or down in one column goes by a counted move
// only where it stays on one side of the region's edges, at which such a move stops.
TEST(TermScroll, MovesInAColumnStopAtTheKeptRegionsEdges) {
  Page page(25, 80);
  page.lines = Lines(100);
  Terminal t(25, 80);
  page.Draw(0, 1);
  t.Send(page, 0, 0, 80, 25);
  page.Draw(1, 1);
  t.Send(page, 1, 0, 80, 23);  // rows 3..23 the region
  for (int r : {0, 2, 13, 22, 23, 24}) page.At(r, 79) = ScreenCell{U'a' + char32_t(r), kBar, 0};
  std::string out = t.Send(page, 0, 79, 1, 25);
  EXPECT_TRUE(t.ShowsAll(page)) << out;
  EXPECT_NE(out.find("\x1b[9Bw"), std::string::npos) << out;  // inside the region
  // From inside it to below it, a terminal stops the move at the edge (libvterm
  // does not): a full address.
  EXPECT_NE(out.find("w\x1b[24;80Hx"), std::string::npos) << out;
  for (int r : {24, 13, 2, 0}) page.At(r, 79) = ScreenCell{U'A' + char32_t(r), kBar, 0};
  out = t.Send(page, 0, 79, 1, 25);
  EXPECT_TRUE(t.ShowsAll(page)) << out;
  EXPECT_NE(out.find("N\x1b[25;80HY"), std::string::npos) << out;
}

// A page moved by all it holds: beside the margin its rows are scrolled out and come back blank
// in the text's colour, so that only their characters are sent, no blanks after them.
TEST(TermScroll, APageOfNewRowsComesInBlankBesideAMargin) {
  std::string sent[2];
  for (bool margins : {false, true}) {
    Page page(60, 200);
    std::mt19937 rng(99);
    for (int i = 0; i < 200; ++i) {
      std::string line(size_t(20 + rng() % 100), ' ');
      for (char& c : line) c = char('a' + rng() % 26);
      page.lines.push_back(line);
    }
    Terminal t(60, 200);
    t.caps.leftRightMargins = margins;
    page.Draw(0, 1);
    t.Send(page, 0, 0, 200, 60);
    page.Draw(56, 20);
    std::string& out = sent[margins];
    out = t.Send(page, 1, 0, 200, 58);
    EXPECT_TRUE(t.ShowsAll(page)) << out;
  }
  // The text rows from the first (some of the last ones may be cheaper written over).
  EXPECT_NE(sent[1].find("\x1b[1;199s\x1b[3;5"), std::string::npos) << sent[1];
  EXPECT_NE(sent[1].find("S\x1b["), std::string::npos) << sent[1];
  EXPECT_EQ(sent[1].find('X'), std::string::npos) << sent[1];
  EXPECT_LT(sent[1].size(), sent[0].size()) << sent[1] << "\n" << sent[0];
}

TEST(TermScroll, OneRowDownIsTheRegionAndAReverseIndex) {
  Page page(25, 80);
  page.lines = Lines(100);
  Terminal t(25, 80);
  page.Draw(5, 1);
  t.Send(page, 0, 0, 80, 25);
  page.Draw(4, 1);
  std::string out = t.Send(page, 1, 0, 80, 23);
  EXPECT_TRUE(t.ShowsAll(page)) << out;
  // The region from the first text row (its last row may stay, beside the scroll bar's arrow).
  EXPECT_EQ(out.rfind("\x1b[3;2", 0), 0u) << out;
  EXPECT_EQ(out.find("r\x1b[3H\x1bM"), 6u) << out;
  // Against the same frame written without scrolling.
  Terminal plain(25, 80);
  plain.caps.scrollRegion[0] = 0;
  page.Draw(5, 1);
  plain.Send(page, 0, 0, 80, 25);
  page.Draw(4, 1);
  std::string written = plain.Send(page, 1, 0, 80, 23);
  EXPECT_TRUE(plain.ShowsAll(page)) << written;
  EXPECT_LT(out.size() * 2, written.size()) << out << "\n" << written;
}

TEST(TermScroll, NeverWithoutTheTerminalsScrollingOrForPartRows) {
  Page page(25, 80);
  page.lines = Lines(100);
  Terminal plain(25, 80);
  plain.caps.scrollRegion[0] = 0;
  Terminal part(25, 80);
  page.Draw(0, 1);
  plain.Send(page, 0, 0, 80, 25);
  part.Send(page, 0, 0, 80, 25);
  page.Draw(1, 1);
  std::string out = plain.Send(page, 1, 0, 80, 23);
  EXPECT_EQ(out.find("\x1b[3;23r"), std::string::npos) << out;
  EXPECT_TRUE(plain.ShowsAll(page)) << out;
  // A rectangle short of the rows' ends cannot move them: the cells beside it would move too.
  out = part.Send(page, 1, 0, 79, 23);
  out += part.Send(page, 1, 79, 1, 23);
  EXPECT_EQ(out.find("\x1b[3;23r"), std::string::npos) << out;
  EXPECT_TRUE(part.ShowsAll(page)) << out;
}

// Whether the bytes scroll: a region set, or a line feed, reverse index or counted scroll of
// its own (a line feed after a carriage return only moves the cursor).
bool Scrolled(const std::string& out) {
  if (out.find("r\x1b[") != std::string::npos || out.find("\x1bM") != std::string::npos)
    return true;
  for (size_t i = 0; i < out.size(); ++i) {
    if (out[i] == '\n' && (i == 0 || out[i - 1] != '\r')) return true;
    if (out[i] == '\x1b' && i + 1 < out.size() && out[i + 1] == '[') {
      size_t j = i + 2;
      while (j < out.size() && isdigit(uint8_t(out[j]))) ++j;
      if (j > i + 2 && j < out.size() && (out[j] == 'S' || out[j] == 'T')) return true;
    }
  }
  return false;
}

// Random moves of every kind over pages of several sizes: after each frame the terminal shows
// exactly the image, whether it scrolled or not, and it did scroll where lines moved.
TEST(TermScroll, ScreenAfterScrollingIsTheImage) {
  struct Size {
    int rows, cols;
  } sizes[] = {{25, 80}, {60, 200}, {10, 80}};
  std::mt19937 rng(1234);
  auto pick = [&](int n) { return int(rng() % unsigned(n)); };
  for (const Size& size : sizes)
    for (int colours : {16, 8})
      for (bool margins : {false, true}) {
        Page page(size.rows, size.cols);
        for (int i = 0; i < 400; ++i) {
          std::string line;
          int length = pick(4) == 0 ? 0 : pick(size.cols + 20);
          for (int c = 0; c < length; ++c) line += char(pick(5) == 0 ? ' ' : 'a' + pick(26));
          page.lines.push_back(line);
        }
        Terminal t(size.rows, size.cols);
        t.caps.leftRightMargins = margins;
        if (colours == 8) {
          t.caps.colours = 8;
          strcpy(t.caps.reset, "\x1b[m");
        }
        int top = 0, thumb = 1, scrolled = 0;
        page.Draw(top, thumb);
        t.Send(page, 0, 0, size.cols, size.rows);
        ASSERT_TRUE(t.ShowsAll(page));
        const int text = page.TextRows();
        for (int frame = 0; frame < 300; ++frame) {
          int steps[] = {1, -1, 2, -2, 3, text - 1, -(text - 1), text, -text, text / 2, 0};
          int step = steps[pick(int(sizeof steps / sizeof steps[0]))];
          top += step;
          if (top < 0) top = 0;
          if (top > 400 - text) top = 400 - text;
          if (pick(5) == 0) thumb = 1 + pick(text - 2);
          if (pick(6) == 0) {  // a line edited in place: a highlight, a changed character
            page.lines[size_t(top + pick(text))] += "x";
          }
          page.Draw(top, thumb);
          if (pick(8) == 0) {  // a double-width character in a text row
            int r = 2 + pick(text), c = pick(size.cols - 3);
            page.At(r, c) = ScreenCell{U'\u6f22', kText, kWideLead};
            page.At(r, c + 1) = ScreenCell{0, kText, kWideTail};
          }
          std::string out;
          switch (pick(3)) {
            case 0:
              out = t.Send(page, 0, 0, size.cols, size.rows);
              break;
            case 1:
              out = t.Send(page, 1, 0, size.cols, size.rows - 2);
              break;
            default:  // row by row
              for (int r = 0; r < size.rows; ++r) out += t.Send(page, r, 0, size.cols, 1);
          }
          if (Scrolled(out)) ++scrolled;
          ASSERT_TRUE(t.ShowsAll(page))
              << size.rows << "x" << size.cols << " colours " << colours << " margins " << margins
              << " frame " << frame << " step " << step;
        }
        EXPECT_GT(scrolled, 50) << size.rows << "x" << size.cols;
      }
}

TEST(TermScroll, LeavingPutsTheWholeScreenBackAsTheRegion) {
  TermCaps caps = XtermCaps();
  std::string out;
  AppendLeave(caps, 40, &out);
  EXPECT_EQ(out.rfind("\x1b[1;40r", 0), 0u) << out;
  // The margin mode off on every xterm kind, which is asked whether it has it; not elsewhere.
  EXPECT_NE(out.find("\x1b[?69l"), std::string::npos) << out;
  caps.scrollRegion[0] = 0;
  caps.xtermKind = false;
  out.clear();
  AppendLeave(caps, 40, &out);
  EXPECT_EQ(out.find("r\x1b"), std::string::npos) << out;
  EXPECT_EQ(out.find("\x1b[?69l"), std::string::npos) << out;
}

TEST(TermScroll, ColoursOnlyWhereTheyChange) {
  TermCaps caps = XtermCaps();
  std::string out;
  EXPECT_FALSE(AppendAttrChange(0x1F, 0x17, caps, &out));
  EXPECT_EQ(out, "\x1b[37m");
  out.clear();
  EXPECT_FALSE(AppendAttrChange(0x1F, 0x3F, caps, &out));
  EXPECT_EQ(out, "\x1b[46m");
  out.clear();
  EXPECT_FALSE(AppendAttrChange(-1, 0x1F, caps, &out));
  EXPECT_EQ(out, "\x1b[97;44m");

  caps.colours = 8;
  strcpy(caps.reset, "\x1b[m");
  out.clear();
  EXPECT_FALSE(AppendAttrChange(0x17, 0x1F, caps, &out));  // bold on by itself
  EXPECT_EQ(out, "\x1b[1m");
  out.clear();
  EXPECT_TRUE(AppendAttrChange(0x1F, 0x17, caps, &out));  // bold off only with the reset
  EXPECT_EQ(out, "\x1b[;37;44m");                         // the reset as an empty parameter
  out.clear();
  EXPECT_FALSE(AppendAttrChange(0x1F, 0x9E, caps, &out));  // a bright background is plain here
  EXPECT_EQ(out, "\x1b[33m");
}

// Unchanged cells are skipped by the shortest way: written again when that is shorter than a
// move, a carriage return and line feed to the next row's start, a move right.
TEST(TermScroll, ShortestCursorMoves) {
  Terminal t(25, 80);
  Page page(25, 80);
  for (int c = 0; c < 80; ++c) page.At(3, c) = page.At(4, c) = ScreenCell{'a', 0x07, 0};
  t.Send(page, 0, 0, 80, 25);
  page.At(3, 10) = page.At(3, 12) = page.At(3, 40) = ScreenCell{'b', 0x07, 0};
  page.At(4, 0) = ScreenCell{'c', 0x07, 0};
  EXPECT_EQ(t.Send(page, 3, 0, 80, 2), "\x1b[4;11H\x1b[37;40mbab\x1b[27Cb\r\nc");
  EXPECT_TRUE(t.ShowsAll(page));
  // A run of blanks is erased where that is shorter; the cursor stays at its start.
  for (int c = 20; c < 60; ++c) page.At(4, c) = ScreenCell{' ', 0x07, 0};
  page.At(4, 61) = ScreenCell{'d', 0x07, 0};
  EXPECT_EQ(t.Send(page, 4, 0, 80, 1), "\x1b[19C\x1b[40X\x1b[41Cd");
  EXPECT_TRUE(t.ShowsAll(page));
}
// The short forms read back by libvterm on every kind of terminal, at both sizes: the address
// without its defaults, a line feed one row down, a counted move of one without its count, the
// rest of a row erased to its end (only where erased cells take the background), rows sent from
// the bottom up after a scroll; then one-line scrolls both ways with the status changing.
TEST(TermScroll, ShortFormsReadBackOnEveryKindOfTerminal) {
  struct Kind {
    bool bce, xenl, margins;
    int colours;
  } kinds[] = {{true, true, false, 8},   {true, true, true, 8},   {false, true, false, 16},
               {true, false, false, 16}, {false, false, true, 8}, {true, true, true, 16},
               {false, true, true, 16},  {true, false, true, 8}};
  struct Size {
    int rows, cols;
  } sizes[] = {{25, 80}, {60, 200}};
  for (const Kind& kind : kinds)
    for (const Size& size : sizes) {
      const std::string what =
          std::to_string(size.cols) + "x" + std::to_string(size.rows) + " bce " +
          std::to_string(kind.bce) + " xenl " + std::to_string(kind.xenl) + " margins " +
          std::to_string(kind.margins) + " colours " + std::to_string(kind.colours);
      Page page(size.rows, size.cols);
      page.lines = Lines(300);
      Terminal t(size.rows, size.cols);
      t.caps.leftRightMargins = kind.margins;
      t.caps.wrapPends = kind.xenl;
      if (!kind.bce) t.caps.eraseChars[0] = t.caps.eraseToEnd[0] = 0;
      if (kind.colours == 8) {  // xterm's entry: its reset chooses the character set again
        t.caps.colours = 8;
        strcpy(t.caps.reset, "\x1b(B\x1b[m");
      }
      page.Draw(0, 1);
      std::string all = t.Send(page, 0, 0, size.cols, size.rows);
      ASSERT_TRUE(t.ShowsAll(page)) << what;

      // Two cells one below and right of the other; the top left corner.
      page.At(5, 10) = ScreenCell{'x', kText, 0};
      page.At(6, 11) = ScreenCell{'y', kText, 0};
      page.At(0, 0) = ScreenCell{'z', kBar, 0};
      std::string out = t.Send(page, 0, 0, size.cols, size.rows);
      EXPECT_TRUE(t.ShowsAll(page)) << what << ": " << out;
      EXPECT_NE(out.find("\x1b[H"), std::string::npos) << what << ": " << out;
      EXPECT_NE(out.find("x\ny"), std::string::npos) << what << ": " << out;
      // A cell above another in the same column, the lower one sent first.
      page.At(11, 20) = ScreenCell{'v', kText, 0};
      page.At(10, 21) = ScreenCell{'w', kText, 0};
      out = t.Send(page, 10, 0, size.cols, 2);
      EXPECT_TRUE(t.ShowsAll(page)) << what << ": " << out;
      EXPECT_NE(out.find("v\x1b[Aw"), std::string::npos) << what << ": " << out;
      // A full row blanked from a column to its end, the last column included.
      for (int c = 0; c < size.cols; ++c) page.At(12, c) = ScreenCell{'q', kText, 0};
      t.Send(page, 12, 0, size.cols, 1);
      for (int c = 4; c < size.cols; ++c) page.At(12, c) = ScreenCell{' ', kText, 0};
      out = t.Send(page, 12, 0, size.cols, 1);
      EXPECT_TRUE(t.ShowsAll(page)) << what << ": " << out;
      EXPECT_EQ(out.find("\x1b[K") != std::string::npos, kind.bce) << what << ": " << out;

      for (int top : {1, 2, 3, 2, 1, 2}) {
        page.Draw(top, 1);
        out = t.Send(page, 1, 0, size.cols, size.rows - 2);
        ASSERT_TRUE(t.ShowsAll(page)) << what << " top " << top << ": " << out;
        all += out;
        // Scrolled, not written again: far fewer bytes than a page.
        EXPECT_LT(out.size() * 4, size_t(page.TextRows() * (size.cols - 1)))
            << what << " top " << top << ": " << out;
      }
      // UTF-8 takes no glyph from the alternate set: the reset need not choose the set again.
      EXPECT_EQ(all.find("\x1b(B"), std::string::npos) << what;
    }
}
}  // namespace
