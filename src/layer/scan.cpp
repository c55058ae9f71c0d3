// The scans take 16-byte vectors (every x86-64 and ARM64 processor compares that much at once;
// GCC lowers wider vectors to byte code where the target lacks them), and 32- or 64-byte ones
// where the processor has them at run time, so the count keeps ahead of the reads.
#include "layer/scan.h"

#include <atomic>
#include <cstring>
#if defined(__x86_64__)
#include <cpuid.h>
#include <immintrin.h>
#endif

namespace {
constexpr uint8_t kCR = 0x0D, kLF = 0x0A;

inline uint64_t Counted(uint8_t b, uint8_t before) {
  return (b == kCR) | ((b == kLF) & (before != kCR));
}

inline bool PairAt(const uint8_t* bytes, uint64_t i, const BytePairKey& key) {
  return (bytes[i + key.at[0]] | key.mask[0]) == key.value[0] &&
         (bytes[i + key.at[1]] | key.mask[1]) == key.value[1];
}

uint64_t PortableLineEnds(const uint8_t* bytes, uint64_t length, uint8_t before) {
  uint64_t count = 0;
  for (uint64_t i = 0; i < length; before = bytes[i++]) count += Counted(bytes[i], before);
  return count;
}

uint64_t PortableLineEndByte(const uint8_t* bytes, uint64_t from, uint64_t to) {
  for (; from < to; ++from)
    if (bytes[from] == kCR || bytes[from] == kLF) return from;
  return to;
}

uint64_t PortablePair(const uint8_t* bytes, uint64_t from, uint64_t to, const BytePairKey& key) {
  for (; from < to; ++from)
    if (PairAt(bytes, from, key)) return from;
  return to;
}

inline uint8_t Upper(uint8_t b) {
  return uint8_t(b - 'a') < 26 ? uint8_t(b - 32) : b;
}

inline bool TextAt(const uint8_t* p, const TextKey& key) {
  if (!key.fold) return memcmp(p, key.text, key.length) == 0;
  for (uint64_t i = 0; i < key.length; ++i)
    if (Upper(p[i]) != key.text[i]) return false;
  return true;
}

uint64_t PortableText(const uint8_t* bytes, uint64_t from, uint64_t to, const TextKey& key) {
  for (; from < to; ++from)
    if (PairAt(bytes, from, key.pair) && TextAt(bytes + from, key)) return from;
  return to;
}

// How far ahead of a long scan its bytes are asked for: the processor's own prefetch stops at
// each page's end, and a file scanned in place is mostly not in any cache.
constexpr uint64_t kAhead = 4096;
}  // namespace

#if defined(__GNUC__)
// The count reads only its caller's buffer (the count thread's own), so ThreadSanitizer has
// nothing to find there; instrumented, every load is a call and a count of gigabytes takes minutes.
#define VANTREX_PRIVATE_BUFFER __attribute__((no_sanitize("thread")))

namespace {
using Bytes16 = uint8_t __attribute__((vector_size(16)));

// The sum of a vector's byte lanes.
template <typename V>
__attribute__((always_inline)) inline uint64_t LaneSum(const V& acc) {
  constexpr uint64_t kWidth = sizeof(V);
  uint64_t w[kWidth / 8], sum = 0;
  memcpy(w, &acc, sizeof w);
  for (uint64_t x : w) {
    uint64_t pairs = (x & 0x00FF00FF00FF00FFull) + ((x >> 8) & 0x00FF00FF00FF00FFull);
    sum += (pairs * 0x0001000100010001ull) >> 48;
  }
  return sum;
}

// The byte before each lane is read with a load one byte lower, so the loop starts at byte 1.
// A run of bytes without a CR, or without an LF, needs no byte before a lane: its line ends are
// its LFs (or CRs) alone, one load and two compares a vector. A run with both is counted again
// with the byte before each lane, and so are the runs after it in the same call, as a file with
// one usually has more.
template <typename V>
VANTREX_PRIVATE_BUFFER __attribute__((always_inline)) inline uint64_t LineEndsBody(
    const uint8_t* bytes, uint64_t length, uint8_t before) {
  constexpr uint64_t kWidth = sizeof(V), kStep = 2 * kWidth;
  if (length == 0) return 0;
  uint64_t count = Counted(bytes[0], before), i = 1;
  bool both = false;
  while (i + kStep <= length) {
    uint64_t blocks = (length - i) / kStep;
    if (blocks > 127) blocks = 127;  // two compares a block: a lane stays below 256
    if (!both) {
      V lf = {}, cr = {};
      for (uint64_t b = 0, at = i; b < blocks; ++b, at += kStep) {
        V cur0, cur1;
        memcpy(&cur0, bytes + at, kWidth);
        memcpy(&cur1, bytes + at + kWidth, kWidth);
        lf -= (V)(cur0 == kLF);
        cr -= (V)(cur0 == kCR);
        lf -= (V)(cur1 == kLF);
        cr -= (V)(cur1 == kCR);
      }
      const uint64_t lfs = LaneSum(lf), crs = LaneSum(cr);
      if (lfs == 0 || crs == 0) {
        // Only the run's first byte can be an LF after a CR: the byte before it.
        count += lfs + crs - (bytes[i] == kLF && bytes[i - 1] == kCR);
        i += blocks * kStep;
        continue;
      }
      both = true;
    }
    V acc = {};
    for (uint64_t b = 0; b < blocks; ++b, i += kStep) {
      V cur0, before0, cur1, before1;
      memcpy(&cur0, bytes + i, kWidth);
      memcpy(&before0, bytes + i - 1, kWidth);
      memcpy(&cur1, bytes + i + kWidth, kWidth);
      memcpy(&before1, bytes + i + kWidth - 1, kWidth);
      acc -= (V)((cur0 == kCR) | ((cur0 == kLF) & (before0 != kCR)));
      acc -= (V)((cur1 == kCR) | ((cur1 == kLF) & (before1 != kCR)));
    }
    count += LaneSum(acc);
  }
  for (; i < length; ++i) count += Counted(bytes[i], bytes[i - 1]);
  return count;
}

// The lowest lane set in a compare's result (lanes of 0 or 0xFF), or kWidth.
template <typename V>
__attribute__((always_inline)) inline uint64_t FirstLane(const V& hit) {
  constexpr uint64_t kWidth = sizeof(V);
  uint64_t w[kWidth / 8];
  memcpy(w, &hit, sizeof w);
  for (uint64_t part = 0; part < kWidth / 8; ++part)
    if (w[part]) return 8 * part + uint64_t(__builtin_ctzll(w[part])) / 8;
  return kWidth;
}

template <typename V>
__attribute__((always_inline)) inline uint64_t LineEndByteBody(const uint8_t* bytes, uint64_t from,
                                                               uint64_t to) {
  constexpr uint64_t kWidth = sizeof(V);
  for (; from + kWidth <= to; from += kWidth) {
    V v;
    memcpy(&v, bytes + from, kWidth);
    uint64_t lane = FirstLane<V>((V)((v == kCR) | (v == kLF)));
    if (lane < kWidth) return from + lane;
  }
  return PortableLineEndByte(bytes, from, to);
}

template <typename V>
__attribute__((always_inline)) inline uint64_t PairBody(const uint8_t* bytes, uint64_t from,
                                                        uint64_t to, const BytePairKey& key) {
  constexpr uint64_t kWidth = sizeof(V);
  const uint8_t* k0 = bytes + key.at[0];
  const uint8_t* k1 = bytes + key.at[1];
  const V m0 = V{} + key.mask[0], v0 = V{} + key.value[0];
  const V m1 = V{} + key.mask[1], v1 = V{} + key.value[1];
  for (; from + kWidth <= to; from += kWidth) {
    V a, b;
    memcpy(&a, k0 + from, kWidth);
    memcpy(&b, k1 + from, kWidth);
    uint64_t lane = FirstLane<V>((V)(((a | m0) == v0) & ((b | m1) == v1)));
    if (lane < kWidth) return from + lane;
  }
  return PortablePair(bytes, from, to, key);
}

// The candidates of each vector are compared in place, so a text whose pair is common in the
// file costs a compare for each, not a new scan.
template <typename V>
__attribute__((always_inline)) inline uint64_t TextBody(const uint8_t* bytes, uint64_t from,
                                                        uint64_t to, const TextKey& key) {
  constexpr uint64_t kWidth = sizeof(V);
  const uint8_t* k0 = bytes + key.pair.at[0];
  const uint8_t* k1 = bytes + key.pair.at[1];
  const V m0 = V{} + key.pair.mask[0], v0 = V{} + key.pair.value[0];
  const V m1 = V{} + key.pair.mask[1], v1 = V{} + key.pair.value[1];
  while (from + kWidth <= to) {
    if (kWidth >= 32) __builtin_prefetch(k0 + from + kAhead);
    V a, b;
    memcpy(&a, k0 + from, kWidth);
    memcpy(&b, k1 + from, kWidth);
    const uint64_t lane = FirstLane<V>((V)(((a | m0) == v0) & ((b | m1) == v1)));
    if (lane == kWidth) {
      from += kWidth;
      continue;
    }
    if (TextAt(bytes + from + lane, key)) return from + lane;
    from += lane + 1;
  }
  return PortableText(bytes, from, to, key);
}

VANTREX_PRIVATE_BUFFER uint64_t LineEnds16(const uint8_t* bytes, uint64_t length, uint8_t before) {
  return LineEndsBody<Bytes16>(bytes, length, before);
}
uint64_t LineEndByte16(const uint8_t* bytes, uint64_t from, uint64_t to) {
  return LineEndByteBody<Bytes16>(bytes, from, to);
}
uint64_t Pair16(const uint8_t* bytes, uint64_t from, uint64_t to, const BytePairKey& key) {
  return PairBody<Bytes16>(bytes, from, to, key);
}
uint64_t Text16(const uint8_t* bytes, uint64_t from, uint64_t to, const TextKey& key) {
  return TextBody<Bytes16>(bytes, from, to, key);
}

#if defined(__x86_64__)
using Bytes32 = uint8_t __attribute__((vector_size(32)));
VANTREX_PRIVATE_BUFFER __attribute__((target("avx2"))) uint64_t LineEnds32(const uint8_t* bytes,
                                                                           uint64_t length,
                                                                           uint8_t before) {
  return LineEndsBody<Bytes32>(bytes, length, before);
}
__attribute__((target("avx2"))) uint64_t LineEndByte32(const uint8_t* bytes, uint64_t from,
                                                       uint64_t to) {
  return LineEndByteBody<Bytes32>(bytes, from, to);
}
__attribute__((target("avx2"))) uint64_t Pair32(const uint8_t* bytes, uint64_t from, uint64_t to,
                                                const BytePairKey& key) {
  return PairBody<Bytes32>(bytes, from, to, key);
}
__attribute__((target("avx2"))) uint64_t Text32(const uint8_t* bytes, uint64_t from, uint64_t to,
                                                const TextKey& key) {
  return TextBody<Bytes32>(bytes, from, to, key);
}

// The 64-byte scans compare into bit masks, a bit a byte. As in the narrower scans, a run without
// a CR, or without an LF, is counted by its other byte alone, a lane's total kept in a vector; a
// run with both compares the LFs' bytes before, loaded one byte lower, under the LF mask. CRs and
// LFs never share a bit, so a vector's line ends are one popcount. The tail is a masked load,
// which leaves the bytes past the end unread.
#define VANTREX_AVX512 __attribute__((target("avx512f,avx512bw,popcnt")))

VANTREX_AVX512 inline uint64_t Below(uint64_t n) {
  return n >= 64 ? ~0ull : (1ull << n) - 1;
}

VANTREX_AVX512 inline __m512i AddLanes(__m512i acc, uint64_t lanes) {
  return _mm512_mask_sub_epi8(acc, lanes, acc, _mm512_set1_epi8(-1));
}

VANTREX_AVX512 inline uint64_t LanesTotal(__m512i acc) {
  uint64_t sums[8], total = 0;
  _mm512_storeu_si512(sums, _mm512_sad_epu8(acc, _mm512_setzero_si512()));
  for (uint64_t sum : sums) total += sum;
  return total;
}

// The line ends of v, whose bytes before are those of `before`.
VANTREX_AVX512 inline uint64_t Ends64(__m512i v, __m512i before) {
  const __m512i cr = _mm512_set1_epi8(kCR);
  const uint64_t lf = _mm512_cmpeq_epi8_mask(v, _mm512_set1_epi8(kLF));
  const uint64_t ends =
      _mm512_cmpeq_epi8_mask(v, cr) | _mm512_mask_cmpneq_epi8_mask(lf, before, cr);
  return uint64_t(__builtin_popcountll(ends));
}

VANTREX_PRIVATE_BUFFER VANTREX_AVX512 uint64_t LineEnds64(const uint8_t* bytes, uint64_t length,
                                                          uint8_t before) {
  constexpr uint64_t kStep = 128;
  if (length == 0) return 0;
  const __m512i cr = _mm512_set1_epi8(kCR), lf = _mm512_set1_epi8(kLF);
  uint64_t count = Counted(bytes[0], before), i = 1;
  while (i + kStep <= length) {
    uint64_t blocks = (length - i) / kStep;
    if (blocks > 127) blocks = 127;  // two compares a block: a lane stays below 256
    __m512i lfs = _mm512_setzero_si512(), crs = lfs;
    for (uint64_t b = 0, at = i; b < blocks; ++b, at += kStep) {
      const __m512i v0 = _mm512_loadu_si512(bytes + at), v1 = _mm512_loadu_si512(bytes + at + 64);
      lfs = AddLanes(lfs, _mm512_cmpeq_epi8_mask(v0, lf));
      crs = AddLanes(crs, _mm512_cmpeq_epi8_mask(v0, cr));
      lfs = AddLanes(lfs, _mm512_cmpeq_epi8_mask(v1, lf));
      crs = AddLanes(crs, _mm512_cmpeq_epi8_mask(v1, cr));
    }
    const uint64_t lfTotal = LanesTotal(lfs), crTotal = LanesTotal(crs);
    if (lfTotal != 0 && crTotal != 0) break;  // this run and the rest with the bytes before
    // Only the run's first byte can be an LF after a CR: the byte before it.
    count += lfTotal + crTotal - (bytes[i] == kLF && bytes[i - 1] == kCR);
    i += blocks * kStep;
  }
  for (; i + kStep <= length; i += kStep) {
    count += Ends64(_mm512_loadu_si512(bytes + i), _mm512_loadu_si512(bytes + i - 1));
    count += Ends64(_mm512_loadu_si512(bytes + i + 64), _mm512_loadu_si512(bytes + i + 63));
  }
  for (; i < length; i += 64) {
    const uint64_t lanes = Below(length - i);
    count += Ends64(_mm512_maskz_loadu_epi8(lanes, bytes + i),
                    _mm512_maskz_loadu_epi8(lanes, bytes + i - 1));
  }
  return count;
}

VANTREX_AVX512 inline uint64_t LineEndLanes(__m512i v) {
  return _mm512_cmpeq_epi8_mask(v, _mm512_set1_epi8(kCR)) |
         _mm512_cmpeq_epi8_mask(v, _mm512_set1_epi8(kLF));
}

VANTREX_AVX512 uint64_t LineEndByte64(const uint8_t* bytes, uint64_t from, uint64_t to) {
  for (; from + 64 <= to; from += 64)
    if (uint64_t hit = LineEndLanes(_mm512_loadu_si512(bytes + from)))
      return from + uint64_t(__builtin_ctzll(hit));
  // A masked-off lane loads as 0, neither a CR nor an LF.
  if (from < to)
    if (uint64_t hit = LineEndLanes(_mm512_maskz_loadu_epi8(Below(to - from), bytes + from)))
      return from + uint64_t(__builtin_ctzll(hit));
  return to;
}

struct PairTests {
  __m512i mask0, value0, mask1, value1;
};

// The lanes whose two bytes pass their tests.
VANTREX_AVX512 inline uint64_t PairLanes(__m512i a, __m512i b, const PairTests& t) {
  return _mm512_cmpeq_epi8_mask(_mm512_or_si512(a, t.mask0), t.value0) &
         _mm512_cmpeq_epi8_mask(_mm512_or_si512(b, t.mask1), t.value1);
}

VANTREX_AVX512 uint64_t Pair64(const uint8_t* bytes, uint64_t from, uint64_t to,
                               const BytePairKey& key) {
  const uint8_t* k0 = bytes + key.at[0];
  const uint8_t* k1 = bytes + key.at[1];
  const PairTests t = {_mm512_set1_epi8(char(key.mask[0])), _mm512_set1_epi8(char(key.value[0])),
                       _mm512_set1_epi8(char(key.mask[1])), _mm512_set1_epi8(char(key.value[1]))};
  // Four registers' bytes at a time: one branch for 256 bytes, as a candidate is rare.
  for (; from + 256 <= to; from += 256) {
    uint64_t hit[4];
    for (int i = 0; i < 4; ++i)
      hit[i] = PairLanes(_mm512_loadu_si512(k0 + from + 64 * i),
                         _mm512_loadu_si512(k1 + from + 64 * i), t);
    if (hit[0] | hit[1] | hit[2] | hit[3]) {
      int i = 0;
      while (!hit[i]) ++i;
      return from + 64 * uint64_t(i) + uint64_t(__builtin_ctzll(hit[i]));
    }
  }
  for (; from + 64 <= to; from += 64)
    if (uint64_t hit = PairLanes(_mm512_loadu_si512(k0 + from), _mm512_loadu_si512(k1 + from), t))
      return from + uint64_t(__builtin_ctzll(hit));
  if (from < to) {
    // A masked-off lane loads as 0, which may pass a test: only the lanes below `to` are asked.
    const uint64_t below = Below(to - from);
    const uint64_t hit = PairLanes(_mm512_maskz_loadu_epi8(below, k0 + from),
                                   _mm512_maskz_loadu_epi8(below, k1 + from), t) &
                         below;
    if (hit) return from + uint64_t(__builtin_ctzll(hit));
  }
  return to;
}

// The text at p, read under its lanes alone (a masked-off lane is never read).
VANTREX_AVX512 inline bool TextAt64(const uint8_t* p, __m512i want, uint64_t lanes, bool fold) {
  __m512i v = _mm512_maskz_loadu_epi8(lanes, p);
  if (fold) {
    const uint64_t lower =
        _mm512_cmple_epu8_mask(_mm512_sub_epi8(v, _mm512_set1_epi8('a')), _mm512_set1_epi8(25));
    v = _mm512_mask_sub_epi8(v, lower, v, _mm512_set1_epi8(0x20));
  }
  return _mm512_mask_cmpneq_epi8_mask(lanes, v, want) == 0;
}

// The first candidate of the lanes in hit whose text is there, or 64.
VANTREX_AVX512 inline uint64_t TextInLanes(const uint8_t* at, uint64_t hit, __m512i want,
                                           uint64_t lanes, bool fold) {
  for (; hit; hit &= hit - 1) {
    const uint64_t i = uint64_t(__builtin_ctzll(hit));
    if (TextAt64(at + i, want, lanes, fold)) return i;
  }
  return 64;
}

VANTREX_AVX512 uint64_t Text64(const uint8_t* bytes, uint64_t from, uint64_t to,
                               const TextKey& key) {
  const BytePairKey& pair = key.pair;
  const uint8_t* k0 = bytes + pair.at[0];
  const uint8_t* k1 = bytes + pair.at[1];
  const PairTests t = {_mm512_set1_epi8(char(pair.mask[0])), _mm512_set1_epi8(char(pair.value[0])),
                       _mm512_set1_epi8(char(pair.mask[1])), _mm512_set1_epi8(char(pair.value[1]))};
  const uint64_t lanes = Below(key.length);
  const __m512i want = _mm512_maskz_loadu_epi8(lanes, key.text);
  for (; from + 256 <= to; from += 256) {
    for (int i = 0; i < 4; ++i) _mm_prefetch(k0 + from + kAhead + 64 * i, _MM_HINT_T0);
    uint64_t hit[4];
    for (int i = 0; i < 4; ++i)
      hit[i] = PairLanes(_mm512_loadu_si512(k0 + from + 64 * i),
                         _mm512_loadu_si512(k1 + from + 64 * i), t);
    if (hit[0] | hit[1] | hit[2] | hit[3])
      for (int i = 0; i < 4; ++i) {
        const uint64_t at = from + 64 * uint64_t(i);
        const uint64_t lane = TextInLanes(bytes + at, hit[i], want, lanes, key.fold);
        if (lane < 64) return at + lane;
      }
  }
  for (; from < to; from += 64) {
    // A masked-off lane loads as 0, which may pass a test: only the lanes below `to` are asked.
    const uint64_t below = Below(to - from);
    const uint64_t hit = PairLanes(_mm512_maskz_loadu_epi8(below, k0 + from),
                                   _mm512_maskz_loadu_epi8(below, k1 + from), t) &
                         below;
    const uint64_t lane = TextInLanes(bytes + from, hit, want, lanes, key.fold);
    if (lane < 64) return from + lane;
  }
  return to;
}

// Asked of the processor itself: libgcc's processor model, behind __builtin_cpu_supports, runs
// a dozen cpuid queries at every start, and each is slow under a hypervisor.
int Best() {
  unsigned a, b, c, d;
  if (!__get_cpuid(1, &a, &b, &c, &d) || !(c & bit_OSXSAVE) || !(c & bit_AVX)) return 16;
  unsigned low, high;
  __asm__("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
  if ((low & 6) != 6) return 16;  // the system does not keep the 32-byte registers
  if (!__get_cpuid_count(7, 0, &a, &b, &c, &d) || !(b & bit_AVX2)) return 16;
  // The 64-byte registers, their upper halves of the first 16 and the mask registers.
  if ((low & 0xE0) != 0xE0 || !(b & bit_AVX512F) || !(b & bit_AVX512BW)) return 32;
  return 64;
}
#else
uint64_t LineEnds32(const uint8_t* bytes, uint64_t length, uint8_t before) {
  return LineEnds16(bytes, length, before);
}
uint64_t LineEndByte32(const uint8_t* bytes, uint64_t from, uint64_t to) {
  return LineEndByte16(bytes, from, to);
}
uint64_t Pair32(const uint8_t* bytes, uint64_t from, uint64_t to, const BytePairKey& key) {
  return Pair16(bytes, from, to, key);
}
uint64_t Text32(const uint8_t* bytes, uint64_t from, uint64_t to, const TextKey& key) {
  return Text16(bytes, from, to, key);
}
uint64_t LineEnds64(const uint8_t* bytes, uint64_t length, uint8_t before) {
  return LineEnds16(bytes, length, before);
}
uint64_t LineEndByte64(const uint8_t* bytes, uint64_t from, uint64_t to) {
  return LineEndByte16(bytes, from, to);
}
uint64_t Pair64(const uint8_t* bytes, uint64_t from, uint64_t to, const BytePairKey& key) {
  return Pair16(bytes, from, to, key);
}
uint64_t Text64(const uint8_t* bytes, uint64_t from, uint64_t to, const TextKey& key) {
  return Text16(bytes, from, to, key);
}
int Best() {
  return 16;
}
#endif
}  // namespace
#else
namespace {
int Best() {
  return 0;
}
}  // namespace
#endif

namespace {
// The processor is asked only when a scan is long enough to gain by it: each cpuid leaves a
// hypervisor's guest for its host, and a small file's whole count takes less time than that.
// Shorter scans take the width every processor of the build has.
#if defined(__GNUC__)
constexpr int kEveryProcessor = 16;
#else
constexpr int kEveryProcessor = 0;
#endif
constexpr uint64_t kWorthAsking = 128 * 1024;
std::atomic<int> best{-1};
// Set only by tests, but read by the count thread too; -1 when the scans choose.
std::atomic<int> forced{-1};

int Processor() {
  int w = best.load(std::memory_order_relaxed);
  if (w < 0) best.store(w = Best(), std::memory_order_relaxed);  // the same answer on any race
  return w;
}

int WidthFor(uint64_t length) {
  const int w = forced.load(std::memory_order_relaxed);
  if (w >= 0) return w;
  // Once asked, the answer serves every scan: a search's scans between candidates are short.
  const int known = best.load(std::memory_order_relaxed);
  return known >= 0 ? known : length < kWorthAsking ? kEveryProcessor : Processor();
}
}  // namespace

int ForceScanWidth(int w) {
  const int most = Processor();
  forced = w < 0 || w > most ? most : w >= 64 ? 64 : w >= 32 ? 32 : w >= 16 ? 16 : 0;
  return forced;
}

#if defined(__GNUC__)
VANTREX_PRIVATE_BUFFER uint64_t ScanLineEnds(const uint8_t* bytes, uint64_t length,
                                             uint8_t before) {
  const int w = WidthFor(length);
  if (w == 64) return LineEnds64(bytes, length, before);
  if (w == 32) return LineEnds32(bytes, length, before);
  if (w == 16) return LineEnds16(bytes, length, before);
  return PortableLineEnds(bytes, length, before);
}

uint64_t ScanLineEndByte(const uint8_t* bytes, uint64_t from, uint64_t to) {
  const int w = WidthFor(to > from ? to - from : 0);
  if (w == 64) return LineEndByte64(bytes, from, to);
  if (w == 32) return LineEndByte32(bytes, from, to);
  if (w == 16) return LineEndByte16(bytes, from, to);
  return PortableLineEndByte(bytes, from, to);
}

// At the start of a cache line: the short scans' loop is inlined here, and its speed moved by
// several hundredths with where the link happened to place it.
__attribute__((aligned(64))) uint64_t ScanBytePair(const uint8_t* bytes, uint64_t from, uint64_t to,
                                                   const BytePairKey& key) {
  const int w = WidthFor(to > from ? to - from : 0);
  if (w == 64) return Pair64(bytes, from, to, key);
  if (w == 32) return Pair32(bytes, from, to, key);
  if (w == 16) return Pair16(bytes, from, to, key);
  return PortablePair(bytes, from, to, key);
}

uint64_t ScanText(const uint8_t* bytes, uint64_t from, uint64_t to, const TextKey& key) {
  const int w = WidthFor(to > from ? to - from : 0);
  if (w == 64) return Text64(bytes, from, to, key);
  if (w == 32) return Text32(bytes, from, to, key);
  if (w == 16) return Text16(bytes, from, to, key);
  return PortableText(bytes, from, to, key);
}
#else
uint64_t ScanLineEnds(const uint8_t* bytes, uint64_t length, uint8_t before) {
  return PortableLineEnds(bytes, length, before);
}

uint64_t ScanLineEndByte(const uint8_t* bytes, uint64_t from, uint64_t to) {
  return PortableLineEndByte(bytes, from, to);
}

uint64_t ScanBytePair(const uint8_t* bytes, uint64_t from, uint64_t to, const BytePairKey& key) {
  return PortablePair(bytes, from, to, key);
}

uint64_t ScanText(const uint8_t* bytes, uint64_t from, uint64_t to, const TextKey& key) {
  return PortableText(bytes, from, to, key);
}
#endif
