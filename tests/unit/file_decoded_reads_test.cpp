// A compressed file read as its text at any offset once its pass has ended: a text larger than
// the decoder keeps in memory, so that reads far behind the pass start at its checkpoints (gzip
// windows, member and frame starts, xz blocks) or decode from the start where there are none,
// or go on from where a read before them ended.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "file_fixture.h"
#include "layer/decoded.h"
#include "layer/files.h"

namespace {
// 40 MiB of numbered lines of uneven lengths: past the memory the pass keeps, several
// checkpoints apart.
std::string LargeText() {
  std::string text;
  text.reserve((size_t(40) << 20) + 128);
  char line[128];
  for (uint32_t i = 0; text.size() < (size_t(40) << 20); ++i)
    text.append(line,
                size_t(snprintf(line, sizeof line, "%u %.*s\n", i, int(i % 61),
                                "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789")));
  return text;
}

std::string ReadAt(FileHandle h, uint64_t offset, uint32_t count) {
  std::string bytes(count, '\0');
  uint32_t got = 0;
  if (DosReadAt(h, offset, bytes.data(), count, &got) != 0) return "(failed)";
  bytes.resize(got);
  return bytes;
}

TEST(FileDecoded, ReadsAnywhereBehindThePassGiveTheText) {
  const std::string text = LargeText();
  const PackCommand packs[] = {
      {"gzip", "gzip -1 -c text.txt > packed"},
      {"gzip", "split -b 5000000 text.txt p. && for p in p.*; do gzip -1 -c $p; done > packed"},
      {"xz", "xz -0 -c -T2 --block-size=3MiB text.txt > packed"},
      {"zstd", "zstd -q -1 -c text.txt > packed"},
      {"zstd", "split -b 3000001 text.txt p. && for p in p.*; do zstd -q -1 -c $p; done > packed"},
      {"zstd", "pzstd -q -1 -p2 -c text.txt > packed"},  // a skippable frame before each
  };
  for (const PackCommand& pack : packs) {
    if (!BuildDecodes(pack.format)) continue;
    SCOPED_TRACE(pack.command);
    const std::string packed = PackedText(text, pack);
    ASSERT_FALSE(packed.empty());
    const std::string path = testing::TempDir() + "decoded_" + std::to_string(::getpid());
    std::ofstream(path, std::ios::binary) << packed;
    FileHandle h = nullptr;
    ASSERT_EQ(DosOpenDecoded(path.c_str(), &h), 0);
    DecodedFacts facts{};
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (QueryDecoded(h, &facts) && !facts.done && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(facts.done);
    EXPECT_STREQ(facts.format, pack.format);
    EXPECT_FALSE(facts.broken);
    ASSERT_EQ(facts.textSize, text.size());
    EXPECT_LE(facts.checkpointBytes, uint64_t(64) << 20);

    const std::vector<uint64_t> starts = DecodedStarts(h);
    ASSERT_FALSE(starts.empty());
    EXPECT_EQ(starts[0], 0u);
    // zstd in one frame has its start alone; the others a start at least every few MiB.
    if (std::string(pack.command).find("zstd -q -1 -c text") == std::string::npos) {
      EXPECT_GE(starts.size(), 6u);
    }
    // At each start, across it, and at random offsets, out of order.
    std::vector<uint64_t> offsets;
    for (uint64_t s : starts) {
      offsets.push_back(s);
      if (s >= 7000) offsets.push_back(s - 7000);
    }
    std::mt19937_64 rng(7);
    for (int i = 0; i < 24; ++i) offsets.push_back(rng() % text.size());
    offsets.push_back(text.size() - 10);
    std::shuffle(offsets.begin(), offsets.end(), rng);
    for (uint64_t at : offsets) {
      SCOPED_TRACE(at);
      const uint32_t count = uint32_t(std::min<uint64_t>(90000, text.size() - at));
      ASSERT_EQ(ReadAt(h, at, count), text.substr(at, count));
    }
    // In order, each read starting a little before the last one ended, as a search's do.
    for (uint64_t at = (uint64_t(3) << 20) + 17; at < (uint64_t(11) << 20); at += 1000000 - 40) {
      SCOPED_TRACE(at);
      ASSERT_EQ(ReadAt(h, at, 1000000), text.substr(at, 1000000));
    }
    CloseFile(h);
    std::remove(path.c_str());
  }
}
}  // namespace
