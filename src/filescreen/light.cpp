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
// A row of screenCols cells each, sized at each page.
std::vector<char> litCells;
bool anyLit = false;  // cells on the screen carry the match colour

bool Lit(int row, int col) {
  size_t at = size_t(row) * screenCols + size_t(col);
  return col < screenCols && at < litCells.size() && litCells[at];
}

struct ShownCell {
  uint64_t offset;
  int row, col;
};

// A held message box lies over the page: its cells keep their own colours.
bool UnderBox(int row, int col) {
  return IsSet(Mode::MessageShown) && row >= boxRow && row <= boxRow + 2 && col >= 1 &&
         col <= screenCols - 2;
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
      litCells[size_t(cells[i].row) * screenCols + size_t(cells[i].col)] = true;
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
  litCells.assign(size_t(screenRows) * size_t(screenCols), 0);
  for (int row = firstRow; row <= lastRow; ++row)
    for (int col = 0; col < lastCol; ++col) {
      if (!UnderBox(row, col)) DrawAttr(row, col, 1, PageCellAttr(row, col));
      uint64_t offset = ShownOffset(row, col);
      if (offset != kNoOffset) cells.push_back({offset, row, col});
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
      if (Lit(c.row, c.col) && !UnderBox(c.row, c.col)) {
        DrawAttr(c.row, c.col, 1, color);
        anyLit = true;
      }
  }
  for (int col = highlightCol; col < highlightCol + highlightLen && col < lastCol; ++col)
    if (!UnderBox(2, col)) DrawAttr(2, col, 1, markColor);
}

void ClearFoundHighlight() {
  for (int col = highlightCol; col < highlightCol + highlightLen && col < screenCols; ++col)
    FillAttr(Lit(2, col) ? MatchColor() : PageCellAttr(2, col), 1, 2, col);
  highlightLen = 0;
}
