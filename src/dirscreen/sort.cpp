// Sorting the listing in place by a string of key letters.
#include <cstring>

#include "dirscreen/dirinternal.h"
#include "layer/text.h"
#include "services/message.h"
#include "services/paths.h"
#include "services/prompt.h"
#include "state/state.h"

namespace {
int Sign64(uint64_t a, uint64_t b) {
  return a < b ? -1 : a > b ? 1 : 0;
}

bool IsDir(const DirEntry* e) {
  return (e->find.attributes & kAttrDirectory) != 0;
}

unsigned char Folded(unsigned char c) {
  return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c;
}

// Case folded for every letter that has a simple case folding.
int CompareFolded(const char* a, const char* aEnd, const char* b, const char* bEnd) {
  return CompareFoldedText(a, size_t(aEnd - a), b, size_t(bEnd - b));
}

// The last word between entries equal by every key: names that fold alike ("Readme", "README")
// go by their bytes, so the order is total and the same on every sort.
int ByBytes(const DirEntry* a, const DirEntry* b) {
  int c = strcmp(a->name, b->name);
  return c < 0 ? -1 : c > 0 ? 1 : 0;
}

int ByKind(const DirEntry* a, const DirEntry* b) {
  return int(IsDir(b)) - int(IsDir(a));
}

// The key holds the first folded bytes of the base name, zero-filled: a name has no zero byte,
// so the keys' order is the names' order as far as they reach, and most comparisons end there
// without reading the names themselves, which the exchanges scatter over the listing's memory.
// Two words, as names of a kind often share their first eight bytes ("Invoice_2024...").
constexpr size_t kKeyBytes = sizeof EntryRecord::nameKey;

int ByName(const DirEntry* a, const DirEntry* b) {
  size_t la = a->find.baseLength, lb = b->find.baseLength;
  const uint64_t* ka = a->find.nameKey;
  const uint64_t* kb = b->find.nameKey;
  // The key folds ASCII only and may end inside a character: past ASCII the names decide whole.
  constexpr uint64_t kHighBits = 0x8080808080808080ull;
  if ((ka[0] | ka[1] | kb[0] | kb[1]) & kHighBits)
    return CompareFolded(a->name, a->name + la, b->name, b->name + lb);
  if (ka[0] != kb[0]) return ka[0] < kb[0] ? -1 : 1;
  if (ka[1] != kb[1]) return ka[1] < kb[1] ? -1 : 1;
  if (la <= kKeyBytes && lb <= kKeyBytes) return 0;
  // Equal keys and one base longer than the key: both reach at least the key's length.
  return CompareFolded(a->name + kKeyBytes, a->name + la, b->name + kKeyBytes, b->name + lb);
}

int ByExtension(const DirEntry* a, const DirEntry* b) {
  const char* ea = a->name + a->find.baseLength;
  const char* eb = b->name + b->find.baseLength;
  if (*ea) ++ea;
  if (*eb) ++eb;
  return CompareFolded(ea, ea + strlen(ea), eb, eb + strlen(eb));
}

int BySize(const DirEntry* a, const DirEntry* b) {
  return Sign64(a->find.size, b->find.size);
}

// The packed date keeps its years from 1980, so the word's order is the date order.
int ByDate(const DirEntry* a, const DirEntry* b) {
  return int(a->find.writeDate) - int(b->find.writeDate);
}

int ByTime(const DirEntry* a, const DirEntry* b) {
  return int(a->find.writeTime >> 5) - int(b->find.writeTime >> 5);
}

int ByAttributes(const DirEntry* a, const DirEntry* b) {
  uint32_t x = a->find.attributes & ~kAttrDirectory, y = b->find.attributes & ~kAttrDirectory;
  return x < y ? -1 : x > y ? 1 : 0;
}

int Apply(EntryCompare compare, int sign, const DirEntry* a, const DirEntry* b) {
  int c = compare(a, b);
  return sign < 0 ? (c < 0 ? 1 : c > 0 ? -1 : 0) : c;
}

// Entries change places by their records, names and marks; the nodes, their indexes and links
// stay.
void Exchange(DirEntry* a, DirEntry* b) {
  NameIndexExchange(a, b);
  EntryRecord record = a->find;
  a->find = b->find;
  b->find = record;
  char* name = a->name;
  a->name = b->name;
  b->name = name;
  uint8_t mark = a->marked;
  a->marked = b->marked;
  b->marked = mark;
}
}  // namespace

void SetNameKey(DirEntry* e) {
  const char* end = ExtensionStart(e->name, LeadingDot::Base);
  e->find.baseLength = uint8_t(end - e->name);
  uint64_t* key = e->find.nameKey;
  key[0] = key[1] = 0;
  for (size_t i = 0; i < kKeyBytes; ++i)
    key[i / 8] = key[i / 8] << 8 | (e->name + i < end ? Folded(uint8_t(e->name[i])) : 0);
}

EntryCompare SortComparison(char letter) {
  switch (Folded(uint8_t(letter))) {
    case 'k':
      return ByKind;
    case 'f':
      return ByName;
    case 'e':
      return ByExtension;
    case 's':
      return BySize;
    case 'd':
      return ByDate;
    case 't':
      return ByTime;
    case 'a':
      return ByAttributes;
    default:
      return nullptr;
  }
}

void QuickSortRun(DirEntry* lo, DirEntry* hi, EntryCompare compare, int sign) {
  // The smaller part is sorted by recursion and the larger one by the loop, so the depth stays
  // logarithmic however the entries come.
  while (lo && hi && lo->index < hi->index) {
    int32_t i = lo->index, j = hi->index;
    DirEntry* pivotAt = lo;
    for (int32_t k = (i + j) / 2; pivotAt->index < k; pivotAt = pivotAt->next) {
    }
    DirEntry pivot = *pivotAt;  // its name stays in the pool where the exchanges leave it
    DirEntry* left = lo;
    DirEntry* right = hi;
    do {
      while (Apply(compare, sign, left, &pivot) < 0) {
        left = left->next;
        ++i;
      }
      while (Apply(compare, sign, &pivot, right) < 0) {
        right = right->prev;
        --j;
      }
      if (i <= j) {
        if (Apply(compare, sign, left, right) != 0) Exchange(left, right);
        left = left->next;
        ++i;
        right = right->prev;
        --j;
      }
    } while (i <= j);
    bool lowPart = lo->index < j, highPart = i < hi->index;
    if (lowPart && highPart && j - lo->index < hi->index - i) {
      QuickSortRun(lo, right, compare, sign);
      lo = left;
    } else if (lowPart && highPart) {
      QuickSortRun(left, hi, compare, sign);
      hi = right;
    } else if (lowPart) {
      hi = right;
    } else if (highPart) {
      lo = left;
    } else {
      return;
    }
  }
}

void SortByKeys(DirEntry* first, DirEntry* last, const char* keys) {
  EntryCompare compare = SortComparison(keys[0]);
  if (!compare) return;
  int sign = keys[0] >= 'a' ? 1 : -1;
  QuickSortRun(first, last, compare, sign);
  DirEntry* start = first;
  while (start && start != last->next) {
    DirEntry* end = start;
    while (end != last && compare(end->next, start) == 0) end = end->next;
    if (end != start && keys[1])
      SortByKeys(start, end, keys + 1);
    else if (end != start && (compare == ByName || compare == ByExtension))
      QuickSortRun(start, end, ByBytes, 1);
    start = end->next;
  }
}

void SortListing(const char* keys, int how) {
  if (!keys || !keys[0]) return;
  DirEntry* last = listTail;
  while (last && IsDriveEntry(last)) last = last->prev;
  if (!last) return;
  int style = kCentre | (how & 2 ? kHold : 0);
  if (last->index == 1) {
    if (how & 1) ShowMessage("Nothing to sort", 0, style);
    return;
  }
  if (how & 1) ShowMessage("Sorting entries, please wait...", 0, style);
  SortByKeys(listHead, last, keys);
  if (how & 4) {
    DrawPage();
    DrawLightBar();
    // The redraw has covered the notice; a held one would otherwise swallow the next Esc.
    if (IsSet(Mode::MessageShown)) ClearMessage(1);
  }
}

void AskSortKeys() {
  char answer[8] = {0};
  if (PromptInput("Sort by: Kind Fname Ext Size Date Time Attr lowcase=asc,upcase=des>", answer,
                  boxRow + 1, 7, 1) != 0)
    return;
  for (const char* c = answer; *c; ++c) {
    if (!strchr(kSortLetters, *c)) {
      char shown[32];
      QuotedCharacter(c, strlen(c), shown, sizeof shown);
      FormatText(pendingMessage, sizeof pendingMessage,
                 "Invalid character '%s' in sort key string \"%s\"", shown, answer);
      ShowMessage(pendingMessage, 0, kCentre | kHold | kEmpty);
      return;
    }
  }
  CopyText(sortKeys, answer);
  if (sortKeys[0]) SortListing(sortKeys, 7);
}
