// The layer's byte scans: every width (the portable loop, 16, 32 and 64 bytes) gives what a plain
// byte loop gives, at every alignment and length around the vector and block sizes.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "layer/scan.h"

namespace {

std::vector<uint8_t> Bytes(size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  const uint8_t kAlphabet[] = {'\r', '\n', 'a', 'A', 'b', 'x', 'X', ' '};
  std::vector<uint8_t> v(n);
  for (auto& b : v) b = kAlphabet[rng() % sizeof kAlphabet];
  return v;
}

uint64_t PlainLineEnds(const uint8_t* p, uint64_t n, uint8_t before) {
  uint64_t c = 0;
  for (uint64_t i = 0; i < n; ++i) {
    c += p[i] == '\r' || (p[i] == '\n' && before != '\r');
    before = p[i];
  }
  return c;
}

// A width the processor lacks would run the one below it again: skipped, and said so.
struct Widths : ::testing::TestWithParam<int> {
  void SetUp() override {
    const int taken = ForceScanWidth(GetParam());
    if (GetParam() >= 0 && taken != GetParam())
      GTEST_SKIP() << "no " << GetParam() << "-byte scans here (" << taken << " taken)";
  }
  void TearDown() override { ForceScanWidth(-1); }
};

TEST_P(Widths, LineEndsEqualThePlainRule) {
  // Long enough that a lane's count of 127 two-vector blocks is passed.
  const std::vector<uint8_t> v = Bytes(20000, 1);
  for (uint64_t start : {0, 1, 7, 31, 33})
    for (uint64_t n :
         {0, 1, 2, 15, 16, 17, 31, 32, 33, 63, 64, 65, 127, 128, 129, 8127, 8128, 8129, 19000})
      for (uint8_t before : {uint8_t('\r'), uint8_t('a')})
        EXPECT_EQ(ScanLineEnds(v.data() + start, n, before),
                  PlainLineEnds(v.data() + start, n, before))
            << "start " << start << " length " << n;
}

// Runs with one kind of line end are counted by that byte alone: LF only, CR only, a CR that
// ends one run before an LF that starts the next (at either width's run size), and runs of one
// kind before and after runs of both.
TEST_P(Widths, RunsOfOneKindOfLineEnd) {
  struct {
    const char* what;
    std::vector<uint8_t> bytes;
  } cases[] = {{"LF only", {}}, {"CR only", {}}, {"CR LF across runs", {}}, {"kinds in turn", {}}};
  for (auto& c : cases) c.bytes.assign(50000, 'a');
  for (size_t i = 5; i < 50000; i += 37) cases[0].bytes[i] = '\n', cases[1].bytes[i] = '\r';
  // The runs begin at byte 1 and hold 127 blocks of two vectors: a run of CRs alone ends with
  // one, and the next, of LFs alone, begins with one.
  const int width = GetParam() < 0 ? ForceScanWidth(-1) : GetParam();
  const size_t run = 127 * 2 * (width == 16 ? 16 : width == 64 ? 64 : 32);
  for (size_t end : {run, 3 * run}) {
    cases[2].bytes[end] = '\r';
    cases[2].bytes[end + 1] = '\n';
    cases[2].bytes[end + 50] = '\n';
  }
  const std::vector<uint8_t> mixed = Bytes(40000, 3);
  for (size_t i = 0; i < 40000; ++i)
    cases[3].bytes[i] = i < 10000 ? cases[0].bytes[i] : i < 20000 ? mixed[i] : cases[1].bytes[i];
  for (const auto& c : cases)
    for (uint64_t start : {0, 1, 33})
      for (uint64_t n : {8129, 16300, 39000, 49900})
        for (uint8_t before : {uint8_t('\r'), uint8_t('a')})
          EXPECT_EQ(ScanLineEnds(c.bytes.data() + start, n, before),
                    PlainLineEnds(c.bytes.data() + start, n, before))
              << c.what << " start " << start << " length " << n;
}

TEST_P(Widths, EveryLaneCountsUpTo255PerBlockRun) {
  // All CR: every byte counts, the most a lane can gather before it is summed.
  std::vector<uint8_t> v(70000, '\r');
  EXPECT_EQ(ScanLineEnds(v.data(), v.size(), 'a'), v.size());
  std::vector<uint8_t> crlf(70000);
  for (size_t i = 0; i < crlf.size(); ++i) crlf[i] = i % 2 ? '\n' : '\r';
  EXPECT_EQ(ScanLineEnds(crlf.data(), crlf.size(), '\r'), crlf.size() / 2);
  EXPECT_EQ(ScanLineEnds(crlf.data() + 1, crlf.size() - 1, '\r'), crlf.size() / 2 - 1);
}

// Short patterns of line ends at every offset of a buffer, so that each meets every lane, vector
// and two-vector boundary of each width (the 64-byte scans carry a CR from one vector's last
// lane into the next one's first), counted from every start, with a CR or not before the start.
TEST_P(Widths, LineEndsAtEveryBoundary) {
  const struct {
    const char* what;
    const char* bytes;
  } patterns[] = {{"CR LF", "\r\n"},    {"LF", "\n"},
                  {"CR", "\r"},         {"CR CR LF", "\r\r\n"},
                  {"LF CR", "\n\rx"},   {"CR LF LF", "\r\n\n"},
                  {"CR x LF", "\rx\n"}, {"LF LF CR CR", "\n\n\r\r"}};
  for (const auto& p : patterns) {
    const size_t len = strlen(p.bytes);
    for (size_t at = 0; at + len <= 300; ++at) {
      std::vector<uint8_t> v(300, 'a');
      memcpy(v.data() + at, p.bytes, len);
      for (uint64_t start : {uint64_t(0), uint64_t(1), at, at + 1 < 300 ? at + 1 : at})
        for (uint8_t before : {uint8_t('\r'), uint8_t('a')})
          ASSERT_EQ(ScanLineEnds(v.data() + start, 300 - start, before),
                    PlainLineEnds(v.data() + start, 300 - start, before))
              << p.what << " at " << at << " start " << start << " before " << int(before);
    }
  }
  // An LF first after a CR before, alone and before more: not counted.
  const uint8_t lf[] = {'\n', 'a', '\n', '\r', '\n'};
  EXPECT_EQ(ScanLineEnds(lf, 1, '\r'), 0u);
  EXPECT_EQ(ScanLineEnds(lf, 5, '\r'), 2u);
  EXPECT_EQ(ScanLineEnds(lf, 5, 'a'), 3u);
}

TEST_P(Widths, LineEndByteIsTheFirst) {
  std::vector<uint8_t> v(300, 'a');
  for (uint64_t at = 0; at < 200; ++at) {
    v[at] = at % 2 ? '\n' : '\r';
    for (uint64_t from : {uint64_t(0), at / 2, at})
      EXPECT_EQ(ScanLineEndByte(v.data(), from, 250), at) << at;
    EXPECT_EQ(ScanLineEndByte(v.data(), at + 1, 250), 250u);
    EXPECT_EQ(ScanLineEndByte(v.data(), 0, at), at);  // the end itself is not looked at
    v[at] = 'a';
  }
}

TEST_P(Widths, BytePairFindsTheFirstCandidate) {
  const std::vector<uint8_t> v = Bytes(5000, 2);
  // "xA" case-sensitive at distance 3, and "XB" folded (either case of each letter).
  const BytePairKey keys[] = {{{0, 3}, {0, 0}, {'x', 'A'}}, {{2, 0}, {0x20, 0x20}, {'x', 'b'}}};
  for (const BytePairKey& key : keys)
    for (uint64_t from = 0; from < 80; ++from) {
      const uint64_t to = 4990 - from;
      uint64_t expect = from;
      while (expect < to && !((v[expect + key.at[0]] | key.mask[0]) == key.value[0] &&
                              (v[expect + key.at[1]] | key.mask[1]) == key.value[1]))
        ++expect;
      uint64_t got = ScanBytePair(v.data(), from, to, key);
      EXPECT_EQ(got, expect) << "from " << from;
      // And every later one, as the search asks for them in turn.
      for (int k = 0; k < 20 && got < to; ++k) {
        uint64_t next = got + 1;
        while (next < to && !((v[next + key.at[0]] | key.mask[0]) == key.value[0] &&
                              (v[next + key.at[1]] | key.mask[1]) == key.value[1]))
          ++next;
        uint64_t again = ScanBytePair(v.data(), got + 1, to, key);
        ASSERT_EQ(again, next);
        got = again;
      }
    }
}

// The whole text compared at each candidate in the scan itself: texts whose pair is common and
// whose rest rarely follows, in either case, a candidate in every lane, and texts as long as a
// vector, from every start near a vector's and a 256-byte group's edges.
TEST_P(Widths, TextFindsTheFirstWholeMatch) {
  std::vector<uint8_t> v = Bytes(5000, 3);
  const std::string tail(64, 'b');
  memcpy(v.data() + 4900, tail.data(), 64);  // "bb..." runs: a candidate in every lane
  struct {
    const char* text;
    BytePairKey pair;
    bool fold;
  } cases[] = {
      {"xAbx", {{0, 1}, {0, 0}, {'x', 'A'}}, false},
      {"XABX", {{1, 3}, {0x20, 0x20}, {'a', 'x'}}, true},
      {"b a", {{0, 2}, {0, 0}, {'b', 'a'}}, false},
      {"AB", {{0, 0}, {0x20, 0x20}, {'a', 'a'}}, true},
      {"bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb",
       {{0, 63}, {0, 0}, {'b', 'b'}},
       false},
      {"BBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBA",
       {{0, 1}, {0x20, 0x20}, {'b', 'b'}},
       true},
  };
  for (const auto& c : cases) {
    const uint64_t n = strlen(c.text);
    if (n > kMostScanText) continue;
    const TextKey key{c.pair, reinterpret_cast<const uint8_t*>(c.text), n, c.fold};
    auto plain = [&](uint64_t from, uint64_t to) {
      for (; from < to; ++from) {
        uint64_t i = 0;
        while (i < n && (c.fold && v[from + i] >= 'a' && v[from + i] <= 'z'
                             ? v[from + i] - 32
                             : v[from + i]) == uint8_t(c.text[i]))
          ++i;
        if (i == n) return from;
      }
      return to;
    };
    for (uint64_t from : {0, 1, 15, 31, 63, 64, 200, 255, 256, 4899, 4900, 4901})
      for (uint64_t to : {uint64_t(4990) - n, uint64_t(4964) - n + 1, from + 70}) {
        if (to > v.size() - n + 1) continue;
        uint64_t got = ScanText(v.data(), from, to, key);
        ASSERT_EQ(got, plain(from, to)) << c.text << " from " << from << " to " << to;
        // And the later ones, as the search takes them in turn.
        for (int k = 0; k < 10 && got < to; ++k) {
          const uint64_t again = ScanText(v.data(), got + 1, to, key);
          ASSERT_EQ(again, plain(got + 1, to)) << c.text << " after " << got;
          got = again;
        }
      }
  }
}

INSTANTIATE_TEST_SUITE_P(Scan, Widths, ::testing::Values(0, 16, 32, 64, -1));

}  // namespace
