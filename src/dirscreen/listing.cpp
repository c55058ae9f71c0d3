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

// Entries and their names are carved from large blocks, all freed with the listing: an
// allocation of each entry with a name field of 256 bytes made a directory of a million entries
// cost several hundred megabytes.
struct PoolBlock {
  PoolBlock* older;
  size_t used, size;
};
constexpr size_t kPoolBlockSize = 256 * 1024;
constexpr size_t kPoolHeader = (sizeof(PoolBlock) + 15) & ~size_t(15);
PoolBlock* poolTop = nullptr;
uint64_t filesTotal = 0;

void* PoolTake(size_t size, size_t align) {
  if (poolTop) {
    size_t at = (poolTop->used + align - 1) & ~(align - 1);
    if (at + size <= poolTop->size) {
      poolTop->used = at + size;
      return reinterpret_cast<char*>(poolTop) + at;
    }
  }
  size_t bytes = kPoolHeader + size > kPoolBlockSize ? kPoolHeader + size : kPoolBlockSize;
  auto* block = static_cast<PoolBlock*>(AllocBlock(bytes));
  if (!block) return nullptr;
  block->older = poolTop;
  block->size = bytes;
  block->used = kPoolHeader + size;
  poolTop = block;
  return reinterpret_cast<char*>(block) + kPoolHeader;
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
  // Slots are kept for 26 drives, so the drives are always listed.
  while (rc == 0) {
    if (entryCount >= kMaxListEntries - 26) {
      FormatText(pendingMessage, sizeof pendingMessage,
                 "Directory too large, only the first %d entries are listed", int(entryCount));
      break;
    }
    // The packed date keeps its years from 1980 as the file system gave them: that order is
    // already right for every year the field can hold (1980 to 2107), and the drawing shows
    // the two-digit year from it, so 2028 and later neither wrap nor sort before 1999.
    rec.name[sizeof rec.name - 1] = 0;
    if (!AppendEntry(rec.name, rec.size, rec.attributes, rec.writeDate, rec.writeTime)) {
      CloseFind(search);
      return 1;
    }
    rc = FindNextReported(search, &rec);
  }
  CloseFind(search);
  return 0;
}
}  // namespace

DirEntry* AppendEntry(const char* name, uint64_t size, uint32_t attributes, uint16_t writeDate,
                      uint16_t writeTime) {
  size_t length = strnlen(name, kNameSize - 1);
  auto* e = static_cast<DirEntry*>(PoolTake(sizeof(DirEntry), alignof(DirEntry)));
  auto* text = e ? static_cast<char*>(PoolTake(length + 1, 1)) : nullptr;
  if (!text) {
    FormatText(pendingMessage, sizeof pendingMessage,
               "Not enough memory to list the directory (%d entries read)", int(entryCount));
    return nullptr;
  }
  memcpy(text, name, length);
  text[length] = 0;
  e->marked = 0;
  e->name = text;
  e->find = {};
  e->find.size = size;
  e->find.attributes = uint16_t(attributes);
  e->find.writeDate = writeDate;
  e->find.writeTime = writeTime;
  SetNameKey(e);
  e->index = listTail ? listTail->index + 1 : 1;
  AppendNode(listHead, listTail, e);
  ++entryCount;
  if (!IsDriveEntry(e) && !(attributes & kAttrDirectory)) filesTotal += size;
  // The entry stays listed for the report's count; the listing is not used after the failure.
  if (!NameIndexAppend(e)) {
    FormatText(pendingMessage, sizeof pendingMessage,
               "Not enough memory to list the directory (%d entries read)", int(entryCount));
    return nullptr;
  }
  return e;
}

uint64_t FilesTotal() {
  return filesTotal;
}

DirEntry* EntryAt(int32_t index) {
  return index >= 1 && index <= entryCount ? NameIndexNode(index - 1) : nullptr;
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
  char name[kNameSize];
  for (int i = 0; i < 26 && QueryDriveName(i, name, sizeof name) == 0; ++i)
    if (!AppendEntry(name)) return 1;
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
  while (poolTop) {
    PoolBlock* older = poolTop->older;
    FreeBlock(poolTop);
    poolTop = older;
  }
  NameIndexFree();
  listHead = listTail = pageTop = nullptr;
  entryCount = markedCount = 0;
  filesTotal = 0;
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
