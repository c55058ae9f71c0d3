// The literal scan of the search over the view's windows.
#include "filescreen/literal.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>
#include <vector>

#include "filescreen/filescreen.h"
#include "filescreen/shown.h"
#include "filescreen/view.h"
#include "layer/cp437.h"
#include "layer/crew.h"
#include "layer/decoded.h"
#include "layer/files.h"
#include "layer/scan.h"
#include "layer/system.h"
#include "layer/text.h"
#include "state/state.h"

namespace {
// One character of a pattern matched with Unicode folding: the encodings of every character that
// folds alike (a byte outside UTF-8: that byte alone). Valid UTF-8 is free of prefixes and of
// suffixes, so at most one encoding fits at a place, read forward or backward.
constexpr int kAlike = 8;
struct Unit {
  uint8_t count;
  uint8_t len[kAlike];
  uint8_t bytes[kAlike][4];
  uint8_t minLen, maxLen;
};

struct Pattern {
  uint8_t bytes[32];
  uint64_t length;  // 0: no literal to scan for (an expression without one); else the longest match
  bool fold;        // case-insensitive: lower-case ASCII letters of the file compare as upper case
  // Two bytes of the pattern that a candidate must show before it is compared whole: their
  // indexes, and the test (byte | mask) == value for each.
  BytePairKey key;
  TextKey text;  // the key and the whole text, for the scans that compare the candidates too
  // The UTF-8 text mode, case-insensitive, with a character that folds alike with more than its
  // ASCII case pair: matched unit by unit, and a match may be shorter than length.
  bool units;
  Unit unit[32];
  int unitCount;
  uint64_t minLength;
  // The keys a candidate must pass one of: two bytes in a run of units of one byte length each,
  // or the first two of each encoding of one unit (so every pattern has keys). They lie from
  // unit keyUnit on; the units before it take prefixMin to prefixMax bytes.
  int keyCount;
  BytePairKey keys[kAlike];
  int keyUnit;
  uint64_t prefixMin, prefixMax;
};
Pattern pat;
// A folded match may be longer than its pattern (a k may be the three bytes of the Kelvin sign).
constexpr size_t kLongestMatch = sizeof pat.unit / sizeof pat.unit[0] * 4;

inline uint8_t Fold(uint8_t c) {
  return c >= 'a' && c <= 'z' ? uint8_t(c - 32) : c;
}
inline bool IsLetter(uint8_t c) {
  return c >= 'A' && c <= 'Z';
}

// A rough rank of how often a byte occurs in text (higher is more common), to pick the bytes a
// candidate is tested on first. Compared as it stands, a capital is far rarer than its small
// letter.
int Commonness(uint8_t c, bool fold = true) {
  static const char kLetters[] = "ZQJXKVBPYGFWMUCLDRHSNIOATE";  // rarest first
  if (c == ' ') return 100;
  if (IsLetter(c) && !fold) return 5 + int(strchr(kLetters, c) - kLetters) / 2;
  if (IsLetter(c)) return 40 + int(strchr(kLetters, c) - kLetters);
  if (c >= 'a' && c <= 'z') return 40 + int(strchr(kLetters, c - 32) - kLetters);
  if (c >= '0' && c <= '9') return 30;
  if (c == '.' || c == ',' || c == '\t' || c == '-' || c == '_' || c == '(' || c == ')') return 35;
  if (c < 0x80) return 20;
  return 10;
}

}  // namespace

namespace {
// How often a byte of a unit's key occurs in text, as Commonness; in UTF-8 text a lead byte
// recurs with every character of its script, a continuation byte far less.
int UnitCommonness(uint8_t c, uint8_t mask) {
  if (c < 0x80) return Commonness(c);
  return (c >= 0xC0 ? 45 : 25) + (mask ? 5 : 0);
}

// The pattern as units; false when every character folds alike with its ASCII case pair at most,
// as the byte compare folds.
bool MakeUnits(const uint8_t* text, uint64_t n) {
  bool needed = false;
  pat.unitCount = 0;
  pat.minLength = pat.length = 0;
  for (uint64_t i = 0; i < n;) {
    Unit& u = pat.unit[pat.unitCount++];
    uint32_t code = 0;
    const int k = DecodeUtf8(text + i, size_t(n - i), &code);
    if (k <= 0) {
      u.count = 1;
      u.len[0] = 1;
      u.bytes[0][0] = text[i++];
    } else {
      char32_t alike[kAlike];
      u.count = uint8_t(FoldAlike(code, alike, kAlike));
      for (int a = 0; a < u.count; ++a)
        u.len[a] = uint8_t(EncodeUtf8(alike[a], reinterpret_cast<char*>(u.bytes[a])));
      if (u.count > (code < 0x80 && IsLetter(Fold(uint8_t(code))) ? 2 : 1)) needed = true;
      i += uint64_t(k);
    }
    u.minLen = *std::min_element(u.len, u.len + u.count);
    u.maxLen = *std::max_element(u.len, u.len + u.count);
    pat.minLength += u.minLen;
    pat.length += u.maxLen;
  }
  return needed;
}

// A key's score: lower is rarer. Ranks add as the two tests narrow each other; one byte tested
// twice narrows no further than once.
int PairScore(int firstRank, int secondRank, bool same) {
  return firstRank + (same ? 100 : secondRank);
}

void TakeKeys(int score, int* bestScore, int unit, uint64_t prefixMin, uint64_t prefixMax,
              const BytePairKey* keys, int count) {
  if (pat.keyCount && score >= *bestScore) return;
  *bestScore = score;
  pat.keyUnit = unit;
  pat.prefixMin = prefixMin;
  pat.prefixMax = prefixMax;
  pat.keyCount = count;
  for (int k = 0; k < count; ++k) pat.keys[k] = keys[k];
}

// The keys of a unit pattern, the rarest found: two bytes of a run of units of one length each
// whose alternatives agree on them (or differ in bit 0x20 alone); or, for one unit, each of its
// encodings by its first two bytes (a pair of one-byte letters in either case as one), the
// worst of them counting. The scan's index is the start the shortest prefix would give.
void ChooseUnitKey() {
  struct KeyByte {
    uint64_t at;  // from the run's start
    int unit, rank;
    uint8_t mask, value;
  };
  pat.keyCount = 0;
  int bestScore = 0;
  uint64_t prefixMin = 0, prefixMax = 0;
  for (int r = 0; r < pat.unitCount; ++r) {
    const Unit& u = pat.unit[r];
    BytePairKey keys[kAlike];
    int count = 0, worst = 0;
    for (int a = 0; a < u.count; ++a) {
      const uint8_t* b = u.bytes[a];
      BytePairKey key{{prefixMin, prefixMin + (u.len[a] > 1)}, {0, 0}, {b[0], b[u.len[a] > 1]}};
      if (u.len[a] > 1 && a > 0 && u.len[a - 1] > 1 && u.bytes[a - 1][0] == b[0] &&
          (u.bytes[a - 1][1] | 0x20) == (b[1] | 0x20)) {
        keys[count - 1].mask[1] = 0x20;  // É after é: one key for both
        keys[count - 1].value[1] = uint8_t(b[1] | 0x20);
        continue;
      }
      if (u.len[a] == 1 && a > 0 && u.len[a - 1] == 1 &&
          (u.bytes[a - 1][0] | 0x20) == (b[0] | 0x20)) {
        keys[count - 1].mask[0] = keys[count - 1].mask[1] = 0x20;
        keys[count - 1].value[0] = keys[count - 1].value[1] = uint8_t(b[0] | 0x20);
        continue;
      }
      keys[count++] = key;
    }
    for (int k = 0; k < count; ++k) {
      const BytePairKey& key = keys[k];
      worst = std::max(
          worst, PairScore(UnitCommonness(key.value[0], key.mask[0]),
                           UnitCommonness(key.value[1], key.mask[1]), key.at[0] == key.at[1]));
    }
    TakeKeys(worst, &bestScore, r, prefixMin, prefixMax, keys, count);
    if (u.minLen == u.maxLen && (r == 0 || pat.unit[r - 1].minLen != pat.unit[r - 1].maxLen)) {
      // A run of units of one length each starts here.
      KeyByte usable[32 * 4];
      int n = 0;
      uint64_t off = 0;
      for (int e = r; e < pat.unitCount && pat.unit[e].minLen == pat.unit[e].maxLen; ++e) {
        const Unit& x = pat.unit[e];
        for (int b = 0; b < x.len[0]; ++b, ++off) {
          const uint8_t v = x.bytes[0][b];
          bool agree = true, differ = false;
          for (int a = 1; a < x.count; ++a) {
            agree = agree && (x.bytes[a][b] | 0x20) == (v | 0x20);
            differ = differ || x.bytes[a][b] != v;
          }
          if (!agree) continue;
          const uint8_t mask = differ ? 0x20 : 0;
          usable[n++] = {off, e, UnitCommonness(v, mask), mask, uint8_t(v | mask)};
        }
      }
      if (n > 0) {
        int first = 0, second = -1;
        for (int i = 1; i < n; ++i)
          if (usable[i].rank < usable[first].rank) first = i;
        // The second from another character where there is one: its bytes say more.
        for (int i = 0; i < n; ++i) {
          if (i == first) continue;
          const bool other = usable[i].unit != usable[first].unit;
          const bool otherBest = second >= 0 && usable[second].unit != usable[first].unit;
          if (second < 0 || (other && !otherBest) ||
              (other == otherBest && usable[i].rank < usable[second].rank))
            second = i;
        }
        if (second < 0) second = first;
        const KeyByte& p = usable[first];
        const KeyByte& q = usable[second];
        const BytePairKey key{
            {prefixMin + p.at, prefixMin + q.at}, {p.mask, q.mask}, {p.value, q.value}};
        TakeKeys(PairScore(p.rank, q.rank, first == second), &bestScore, r, prefixMin, prefixMax,
                 &key, 1);
      }
    }
    prefixMin += u.minLen;
    prefixMax += u.maxLen;
  }
}
}  // namespace

namespace {
// The indexes of the two rarest bytes of text (one twice for a text of one byte); their ranks'
// sum is returned.
int RarestPair(const uint8_t* text, uint64_t n, bool fold, uint64_t* first, uint64_t* second) {
  *first = 0;
  for (uint64_t i = 1; i < n; ++i)
    if (Commonness(text[i], fold) < Commonness(text[*first], fold)) *first = i;
  *second = *first;
  for (uint64_t i = 0; i < n; ++i)
    if (i != *first &&
        (*second == *first || Commonness(text[i], fold) < Commonness(text[*second], fold)))
      *second = i;
  return Commonness(text[*first], fold) + Commonness(text[*second], fold);
}
}  // namespace

const char* RarestLiteral(const char* const* texts, int count) {
  const char* best = count > 0 ? texts[0] : "";
  int bestRank = 0;
  for (int k = 0; k < count; ++k) {
    const auto* t = reinterpret_cast<const uint8_t*>(texts[k]);
    uint64_t a = 0, b = 0;
    const int rank = RarestPair(t, strlen(texts[k]), false, &a, &b);
    if (k == 0 || rank < bestRank || (rank == bestRank && strlen(texts[k]) > strlen(best))) {
      best = texts[k];
      bestRank = rank;
    }
  }
  return best;
}

void PrepareLiteral(const char* text, bool fold, bool utf8) {
  const uint64_t n = strlen(text);
  pat.fold = fold;
  memcpy(pat.bytes, text, n);
  pat.bytes[n] = 0;
  pat.units = fold && utf8 && MakeUnits(pat.bytes, n);
  if (pat.units) {
    ChooseUnitKey();
    return;
  }
  pat.length = pat.minLength = n;
  if (pat.length == 0) return;
  uint64_t first = 0, second = 0;
  RarestPair(pat.bytes, pat.length, fold, &first, &second);
  pat.key.at[0] = first;
  pat.key.at[1] = second;
  for (int k = 0; k < 2; ++k) {
    uint8_t b = pat.bytes[pat.key.at[k]];
    bool pair = fold && IsLetter(b);
    pat.key.mask[k] = pair ? 0x20 : 0;
    pat.key.value[k] = pair ? uint8_t(b | 0x20) : b;
  }
  pat.text = TextKey{pat.key, pat.bytes, pat.length, fold};
}

namespace {
// The length of the unit pattern's match at p, of at most avail bytes, or 0.
uint64_t UnitsMatch(const uint8_t* p, uint64_t avail) {
  uint64_t at = 0;
  for (int k = 0; k < pat.unitCount; ++k) {
    const Unit& u = pat.unit[k];
    int a = 0;
    while (a < u.count && (at + u.len[a] > avail || p[at] != u.bytes[a][0] ||
                           memcmp(p + at, u.bytes[a], u.len[a]) != 0))
      ++a;
    if (a == u.count) return 0;
    at += u.len[a];
  }
  return at;
}

// Where the units before the key's run begin when they end at q, read backward and not below
// floor; false when they do not end there.
bool PrefixBack(const uint8_t* data, uint64_t q, uint64_t floor, uint64_t* start) {
  for (int k = pat.keyUnit; k-- > 0;) {
    const Unit& u = pat.unit[k];
    int a = 0;
    while (a < u.count &&
           (u.len[a] > q - floor || memcmp(data + q - u.len[a], u.bytes[a], u.len[a]) != 0))
      ++a;
    if (a == u.count) return false;
    q -= u.len[a];
  }
  *start = q;
  return true;
}

// The length of the match at m whose bytes lie before end and in the file, or 0; a match may
// run into the next window.
uint64_t MatchLengthAt(uint64_t m, uint64_t end) {
  const uint64_t limit = std::min(end, view.lastOffset + 1);
  if (m >= limit) return 0;
  if (!pat.units) {
    if (m + pat.length > limit) return 0;
    for (uint64_t i = 0; i < pat.length; ++i) {
      uint8_t b = ByteAtOffset(m + i);
      if ((pat.fold ? Fold(b) : b) != pat.bytes[i]) return 0;
    }
    return pat.length;
  }
  uint8_t bytes[kLongestMatch];
  const uint64_t avail = std::min(pat.length, limit - m);
  for (uint64_t i = 0; i < avail; ++i) bytes[i] = ByteAtOffset(m + i);
  return UnitsMatch(bytes, avail);
}

inline bool MatchAt(uint64_t m, uint64_t end) {
  return MatchLengthAt(m, end) != 0;
}

// FindInWindow for a unit pattern. A key hit at the scan's index i puts the key's unit at
// i + prefixMin, and the match's start up to prefixMax - prefixMin before i: once a match is
// found, the hits up to that far past it are tested too, for a start before it.
uint64_t FindUnits(const uint8_t* data, uint64_t base, uint64_t from, uint64_t to) {
  const uint64_t lo = from - base, hi = to - base;
  const uint64_t spread = pat.prefixMax - pat.prefixMin;
  uint64_t best = hi, s = 0;
  // The next hit of each key; one at or past the bound is spent.
  uint64_t next[kAlike];
  for (int k = 0; k < pat.keyCount; ++k) next[k] = ScanBytePair(data, lo, hi + spread, pat.keys[k]);
  for (;;) {
    uint64_t i = next[0];
    for (int k = 1; k < pat.keyCount; ++k) i = std::min(i, next[k]);
    if (i >= best + spread) break;
    if (PrefixBack(data, i + pat.prefixMin, lo, &s) && s < best && UnitsMatch(data + s, pat.length))
      best = s;
    for (int k = 0; k < pat.keyCount; ++k)
      if (next[k] == i) next[k] = ScanBytePair(data, i + 1, best + spread, pat.keys[k]);
  }
  return base + best;
}

// First match start in [from, to) of one window's data, whose first byte is at offset base (the
// match wholly inside it), or to.
uint64_t FindInWindow(const uint8_t* data, uint64_t base, uint64_t from, uint64_t to) {
  if (pat.units) return FindUnits(data, base, from, to);
  return base + ScanText(data, from - base, to - base, pat.text);
}
// A long forward scan reads the file in blocks of its own, far larger than the view's windows:
// few reads, and the windows are left as they were. A crew of helpers shares the blocks: each
// takes the next, scans it and counts its line ends, and the scan takes the blocks' results in
// file order, so the first match is the one reported whichever thread found it. The blocks are
// scanned in place in a mapping of the file where the system gives one (a copy out of the
// system's cache would be most of a scan's time), else read at their offsets into slots; a file
// cut under the mapping fails the block as a short read does.
constexpr uint64_t kScanBlock = uint64_t(1) << 20;
constexpr uint64_t kMappedBlock = 4 * kScanBlock;
// Helpers on mapped blocks; more than this only wait on each other, on the faults of the one
// mapping and on the taker of the blocks in order. Those that read into slots, or decode a
// compressed file's stretches, each hold a slot and a decoder: fewer.
constexpr int kMostHelpers = 8;
constexpr int kReadHelpers = 4;
constexpr int kInOrderReaders = 2;  // blocks from the disk: see ScanBlocks
// A block's slot: the byte before it (for its line ends), the block, and a match running on.
constexpr size_t kSlotBytes = 1 + kScanBlock + kLongestMatch;

struct BlockResult {
  bool found = false, failed = false;
  uint64_t match = 0, lines = 0;  // the match's offset; line ends before it (or in the block)
  uint8_t last = 0;               // the block's last byte
  uint8_t first = 0;              // a stretch's first byte, counted as after no CR
  uint64_t end = 0;               // the colour mode: the match's end
  uint64_t next = 0;              // the colour mode: the boundary where the next block starts
};

// One scan of whole blocks at a time: only the main thread starts one, and ends its crew before
// it returns. Slots are made on first use and kept.
struct BlockScan {
  uint64_t from = 0, n = 0, block = kScanBlock;
  bool lines = false;
  uint8_t prev = ' ';
  MappedBytes map;  // from the byte before the first block, when made
  // The last scan's mapping, unmapped at the next scan or when the file is closed: taking the
  // mapped pages out again costs a tenth of the scan, and the result need not wait for it.
  MappedBytes spent;
  BlockResult ring[kCrewRing];
  uint8_t* slot[kMostHelpers] = {};
  BlockCrew crew;
  // A compressed file's text is scanned in stretches between the decoder's checkpoints, block k
  // from edges[k] to edges[k + 1]: each decodes from its own checkpoint, so the helpers decode at
  // once, and a helper reads its stretch in order (its decoder goes on where the last read
  // stopped) rather than from the byte before it, which would start at the checkpoint before.
  std::vector<uint64_t> edges;
  std::atomic<bool> quit{false};  // a stretch is long: its helper asks between reads
};
BlockScan scan;

// [at, at + want) into `into`: true when every byte came, else the windows read again (and
// report a failure or a cut file as they do).
bool ReadBlock(uint8_t* into, uint64_t at, uint32_t want) {
  uint32_t got = 0;
  return view.fileHandle && DosReadAt(view.fileHandle, at, into, want, &got) == 0 && got == want;
}

struct BlockBytes {
  const uint8_t* data;  // the block's first byte
  uint8_t before;       // the byte before it
  uint64_t base;
  BlockResult* r;
};

void ScanBytes(void* context) {
  BlockBytes& b = *static_cast<BlockBytes*>(context);
  BlockResult& r = *b.r;
  const uint64_t end = b.base + scan.block;
  const uint64_t at = FindInWindow(b.data, b.base, b.base, end);
  uint8_t prev = b.before;
  r.lines = scan.lines ? CountLineEnds(b.data, std::min(at, end) - b.base, prev) : 0;
  r.last = b.data[scan.block - 1];
  r.match = at;
  r.found = at < end;
}

// Scans block k in the mapping, or read into helper h's slot.
BlockEnd ScanOneBlock(void*, uint64_t k, int h, void* result) {
  BlockResult& r = *static_cast<BlockResult*>(result);
  const uint64_t base = scan.from + k * scan.block;
  const uint32_t want = uint32_t(scan.block + scan.n - 1);
  r.found = false;
  BlockBytes b{nullptr, scan.prev, base, &r};
  if (scan.map.bytes) {
    b.data = scan.map.bytes + (base - scan.map.offset);
    r.failed = !RunMapped(
        [](void* context) {
          BlockBytes& m = *static_cast<BlockBytes*>(context);
          if (m.base > scan.from) m.before = m.data[-1];
          ScanBytes(context);
        },
        &b);
  } else {
    uint8_t* slot = scan.slot[h];
    b.data = slot + 1;
    slot[0] = scan.prev;
    r.failed = !(k == 0 ? ReadBlock(slot + 1, base, want) : ReadBlock(slot, base - 1, want + 1));
    b.before = slot[0];
    if (!r.failed) ScanBytes(&b);
  }
  if (r.failed) return BlockEnd::kLast;
  searchWork.scanned += want;
  return r.found ? BlockEnd::kLast : BlockEnd::kMore;
}

// Stretch k of a compressed file's text, read a block at a time into helper h's slot, the bytes
// a match may run on carried to the slot's front for the next.
BlockEnd ScanOneStretch(void*, uint64_t k, int h, void* result) {
  BlockResult& r = *static_cast<BlockResult*>(result);
  const uint64_t base = scan.edges[k], end = scan.edges[k + 1];
  const uint64_t n = scan.n;
  uint8_t* slot = scan.slot[h];
  r = BlockResult{};
  uint8_t prev = ' ';
  uint64_t at = base, keep = 0;
  for (uint64_t from = base; from < end; from += kScanBlock) {
    if (scan.quit.load(std::memory_order_relaxed)) return BlockEnd::kStopped;
    const uint64_t chunk = std::min(kScanBlock, end - from);
    const uint32_t want = uint32_t(chunk + n - 1 - keep);
    if (!ReadBlock(slot + keep, at, want)) {
      r.failed = true;
      return BlockEnd::kLast;
    }
    at += want;
    if (from == base) r.first = slot[0];
    const uint64_t m = FindInWindow(slot, from, from, from + chunk);
    r.found = m < from + chunk;
    if (scan.lines) r.lines += CountLineEnds(slot, std::min(m, from + chunk) - from, prev);
    searchWork.scanned += r.found ? m + n - from : chunk;
    if (r.found) {
      r.match = m;
      return BlockEnd::kLast;
    }
    keep = n - 1;
    memmove(slot, slot + chunk, keep);
  }
  r.last = prev;
  return BlockEnd::kMore;
}

// The stretches of a compressed file's text that lie wholly in [from, lastStart): true when
// there are two or more, each starting at a checkpoint but the first.
bool FindStretches(uint64_t from, uint64_t lastStart) {
  scan.edges.clear();
  if (!viewDecoded || lastStart <= from) return false;
  scan.edges.push_back(from);
  for (uint64_t s : DecodedStarts(view.fileHandle))
    if (s > from && s < lastStart) scan.edges.push_back(s);
  scan.edges.push_back(lastStart);
  return scan.edges.size() >= 3;
}

int MakeSlots(int want);

// ScanBlocks over the stretches FindStretches found.
bool ScanStretches(uint64_t* from, uint64_t* match, uint64_t* lines, uint8_t* prev) {
  const uint64_t stretches = scan.edges.size() - 1;
  const int helpers = MakeSlots(kReadHelpers);
  if (helpers < 0) return false;
  scan.n = pat.length;
  scan.lines = lines != nullptr;
  scan.quit = false;
  scan.crew.Start(stretches, helpers, ScanOneStretch, nullptr, scan.ring, sizeof(BlockResult),
                  false);
  bool found = false;
  for (uint64_t k = 0; k < stretches && !SearchStopAsked(); ++k) {
    const auto* r = static_cast<const BlockResult*>(scan.crew.Take(k));
    if (!r || r->failed) break;
    if (lines) {
      // The stretch was counted as though no CR stood before it.
      *lines += r->lines;
      const bool counted = !r->found || r->match > scan.edges[k];
      if (counted && r->first == 0x0A && *prev == 0x0D) --*lines;
    }
    if (r->found) {
      *match = r->match;
      found = true;
      break;
    }
    *prev = r->last;
    *from = scan.edges[k + 1];
  }
  scan.quit = true;
  scan.crew.Stop();
  return found;
}

// The slots for up to `want` helpers, the first always: the helpers that may run, or -1 when
// not even the first slot can be made.
int MakeSlots(int want) {
  int made = 0;
  while (made < std::max(want, 1) &&
         (scan.slot[made] || (scan.slot[made] = new (std::nothrow) uint8_t[kSlotBytes])))
    ++made;
  return made == 0 ? -1 : want == 0 ? 0 : made;
}

// Scans whole blocks from *from on while their candidates and all their bytes lie before
// lastStart + n; *from is left at the first block not scanned. True with *match on a match.
bool ScanBlocks(uint64_t* from, uint64_t lastStart, uint64_t* match, uint64_t* lines,
                uint8_t* prev) {
  if (FindStretches(*from, lastStart)) return ScanStretches(from, match, lines, prev);
  ReleaseSearchMapping();
  uint64_t blocks = (lastStart - *from) / kScanBlock;
  // A scan of one block is left to the windows unless its slot is there already.
  if (blocks == 0 || (blocks < 2 && !scan.slot[0])) return false;
  // Blocks the cache does not hold are read in order, as the count reads such a file, by two
  // helpers taking them in turn, never mapped: more helpers, or their faults in a mapping, come
  // to the disk out of order, and the count, reading the same bytes meanwhile, then waits behind
  // them. A compressed text counts as not held and, without stretches here, is decoded once, in
  // order, by this thread alone: each helper would decode what the others skip.
  const bool cached = MostlyCached(view.fileHandle, *from, *from + blocks * kScanBlock);
  if (!cached) ReadInOrder(view.fileHandle);
  scan.from = *from;
  scan.n = pat.length;
  scan.lines = lines != nullptr;
  scan.prev = *prev;
  // The mapping starts at the byte before the first block, whose line end a block may need. Its
  // blocks are larger than the slots: a hand-over between threads costs as much as the scan of a
  // few hundred KiB.
  const uint64_t mapFrom = *from > 0 ? *from - 1 : 0;
  const uint64_t mapped = (lastStart - *from) / kMappedBlock;
  scan.block = kScanBlock;
  if (cached && mapped > 0 &&
      MapFileBytes(view.fileHandle, mapFrom, *from + mapped * kMappedBlock + scan.n - 1 - mapFrom,
                   &scan.map) == 0) {
    scan.block = kMappedBlock;
    blocks = mapped;
  } else {
    scan.map = MappedBytes{};
  }
  // Mapped blocks need no slots.
  const int helpers = scan.map.bytes ? (blocks < 3 ? 0 : kMostHelpers)
                                     : MakeSlots(blocks < 3 || viewDecoded ? 0
                                                 : cached                  ? kReadHelpers
                                                                           : kInOrderReaders);
  if (helpers < 0) return false;
  scan.crew.Start(blocks, helpers, ScanOneBlock, nullptr, scan.ring, sizeof(BlockResult), false);
  bool found = false;
  for (uint64_t k = 0; k < blocks && !SearchStopAsked(); ++k) {
    const auto* r = static_cast<const BlockResult*>(scan.crew.Take(k));
    if (!r || r->failed) break;
    if (lines) *lines += r->lines;
    *prev = r->last;
    if (r->found) {
      *match = r->match;
      found = true;
      break;
    }
    *from += scan.block;
  }
  scan.crew.Stop();
  scan.spent = scan.map;
  scan.map = MappedBytes{};
  return found;
}
}  // namespace

namespace {
// Candidates from `from` in the windows below upTo (a window's start, or end), each tested on a
// window's bytes where its longest match lies in the window and before end, else through the
// view; lastStart is the last candidate. With lines, the line ends passed are added as ScanFor
// says.
bool ScanWindows(uint64_t from, uint64_t upTo, uint64_t end, uint64_t lastStart, uint64_t* match,
                 uint64_t* lines, uint8_t& prev) {
  const uint64_t n = pat.length;
  for (uint32_t w = uint32_t(from / kWindowBytes); uint64_t(w) * kWindowBytes < upTo; ++w) {
    if (SearchStopAsked()) return false;
    const uint8_t* data = HeldWindow(w);
    const uint64_t base = uint64_t(w) * kWindowBytes, top = base + kWindowBytes;
    const uint64_t a = from > base ? from : base;
    // Candidates whose longest match lies in this window and before end are tested on its
    // bytes; the few near its end, or near end, are compared through the view.
    const uint64_t whole = std::min(top, end);
    uint64_t inside = whole >= n ? std::min(whole - n + 1, lastStart + 1) : 0;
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
      if (MatchAt(c, end)) {
        m = c;
        found = true;
      }
    searchWork.scanned += (found ? m + n : stop) - std::min(a, stop);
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

// A scan of whole blocks starts helpers that read ahead of the match; it begins only this far
// past the scan's start. An expression's walk asks for the next candidate line again and again:
// a candidate close by then costs only the bytes up to it, and what the blocks read ahead stays
// a bounded part of what was passed.
constexpr uint64_t kNearBytes = 4 * kScanBlock;
}  // namespace

// The colour mode: the search matches the text the page shows (shown.h), SGR sequences left out
// and an overstruck character as the one shown. Each piece of the file is read from a sure
// boundary of its units, found the same way from the same bytes by whichever thread scans the
// piece before it and by the one that scans it, so that every match is found once, and whole.
namespace {
// Bytes read past a piece for the units and the matches that run on from it.
constexpr uint64_t kShownOverlap = uint64_t(1) << 16;
// What the units at a piece's end may need past its stop: an SGR sequence or a long cluster.
constexpr uint64_t kShownMargin = 512;
// The pieces the main thread reads through the view.
constexpr uint64_t kShownChunk = uint64_t(1) << 18;

bool shownUtf8 = false;  // the UTF-8 text mode's clusters, taken when the scan starts
struct ShownMatch {
  uint64_t start = UINT64_MAX, end = 0;
};
ShownMatch shownFound;  // the last match found, for LiteralMatchEnd

// The first (or with last, the last) match in the text whose unit starts lie in [accept, before),
// with its start and end as file offsets. The text is followed by kLongestMatch zero bytes,
// which no pattern byte matches.
bool MatchInText(const shown::Text& t, uint64_t size, uint64_t accept, uint64_t before, bool last,
                 ShownMatch* found) {
  if (size < pat.minLength) return false;
  const uint64_t a = std::min(t.IndexOf(accept), size);
  const uint64_t z = std::min(std::min(t.IndexOf(before), size), size - pat.minLength + 1);
  const uint8_t* data = t.bytes.data();
  uint64_t at = z;
  for (uint64_t p = a, x; p < z && (x = FindInWindow(data, 0, p, z)) < z; p = x + 1) {
    at = x;
    if (!last) break;
  }
  if (at >= z) return false;
  const uint64_t length =
      pat.units ? UnitsMatch(data + at, std::min(pat.length, size - at)) : pat.length;
  found->start = t.StartOf(at);
  found->end = t.EndOf(at + length);
  return true;
}

// The text of the units in bytes from `from` (a boundary) that start before stop, searched as
// MatchInText does.
bool MatchInBytes(const shown::SpanBytes& bytes, uint64_t from, uint64_t stop, uint64_t accept,
                  uint64_t before, bool last, shown::Text* t, ShownMatch* found) {
  stop = std::min(stop, bytes.last + 1);
  if (from >= stop) return false;
  // Bytes without an escape or a backspace (the byte after them too, which a unit may strike
  // over) show as they are: they are scanned in place.
  const uint8_t* data = bytes.data + (from - bytes.base);
  const size_t n = size_t(std::min(stop + 1, bytes.last + 1) - from);
  if (!pat.units && !memchr(data, shown::kEscape, n) && !memchr(data, shown::kBackspace, n)) {
    const uint64_t lo = std::max(accept, from);
    const uint64_t hi = std::min(before, stop >= pat.length ? stop - pat.length + 1 : 0);
    uint64_t at = hi;
    for (uint64_t p = lo, x; p < hi && (x = FindInWindow(bytes.data, bytes.base, p, hi)) < hi;
         p = x + 1) {
      at = x;
      if (!last) break;
    }
    if (at >= hi) return false;
    *found = {at, at + pat.length};
    return true;
  }
  t->Clear();
  shown::AppendText(bytes, from, stop, shownUtf8, t);
  const uint64_t size = t->bytes.size();
  t->bytes.resize(size + kLongestMatch, 0);
  return MatchInText(*t, size, accept, before, last, found);
}

// The view's bytes [a, b) into `into`.
void CopyViewBytes(uint64_t a, uint64_t b, std::vector<uint8_t>* into) {
  into->resize(b - a);
  for (uint64_t at = a; at < b;) {
    const uint32_t w = uint32_t(at / kWindowBytes);
    const uint64_t base = uint64_t(w) * kWindowBytes;
    const uint64_t n = std::min(b, base + kWindowBytes) - at;
    memcpy(into->data() + (at - a), HeldWindow(w) + (at - base), n);
    at += n;
  }
}

// The first CR or LF in [from, limit) through the view, or limit.
uint64_t LineEndWithin(uint64_t from, uint64_t limit) {
  for (uint64_t at = from; at < limit;) {
    const uint32_t w = uint32_t(at / kWindowBytes);
    const uint64_t base = uint64_t(w) * kWindowBytes;
    const uint64_t to = std::min(limit, base + kWindowBytes);
    const uint8_t* data = HeldWindow(w);
    for (; at < to; ++at)
      if (data[at - base] == kCR || data[at - base] == kLF) return at;
  }
  return limit;
}

struct ShownScratch {
  std::vector<uint8_t> raw;
  shown::Text text;
};
ShownScratch mainScratch;

// On the main thread through the view: the units from `parse` (a boundary) that start before
// end, matches that start in [accept, before); line ends counted from accept as ScanFor does.
// The pieces grow from a few KiB, so that a match close by (an expression's next candidate line)
// costs only the bytes up to it; each ends at a line start where it can, which no match crosses.
bool ScanShownSerial(uint64_t parse, uint64_t accept, uint64_t before, uint64_t end,
                     uint64_t* match, uint64_t* lines, uint8_t& prev) {
  ShownScratch& s = mainScratch;
  for (uint64_t at = parse, piece = 4096; at < before; piece = std::min(2 * piece, kShownChunk)) {
    if (SearchStopAsked()) return false;
    uint64_t next = before;
    if (before - at > piece) {
      const uint64_t x = at + piece, reach = std::min(end, x + shown::kBoundaryReach);
      const uint64_t le = LineEndWithin(x, reach);
      next =
          std::min(before, le < reach ? le + 1 : shown::BoundaryFrom(shown::ViewBytes{}, x, end));
    }
    // A match that starts before next ends at its line's end at the latest.
    const uint64_t tail =
        next < end && ByteAtOffset(next - 1) != kCR && ByteAtOffset(next - 1) != kLF
            ? LineEndWithin(next, std::min(end, next + kShownOverlap))
            : next;
    const uint64_t from = at > 0 ? at - 1 : 0;  // the byte before, for the boundaries
    const uint64_t dataEnd = std::min(end, tail + kShownMargin);
    CopyViewBytes(from, dataEnd, &s.raw);
    const shown::SpanBytes bytes{s.raw.data(), from, dataEnd - 1};
    ShownMatch m;
    const bool found =
        MatchInBytes(bytes, at, tail, std::max(accept, at), next, false, &s.text, &m);
    const uint64_t counted = std::max(accept, at), upTo = found ? m.start : next;
    if (lines && upTo > counted)
      *lines += CountLineEnds(s.raw.data() + (counted - from), upTo - counted, prev);
    searchWork.scanned += next - at;
    if (found) {
      shownFound = m;
      *match = m.start;
      return true;
    }
    at = next;
  }
  return false;
}

// Whole blocks on the crew, each read from the byte before it to kShownOverlap past it.
struct ShownBlocks {
  uint64_t end = 0;
  uint8_t* slot[kMostHelpers] = {};
  shown::Text text[kMostHelpers];
};
ShownBlocks shownBlocks;
constexpr size_t kShownSlotBytes = 1 + kScanBlock + kShownOverlap;

struct ShownBlockWork {
  shown::SpanBytes bytes;
  uint64_t base;
  shown::Text* text;
  BlockResult* r;
};

void ScanShownBytes(void* context) {
  ShownBlockWork& w = *static_cast<ShownBlockWork*>(context);
  BlockResult& r = *w.r;
  const uint64_t end = shownBlocks.end, dataEnd = w.bytes.last + 1;
  const uint64_t parse = shown::BoundaryFrom(w.bytes, w.base, end);
  r.next = shown::BoundaryFrom(w.bytes, w.base + kScanBlock, end);
  const uint64_t stop = dataEnd == end ? end : dataEnd - kShownMargin;
  ShownMatch m;
  r.found = MatchInBytes(w.bytes, parse, stop, parse, r.next, false, w.text, &m);
  uint8_t prev = w.bytes[parse - 1];
  const uint64_t upTo = r.found ? m.start : r.next;
  r.lines = scan.lines && upTo > parse
                ? CountLineEnds(w.bytes.data + (parse - w.bytes.base), upTo - parse, prev)
                : 0;
  r.match = m.start;
  r.end = m.end;
}

BlockEnd ScanOneShownBlock(void*, uint64_t k, int h, void* result) {
  BlockResult& r = *static_cast<BlockResult*>(result);
  const uint64_t base = scan.from + k * kScanBlock;
  const uint64_t dataEnd = std::min(shownBlocks.end, base + kScanBlock + kShownOverlap);
  r = BlockResult{};
  ShownBlockWork w{{nullptr, base - 1, dataEnd - 1}, base, &shownBlocks.text[h], &r};
  if (scan.map.bytes) {
    w.bytes.data = scan.map.bytes + (base - 1 - scan.map.offset);
    r.failed = !RunMapped(ScanShownBytes, &w);
  } else {
    w.bytes.data = shownBlocks.slot[h];
    r.failed = !ReadBlock(shownBlocks.slot[h], base - 1, uint32_t(dataEnd - (base - 1)));
    if (!r.failed) ScanShownBytes(&w);
  }
  if (r.failed) return BlockEnd::kLast;
  searchWork.scanned += dataEnd - base;
  return r.found ? BlockEnd::kLast : BlockEnd::kMore;
}

// A compressed file's text in the stretches between its checkpoints (FindStretches): each
// helper reads its stretch in order, and on past its end to the boundary the next one starts
// at, which it finds from the stretch's own bytes (the byte before a checkpoint is not read).
BlockEnd ScanOneShownStretch(void*, uint64_t k, int h, void* result) {
  BlockResult& r = *static_cast<BlockResult*>(result);
  const uint64_t e0 = scan.edges[k], e1 = scan.edges[k + 1], end = shownBlocks.end;
  const uint64_t readEnd = std::min(end, e1 + kShownOverlap);
  uint8_t* slot = shownBlocks.slot[h];
  r = BlockResult{};
  uint64_t pos = e0, filled = 0, readAt = e0, at = e0;  // the slot holds [pos, pos + filled)
  uint8_t prev = scan.prev;
  for (bool first = true;; first = false) {
    if (scan.quit.load(std::memory_order_relaxed)) return BlockEnd::kStopped;
    const uint64_t want = std::min(kShownSlotBytes - filled, readEnd - readAt);
    if (want && !ReadBlock(slot + filled, readAt, uint32_t(want))) {
      r.failed = true;
      return BlockEnd::kLast;
    }
    readAt += want;
    filled += want;
    const uint64_t dataEnd = pos + filled;
    const shown::SpanBytes bytes{slot, pos, dataEnd - 1};
    if (first && k > 0) {
      at = shown::BoundaryFrom(bytes, e0 + 1, end);
      prev = bytes[at - 1];
    }
    const bool last = e1 + 1 <= pos + kScanBlock;
    const uint64_t next = shown::BoundaryFrom(bytes, last ? e1 + 1 : pos + kScanBlock, end);
    const uint64_t stop = dataEnd == end ? end : dataEnd - kShownMargin;
    ShownMatch m;
    r.found = MatchInBytes(bytes, at, stop, at, next, false, &shownBlocks.text[h], &m);
    const uint64_t upTo = r.found ? m.start : next;
    if (scan.lines && upTo > at) r.lines += CountLineEnds(slot + (at - pos), upTo - at, prev);
    searchWork.scanned += upTo - at;
    if (r.found) {
      r.match = m.start;
      r.end = m.end;
      return BlockEnd::kLast;
    }
    if (last) {
      r.next = next;
      return BlockEnd::kMore;
    }
    memmove(slot, slot + (next - pos), dataEnd - next);
    filled = dataEnd - next;
    pos = at = next;
  }
}

// The helpers' slots, as many as can be made: their count.
int MakeShownSlots() {
  int made = 0;
  while (made < kMostHelpers &&
         (shownBlocks.slot[made] ||
          (shownBlocks.slot[made] = new (std::nothrow) uint8_t[kShownSlotBytes])))
    ++made;
  return made;
}

// The results of `pieces` pieces taken in order; *at is left at the boundary where the scan of
// the rest goes on. True with *match on a match.
bool TakeShownPieces(uint64_t pieces, uint64_t* at, uint64_t* match, uint64_t* lines) {
  for (uint64_t k = 0; k < pieces && !SearchStopAsked(); ++k) {
    const auto* r = static_cast<const BlockResult*>(scan.crew.Take(k));
    if (!r || r->failed) break;
    if (lines) *lines += r->lines;
    if (r->found) {
      shownFound = {r->match, r->end};
      *match = r->match;
      return true;
    }
    *at = r->next;
  }
  return false;
}

// Blocks from near (past the file's start) on the crew, or a compressed file's stretches from
// *at, the boundary where the first starts; *at is left where the scan of the rest goes on.
bool ScanShownBlocks(uint64_t near, uint64_t* at, uint64_t end, uint64_t* match, uint64_t* lines) {
  const int helpers = MakeShownSlots();
  if (helpers == 0) return false;
  scan.lines = lines != nullptr;
  shownBlocks.end = end;
  if (FindStretches(*at, end - kShownOverlap)) {
    const uint64_t stretches = scan.edges.size() - 1;
    scan.prev = ByteAtOffset(*at - 1);
    scan.quit = false;
    scan.crew.Start(stretches, helpers, ScanOneShownStretch, nullptr, scan.ring,
                    sizeof(BlockResult), false);
    const bool found = TakeShownPieces(stretches, at, match, lines);
    scan.quit = true;
    scan.crew.Stop();
    return found;
  }
  const uint64_t blocks = (end - near - kShownOverlap) / kScanBlock;
  scan.from = near;
  const uint64_t mapEnd = std::min(end, near + blocks * kScanBlock + kShownOverlap);
  if (MapFileBytes(view.fileHandle, near - 1, mapEnd - (near - 1), &scan.map) != 0)
    scan.map = MappedBytes{};
  scan.crew.Start(blocks, helpers, ScanOneShownBlock, nullptr, scan.ring, sizeof(BlockResult),
                  false);
  const bool found = TakeShownPieces(blocks, at, match, lines);
  scan.crew.Stop();
  UnmapFileBytes(&scan.map);
  return found;
}

// Kept out of line, as LastShown is: the plain scans' own code stays as it was.
__attribute__((noinline)) bool ScanShownFor(uint64_t from, uint64_t end, uint64_t* match,
                                            uint64_t* lines) {
  end = std::min(end, view.lastOffset + 1);
  if (from >= end) return false;
  shownUtf8 = IsSet(Mode::Utf8Text);
  uint8_t prev = ' ';
  const uint64_t parse = shown::BoundaryBefore(shown::ViewBytes{}, from, 0);
  uint64_t at = parse;
  const uint64_t near = (from + kNearBytes) / kWindowBytes * kWindowBytes;
  if (end > near && end - near >= 2 * kScanBlock + kShownOverlap) {
    const uint64_t first = shown::BoundaryFrom(shown::ViewBytes{}, near, end);
    if (ScanShownSerial(parse, from, first, end, match, lines, prev)) return true;
    if (SearchStopAsked()) return false;
    at = first;
    if (ScanShownBlocks(near, &at, end, match, lines)) return true;
    if (SearchStopAsked()) return false;
    // The blocks counted their line ends with the bytes before them.
    if (at > first) prev = ByteAtOffset(at - 1);
  }
  return ScanShownSerial(at, from, end, end, match, lines, prev);
}

// The pieces a backward scan looks at grow to this size.
constexpr uint64_t kLongestBackPiece = uint64_t(1) << 18;

__attribute__((noinline)) bool LastShown(uint64_t begin, uint64_t before, uint64_t* at) {
  const uint64_t last = view.lastOffset;
  before = std::min(before, last + 1);
  shownUtf8 = IsSet(Mode::Utf8Text);
  ShownScratch& s = mainScratch;
  for (uint64_t hi = before, size = 64; hi > begin; size = std::min(2 * size, kLongestBackPiece)) {
    if (SearchStopAsked()) return false;
    const uint64_t lo = hi - begin > size ? hi - size : begin;
    const uint64_t parse = shown::BoundaryBefore(shown::ViewBytes{}, lo, 0);
    // A match that starts before hi ends at its line's end at the latest.
    const uint64_t tail = LineEndWithin(hi, std::min(last + 1, hi + kShownOverlap));
    CopyViewBytes(parse, tail, &s.raw);
    const shown::SpanBytes bytes{s.raw.data(), parse, tail - 1};
    ShownMatch m;
    searchWork.scanned += hi - lo;
    if (tail > parse && MatchInBytes(bytes, parse, tail, lo, hi, true, &s.text, &m)) {
      shownFound = m;
      *at = m.start;
      return true;
    }
    hi = lo;
  }
  return false;
}
}  // namespace

bool ScanFor(uint64_t from, uint64_t end, uint64_t* match, uint64_t* lines) {
  if (IsSet(Mode::SgrColours)) return ScanShownFor(from, end, match, lines);
  const uint64_t n = pat.length;
  if (from >= end || end - from < pat.minLength) {
    // No candidate fits, but the lines passed over still count.
    if (lines && from < end) *lines += CountRange(from, end - 1);
    return false;
  }
  const uint64_t lastStart = end - pat.minLength;  // the last candidate
  // The last candidate whose longest match would still lie before end.
  const uint64_t lastWhole = end - from >= n ? end - n : from;
  uint8_t prev = ' ';
  // The windows near from, then whole blocks; the rest is scanned window by window.
  const uint64_t near = (from + kNearBytes) / kWindowBytes * kWindowBytes;
  if (lastWhole > near && lastWhole - near >= kScanBlock) {
    if (ScanWindows(from, near, end, lastStart, match, lines, prev)) return true;
    if (SearchStopAsked()) return false;
    from = near;
    if (ScanBlocks(&from, lastWhole, match, lines, &prev)) return true;
    if (SearchStopAsked()) return false;
  }
  return ScanWindows(from, end, end, lastStart, match, lines, prev);
}

// The first piece a backward scan looks at below its start.
constexpr uint64_t kBackPiece = 64;

bool LastLiteral(uint64_t begin, uint64_t before, uint64_t* at) {
  if (IsSet(Mode::SgrColours)) return LastShown(begin, before, at);
  const uint64_t n = pat.length, last = view.lastOffset;
  if (last + 1 < pat.minLength) return false;
  const uint64_t hi = std::min(before, last + 2 - pat.minLength);
  if (hi <= begin) return false;
  // Starts before this have room for the longest match in the file.
  const uint64_t wholeEnd = last + 1 >= n ? last + 2 - n : 0;
  for (int64_t w = int64_t((hi - 1) / kWindowBytes); w >= int64_t(begin / kWindowBytes); --w) {
    if (SearchStopAsked()) return false;
    const uint64_t base = uint64_t(w) * kWindowBytes;
    const uint64_t a = std::max(begin, base), b = std::min(hi, base + kWindowBytes);
    // Starts whose match may run into the next window, or past the file's end, are compared
    // through the view.
    const uint64_t inside = std::max(a, std::min({b, base + kWindowBytes - n + 1, wholeEnd}));
    for (uint64_t c = b; c-- > inside;)
      if (MatchAt(c, last + 1)) {
        *at = c;
        return true;
      }
    searchWork.scanned += b - std::min(inside, b);
    // The last match below inside: pieces from the top down, each twice the one before, so that
    // a match close below costs only the bytes up to it.
    const uint8_t* data = HeldWindow(uint32_t(w));
    for (uint64_t hi = inside, size = kBackPiece; hi > a; size *= 2) {
      const uint64_t lo = hi - a > size ? hi - size : a;
      bool found = false;
      for (uint64_t p = lo, x; p < hi && (x = FindInWindow(data, base, p, hi)) < hi; p = x + 1) {
        *at = x;
        found = true;
      }
      searchWork.scanned += hi - lo;
      if (found) return true;
      hi = lo;
    }
  }
  return false;
}

void ReleaseSearchMapping() {
  UnmapFileBytes(&scan.spent);
}

uint64_t LiteralLength() {
  return pat.length;
}

uint64_t LiteralMatchLength(uint64_t at) {
  return pat.units ? MatchLengthAt(at, view.lastOffset + 1) : pat.length;
}

uint64_t LiteralMatchEnd(uint64_t at) {
  if (IsSet(Mode::SgrColours) && at == shownFound.start) return shownFound.end;
  return at + LiteralMatchLength(at);
}

const char* LiteralText() {
  return reinterpret_cast<const char*>(pat.bytes);
}
