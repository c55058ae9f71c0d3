// Every match of the last search lit on the text page, in a colour of its own beside the found
// match's, until the file is left or a new search starts.
#include <algorithm>
#include <vector>

#include "filescreen/filescreen.h"
#include "filescreen/view.h"
#include "layer/screen.h"
#include "services/message.h"
#include "state/state.h"

namespace {
bool litCells[kImageRows][kImageCols];
bool anyLit = false;  // cells on the screen carry the match colour

struct ShownCell {
  uint64_t offset;
  int row, col;
};

inline uint8_t& Attr(int row, int col) {
  return screenImage[row * kImageRowBytes + col * 2 + 1];
}

// A held message box lies over the page: its cells keep their own colours.
bool UnderBox(int row, int col) {
  return IsSet(Mode::MessageShown) && row >= boxRow && row <= boxRow + 2 && col >= 1 && col <= 78;
}

uint64_t LineEndFrom(uint64_t offset) {
  uint8_t b = ByteAtOffset(offset);
  return b == kCR || b == kLF ? offset : NextLineEndAfter(offset);
}

uint64_t AfterLineEnd(uint64_t le) {
  if (le < view.lastOffset && ByteAtOffset(le) == kCR && ByteAtOffset(le + 1) == kLF) return le + 2;
  return le + 1;
}

// Marks the cells of one line's matches; cells holds that line's shown cells in order.
void MarkLine(uint64_t ls, uint64_t le, const ShownCell* cells, size_t count) {
  const uint64_t first = cells[0].offset, last = cells[count - 1].offset;
  // A short line is matched from its start, as the search walks it; of a long one only what
  // can reach the shown part.
  const uint64_t reach = SearchReach();
  uint64_t pos = le - ls <= (uint64_t(1) << 20) || first - ls <= reach ? ls : first - reach;
  size_t k = 0;
  MatchSpan m{};
  while (pos <= last && FindMatchInLine(ls, le, pos, last + 1, &m)) {
    while (k < count && cells[k].offset < m.start) ++k;
    for (size_t i = k; i < count && cells[i].offset < m.end; ++i)
      litCells[cells[i].row][cells[i].col] = true;
    pos = SearchOverlaps() ? m.start + 1 : std::max(m.end, m.start + 1);
  }
}
}  // namespace

uint8_t MatchColor() {
  for (uint8_t c : {uint8_t(0x2F), uint8_t(0x5F), uint8_t(0x6F)})
    if (c != textColor && c != markColor) return c;
  return 0x2F;
}

void LightPage() {
  if (!SearchLit() && !anyLit) return;
  const int firstRow = 2, lastRow = listRows + 1;
  std::vector<ShownCell> cells;
  for (int row = firstRow; row <= lastRow; ++row)
    for (int col = 0; col < lastCol; ++col) {
      litCells[row][col] = false;
      if (!UnderBox(row, col)) Attr(row, col) = textColor;
      if (shownOffset[row][col] != kNoOffset) cells.push_back({shownOffset[row][col], row, col});
    }
  anyLit = false;
  if (SearchLit() && !cells.empty()) {
    const uint64_t lastShown = cells.back().offset;
    size_t i = 0;
    for (uint64_t ls = OffsetOf(view.topPos); ls <= lastShown && i < cells.size();) {
      const uint64_t le = LineEndFrom(ls);
      size_t j = i;
      while (j < cells.size() && cells[j].offset < le) ++j;
      if (j > i) MarkLine(ls, le, &cells[i], j - i);
      i = j;
      if (le >= view.lastOffset) break;
      ls = AfterLineEnd(le);
    }
    const uint8_t color = MatchColor();
    for (const ShownCell& c : cells)
      if (litCells[c.row][c.col] && !UnderBox(c.row, c.col)) {
        Attr(c.row, c.col) = color;
        anyLit = true;
      }
  }
  for (int col = highlightCol; col < highlightCol + highlightLen && col < lastCol; ++col)
    if (!UnderBox(2, col)) Attr(2, col) = markColor;
}

void ClearFoundHighlight() {
  for (int col = highlightCol; col < highlightCol + highlightLen && col < kImageCols; ++col)
    FillAttr(litCells[2][col] ? MatchColor() : textColor, 1, 2, col);
  highlightLen = 0;
}
