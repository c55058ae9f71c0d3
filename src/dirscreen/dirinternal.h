// What the Directory Screen's own files share beyond the folder's public contract: the field
// formats, the moves, locate mode, sorting and the history.
#pragma once
#include <cstdint>

#include "dirscreen/dirscreen.h"
#include "layer/keyboard.h"

// Field formats. Each writes a zero-terminated text into out (at least 16 bytes).
void FormatDate(char* out, uint16_t packedDate, bool separators);  // "mm-dd-yy" or "mmddyy"
void FormatTime(char* out, uint16_t packedTime);                   // "12:05a"
void FormatAttributes(char* out, uint32_t attributes);             // "ASHR" or "_" each
void FormatSize(char* out, uint64_t size);  // exactly 7 characters, scaled when it does not fit
// The two-digit year a packed date shows (the packed year counts from 1980).
int DisplayYear(uint16_t packedDate);
// The name split as the listing splits it (LeadingDot::Base); ext keeps its dot. Either output
// may be null; both are kNameSize bytes.
void SplitEntryName(const char* name, char* base, char* ext);

// Drawing
bool FatViewInForce();
// The cells a FAT view column of this many columns has beyond its 80-column width: a wider
// screen's extra width, shared evenly, all of it for the name field.
int FatNameExtra(int columns);
void BuildKeyBarLines();
void DrawLocateString();

// Moves and marks
void NextEntry();
void PrevEntry();
void LeftColumn();
void RightColumn();
void NextPage();
void PrevPage();
void FirstEntry();
void LastEntry();
// Moves the light bar to position pos of page page, redrawing the page when it changes.
void MoveBarTo(int32_t page, int32_t pos);
// The entry with this index, found by the name index; null when there is none.
DirEntry* EntryAt(int32_t index);

int DispatchDirectoryKey();  // 0, or 1 for a failure that ends the program
// Acts on a mouse event; true when it stands for a key (a command word, Enter), given in key.
bool DirectoryMouse(const KeyEvent& mouse, KeyEvent* key);

// Locate mode
extern char locateString[32];
void EnterLocateMode();
void LeaveLocateMode();
void LocateKey(const KeyEvent& key);
void DirLocateModeThread(void*);

// Sorting
using EntryCompare = int (*)(const DirEntry* a, const DirEntry* b);
EntryCompare SortComparison(char letter);  // null for a letter that is not a key
void AskSortKeys();
void SortListing(const char* keys, int how);
void SortByKeys(DirEntry* first, DirEntry* last, const char* keys);
void QuickSortRun(DirEntry* lo, DirEntry* hi, EntryCompare compare, int sign);
// Sets the entry's name key and base length from its name.
void SetNameKey(DirEntry* e);

// The name index: each entry's first name bytes as one word, and its first byte apart, kept in
// list order beside the list (an entry's position is its index - 1) as entries are appended and
// exchanged, for locate's scan.
constexpr int kNameWordBytes = 8;
// The first kNameWordBytes bytes of the name, byte i in bits 8i to 8i + 7, zero-filled.
uint64_t NameWord(const char* name);
bool NameIndexAppend(DirEntry* e);  // false when memory ran out
void NameIndexExchange(const DirEntry* a, const DirEntry* b);
void NameIndexFree();
// The words and the names' first bytes of positions from to to - 1, as far as they lie side by
// side: count of them, at least one (from < to <= entryCount).
struct NameRun {
  const uint64_t* words;
  const uint8_t* firsts;
  int32_t count;
};
NameRun NameIndexRun(int32_t from, int32_t to);
DirEntry* NameIndexNode(int32_t position);

// Directory history, newest on top.
struct HistoryNode {
  char path[kPathSize];
  HistoryNode* older;
  HistoryNode* newer;
};
extern HistoryNode* historyTop;

// The bound on the entries of one listing (drives included) is what its 32-bit counts hold;
// memory runs out long before, and that is reported as such.
constexpr int32_t kMaxListEntries = INT32_MAX;
// Appends an entry with this name and these facts, the name copied into the listing's pool and
// the size counted into the files' total; null when memory ran out (reported in pendingMessage).
DirEntry* AppendEntry(const char* name, uint64_t size = 0, uint32_t attributes = 0,
                      uint16_t writeDate = 0, uint16_t writeTime = 0);
