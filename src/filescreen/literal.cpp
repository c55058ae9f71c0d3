// The literal scan of the search over the view's windows.
#include "filescreen/literal.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>

#include "filescreen/filescreen.h"
#include "filescreen/view.h"
#include "layer/scan.h"
#include "layer/system.h"

namespace {
struct Pattern {
  uint8_t bytes[32];
  uint64_t length;  // 0: no literal to scan for (an expression without one)
  bool fold;        // case-insensitive: lower-case ASCII letters of the file compare as upper case
  // Two bytes of the pattern that a candidate must show before it is compared whole: their
  // indexes, and the test (byte | mask) == value for each.
  BytePairKey key;
};
Pattern pat;

inline uint8_t Fold(uint8_t c) {
  return c >= 'a' && c <= 'z' ? uint8_t(c - 32) : c;
}
inline bool IsLetter(uint8_t c) {
  return c >= 'A' && c <= 'Z';
}

// A rough rank of how often a byte occurs in text (higher is more common), to pick the bytes a
// candidate is tested on first.
int Commonness(uint8_t c) {
  static const char kLetters[] = "ZQJXKVBPYGFWMUCLDRHSNIOATE";  // rarest first
  if (c == ' ') return 100;
  if (IsLetter(c)) return 40 + int(strchr(kLetters, c) - kLetters);
  if (c >= 'a' && c <= 'z') return 40 + int(strchr(kLetters, c - 32) - kLetters);
  if (c >= '0' && c <= '9') return 30;
  if (c == '.' || c == ',' || c == '\t' || c == '-' || c == '_' || c == '(' || c == ')') return 35;
  if (c < 0x80) return 20;
  return 10;
}

}  // namespace

void PrepareLiteral(const char* text, bool fold) {
  pat.length = strlen(text);
  pat.fold = fold;
  memcpy(pat.bytes, text, pat.length);
  pat.bytes[pat.length] = 0;
  if (pat.length == 0) return;
  uint64_t first = 0;
  for (uint64_t i = 1; i < pat.length; ++i)
    if (Commonness(pat.bytes[i]) < Commonness(pat.bytes[first])) first = i;
  uint64_t second = first;
  for (uint64_t i = 0; i < pat.length; ++i)
    if (i != first && (second == first || Commonness(pat.bytes[i]) < Commonness(pat.bytes[second])))
      second = i;
  pat.key.at[0] = first;
  pat.key.at[1] = second;
  for (int k = 0; k < 2; ++k) {
    uint8_t b = pat.bytes[pat.key.at[k]];
    bool pair = fold && IsLetter(b);
    pat.key.mask[k] = pair ? 0x20 : 0;
    pat.key.value[k] = pair ? uint8_t(b | 0x20) : b;
  }
}

namespace {
// Bytes past the end never match; a match may run into the next window.
bool MatchAt(uint64_t m) {
  if (m + pat.length - 1 > view.lastOffset) return false;
  for (uint64_t i = 0; i < pat.length; ++i) {
    uint8_t b = ByteAtOffset(m + i);
    if ((pat.fold ? Fold(b) : b) != pat.bytes[i]) return false;
  }
  return true;
}

inline bool MatchHere(const uint8_t* p) {
  for (uint64_t i = 0; i < pat.length; ++i)
    if ((pat.fold ? Fold(p[i]) : p[i]) != pat.bytes[i]) return false;
  return true;
}

// First match start in [from, to) of one window's data, whose first byte is at offset base (the
// match wholly inside it), or to.
uint64_t FindInWindow(const uint8_t* data, uint64_t base, uint64_t from, uint64_t to) {
  for (uint64_t m = from - base, end = to - base; m < end; ++m) {
    m = ScanBytePair(data, m, end, pat.key);
    if (m < end && MatchHere(data + m)) return base + m;
  }
  return to;
}
// A long forward scan reads the file in blocks of its own, far larger than the view's windows:
// few reads, and the windows are left as they were.
constexpr uint64_t kScanBlock = uint64_t(1) << 20;
constexpr size_t kSlotBytes = kScanBlock + sizeof pat.bytes;  // a block and a match running on
uint8_t* scanBlock = nullptr;                                 // two slots, made on first use

// [at, at + want) into `into`: true when every byte came, else the windows read again (and
// report a failure or a cut file as they do).
bool ReadBlock(uint8_t* into, uint64_t at, uint32_t want) {
  if (!view.fileHandle) return false;
  int32_t high = int32_t(at >> 32);
  uint32_t got = 0;
  return DosSetFilePtr(view.fileHandle, uint32_t(at), 0, &high) == 0 &&
         DosRead(view.fileHandle, into, want, &got) == 0 && got == want;
}

// While the scan compares one block, a helper thread reads the next into the other slot: the
// copy out of the system's cache, most of a scan's time, then overlaps the comparing. Only the
// helper touches the file handle until it has ended.
struct ReadAhead {
  uint64_t from = 0, blocks = 0;
  uint32_t want = 0;
  std::atomic<int> slot[2];  // kFree, kReady, kFailed
  std::atomic<bool> stop{false}, ended{false};
  EventHandle toHelper = nullptr, toScan = nullptr;
};
constexpr int kFree = 0, kReady = 1, kFailed = 2;
ReadAhead ahead;

// Waits until `ready` holds. The event is cleared before the test, so a post between the two
// is never lost.
template <typename Ready>
void AwaitFlag(EventHandle event, Ready ready) {
  for (;;) {
    ClearEvent(event);
    if (ready()) return;
    WaitEvent(event, kWaitForever);
  }
}

void ReadAheadThread(void*) {
  for (uint64_t k = 0; k < ahead.blocks; ++k) {
    std::atomic<int>& slot = ahead.slot[k % 2];
    AwaitFlag(ahead.toHelper, [&] { return ahead.stop.load() || slot.load() == kFree; });
    if (ahead.stop.load()) break;
    const bool ok =
        ReadBlock(scanBlock + (k % 2) * kSlotBytes, ahead.from + k * kScanBlock, ahead.want);
    slot.store(ok ? kReady : kFailed);
    PostEvent(ahead.toScan);
    if (!ok) break;
  }
  ahead.ended = true;
  PostEvent(ahead.toScan);
}

// Scans whole blocks from *from on while their candidates and all their bytes lie before
// lastStart + n; *from is left at the first block not scanned. True with *match on a match.
bool ScanBlocks(uint64_t* from, uint64_t lastStart, uint64_t* match, uint64_t* lines,
                uint8_t* prev) {
  const uint64_t n = pat.length;
  const uint64_t blocks = (lastStart - *from) / kScanBlock;
  bool helped = false;
  if (!ahead.toScan && DosCreateEventSem(nullptr, &ahead.toHelper) == 0 &&
      DosCreateEventSem(nullptr, &ahead.toScan) != 0)
    ahead.toScan = nullptr;  // without both the scan reads alone
  if (blocks >= 3 && ahead.toScan) {
    ahead.from = *from;
    ahead.blocks = blocks;
    ahead.want = uint32_t(kScanBlock + n - 1);
    ahead.slot[0] = ahead.slot[1] = kFree;
    ahead.stop = ahead.ended = false;
    helped = StartThread(ReadAheadThread, kThreadStack, nullptr) != -1;
  }
  bool found = false;
  for (uint64_t k = 0; k < blocks; ++k) {
    const uint8_t* data = helped ? scanBlock + (k % 2) * kSlotBytes : scanBlock;
    if (helped) {
      std::atomic<int>& slot = ahead.slot[k % 2];
      AwaitFlag(ahead.toScan, [&] { return slot.load() != kFree; });
      if (slot.load() == kFailed) break;
    } else if (!ReadBlock(scanBlock, *from, uint32_t(kScanBlock + n - 1))) {
      break;
    }
    const uint64_t at = FindInWindow(data, *from, *from, *from + kScanBlock);
    if (lines) *lines += CountLineEnds(data, std::min(at, *from + kScanBlock) - *from, *prev);
    if (at < *from + kScanBlock) {
      *match = at;
      found = true;
      break;
    }
    *from += kScanBlock;
    if (helped) {
      ahead.slot[k % 2] = kFree;
      PostEvent(ahead.toHelper);
    }
  }
  if (helped) {
    ahead.stop = true;
    PostEvent(ahead.toHelper);
    AwaitFlag(ahead.toScan, [] { return ahead.ended.load(); });
  }
  return found;
}
}  // namespace

bool ScanFor(uint64_t from, uint64_t end, uint64_t* match, uint64_t* lines) {
  const uint64_t n = pat.length;
  if (from >= end || end - from < n) {
    // No candidate fits, but the lines passed over still count.
    if (lines && from < end) *lines += CountRange(from, end - 1);
    return false;
  }
  const uint64_t lastStart = end - n;  // the last candidate
  uint8_t prev = ' ';
  if (lastStart - from >= 2 * kScanBlock && !scanBlock)
    scanBlock = new (std::nothrow) uint8_t[2 * kSlotBytes];
  // Whole blocks first; the rest is scanned window by window below.
  if (scanBlock && lastStart - from >= kScanBlock &&
      ScanBlocks(&from, lastStart, match, lines, &prev))
    return true;
  for (uint32_t w = uint32_t(from / kWindowBytes); uint64_t(w) * kWindowBytes < end; ++w) {
    const uint8_t* data = HeldWindow(w);
    const uint64_t base = uint64_t(w) * kWindowBytes, top = base + kWindowBytes;
    const uint64_t a = from > base ? from : base;
    // Candidates whose match lies in this window are tested on its bytes; the few near its end
    // that run into the next window are compared through the view.
    uint64_t inside = top - n + 1 < lastStart + 1 ? top - n + 1 : lastStart + 1;
    uint64_t stop = top < lastStart + 1 ? top : lastStart + 1;
    uint64_t m = stop;
    bool found = false;
    if (a < inside) {
      uint64_t at = FindInWindow(data, base, a, inside);
      if (at < inside) {
        m = at;
        found = true;
      }
    }
    for (uint64_t c = a > inside ? a : inside; !found && c < stop; ++c)
      if (MatchAt(c)) {
        m = c;
        found = true;
      }
    if (lines) {
      uint64_t b = found ? m : (end < top ? end : top);
      if (b > a) *lines += CountLineEnds(data + (a - base), b - a, prev);
    }
    if (found) {
      *match = m;
      return true;
    }
  }
  return false;
}

bool LastLiteral(uint64_t begin, uint64_t before, uint64_t* at) {
  const uint64_t n = pat.length, last = view.lastOffset;
  if (last + 1 < n) return false;
  const uint64_t hi = std::min(before, last + 2 - n);
  if (hi <= begin) return false;
  for (int64_t w = int64_t((hi - 1) / kWindowBytes); w >= int64_t(begin / kWindowBytes); --w) {
    const uint64_t base = uint64_t(w) * kWindowBytes;
    const uint64_t a = std::max(begin, base), b = std::min(hi, base + kWindowBytes);
    // Starts whose match runs into the next window are compared through the view.
    const uint64_t inside = std::max(a, std::min(b, base + kWindowBytes - n + 1));
    for (uint64_t c = b; c-- > inside;)
      if (MatchAt(c)) {
        *at = c;
        return true;
      }
    const uint8_t* data = HeldWindow(uint32_t(w));
    bool found = false;
    for (uint64_t p = a, x; p < inside && (x = FindInWindow(data, base, p, inside)) < inside;
         p = x + 1) {
      *at = x;
      found = true;
    }
    if (found) return true;
  }
  return false;
}

uint64_t LiteralLength() {
  return pat.length;
}

const char* LiteralText() {
  return reinterpret_cast<const char*>(pat.bytes);
}
