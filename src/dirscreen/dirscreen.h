// The Directory Screen as the rest of the program sees it: the listing, its drawing, the screen
// loop, the directory history and the table of the entry operations its keys run.
#pragma once
#include <cstdint>

#include "layer/files.h"

// What the listing keeps of an entry's find record; the name is kept apart, in the listing's pool.
struct EntryRecord {
  uint64_t size;
  uint64_t nameKey[2];  // the sort's first bytes of the base name (set by the listing)
  uint16_t attributes;
  uint16_t writeDate;  // the year is kept as the listing's sortable year
  uint16_t writeTime;
  uint8_t baseLength;  // where the base name ends (set by the listing)
};

struct DirEntry {
  uint8_t marked;  // bit 0: marked
  int32_t index;   // 1 for the first entry
  char* name;      // in the listing's pool; moves with find when entries change places
  EntryRecord find;
  DirEntry* prev;
  DirEntry* next;
};

// Listing state.
extern DirEntry* listHead;
extern DirEntry* listTail;
extern int32_t entryCount, markedCount, currentIndex, pageIndex, pagePos, prevPagePos, perPage;
extern int32_t effColumns, columnWidth;
extern DirEntry* pageTop;
extern bool firstListing;

int ReadDirectory();  // 0, or not 0 with the report in pendingMessage
void FreeListing();
// The given entry, or the one under the light bar; name, base and ext are kNameSize buffers and
// any may be null.
DirEntry* GetCurrentEntry(DirEntry* entry, char* name, char* base, char* ext);
// The listing names its drive entries "C:" and so on, or by their mount paths ("/", "/mnt"): no
// file name has a colon there, nor any "/".
inline bool IsDriveName(const char* name) {
  return name[0] == '/' || (name[0] && name[1] == ':');
}
inline bool IsDriveEntry(const DirEntry* e) {
  return IsDriveName(e->name);
}

void DrawKeyBar();
void DrawPage();
void DrawLightBar();
uint64_t FilesTotal();  // the sum of the file sizes, kept as the listing is built

int DirectoryScreen();  // 0 another screen is wanted, not 0 a failure that ends the program
void SetLayout(int columns);
// how: 1 mark, 0 unmark, 2 toggle. MarkCurrent returns 0 when done, 1 when refused.
int MarkCurrent(int how, bool redraw, DirEntry* entry = nullptr);
void MarkAll(int how);
// The entries marked now stay marked through the next re-read (a batch's failed entries).
void KeepMarksForReread();

int HistoryPush(const char* drive, const char* dir);  // 0, or 1 when memory ran out
int HistoryPop(bool forgetLast);
int HistoryBack();
void SwitchHistory();
int EnterEntry();  // 0 entered, 1 not, kEndsProgram when the viewed file failed

// The entry operations the key table runs. They sit above this screen, as they act on its
// listing and redraw it, so the frame sets them before the screen starts. Those with a batch form
// act on the marked entries when there are any, else on the current entry; 0 is done.
struct EntryOperations {
  int (*listArchive)();
  int (*copy)();
  int (*remove)();
  int (*edit)();
  int (*makeDirectory)();
  int (*move)();
  int (*touch)();
  int (*rename)();
  int (*attributes)();
  int (*execute)();
};
extern EntryOperations entryOperations;
