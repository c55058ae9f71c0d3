// The listing of one directory: its entries, then one entry per drive.
#include <cstring>
#include <string>
#include <unordered_set>

#include "dirscreen/dirinternal.h"
#include "layer/list.h"
#include "layer/system.h"
#include "layer/text.h"
#include "services/message.h"
#include "services/paths.h"
#include "services/status.h"
#include "state/state.h"

DirEntry* listHead = nullptr;
DirEntry* listTail = nullptr;
int32_t entryCount = 0, markedCount = 0, currentIndex = 1, pageIndex = 0, pagePos = 1,
        prevPagePos = 1, perPage = 0;
int32_t effColumns = 2, columnWidth = 40;
DirEntry* pageTop = nullptr;
bool firstListing = true;

namespace {
constexpr uint32_t kSearchFilter = kAttrDirectory | kAttrHidden | kAttrSystem;

DirEntry* AppendEntry() {
  auto* e = static_cast<DirEntry*>(AllocBlock(sizeof(DirEntry)));
  if (!e) {
    CopyText(pendingMessage, "Not enough memory to list the directory");
    return nullptr;
  }
  memset(e, 0, sizeof *e);
  e->name = e->find.name;
  e->index = listTail ? listTail->index + 1 : 1;
  AppendNode(listHead, listTail, e);
  ++entryCount;
  return e;
}

// Reads the directory's own entries; 0, or not 0 when the listing cannot be built.
int ReadEntries(const char* spec, bool root) {
  SearchHandle search = nullptr;
  FindRecord rec;
  int rc = FindFirstReported(spec, &search, &rec, kSearchFilter);
  if (rc == kNoMoreFiles) return 0;
  if (rc != 0) return rc;
  if (strcmp(rec.name, ".") == 0) rc = FindNextReported(search, &rec);
  if (rc == 0 && root && strcmp(rec.name, "..") == 0) rc = FindNextReported(search, &rec);
  // One slot is kept for each drive letter, so the drives are always listed.
  while (rc == 0) {
    if (entryCount >= kMaxListEntries - 26) {
      FormatText(pendingMessage, sizeof pendingMessage,
                 "Directory too large, only the first %d entries are listed", int(entryCount));
      break;
    }
    DirEntry* e = AppendEntry();
    if (!e) {
      CloseFind(search);
      return 1;
    }
    // The packed date keeps its years from 1980 as the file system gave them: that order is
    // already right for every year the field can hold (1980 to 2107), and the drawing shows
    // the two-digit year from it, so 2028 and later neither wrap nor sort before 1999.
    memcpy(&e->find, &rec, sizeof rec);
    e->find.name[sizeof e->find.name - 1] = 0;
    rc = FindNextReported(search, &rec);
  }
  CloseFind(search);
  return 0;
}
}  // namespace

DirEntry* EntryAt(int32_t index) {
  DirEntry* e = listHead;
  while (e && e->index < index) e = e->next;
  return e && e->index == index ? e : nullptr;
}

namespace {
// Names of entries that a batch left marked (they failed); the re-read that follows the batch
// marks them again, so the user sees which entries are left to do.
std::unordered_set<std::string> keptMarks;

void ApplyKeptMarks() {
  for (DirEntry* e = listHead; e; e = e->next)
    if (!IsDriveEntry(e) && keptMarks.count(e->name)) {
      e->marked |= 1;
      ++markedCount;
    }
  keptMarks.clear();
}
}  // namespace

void KeepMarksForReread() {
  keptMarks.clear();
  for (DirEntry* e = listHead; e; e = e->next)
    if (e->marked & 1) keptMarks.insert(e->name);
}

int ReadDirectory() {
  perPage = int32_t(listRows) * effColumns;
  if (perPage < 1) perPage = 1;
  entryCount = markedCount = 0;
  pagePos = prevPagePos = 1;
  pageIndex = 0;
  listHead = listTail = pageTop = nullptr;
  bool reread = IsSet(Mode::Reread);
  if (!reread) currentIndex = 1;

  // The listing is read through names relative to the pinned directory (the one the program
  // last made current to list), after going back to it: a command may have left it elsewhere.
  if (ReturnToListing() != 0) return 1;

  bool root = false;
  if (IsNotFat(curDrive, 1) == 0) {
    SetFlags(Mode::FatDrive);
  } else {
    ClearFlags(Mode::FatDrive);
    root = curDrive[0] && strcmp(curDir, "\\") == 0;
  }
  const char* spec = "*.*";

  if (ReadEntries(spec, root) != 0) return 1;

  int drive = 0;
  uint32_t map = 0;
  if (QueryDiskReported(&drive, &map) != 0) return 1;
  for (int letter = 0; letter < 26; ++letter) {
    if (!(map & (1u << letter))) continue;
    DirEntry* e = AppendEntry();
    if (!e) return 1;
    e->find.name[0] = char('A' + letter);
    e->find.name[1] = ':';
    e->find.nameLength = 2;
  }
  pageTop = listHead;

  if (sortKeys[0]) SortListing(sortKeys, firstListing ? 0 : 1);
  firstListing = false;

  if (reread)
    ApplyKeptMarks();
  else
    keptMarks.clear();
  if (reread) {
    if (currentIndex > entryCount) currentIndex = entryCount;
    if (currentIndex < 1) currentIndex = 1;
    pageIndex = currentIndex / perPage;
    pagePos = currentIndex % perPage;
    if (pagePos == 0) {
      --pageIndex;
      pagePos = perPage;
    }
    prevPagePos = pagePos;
    for (int32_t n = pageIndex * perPage; n > 0 && pageTop && pageTop->next; --n)
      pageTop = pageTop->next;
  }
  return 0;
}

void FreeListing() {
  DirEntry* e = listTail;
  while (e) {
    DirEntry* prev = e->prev;
    FreeBlock(e);
    e = prev;
  }
  listHead = listTail = pageTop = nullptr;
  entryCount = markedCount = 0;
}

void SplitEntryName(const char* name, char* base, char* ext) {
  SplitExtension(name, base, ext, nullptr, LeadingDot::Base);
}

DirEntry* GetCurrentEntry(DirEntry* entry, char* name, char* base, char* ext) {
  DirEntry* e = entry;
  if (!e) {
    e = pageTop ? pageTop : listHead;
    while (e && e->index < currentIndex && e->next) e = e->next;
  }
  if (!e) {
    if (name) name[0] = 0;
    if (base) base[0] = 0;
    if (ext) ext[0] = 0;
    return nullptr;
  }
  if (name) CopyText(name, kNameSize, e->name);
  SplitEntryName(e->name, base, ext);
  return e;
}
