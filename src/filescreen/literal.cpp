// The literal scan of the search over the view's windows.
#include "filescreen/literal.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>
#include <thread>

#include "filescreen/filescreen.h"
#include "filescreen/handoff.h"
#include "filescreen/view.h"
#include "layer/files.h"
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
// few reads, and the windows are left as they were. Copying the bytes out of the system's cache
// is most of a scan's time, so a few helper threads share it: each takes the next block, reads it
// at its offset (positional reads share no file pointer) and scans it, and the scan takes the
// blocks' results in file order, so the first match is the one reported whichever thread found
// it. A mapped file would save the copy, but a file cut under the mapping faults (SIGBUS) on the
// bytes gone, which only a process-wide signal handler could catch.
constexpr uint64_t kScanBlock = uint64_t(1) << 20;
constexpr int kMostHelpers = 4;
constexpr uint64_t kRing = 16;  // results a helper may be ahead of the one taken next
// A block's slot: the byte before it (for its line ends), the block, and a match running on.
constexpr size_t kSlotBytes = 1 + kScanBlock + sizeof pat.bytes;
constexpr int kPending = 0, kScanned = 1, kFound = 2, kFailed = 3;

struct BlockResult {
  std::atomic<int> state{kPending};
  uint64_t match = 0, lines = 0;  // the match's offset; line ends before it (or in the block)
  uint8_t last = 0;               // the block's last byte
};

// One scan of whole blocks at a time: only the main thread starts one, and waits for its
// helpers to end before it returns. Slots and events are made on first use and kept.
struct BlockScan {
  uint64_t from = 0, blocks = 0, n = 0;
  bool lines = false;
  uint8_t prev = ' ';
  std::atomic<uint64_t> next{0};             // the next block a helper takes
  std::atomic<uint64_t> taken{0};            // blocks whose results the scan has taken
  std::atomic<uint64_t> stopAt{UINT64_MAX};  // no block from this one on is wanted
  std::atomic<int> running{0};
  BlockResult ring[kRing];
  Sleeper scan, helper[kMostHelpers];
  uint8_t* slot[kMostHelpers] = {};
};
BlockScan scan;

// [at, at + want) into `into`: true when every byte came, else the windows read again (and
// report a failure or a cut file as they do).
bool ReadBlock(uint8_t* into, uint64_t at, uint32_t want) {
  uint32_t got = 0;
  return view.fileHandle && DosReadAt(view.fileHandle, at, into, want, &got) == 0 && got == want;
}

// Reads block k into `slot` and scans it; the result's fields are filled, its state returned.
int ScanOneBlock(uint8_t* slot, uint64_t k, BlockResult& r) {
  const uint64_t base = scan.from + k * kScanBlock;
  const uint32_t want = uint32_t(kScanBlock + scan.n - 1);
  uint8_t* data = slot + 1;
  slot[0] = scan.prev;
  if (!(k == 0 ? ReadBlock(data, base, want) : ReadBlock(slot, base - 1, want + 1))) return kFailed;
  const uint64_t at = FindInWindow(data, base, base, base + kScanBlock);
  uint8_t prev = slot[0];
  r.lines = scan.lines ? CountLineEnds(data, std::min(at, base + kScanBlock) - base, prev) : 0;
  r.last = data[kScanBlock - 1];
  r.match = at;
  return at < base + kScanBlock ? kFound : kScanned;
}

void ScanHelperThread(void* argument) {
  const int me = int(reinterpret_cast<intptr_t>(argument));
  for (;;) {
    const uint64_t k = scan.next.fetch_add(1);
    if (k >= scan.blocks) break;
    SleepUntil(scan.helper[me],
               [&] { return k < scan.taken.load() + kRing || k >= scan.stopAt.load(); });
    if (k >= scan.stopAt.load()) break;
    BlockResult& r = scan.ring[k % kRing];
    const int state = ScanOneBlock(scan.slot[me], k, r);
    if (state != kScanned)  // the blocks after this one are not wanted
      for (uint64_t s = scan.stopAt.load();
           k + 1 < s && !scan.stopAt.compare_exchange_weak(s, k + 1);) {
      }
    r.state.store(state);
    WakeUp(scan.scan);
  }
  scan.running.fetch_sub(1);
  WakeUp(scan.scan);
}

// The helpers to start: as many as there are processors, up to kMostHelpers, and no more than
// the blocks; 0 when the events or the first slot cannot be made (the scan then reads alone).
int Helpers(uint64_t blocks) {
  static const int processors = int(std::thread::hardware_concurrency());
  int want = int(std::min<uint64_t>(blocks, uint64_t(std::clamp(processors, 1, kMostHelpers))));
  if (!scan.scan.event && DosCreateEventSem(nullptr, &scan.scan.event) != 0) return 0;
  int made = 0;
  while (made < want &&
         (scan.helper[made].event || DosCreateEventSem(nullptr, &scan.helper[made].event) == 0) &&
         (scan.slot[made] || (scan.slot[made] = new (std::nothrow) uint8_t[kSlotBytes])))
    ++made;
  return made;
}

// Scans whole blocks from *from on while their candidates and all their bytes lie before
// lastStart + n; *from is left at the first block not scanned. True with *match on a match.
bool ScanBlocks(uint64_t* from, uint64_t lastStart, uint64_t* match, uint64_t* lines,
                uint8_t* prev) {
  const uint64_t blocks = (lastStart - *from) / kScanBlock;
  // A scan of one block is left to the windows unless its slot is there already.
  if (blocks == 0 || (blocks < 2 && !scan.slot[0])) return false;
  const int helpers = blocks >= 3 ? Helpers(blocks) : 0;
  if (!scan.slot[0] && !(scan.slot[0] = new (std::nothrow) uint8_t[kSlotBytes])) return false;
  scan.from = *from;
  scan.blocks = blocks;
  scan.n = pat.length;
  scan.lines = lines != nullptr;
  scan.prev = *prev;
  scan.next = scan.taken = 0;
  scan.stopAt = UINT64_MAX;
  for (BlockResult& r : scan.ring) r.state = kPending;
  scan.running = helpers;
  int started = 0;
  for (; started < helpers; ++started)
    if (StartThread(ScanHelperThread, kThreadStack, reinterpret_cast<void*>(intptr_t(started))) ==
        -1)
      break;
  // Helpers that could not start leave their share to those that did, or to this thread.
  scan.running.fetch_sub(helpers - started);
  bool found = false;
  for (uint64_t k = 0; k < blocks; ++k) {
    BlockResult& r = scan.ring[k % kRing];
    if (started == 0) {
      r.state = ScanOneBlock(scan.slot[0], k, r);
    } else {
      SleepUntil(scan.scan, [&] { return r.state.load() != kPending || scan.running.load() == 0; });
    }
    const int state = r.state.load();
    if (state == kPending || state == kFailed) break;
    if (lines) *lines += r.lines;
    *prev = r.last;
    if (state == kFound) {
      *match = r.match;
      found = true;
      break;
    }
    *from += kScanBlock;
    r.state = kPending;
    scan.taken = k + 1;
    for (int h = 0; h < started; ++h) WakeUp(scan.helper[h]);
  }
  scan.stopAt = 0;
  for (int h = 0; h < started; ++h) WakeUp(scan.helper[h]);
  SleepUntil(scan.scan, [] { return scan.running.load() == 0; });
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
  // Whole blocks first; the rest is scanned window by window below.
  if (lastStart - from >= kScanBlock && ScanBlocks(&from, lastStart, match, lines, &prev))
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
