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

// Locate's test of the name index's words, which holds for every entry that matches: the words
// of the others mostly fail it, so that only the few that pass are looked at in the listing.
// Folded, a name's byte meets a small letter of the string when the byte with bit 5 set is that
// letter ('A' or 'a', nothing else), and any other ASCII byte only when it is that byte.
struct WordTest {
  uint64_t word, mask;  // the string's first bytes (its capitals small unless exact), and where
  uint64_t letters;     // bit 5 of each byte of a letter, unless exact
  uint64_t deciding;    // the high bits of mask unless exact: a name's byte past ASCII there
                        // leaves the answer to the name itself
  bool whole;           // the string is all in the word (and ASCII, unless exact)
};

constexpr uint64_t kHighBits = 0x8080808080808080ull;

WordTest TestFor(const char* prefix, size_t n, bool exact) {
  WordTest t{};
  // Folded, a name's character past ASCII may fold to an ASCII letter of the string (the Kelvin
  // sign to k), and the string's own such characters to a name's: the test goes as far as the
  // string's ASCII goes, and lets through every word with a byte past ASCII in that reach.
  size_t reach = n < kNameWordBytes ? n : kNameWordBytes;
  if (!exact)
    for (size_t i = 0; i < reach; ++i)
      if (uint8_t(prefix[i]) >= 0x80) reach = i;
  for (size_t i = 0; i < reach; ++i) {
    uint8_t c = uint8_t(prefix[i]);
    if (!exact && c >= 'A' && c <= 'Z') c = uint8_t(c + ('a' - 'A'));
    t.word |= uint64_t(c) << (8 * i);
    t.mask |= uint64_t(0xFF) << (8 * i);
    if (!exact && c >= 'a' && c <= 'z') t.letters |= uint64_t(0x20) << (8 * i);
  }
  if (!exact) t.deciding = t.mask & kHighBits;
  t.whole = reach == n;
  return t;
}

bool Passes(const WordTest& t, uint64_t w) {
  return (((w | t.letters) ^ t.word) & t.mask) == 0 || (w & t.deciding) != 0;
}

// The first entry of positions [from, to) that matches, or null.
DirEntry* SearchRange(const WordTest& t, const char* prefix, size_t n, bool exact, int32_t from,
                      int32_t to) {
  // The first bytes go first, the word test made to one byte and applied to eight at once: the
  // entries whose byte fails it (nearly all) are passed over without their words read.
  constexpr uint64_t kLowBits = kHighBits >> 7;
  constexpr int32_t kLanes = 8;
  const bool byFirsts = (t.mask & 0xFF) != 0;
  const uint64_t word = (t.word & 0xFF) * kLowBits, letters = (t.letters & 0xFF) * kLowBits;
  const uint64_t deciding = (t.deciding & 0xFF) * kLowBits;
  for (int32_t count; from < to; from += count) {
    const NameRun run = NameIndexRun(from, to);
    count = run.count;
    for (int32_t i = 0; i < count;) {
      if (byFirsts && i + kLanes <= count) {
        uint64_t x;
        memcpy(&x, run.firsts + i, kLanes);
        const uint64_t v = (x | letters) ^ word;  // a zero byte where the first byte passes
        if ((((v - kLowBits) & ~v & kHighBits) | (x & deciding)) == 0) {
          i += kLanes;
          continue;
        }
      }
      for (const int32_t end = i + kLanes < count ? i + kLanes : count; i < end; ++i) {
        if (!Passes(t, run.words[i])) continue;
        DirEntry* e = NameIndexNode(from + i);
        if ((t.whole && !(run.words[i] & t.deciding)) || Matches(e, prefix, n, exact)) return e;
      }
    }
  }
  return nullptr;
}

// The entry found, or null; the search wraps from the last entry to the first.
DirEntry* Search(DirEntry* start) {
  size_t n = strlen(locateString);
  const bool exact = IsSet(Mode::LocateCase);
  const WordTest t = TestFor(locateString, n, exact);
  const int32_t at = start->index - 1;
  DirEntry* found = SearchRange(t, locateString, n, exact, at, entryCount);
  return found || at == 0 ? found : SearchRange(t, locateString, n, exact, 0, at);
}

void MoveToFound(DirEntry* found) {
  currentIndex = found->index;
  int32_t page = currentIndex / perPage;
  if (currentIndex % perPage == 0) --page;
  if (page != pageIndex) {
    pageTop = EntryAt(page * perPage + 1);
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
