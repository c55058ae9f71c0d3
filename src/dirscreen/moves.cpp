// Light-bar moves over columns and pages, and the marks.
#include <cstring>

#include "dirscreen/dirinternal.h"
#include "services/message.h"
#include "state/state.h"

// Callers pass a page and position that hold an entry, as nothing is clamped here. pageTop must
// match pageIndex on entry, since the walk to the new page is relative to it.
void MoveBarTo(int32_t page, int32_t pos) {
  bool newPage = page != pageIndex;
  if (newPage) {
    // At most one of the two loops runs, as the other's count is negative: from page 1 to page 3
    // with 40 a page, the first takes 80 steps and the second starts at -80.
    for (int32_t n = (page - pageIndex) * perPage; n > 0 && pageTop && pageTop->next; --n)
      pageTop = pageTop->next;
    for (int32_t n = (pageIndex - page) * perPage; n > 0 && pageTop && pageTop->prev; --n)
      pageTop = pageTop->prev;
  }
  // The old position is kept before pagePos is overwritten.
  prevPagePos = pagePos;
  pagePos = pos;
  pageIndex = page;
  currentIndex = page * perPage + pos;
  if (newPage) DrawPage();
  DrawLightBar();
}

void FirstEntry() {
  if (currentIndex == 1) {
    LimitBeep();
    return;
  }
  prevPagePos = pagePos;
  pageIndex = 0;
  pagePos = 1;
  currentIndex = 1;
  pageTop = listHead;
  DrawPage();
  DrawLightBar();
}

void LastEntry() {
  if (currentIndex == entryCount) {
    LimitBeep();
    return;
  }
  // The last page's top is found by its index: no walk over the pages before it.
  if (DirEntry* top =
          entryCount > 0 ? EntryAt((entryCount - 1) / perPage * perPage + 1) : nullptr) {
    pageIndex = (entryCount - 1) / perPage;
    pageTop = top;
  }
  // Once the top has been found by index this loop ends at once; it walks on from the present page
  // only when EntryAt gave nothing.
  while (pageTop && pageTop->index + perPage <= entryCount) {
    for (int32_t n = perPage; n > 0 && pageTop->next; --n) pageTop = pageTop->next;
    ++pageIndex;
  }
  prevPagePos = pagePos;
  currentIndex = entryCount;
  // With 100 entries and 40 a page, pageIndex is 2 and the bar stands at 100 - 80 = 20.
  pagePos = entryCount - pageIndex * perPage;
  DrawPage();
  DrawLightBar();
}

void NextEntry() {
  if (currentIndex >= entryCount) {
    if (IsSet(Mode::LoopList))
      FirstEntry();
    else
      LimitBeep();
    return;
  }
  if (pagePos == perPage)
    MoveBarTo(pageIndex + 1, 1);
  else
    MoveBarTo(pageIndex, pagePos + 1);
}

void PrevEntry() {
  if (currentIndex <= 1) {
    if (IsSet(Mode::LoopList))
      LastEntry();
    else
      LimitBeep();
    return;
  }
  // A page before the current one is always full, so position perPage exists there.
  if (pagePos == 1)
    MoveBarTo(pageIndex - 1, perPage);
  else
    MoveBarTo(pageIndex, pagePos - 1);
}

void LeftColumn() {
  if (pagePos - int32_t(listRows) > 0)
    MoveBarTo(pageIndex, pagePos - listRows);
  else
    PrevEntry();
}

void RightColumn() {
  int32_t rows = listRows;
  int32_t t = pagePos + rows;
  if (t > perPage || pageIndex * perPage + t > entryCount) {
    // Columns are counted through the whole listing. With 20 rows, 3 columns and 50 entries, entry
    // 35 is in column 1 and the last entry in column 2, so the bar goes to 50.
    bool inLastFilledColumn = (currentIndex - 1) / rows >= (entryCount - 1) / rows;
    bool inLastPageColumn = (pagePos - 1) / rows >= effColumns - 1;
    if (inLastFilledColumn || inLastPageColumn) {
      NextEntry();
    } else {
      // The last entry stands in the next column, on a row above this one.
      int32_t pos = entryCount % perPage;
      MoveBarTo(pageIndex, pos == 0 ? perPage : pos);
    }
  } else {
    MoveBarTo(pageIndex, t);
  }
}

void NextPage() {
  // True only if the next page has at least one entry; otherwise the bar goes to the last entry
  // first, and only a further call loops or beeps.
  if (pageTop && pageTop->index + perPage <= entryCount)
    MoveBarTo(pageIndex + 1, 1);
  else if (currentIndex == entryCount)
    IsSet(Mode::LoopList) ? FirstEntry() : LimitBeep();
  else
    LastEntry();
}

void PrevPage() {
  if (pageTop && pageTop->index - perPage > 0)
    MoveBarTo(pageIndex - 1, 1);
  else if (currentIndex == 1)
    IsSet(Mode::LoopList) ? LastEntry() : LimitBeep();
  else
    FirstEntry();
}

namespace {
bool Markable(const DirEntry* e) {
  return !IsDriveEntry(e) && strcmp(e->name, "..") != 0;
}

// 2 toggles, 1 marks, and other values unmark. Only bit 0 changes, and an unchanged mark returns
// early so that markedCount stays exact.
void ApplyMark(DirEntry* e, int how) {
  bool was = e->marked & 1;
  bool now = how == 2 ? !was : how == 1;
  if (now == was) return;
  e->marked = now ? uint8_t(e->marked | 1) : uint8_t(e->marked & ~1);
  markedCount += now ? 1 : -1;
}
}  // namespace

int MarkCurrent(int how, bool redraw, DirEntry* entry) {
  DirEntry* e = GetCurrentEntry(entry, nullptr, nullptr, nullptr);
  if (!e || !Markable(e)) {
    ShowMessage("Current entry cannot be marked", 0, kCentre | kHold);
    return 1;
  }
  ApplyMark(e, how);
  if (redraw) {
    DrawPage();
    DrawLightBar();
  }
  return 0;
}

// Unmarkable entries are passed over without a message, and the page is drawn once, after the
// whole list.
void MarkAll(int how) {
  for (DirEntry* e = listHead; e; e = e->next)
    if (Markable(e)) ApplyMark(e, how);
  DrawPage();
  DrawLightBar();
}
