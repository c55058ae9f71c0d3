// The count's sparse line index: the line numbers and line starts it gives equal those of the
// single steps on LF, CR, CR LF and mixed files, with line ends cut at its offsets and at window
// boundaries, and a search numbers its match's line as the walk does.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>
#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

#include "file_fixture.h"
#include "filescreen/filescreen.h"
#include "layer/faults.h"
#include "layer/system.h"
#include "layer/text.h"
#include "services/message.h"
#include "state/state.h"

namespace {
constexpr uint64_t kMiB = uint64_t(1) << 20;

// before[o]: the line ends in bytes [0, o), by the rule byte for byte.
std::vector<uint64_t> EndsBefore(const std::string& s) {
  std::vector<uint64_t> before(s.size() + 1, 0);
  for (size_t i = 0; i < s.size(); ++i)
    before[i + 1] = before[i] + (s[i] == '\r' || (s[i] == '\n' && (i == 0 || s[i - 1] != '\r')));
  return before;
}

// Line ends on either side of the index's offsets: a CR LF cut by one, a lone CR just before
// one, a lone LF on one.
std::string Cut(std::string s) {
  for (uint64_t k = 1; k * kMiB + 2 < s.size(); ++k) {
    const uint64_t at = k * kMiB;
    if (k % 3 == 1) s[at - 1] = '\r', s[at] = '\n';
    if (k % 3 == 2) s[at - 2] = 'x', s[at - 1] = '\r', s[at] = 'y';
    if (k % 3 == 0) s[at - 1] = 'x', s[at] = '\n', s[at + 1] = 'y';
  }
  return s;
}

std::vector<uint64_t> Samples(uint64_t size) {
  std::vector<uint64_t> at;
  for (uint64_t o = 0; o <= size; o += 7919) at.push_back(o);
  for (uint64_t b = kMiB; b <= size; b += kMiB)
    for (uint64_t d = 0; d < 5 && b + d <= size; ++d) at.push_back(b + d), at.push_back(b - d);
  for (uint64_t b = kWindowBytes; b <= size; b += 7 * kWindowBytes) at.push_back(b);
  at.push_back(size);
  return at;
}

TEST(FileIndex, LineNumbersAndStartsEqualTheWalk) {
  for (const char* ends : {"\n", "\r", "\r\n", "*"}) {
    SCOPED_TRACE(std::string("ends ") + (ends[0] == '*'    ? "mixed"
                                         : ends[0] == '\n' ? "LF"
                                         : ends[1]         ? "CR LF"
                                                           : "CR"));
    const std::string bytes = Cut(MixedLines(7, 3 * kMiB + 12345, ends));
    ViewedFile f(bytes);
    WaitForLineCount();
    EXPECT_GE(LineIndex().entries, 4u);
    const std::vector<uint64_t> before = EndsBefore(bytes);
    EXPECT_EQ(view.lineCount.load(), before.back());
    for (uint64_t o : Samples(bytes.size()))
      ASSERT_EQ(LineEndsBefore(o), before[o]) << "offset " << o;

    const std::vector<uint64_t> starts = TopLineStarts(bytes);
    std::vector<uint64_t> lines;
    for (uint64_t n = 1; n <= starts.size(); n += 613) lines.push_back(n);
    for (uint64_t b = kMiB; b < bytes.size(); b += kMiB)
      for (int64_t d = -2; d <= 2; ++d)
        if (before[b] + 1 + d <= starts.size()) lines.push_back(before[b] + 1 + d);
    lines.push_back(starts.size());
    for (uint64_t n : lines) {
      uint64_t start = 0;
      ASSERT_TRUE(LineStartFromIndex(n, &start)) << "line " << n;
      ASSERT_EQ(start, starts[n - 1]) << "line " << n;
    }
    uint64_t none = 0;
    EXPECT_FALSE(LineStartFromIndex(before.back() + 2, &none));

    // G to each line from wherever the last one left the view, against the steps from the start.
    // G goes no further than the count.
    for (uint64_t asked : lines) {
      const uint64_t n = std::min(asked, before.back());
      GoToLine(n);
      const uint64_t top = TopOffset(), line = view.topLine;
      GoToStart(2, 1);
      LinesDown(n - 1);
      ASSERT_EQ(top, TopOffset()) << "line " << n;
      ASSERT_EQ(line, view.topLine) << "line " << n;
    }
  }
}

// A file that grows in view (follow mode, standard input, a text being decoded): the index is
// extended over the new bytes and still gives the walk's answers, with line ends cut at the old
// ends and at the index's offsets.
TEST(FileIndex, GrowthExtendsTheIndex) {
  for (const char* ends : {"\r\n", "*"}) {
    SCOPED_TRACE(ends);
    const std::string bytes = Cut(MixedLines(11, 9 * kMiB + 777, ends));
    ViewedFile f(bytes.substr(0, kMiB / 2 + 1));
    WaitForLineCount();
    // Steps that end inside a CR LF, on an index offset, and far past many of them.
    for (uint64_t end : {kMiB + 1, 3 * kMiB, 3 * kMiB + 5, 7 * kMiB - 1, uint64_t(bytes.size())}) {
      const uint64_t old = view.fileSize;
      std::ofstream(f.path, std::ios::binary | std::ios::app)
          .write(bytes.data() + old, std::streamsize(end - old));
      TakeFileSize(end);
    }
    const std::vector<uint64_t> before = EndsBefore(bytes);
    EXPECT_EQ(view.lineCount.load(), before.back());
    EXPECT_GE(LineIndex().entries * LineIndex().stride, 9 * kMiB);
    for (uint64_t o : Samples(bytes.size()))
      ASSERT_EQ(LineEndsBefore(o), before[o]) << "offset " << o;
    const std::vector<uint64_t> starts = TopLineStarts(bytes);
    for (uint64_t n = 1; n <= starts.size(); n += 20011) {
      uint64_t start = 0;
      ASSERT_TRUE(LineStartFromIndex(n, &start)) << "line " << n;
      ASSERT_EQ(start, starts[n - 1]) << "line " << n;
    }
  }
}

TEST(FileIndex, SearchNumbersItsLineAsTheWalkDoes) {
  for (const char* ends : {"\n", "\r\n", "*"}) {
    std::string bytes = Cut(MixedLines(11, 3 * kMiB + 777, ends));
    std::vector<uint64_t> planted;
    for (uint64_t at : {kMiB + 3, 2 * kMiB - 40000, 2 * kMiB + 1, 3 * kMiB + 500}) {
      bytes.replace(at, 6, "NeeDle");
      planted.push_back(at);
    }
    ViewedFile f(bytes);
    WaitForLineCount();
    SetFlags(Mode::SearchCase);
    CopyText(searchText, "NeeDle");
    const std::vector<uint64_t> before = EndsBefore(bytes);
    searchForward = 1;
    searchLine = 0;
    for (uint64_t at : planted) {
      FindText();
      ASSERT_GT(highlightLen, 0) << "match at " << at;
      highlightLen = 0;
      const uint64_t top = TopOffset();
      EXPECT_EQ(view.topLine, before[top] + 1) << "match at " << at;
      EXPECT_LE(top, at);
      // The walk from the start to the same line start.
      const uint64_t line = view.topLine;
      GoToStart(2, 1);
      LinesDown(line - 1);
      EXPECT_EQ(TopOffset(), top);
      GoToLine(line);
      searchLine = view.topLine;
      searchCol = at - top + 1;
    }
    // Backward from the end: the same lines, the last first.
    searchForward = 0;
    GoToEnd(0, 1);
    searchLine = 0;
    for (size_t i = planted.size(); i-- > 0;) {
      if (planted[i] >= TopOffset()) continue;  // on the last page, below its top
      FindText();
      ASSERT_GT(highlightLen, 0) << "match at " << planted[i];
      highlightLen = 0;
      EXPECT_EQ(view.topLine, before[TopOffset()] + 1) << "match at " << planted[i];
      EXPECT_EQ(TopOffset() + searchCol - 1, planted[i]);
    }
    searchForward = 1;
    ClearFlags(Mode::SearchCase);
  }
}
}  // namespace

namespace {
// Long scans read blocks of their own from the line after the top on: a match cut by a block's
// end, just before it and just after it, found on its own line, both with the count done (the
// index numbers the line) and while it still runs (the scan counts the lines it passes).
TEST(FileIndex, MatchesAroundTheSearchsBlocks) {
  const uint64_t first = 3;  // the line after the top starts here, and the blocks with it
  // A scan of two blocks reads them alone; from three blocks on helper threads read and scan
  // them.
  for (uint64_t size : {5 * kMiB / 2, 11 * kMiB / 2})
    for (bool counting : {false, true})
      for (int64_t d = -7; d <= 1; ++d) {
        std::string bytes = "ab\n" + MixedLines(5, size, "*");
        const uint64_t at = first + (size > 3 * kMiB ? 4 : 1) * kMiB + d;
        bytes.replace(at - 1, 8, "\nNeeDle\n");
        ViewedFile f(bytes);
        WaitForLineCount();
        SetFlags(Mode::SearchCase);
        CopyText(searchText, "NeeDle");
        searchForward = 1;
        searchLine = 0;
        std::atomic<int> phase{0};
        std::thread holder;
        if (counting) {
          // Another thread holds the file mutex, as a running count does.
          holder = std::thread([&] {
            EnterMutex(fileMutex, kWaitForever);
            phase = 1;
            while (phase.load() != 2) std::this_thread::yield();
            LeaveMutex(fileMutex);
          });
          while (phase.load() != 1) std::this_thread::yield();
          ASSERT_TRUE(LineCountRunning());
        }
        FindText();
        if (counting) {
          phase = 2;
          holder.join();
        }
        ASSERT_GT(highlightLen, 0) << "d " << d;
        highlightLen = 0;
        EXPECT_EQ(TopOffset(), at) << "d " << d;
        EXPECT_EQ(view.topLine, EndsBefore(bytes)[at] + 1) << "d " << d;
        ClearFlags(Mode::SearchCase);
      }
}
}  // namespace

namespace {
// A file cut while the search reads ahead: the reads past the new end fail, and the windows take
// over as for any cut file; the search ends, finding nothing in what is left.
TEST(FileIndex, FileCutUnderALongSearch) {
  std::string bytes = MixedLines(3, 6 * kMiB, "\n");
  ViewedFile f(bytes);
  WaitForLineCount();
  { std::ofstream(f.path, std::ios::binary | std::ios::trunc) << bytes.substr(0, 2 * kMiB); }
  CopyText(searchText, "absentword");
  searchForward = 1;
  searchLine = 0;
  FindText();
  EXPECT_EQ(highlightLen, 0);
  EXPECT_EQ(view.topLine, 1u);
}

// Cut past the windows the search reads first: its blocks, scanned in a mapping of the file,
// fault on the bytes gone, and the search goes on as after a short read (the cut reported by the
// windows), on this thread and on the helpers'.
TEST(FileIndex, FileCutUnderTheMappedBlocks) {
  for (uint64_t keep : {9 * kMiB + 12345, 5 * kMiB}) {
    std::string bytes = MixedLines(7, 24 * kMiB, "\n");
    ViewedFile f(bytes);
    WaitForLineCount();
    { std::ofstream(f.path, std::ios::binary | std::ios::trunc) << bytes.substr(0, keep); }
    CopyText(searchText, "absentword");
    searchForward = 1;
    searchLine = 0;
    FindText();
    EXPECT_EQ(highlightLen, 0);
    EXPECT_EQ(view.topLine, 1u);
  }
}
}  // namespace

namespace {
// The search from the top with the count done, or while another thread holds the file mutex as
// a running count does (the scan then counts the lines it passes).
void SearchFromTheTop(bool counting) {
  GoToStart(2, 1);
  searchForward = 1;
  searchLine = 0;
  searchCol = 0;
  std::atomic<int> phase{0};
  std::thread holder;
  if (counting) {
    holder = std::thread([&] {
      EnterMutex(fileMutex, kWaitForever);
      phase = 1;
      while (phase.load() != 2) std::this_thread::yield();
      LeaveMutex(fileMutex);
    });
    while (phase.load() != 1) std::this_thread::yield();
  }
  FindText();
  if (counting) {
    phase = 2;
    holder.join();
  }
}

// Where the search must stop for a match at `at`: its line's start and number.
void ExpectFoundAt(const std::string& bytes, uint64_t at) {
  ASSERT_GT(highlightLen, 0);
  highlightLen = 0;
  const size_t le = bytes.find_last_of("\r\n", at - 1);
  const uint64_t start = le == std::string::npos ? 0 : le + 1;
  EXPECT_EQ(TopOffset(), start);
  EXPECT_EQ(TopOffset() + searchCol - 1, at);
  EXPECT_EQ(view.topLine, EndsBefore(bytes)[start] + 1);
}

// The blocks after the top line are scanned by several threads at once, each block's results
// taken in file order: the first match wins wherever the others lie, a match cut by the end of
// one thread's block is found by that block, and the bytes after the last whole block go to the
// windows.
TEST(FileIndex, ThreadedScanReportsTheFirstMatchInFileOrder) {
  const uint64_t b = 3;  // "ab\n": the blocks start with the second line
  const uint64_t size = 12 * kMiB + 5000;
  struct {
    const char* what;
    std::vector<uint64_t> planted;  // the first in file order is the one to be found
  } cases[] = {
      {"in several blocks", {b + 5 * kMiB + 100, b + 6 * kMiB + 5, b + 9 * kMiB + 7}},
      {"in the first and the last blocks", {b + 17, b + 11 * kMiB + 3}},
      {"cut by a block's end", {b + 7 * kMiB - 3}},
      {"cut by a block's end, another just after", {b + 7 * kMiB - 2, b + 7 * kMiB + 10}},
      {"at a block's first byte", {b + 8 * kMiB}},
      {"at a block's last start", {b + 10 * kMiB - 1 - 5}},
      {"after the last whole block", {3 + size - 40}},
  };
  for (const auto& c : cases)
    for (bool counting : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (counting ? ", count running" : ", count done"));
      std::string bytes = "ab\n" + MixedLines(13, size, "*");
      // A CR LF cut by every other block boundary, a lone LF on the others.
      for (uint64_t k = 1; b + k * kMiB < bytes.size(); ++k) {
        bytes[b + k * kMiB - 1] = k % 2 ? '\r' : 'x';
        bytes[b + k * kMiB] = '\n';
      }
      for (uint64_t at : c.planted) bytes.replace(at, 6, "NeeDle");
      ViewedFile f(bytes);
      WaitForLineCount();
      SetFlags(Mode::SearchCase);
      CopyText(searchText, "NeeDle");
      SearchFromTheTop(counting);
      ExpectFoundAt(bytes, c.planted[0]);
      ClearFlags(Mode::SearchCase);
    }
}

#ifndef _WIN32  // a Win32 file is read as it is cached: no eviction to test there
// The file's pages out of the system's cache, as a file not read since the machine started:
// false when the file system keeps its files in memory and cannot drop them.
bool Evicted(const std::string& path, uint64_t size) {
  const int fd = open(path.c_str(), O_RDONLY);
  if (fd < 0) return false;
  fdatasync(fd);  // only clean pages can be dropped
  posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
  close(fd);
  return !MostlyCached(view.fileHandle, 0, size);
}

// Blocks the cache does not hold are read in order by the searching thread alone, with the
// results of the threaded scan: the first match in file order, its line counted across CR LF
// cut by the blocks' edges while the count runs, and nothing found past the last block. The
// file is larger than the system's read-ahead behind the first windows, so that most of the
// blocks come from the disk.
TEST(FileIndex, BlocksFromTheDiskAreScannedInOrder) {
  const uint64_t b = 3, size = 40 * kMiB + 5000;
  struct {
    const char* what;
    std::vector<uint64_t> planted;
  } cases[] = {
      {"far along", {b + 30 * kMiB + 100, b + 33 * kMiB}},
      {"across a page boundary (a block's end)", {37 * kMiB - 4096 - 3}},
      {"nowhere", {}},
  };
  for (const auto& c : cases)
    for (bool counting : {false, true}) {
      // Not found, the view goes back to its line by the count, which must end first.
      if (counting && c.planted.empty()) continue;
      SCOPED_TRACE(std::string(c.what) + (counting ? ", count running" : ", count done"));
      std::string bytes = "ab\n" + MixedLines(17, size, "*");
      // A CR LF cut by each page boundary of every other MiB (the blocks start at one, whatever
      // the windows took before them), a lone LF at those of the others.
      for (uint64_t k = 1; k * 4096 < bytes.size(); ++k) {
        bytes[k * 4096 - 1] = k / 256 % 2 ? '\r' : 'x';
        bytes[k * 4096] = '\n';
      }
      for (uint64_t at : c.planted) bytes.replace(at, 6, "NeeDle");
      ViewedFile f(bytes);
      WaitForLineCount();
      if (!Evicted(f.path, bytes.size()))
        GTEST_SKIP() << "the temporary directory's file system keeps its files in memory";
      SetFlags(Mode::SearchCase);
      CopyText(searchText, "NeeDle");
      SearchFromTheTop(counting);
      if (c.planted.empty()) {
        EXPECT_EQ(highlightLen, 0);
        EXPECT_EQ(view.topLine, 1u);
      } else {
        ExpectFoundAt(bytes, c.planted[0]);
      }
      ClearFlags(Mode::SearchCase);
    }
}

#endif

// A positional read that fails in a helper thread: blocks before it still count, a match before
// it is found, and from the failed block on the windows read the file as for any scan (here
// they can, so a match there is found on its right line). No failure is kept for the view.
TEST(FileIndex, ReadFailureInAHelperLeavesTheRestToTheWindows) {
  const uint64_t b = 3;
  const uint64_t kAll = UINT64_MAX / 2;
  struct {
    const char* what;
    uint64_t fault, length;       // the bytes whose reads fail
    std::vector<uint64_t> match;  // the first is the one to be found; none: absent
  } cases[] = {
      {"match before the failure", b + 6 * kMiB + 9, kAll, {b + 2 * kMiB + 9}},
      {"match after the failure", b + 4 * kMiB + 1, kAll, {b + 9 * kMiB + 5}},
      {"failure in a block's run-on bytes", b + 5 * kMiB + 2, kAll, {b + 4 * kMiB + 10}},
      {"one block failed, matches in it and after it",
       b + 4 * kMiB + 500,
       1,
       {b + 4 * kMiB + 900, b + 8 * kMiB}},
      {"one block failed, a match after it", b + 3 * kMiB + 500, 1, {b + 7 * kMiB + 3}},
      {"no match", b + 3 * kMiB, kAll, {}},
  };
  for (const auto& c : cases)
    for (bool counting : {false, true}) {
      if (c.match.empty() && counting) continue;
      SCOPED_TRACE(std::string(c.what) + (counting ? ", count running" : ", count done"));
      std::string bytes = "ab\n" + MixedLines(17, 11 * kMiB, "\r\n");
      for (uint64_t at : c.match) bytes.replace(at, 6, "NeeDle");
      ViewedFile f(bytes);
      WaitForLineCount();
      SetFlags(Mode::SearchCase);
      CopyText(searchText, "NeeDle");
      FailReadsIn(c.fault, c.length, 23);
      SearchFromTheTop(counting);
      FailReadsIn(0, 0, 0);
      if (!c.match.empty()) {
        ExpectFoundAt(bytes, c.match[0]);
      } else {
        EXPECT_EQ(highlightLen, 0);
        EXPECT_EQ(view.topLine, 1u);
      }
      EXPECT_EQ(TakeReadFailure(), 0);
      ClearFlags(Mode::SearchCase);
    }
}
}  // namespace
