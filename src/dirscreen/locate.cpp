// Locate mode: typing the start of a name moves the light bar to the entry found.
#include <algorithm>
#include <atomic>
#include <cstring>

#include "dirscreen/dirinternal.h"
#include "layer/cp437.h"
#include "layer/screen.h"
#include "layer/system.h"
#include "layer/text.h"
#include "services/message.h"
#include "services/status.h"
#include "state/state.h"

char locateString[32];

namespace {
constexpr int kLocateMax = 30;

// Each switch into locate mode starts a new generation; a watcher of an earlier one ends.
std::atomic<uint32_t> locateGeneration{0};

// The entry's name starts with the prefix. The sort's key holds the first bytes of the base name
// folded, in the entry itself: where the prefix and the key show ASCII bytes that differ, the
// name is passed over without its memory read, as most are.
bool Matches(const DirEntry* e, const char* prefix, size_t n, bool exact) {
  const size_t known = std::min<size_t>({n, e->find.baseLength, sizeof e->find.nameKey});
  for (size_t i = 0; i < known; ++i) {
    const uint8_t k = uint8_t(e->find.nameKey[i / 8] >> (56 - 8 * (i % 8)));
    uint8_t p = uint8_t(prefix[i]);
    if (k >= 0x80 || p >= 0x80) break;  // past ASCII the names decide
    if (p >= 'A' && p <= 'Z') p = uint8_t(p + ('a' - 'A'));
    if (k != p) return false;
  }
  if (exact) return strncmp(e->name, prefix, n) == 0;
  return FoldedPrefix(e->name, strlen(e->name), prefix, n);
}

// The bytes a key types into the string: its character's UTF-8, else its CP437 byte.
int TypedBytes(const KeyEvent& key, char out[4]) {
  if (key.uch >= 0x80) return EncodeUtf8(key.uch, out);
  out[0] = char(key.ch);
  return 1;
}

bool TypeInto(size_t* n, const KeyEvent& key) {
  char bytes[4];
  int length = TypedBytes(key, bytes);
  if (*n + size_t(length) > kLocateMax) return false;
  memcpy(locateString + *n, bytes, size_t(length));
  *n += size_t(length);
  locateString[*n] = 0;
  return true;
}

void RedrawKeyRows() {
  BuildKeyBarLines();
  StampOptionLetters();
  DrawKeyBarRow(0);
  DrawKeyBarRow(1);
  if (IsSet(Mode::LocateMode)) DrawLocateString();
}

// The entry found, or null; the search wraps from the last entry to the first.
DirEntry* Search(DirEntry* start) {
  size_t n = strlen(locateString);
  bool exact = IsSet(Mode::LocateCase);
  DirEntry* e = start;
  do {
    if (Matches(e, locateString, n, exact)) return e;
    e = e->next ? e->next : listHead;
  } while (e != start);
  return nullptr;
}

void MoveToFound(DirEntry* found) {
  currentIndex = found->index;
  int32_t page = currentIndex / perPage;
  if (currentIndex % perPage == 0) --page;
  if (page != pageIndex) {
    // The page's top is at most a page back from the entry found.
    pageTop = found;
    while (pageTop->prev && pageTop->index > page * perPage + 1) pageTop = pageTop->prev;
    if (pageTop->index != page * perPage + 1) pageTop = EntryAt(page * perPage + 1);
    if (!pageTop) pageTop = listHead;
  }
  prevPagePos = pagePos;
  pagePos = currentIndex - page * perPage;
  pageIndex = page;
  DrawPage();
  DrawLightBar();
}
}  // namespace

void EnterLocateMode() {
  locateString[0] = 0;
  SetFlags(Mode::LocateMode);
  uint32_t generation = ++locateGeneration;
  RedrawKeyRows();
  if (locateMillis == 0) return;
  if (StartThread(DirLocateModeThread, kThreadStack,
                  reinterpret_cast<void*>(uintptr_t(generation))) == -1) {
    CopyText(pendingMessage, "_beginthread failure for DirLocateModeThread");
    ShowMessage(pendingMessage, 0, kCentre | kHold | kEmpty);
  }
}

void LeaveLocateMode() {
  if (!IsSet(Mode::LocateMode)) return;
  locateString[0] = 0;
  ClearFlags(Mode::LocateMode);
  ++locateGeneration;
  RedrawKeyRows();
}

void LocateKey(const KeyEvent& key) {
  size_t n = strlen(locateString);
  const size_t before = n;  // a string that matches nothing loses all that this key added
  if (key.paste) {
    // Pasted text only types (its line ends and other control bytes are gone already), and goes
    // in whole or not at all: no name starts with a part of it that was cut.
    if (key.overlong || n + key.text.size() > kLocateMax) {
      LimitBeepFor(key.paste);
      ShowMessage("The pasted text is too long for the locate string", 0, kCentre | kHold);
      return;
    }
    if (key.text.empty()) return;
    memcpy(locateString + n, key.text.data(), key.text.size());
    n += key.text.size();
    locateString[n] = 0;
  } else if (key.scan == Scan::Backspace || key.scan == Scan::Del) {
    if (n == 0) {
      LimitBeep();
      return;
    }
    // A whole character goes: the last cluster, all its bytes.
    n = TextLastCluster(locateString, n);
    locateString[n] = 0;
  } else if (key.scan == Scan::Esc) {
    locateString[0] = 0;
    n = 0;
  } else if (key.scan != Scan::F3) {
    if (key.ch < 0x20 && key.uch < 0x80) {  // a typing-block key without a character to type
      InvalidKeyBeep();
      return;
    }
    if (!TypeInto(&n, key)) {
      LimitBeep();
      return;
    }
  }
  DrawLocateString();
  if (n == 0) return;

  DirEntry* current = GetCurrentEntry(nullptr, nullptr, nullptr, nullptr);
  if (!current) return;
  // F3 starts after the current entry, so that it reaches the next match rather than finding
  // the entry it already stands on; it wraps from the last entry to the first as well.
  DirEntry* start = current;
  if (key.scan == Scan::F3) start = current->next ? current->next : listHead;
  DirEntry* found = Search(start);
  if (!found) {
    if (IsSet(Mode::Beep))
      LimitBeepFor(key.paste);
    else
      WaitMs(14);
    // F3 keeps its string: nothing was added that could be taken off again.
    if (key.scan != Scan::F3) {
      locateString[before] = 0;
      DrawLocateString();
    }
    return;
  }
  if (found != current) MoveToFound(found);
}

void DirLocateModeThread(void* argument) {
  uint32_t generation = uint32_t(reinterpret_cast<uintptr_t>(argument));
  auto current = [&] { return IsSet(Mode::LocateMode) && locateGeneration == generation; };
  // Keys still queued, or taken late after a busy spell, are the user's typing too: the pause
  // that ends locate mode is one without either.
  auto still = [](uint32_t noted) {
    bool queued = false;
    return LastKeyActivity(&queued) == noted && !queued;
  };
  uint32_t noted = LastKeyActivity(nullptr);
  WaitMs(locateMillis);
  for (;;) {
    if (!current()) return;
    if (still(noted)) {
      EnterMutex(screenMutex, kWaitForever);
      if (current() && still(noted)) LeaveLocateMode();
      LeaveMutex(screenMutex);
      if (!IsSet(Mode::LocateMode) || locateGeneration != generation) return;
      continue;
    }
    bool queued = false;
    noted = LastKeyActivity(&queued);
    int32_t left = int32_t(noted + locateMillis - MillisecondClock());
    if (left > 0)
      WaitMs(uint32_t(left));
    else if (queued)
      WaitMs(20);  // the program is busy with the queued keys
  }
}
