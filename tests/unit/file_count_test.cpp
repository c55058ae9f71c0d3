// The line count: the rule, the fast counter against a plain one, and CountLinesThread on files.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "file_fixture.h"
#include "filescreen/filescreen.h"
#include "layer/errors.h"
#include "layer/faults.h"
#include "layer/memory_device.h"
#include "layer/screen.h"
#include "layer/system.h"
#include "layer/text.h"
#include "services/message.h"
#include "state/state.h"
#include "svc_harness.h"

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
    uint64_t n =
        CountLineEnds(p, split, prev) + CountLineEnds(p + split, bytes.size() - split, prev);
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
  { ViewedFile first(big); }
  ViewedFile second("x\ny\n");
  WaitForLineCount();
  EXPECT_EQ(view.lineCount.load(), 2u);
}

// A file of at most one count read is counted as it is opened: its first page, drawn without
// waiting for any count, already shows the final total. One byte more is left to the thread,
// with the same total.
TEST(FileCount, SmallFileShowsItsFinalCountOnItsFirstPage) {
  const size_t most = kCountReadBytes;
  struct {
    const char* what;
    std::string bytes;
    bool atOnce;
  } cases[] = {
      {"empty", "", true},
      {"mixed ends, none after the last line", "one\r\ntwo\nthree\rfour", true},
      {"a CR LF as the last two bytes", MixedLines(3, most - 2, "\n") + "\r\n", true},
      {"one read exactly, a lone CR last", MixedLines(4, most - 1, "\r\n") + "\r", true},
      {"a byte over one read", MixedLines(5, most + 1, "\r"), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ViewedFile f(c.bytes);
    if (c.atOnce) {
      EXPECT_FALSE(LineCountRunning());
    } else {
      WaitForLineCount();
    }
    DrawFileFrame();
    DrawFilePage();
    std::string want = "1 of " + std::to_string(ReferenceLineEnds(c.bytes));
    want.resize(16, ' ');
    want += " 1    File: t.txt";
    want.resize(80, ' ');
    EXPECT_EQ(MemoryRowSlice(statusRow, 0, 80), want);
    EXPECT_EQ(LineIndex().entries, 1u);
  }
}

// Runs one CountLinesThread for curPath on a thread of its own while the test thread lets the
// screen mutex go, as the main thread does while it waits for a key.
void RunCountThread() {
  LeaveMutex(screenMutex);
  std::thread count(CountLinesThread, NewCountJob(view.fileSize));
  count.join();
  EnterMutex(screenMutex, kWaitForever);
}

TEST(FileCount, OpenFailureIsReportedAndTheViewGoesOn) {
  ViewedFile f("one\r\ntwo\r\nthree\r\n");
  WaitForLineCount();
  DrawFileFrame();
  DrawFilePage();
  SetFlags(Mode::FileScreenActive);
  view.lineCount = 0;
  CopyText(curPath, "/nonexistent_vfile.txt");
  // The main thread's own pending text is not the count's to overwrite or empty.
  CopyText(pendingMessage, "held for the next drawing");
  RunCountThread();
  EXPECT_STREQ(pendingMessage, "held for the next drawing");
  pendingMessage[0] = 0;
  const std::string shown = MemoryRowText(boxRow + 1);
  const std::string report = "\nCountLinesThread error on file /nonexistent_vfile.txt, ";
  size_t at = shown.find(report);
  ASSERT_NE(at, std::string::npos) << MemoryScreenText();
  EXPECT_EQ(shown.substr(at + report.size(), strlen(ErrorText(2))), ErrorText(2));
  EXPECT_EQ(MemoryCellChar(boxRow + 1, 1), 0xB3);
  EXPECT_TRUE(IsSet(Mode::MessageShown));
  EXPECT_EQ(view.lineCount.load(), 0u);
  EXPECT_FALSE(LineCountRunning());  // the mutex was given back on the way out
  ClearMessage(0);
  ASSERT_EQ(LineDown(0), 0);
  EXPECT_EQ(MemoryRowSlice(2, 0, 3), "two");
  EXPECT_EQ(MemoryRowSlice(statusRow, 0, 22), "2 of 0           1    ");
  ClearFlags(Mode::FileScreenActive);
}

// The count's own status write: 16 characters in borderColor, only on the text display of an
// active File Screen.
TEST(FileCount, FinalStatusWrite) {
  struct {
    bool hex, active, written;
  } cases[] = {{false, true, true}, {true, true, false}, {false, false, false}};
  ViewedFile f("one\r\ntwo\r\nthree\r\n");
  WaitForLineCount();
  ASSERT_EQ(LineDown(2), 0);
  for (auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "hex " << c.hex << " active " << c.active);
    FillChar('Z', 80, statusRow, 0);
    FillAttr(0x11, 80, statusRow, 0);
    if (c.hex) SetFlags(Mode::HexDisplay);
    if (c.active) SetFlags(Mode::FileScreenActive);
    RunCountThread();
    ClearFlags(Mode::HexDisplay | Mode::FileScreenActive);
    EXPECT_EQ(view.lineCount.load(), 3u);
    if (c.written) {
      EXPECT_EQ(MemoryRowSlice(statusRow, 0, 17), "2 of 3          Z");
      EXPECT_EQ(MemoryRowAttrs(statusRow).substr(0, 17),
                std::string(16, char(borderColor)) + char(0x11));
    } else {
      EXPECT_EQ(MemoryRowSlice(statusRow, 0, 17), std::string(17, 'Z'));
    }
  }
}

// A final text wider than its field moves the column and the name right, as the page would.
TEST(FileCount, WideFinalStatusMovesTheFieldsAfterIt) {
  ViewedFile f("one\r\ntwo\r\nthree\r\n");
  WaitForLineCount();
  DrawFileFrame();
  DrawFilePage();
  SetFlags(Mode::FileScreenActive);
  view.topLine = 123456789012345;
  RunCountThread();
  ClearFlags(Mode::FileScreenActive);
  const std::string want = "123456789012345 of 3 1    File: t.txt";
  EXPECT_EQ(MemoryRowSlice(statusRow, 0, 80), want + std::string(80 - want.size(), ' '));
  view.topLine = 1;
}

TEST(FileCount, StatusAndThumbWhileTheCountRuns) {
  ViewedFile f("one\r\ntwo\r\nthree\r\n");
  WaitForLineCount();
  DrawFileFrame();
  {
    CountStillRunning running;
    DrawFilePage();
    EXPECT_EQ(MemoryRowSlice(statusRow, 0, 22), "1                1    ");
    ASSERT_EQ(LineDown(0), 0);
    ASSERT_EQ(LineDown(0), 0);
    EXPECT_EQ(MemoryRowSlice(statusRow, 0, 22), "3                1    ");
    EXPECT_EQ(MemoryCellChar(3, 79), 0xB2);  // the thumb stays put
    EXPECT_EQ(thumbRow, 3);
  }
  DrawFilePage();
  EXPECT_EQ(MemoryRowSlice(statusRow, 0, 22), "3 of 3           1    ");
  const int row = int(2 / (3.0 / (listRows - 2)) + 3);
  EXPECT_EQ(thumbRow, row);
  EXPECT_EQ(MemoryCellChar(row, 79), 0xB2);
  EXPECT_EQ(MemoryCellChar(3, 79), 0xB1);
}

// A count that ends while the screen is busy (a page drawing under way may just have seen it
// running) writes its text as soon as the screen is free, unless another file is shown by then.
TEST(FileCount, StatusWrittenOnceTheScreenIsFree) {
  ViewedFile f("one\r\ntwo\r\nthree\r\n");
  WaitForLineCount();
  SetFlags(Mode::FileScreenActive);
  for (bool reopened : {false, true}) {
    SCOPED_TRACE(reopened ? "another file opened meanwhile" : "the same file");
    FillChar('Z', 80, statusRow, 0);
    countStarted = false;
    // This thread holds the screen meanwhile.
    std::thread count(CountLinesThread, NewCountJob(view.fileSize));
    ASSERT_TRUE(Eventually([] { return countStarted.load() && !LineCountRunning(); }));
    EXPECT_EQ(MemoryRowSlice(statusRow, 0, 17), std::string(17, 'Z'));
    if (reopened) ++countGeneration;
    LeaveMutex(screenMutex);
    count.join();
    EnterMutex(screenMutex, kWaitForever);
    EXPECT_EQ(MemoryRowSlice(statusRow, 0, 17),
              reopened ? std::string(17, 'Z') : "1 of 3          Z");
  }
  ClearFlags(Mode::FileScreenActive);
}
}  // namespace

namespace {
// before[o]: the line ends in bytes [0, o), by the rule byte for byte.
std::vector<uint64_t> EndsBefore(const std::string& s) {
  std::vector<uint64_t> before(s.size() + 1, 0);
  for (size_t i = 0; i < s.size(); ++i)
    before[i + 1] = before[i] + (s[i] == '\r' || (s[i] == '\n' && (i == 0 || s[i - 1] != '\r')));
  return before;
}

// Large files are read and counted by several threads, a batch of reads each at a time: the
// count and the index equal the plain rule on LF, CR and CR LF files with line ends cut at every
// read's boundary (a CR LF split by it, a lone CR before it, a lone LF at it) and sizes that end
// on a batch's boundary, one byte after it, one before, and within a read.
TEST(FileCount, HelpersCountAsThePlainRule) {
  const uint64_t block = kCountReadBytes, batch = kCountBatchReads * block;
  for (const char* ends : {"\n", "\r", "\r\n"})
    for (uint64_t size : {2 * batch, 2 * batch + 1, 3 * batch - 1, 2 * batch + 5 * block / 2}) {
      SCOPED_TRACE(testing::Message() << "ends "
                                      << (ends[0] == '\n' ? "LF"
                                          : ends[1]       ? "CR LF"
                                                          : "CR")
                                      << " size " << size);
      std::string bytes = MixedLines(21, size, ends);
      for (uint64_t k = 1; k * block < size; ++k) {
        const uint64_t at = k * block;
        if (k % 3 == 0) bytes[at - 1] = '\r', bytes[at] = '\n';
        if (k % 3 == 1) bytes[at - 1] = '\r', bytes[at] = 'y';
        if (k % 3 == 2) bytes[at - 1] = 'x', bytes[at] = '\n';
      }
      ViewedFile f(bytes);
      WaitForLineCount();
      const std::vector<uint64_t> before = EndsBefore(bytes);
      EXPECT_EQ(view.lineCount.load(), before.back());
      for (uint64_t k = 1; k * block <= size; ++k)
        for (uint64_t o : {k * block - 1, k * block, k * block + 1})
          if (o <= size) {
            ASSERT_EQ(LineEndsBefore(o), before[o]) << "offset " << o;
          }
    }
}

// A read that fails in a helper is reported as the count's failure, with the blocks before it
// counted; a file cut since the view took its size counts what is left and writes its final
// text; a count stopped before it starts counts nothing.
TEST(FileCount, HelpersFailureCutFileAndStop) {
  const uint64_t block = kCountReadBytes, batch = kCountBatchReads * block;
  const std::string bytes = MixedLines(23, 2 * batch + 8 * block + 77, "\r\n");
  const std::vector<uint64_t> before = EndsBefore(bytes);
  ViewedFile f(bytes);
  WaitForLineCount();
  DrawFileFrame();
  DrawFilePage();
  SetFlags(Mode::FileScreenActive);

  FailReadsIn(2 * batch + 5 * block + 5, 1, 5);
  RunCountThread();
  FailReadsIn(0, 0, 0);
  EXPECT_EQ(view.lineCount.load(), before[2 * batch + 5 * block]);
  // The count's own report (its text, cut by the box on a long path, is that of any failure).
  EXPECT_NE(MemoryScreenText().find("CountLinesThread error on file "), std::string::npos)
      << MemoryScreenText();
  ClearMessage(0);

  const uint64_t kept = batch + 3 * block + 3;
  { std::ofstream(f.path, std::ios::binary | std::ios::trunc) << bytes.substr(0, kept); }
  FillChar('Z', 80, statusRow, 0);
  view.topLine = 1;
  RunCountThread();
  EXPECT_EQ(view.lineCount.load(), before[kept]);
  std::string status = "1 of " + std::to_string(before[kept]);
  status.resize(16, ' ');
  EXPECT_EQ(MemoryRowSlice(statusRow, 0, 17), status + "Z");

  countStopped = countGeneration.load();
  view.lineCount = 0;
  RunCountThread();
  countStopped = UINT32_MAX;
  EXPECT_EQ(view.lineCount.load(), 0u);
  EXPECT_FALSE(LineCountRunning());
  ClearFlags(Mode::FileScreenActive);
}
}  // namespace
