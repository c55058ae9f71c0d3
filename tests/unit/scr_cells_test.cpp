// Cells that hold whole grapheme clusters: the segmentation against Unicode's own break test
// table, the pool that keeps each longer cluster once, and what a cell gives each device.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "layer/cp437.h"
#include "layer/memory_device.h"
#include "layer/screen.h"

namespace {
std::string Utf8(const std::u32string& chars) {
  std::string s;
  for (char32_t c : chars) {
    char b[4];
    s.append(b, size_t(EncodeUtf8(uint32_t(c), b)));
  }
  return s;
}

// Each line of the table: characters with a break (U+00F7) or none (U+00D7) between them.
// Controls are left to the program's own rule (each is its glyph, alone) and skipped here.
TEST(ScrCells, ClustersAsUnicodesBreakTestTable) {
  std::ifstream table("/usr/share/unicode/auxiliary/GraphemeBreakTest.txt");
  ASSERT_TRUE(table.is_open()) << "the unicode-data package";
  std::string line;
  int checked = 0;
  while (std::getline(table, line)) {
    line = line.substr(0, line.find('#'));
    if (line.empty()) continue;
    std::istringstream in(line);
    std::vector<std::u32string> clusters(1);
    std::string word;
    bool control = false;
    while (in >> word) {
      if (word == "\u00f7") {
        if (!clusters.back().empty()) clusters.emplace_back();
      } else if (word != "\u00d7") {
        char32_t c = char32_t(std::stoul(word, nullptr, 16));
        control = control || c < 0x20 || (c >= 0x7F && c < 0xA0) || (c >= 0xD800 && c < 0xE000);
        clusters.back() += c;
      }
    }
    if (clusters.back().empty()) clusters.pop_back();
    if (control) continue;
    std::string text;
    for (const auto& k : clusters) text += Utf8(k);
    size_t at = 0;
    for (const auto& k : clusters) {
      size_t bytes = 0;
      FirstUtf8Cluster(text.data() + at, text.size() - at, &bytes);
      ASSERT_EQ(bytes, Utf8(k).size()) << line;
      at += bytes;
    }
    ++checked;
  }
  EXPECT_GT(checked, 400);
}

TEST(ScrCells, EachLongerClusterKeptOnce) {
  EXPECT_EQ(sizeof(ScreenCell), 8u);
  const char32_t one[] = {U'x'};
  EXPECT_EQ(ClusterChar(one, 1), U'x') << "a character is its own cell character";
  const char32_t family[] = {0x1F468, 0x200D, 0x1F469, 0x200D, 0x1F467};
  const char32_t mark[] = {U'q', 0x0303};
  const char32_t composes[] = {U'e', 0x0301};
  const char32_t thumb[] = {0x1F44D, 0x1F3FD};
  char32_t f = ClusterChar(family, 5);
  EXPECT_TRUE(f & kClusterBit);
  size_t before = ClusterPoolSize();
  EXPECT_EQ(ClusterChar(family, 5), f);
  EXPECT_EQ(ClusterPoolSize(), before) << "the same cluster again";
  EXPECT_NE(ClusterChar(mark, 2), f);

  char bytes[128];
  const std::string familyUtf8 = "\U0001F468\u200D\U0001F469\u200D\U0001F467";
  EXPECT_EQ(std::string(bytes, CellUtf8(f, bytes, sizeof bytes)), familyUtf8);
  EXPECT_EQ(std::string(bytes, CellUtf8(f, bytes, sizeof bytes, true)), "\U0001F468");
  EXPECT_EQ(std::string(bytes, CellUtf8(f, bytes, 6)), "\U0001F468") << "cut between characters";
  char32_t q = ClusterChar(mark, 2);
  EXPECT_EQ(std::string(bytes, CellUtf8(q, bytes, sizeof bytes, true)), "q\u0303");
  EXPECT_EQ(std::string(bytes, CellUtf8(U'\u00e9', bytes, sizeof bytes)), "\u00e9");
  char32_t chars[8];
  ASSERT_EQ(CellChars(f, chars, 8), 5);
  EXPECT_EQ(std::u32string(chars, 5), std::u32string(family, 5));

  // Where a cell shows one character: the composed form, else the first.
  EXPECT_EQ(CellSingle(ClusterChar(composes, 2)), U'\u00e9');
  EXPECT_EQ(CellSingle(q), U'q');
  EXPECT_EQ(CellSingle(f), char32_t(0x1F468));
  EXPECT_EQ(CellSingle(U'z'), U'z');
  // What a terminal that joins nothing draws past the cells.
  EXPECT_EQ(CellSpill(f), 4);
  EXPECT_EQ(CellSpill(ClusterChar(thumb, 2)), 2);
  EXPECT_EQ(CellSpill(q), 0);
}

// A rectangle that holds a cluster a terminal may draw wider reaches over the cells it may cover,
// so that they are sent again after it.
TEST(ScrCells, CellsAClusterMayCoverAreSentAfterIt) {
  InstallMemoryDevice(3, 80);
  SizeScreenImage(3, 80);
  DrawFill(0, 0, 80, 'x', 0x07);
  ShowImageRows(0, 3);
  const std::string family = "\U0001F468\u200D\U0001F469\u200D\U0001F467";
  EXPECT_EQ(DrawUtf8(0, 0, 2, family.data(), family.size()), 2);
  DrawCp437(0, 2, "abcde", 5);  // in the image only
  ShowImageRect(0, 0, 2, 1);
  EXPECT_EQ(MemoryRowUtf8(0, 0, 8), family + "abcdxx");
  // It ends after whole double-width cells, and reaches no further than the image's edge.
  const std::string thumb = "\U0001F44D\U0001F3FD";
  DrawUtf8(0, 10, 2, thumb.data(), thumb.size());
  DrawUtf8(0, 12, 3, "a\u65e5", 4);
  ShowImageRect(0, 10, 2, 1);
  EXPECT_EQ(MemoryRowUtf8(0, 10, 6), thumb + "a\u65e5x");
  DrawUtf8(0, 74, 2, family.data(), family.size());
  DrawUtf8(0, 76, 2, "\u65e5", 3);
  ShowImageRect(0, 74, 2, 1);
  EXPECT_EQ(MemoryRowUtf8(0, 74, 6), family + "\u65e5xx");
}

// Clusters no cell holds are dropped once the pool is large; those the image or a saved image
// holds stay.
TEST(ScrCells, PoolKeepsWhatIsShownOrSaved) {
  InstallMemoryDevice(3, 80);
  SizeScreenImage(3, 80);
  DrawUtf8(0, 0, 10, "q\u0303", 3, 0x07);
  std::vector<unsigned char> saved(ScreenImageSaveSize());
  SaveScreenImage(saved.data(), saved.size());
  DrawUtf8(0, 0, 10, "a\u0300", 3, 0x07);
  ShowImageRows(0, 3);
  // Two marks on a letter: more distinct clusters than the pool keeps, drawn one by one.
  for (int i = 0; i < 40000; ++i) {
    char32_t chars[] = {U'x', char32_t(0x0300 + i % 0x70), char32_t(0x0300 + i / 0x70 % 0x70),
                        char32_t(0x20D0 + i / 0x3100)};
    std::string text = Utf8(std::u32string(chars, 4));
    DrawUtf8(1, 0, 1, text.data(), text.size(), 0x07);
  }
  EXPECT_LT(ClusterPoolSize(), 40000u);
  char bytes[64];
  EXPECT_EQ(std::string(bytes, CellUtf8(ReadCell(0, 0).ch, bytes, sizeof bytes)), "a\u0300");
  RestoreScreenImage(saved.data(), saved.size());
  EXPECT_EQ(std::string(bytes, CellUtf8(ReadCell(0, 0).ch, bytes, sizeof bytes)), "q\u0303");
  EXPECT_EQ(MemoryRowUtf8(0, 0, 1), "q\u0303");
}
}  // namespace
