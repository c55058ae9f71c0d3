// A gzip file packed here by zlib and viewed as its text, on every build: the text's size and
// count, its checkpoints, whole rows at go-to points on both sides of them, a file of two members
// (the second starting inside a line), and a cut stream shown up to where it broke.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "file_fixture.h"
#include "filescreen/filescreen.h"
#include "filescreen/view.h"
#include "layer/decoded.h"
#include "layer/files.h"
#include "layer/memory_device.h"

namespace {

constexpr int kLines = 1000000;  // about 13 MB of text: several checkpoints apart

struct Lines {
  std::string text;
  std::vector<uint64_t> starts;  // of line n at n - 1
};

const Lines& Numbered() {
  static const Lines lines = [] {
    Lines l;
    l.text.reserve(size_t(kLines) * 14);
    for (int i = 1; i <= kLines; ++i) {
      l.starts.push_back(l.text.size());
      l.text += "line " + std::to_string(i) + "\n";
    }
    return l;
  }();
  return lines;
}

// The page rows 2 to 22 hold lines from.. (blank past the last), each row whole but the
// scroll bar's column.
void ExpectPageFrom(int from) {
  DrawFileFrame();
  DrawFilePage();
  for (int row = 2; row <= 22; ++row) {
    const int line = from + row - 2;
    std::string want = line <= kLines ? "line " + std::to_string(line) : "";
    want.resize(79, ' ');
    EXPECT_EQ(MemoryRowSlice(row, 0, 79), want) << "row " << row;
  }
}

TEST(FileDecoded, GzipViewedAsItsTextAtGoToPoints) {
  const Lines& n = Numbered();
  struct Case {
    const char* name;
    std::string packed;
  };
  const Case cases[] = {
      {"one member", GzipMember(n.text)},
      {"two members", GzipMember(n.text.substr(0, 6000001)) + GzipMember(n.text.substr(6000001))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_FALSE(c.packed.empty());
    ViewedFile f(c.packed, "t.log");
    ASSERT_TRUE(viewDecoded);
    ExpectPageFrom(1);  // the first window, read before the pass has ended
    ASSERT_TRUE(WaitForDecodedText());
    EXPECT_EQ(view.fileSize, n.text.size());
    EXPECT_EQ(view.lineCount.load(), uint64_t(kLines));
    EXPECT_STREQ(decodeNote, "");
    DecodedFacts facts{};
    ASSERT_TRUE(QueryDecoded(view.fileHandle, &facts));
    EXPECT_STREQ(facts.format, "gzip");
    EXPECT_EQ(facts.packedSize, c.packed.size());
    EXPECT_FALSE(facts.broken);
    // A checkpoint every 4 MiB of text or so.
    EXPECT_GE(DecodedStarts(view.fileHandle).size(), 3u);
    for (int line : {500000, 17, 999980, 654321, 1}) {
      SCOPED_TRACE(line);
      GoToLine(uint64_t(line));
      EXPECT_EQ(view.topLine, uint64_t(line));
      EXPECT_EQ(TopOffset(), n.starts[size_t(line - 1)]);
      ExpectPageFrom(line);
    }
  }
}

TEST(FileDecoded, CutGzipShowsWhatWasGoodAndWhereItBroke) {
  const Lines& n = Numbered();
  const std::string packed = GzipMember(n.text).substr(0, 400000);
  ViewedFile f(packed, "cut.gz");
  ASSERT_TRUE(viewDecoded);
  ASSERT_TRUE(WaitForDecodedText());
  EXPECT_STREQ(decodeNote,
               "The gzip data is broken at byte 400000 of the file: the text ends there");
  ASSERT_GT(view.fileSize, 0u);
  ASSERT_LT(view.fileSize, n.text.size());
  // The text up to the break, read through the handle at an offset as the view reads it.
  std::string good(size_t(view.fileSize), '\0');
  uint32_t got = 0;
  ASSERT_EQ(DosReadAt(view.fileHandle, 0, good.data(), uint32_t(good.size()), &got), 0);
  EXPECT_EQ(got, good.size());
  EXPECT_TRUE(good == n.text.substr(0, good.size()));
  ExpectPageFrom(1);
}

}  // namespace
