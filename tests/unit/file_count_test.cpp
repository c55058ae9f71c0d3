// The line count: the rule, the fast counter against a plain one, and CountLinesThread on files.
#include <gtest/gtest.h>

#include <string>

#include "file_fixture.h"
#include "filescreen/filescreen.h"

namespace {

TEST(FileCount, CounterMatchesThePlainRuleAcrossBlocksAndLanes) {
  std::string bytes = MixedLines(5, 300000, "*");
  // CR and LF pairs on every lane and block boundary of the fast counter.
  for (size_t i = 31; i + 1 < bytes.size(); i += 32) {
    bytes[i] = '\r';
    bytes[i + 1] = '\n';
  }
  for (size_t split : {size_t(0), size_t(1), size_t(32), size_t(8191), size_t(63488)}) {
    uint8_t prev = ' ';
    const uint8_t* p = reinterpret_cast<const uint8_t*>(bytes.data());
    uint64_t n = CountLineEnds(p, split, prev) + CountLineEnds(p + split, bytes.size() - split, prev);
    EXPECT_EQ(n, ReferenceLineEnds(bytes)) << "split at " << split;
  }
}

TEST(FileCount, ThreadCountsCrLfSplitBetweenReads) {
  std::string bytes(63489, 'a');
  bytes[63487] = '\r';
  bytes[63488] = '\n';
  ViewedFile f(bytes);
  WaitForLineCount();
  EXPECT_EQ(view.lineCount.load(), 1u);
}

TEST(FileCount, ThreadCountsMixedFile) {
  std::string bytes = MixedLines(9, 400000, "*");
  ViewedFile f(bytes);
  WaitForLineCount();
  EXPECT_EQ(view.lineCount.load(), ReferenceLineEnds(bytes));
}

TEST(FileCount, NextFileWaitsForThePreviousCount) {
  std::string big = MixedLines(2, 4000000, "\n");
  {
    ViewedFile first(big);
  }
  ViewedFile second("x\ny\n");
  WaitForLineCount();
  EXPECT_EQ(view.lineCount.load(), 2u);
}
}  // namespace
