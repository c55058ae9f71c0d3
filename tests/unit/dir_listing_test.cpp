// Reading a real directory into the listing, the current entry and its name parts, the re-read
// that keeps the light bar's number, the moves over columns and pages, and the marks.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "dir_fixture.h"
#include "layer/faults.h"
#include "layer/files.h"

using namespace dirtest;
namespace fs = std::filesystem;

namespace {
std::vector<std::string> Names() {
  std::vector<std::string> names;
  for (DirEntry* e = listHead; e; e = e->next) names.push_back(e->name);
  return names;
}

struct TempTree {
  fs::path root, before;
  TempTree() {
    static int serial = 0;
    root = fs::temp_directory_path() /
           ("dir_listing_" + std::to_string(getpid()) + "_" + std::to_string(++serial));
    fs::create_directories(root / "sub");
    std::ofstream(root / "b.txt") << "0123456789";
    std::ofstream(root / "a") << "";
    std::ofstream(root / "new.log") << "x";
  }
  ~TempTree() {
    if (!before.empty()) fs::current_path(before);
    fs::remove_all(root);
  }
  // The listing is of the current directory, the one the program made current and names.
  void Point() {
    before = fs::current_path();
    fs::current_path(root);
    CopyText(curDrive, "C:");
    std::string dir = root.string();
    for (char& c : dir)
      if (c == '/') c = '\\';
    CopyText(curDir, dir.c_str());
  }
};

void SetYear(const fs::path& p, int year) {
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = 5;
  tm.tm_mday = 1;
  tm.tm_hour = 12;
  auto t = std::chrono::system_clock::from_time_t(mktime(&tm));
  fs::last_write_time(p, std::chrono::file_clock::from_sys(t));
}

TEST(DirListing, ReadsSortsAndAddsTheDrive) {
  SetUpScreen();
  TempTree tree;
  tree.Point();
  SetYear(tree.root / "b.txt", 1999);
  SetYear(tree.root / "new.log", 2031);
  CopyText(sortKeys, "kfe");
  effColumns = 2;
  ASSERT_EQ(ReadDirectory(), 0) << pendingMessage;
  EXPECT_EQ(Names(), (std::vector<std::string>{"..", "sub", "a", "b.txt", "new.log", "/"}));
  EXPECT_EQ(entryCount, 6);
  EXPECT_EQ(listTail->index, 6);
  EXPECT_FALSE(IsSet(Mode::FatDrive));
  // The packed year of 2031 shows as 31 and sorts after 1999.
  DirEntry* b = listHead->next->next->next;
  DirEntry* n = b->next;
  EXPECT_EQ(DisplayYear(b->find.writeDate), 99);
  EXPECT_EQ(DisplayYear(n->find.writeDate), 31);
  CopyText(sortKeys, "d");
  SortListing(sortKeys, 0);
  std::vector<std::string> files;
  for (DirEntry* e = listHead; e; e = e->next)
    if (e->name == std::string("b.txt") || e->name == std::string("new.log"))
      files.push_back(e->name);
  EXPECT_EQ(files, (std::vector<std::string>{"b.txt", "new.log"}));
  CopyText(sortKeys, "kfe");
  FreeListing();
  EXPECT_EQ(listHead, nullptr);
}

TEST(DirListing, RereadKeepsTheNumberWithinTheListing) {
  SetUpScreen();
  TempTree tree;
  tree.Point();
  effColumns = 2;
  ASSERT_EQ(ReadDirectory(), 0);
  currentIndex = 6;  // the drive
  fs::remove(tree.root / "a");
  fs::remove(tree.root / "new.log");
  FreeListing();
  SetFlags(Mode::Reread);
  ASSERT_EQ(ReadDirectory(), 0);
  ClearFlags(Mode::Reread);
  EXPECT_EQ(entryCount, 4);
  EXPECT_EQ(currentIndex, 4);
  EXPECT_EQ(pagePos, 4);
  EXPECT_STREQ(GetCurrentEntry(nullptr, nullptr, nullptr, nullptr)->name, "/");
  FreeListing();
  ASSERT_EQ(ReadDirectory(), 0);  // without Reread the bar starts again at 1
  EXPECT_EQ(currentIndex, 1);
  FreeListing();
}

TEST(DirListing, RootHasNoWayUp) {
  SetUpScreen();
  CopyText(curDrive, "C:");
  CopyText(curDir, "\\");
  effColumns = 2;
  ASSERT_EQ(ReadDirectory(), 0);
  for (DirEntry* e = listHead; e; e = e->next) EXPECT_STRNE(e->name, "..");
  EXPECT_STREQ(listTail->name, "/");
  FreeListing();
}

TEST(DirListing, CurrentEntryAndItsParts) {
  SetUpScreen();
  MakeListing({{"..", kAttrDirectory, 0, 0, 0, false},
               {"A.B.C", 0, 0, 0, 0, false},
               {".profile", 0, 0, 0, 0, false},
               {"C:", 0, 0, 0, 0, false}});
  struct Case {
    int32_t index;
    const char *base, *ext;
  } cases[] = {{1, ".", "."}, {2, "A.B", ".C"}, {3, ".profile", ""}, {4, "C:", ""}};
  for (const Case& c : cases) {
    currentIndex = c.index;
    char name[256], base[256], ext[256];
    DirEntry* e = GetCurrentEntry(nullptr, name, base, ext);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->index, c.index);
    EXPECT_STREQ(name, e->name);
    EXPECT_STREQ(base, c.base) << c.index;
    EXPECT_STREQ(ext, c.ext) << c.index;
  }
  // A given entry wins over the light bar.
  EXPECT_EQ(GetCurrentEntry(listHead, nullptr, nullptr, nullptr), listHead);
  FreeListing();
}

// 14 entries in two FAT columns of four rows: page 1 holds 1-8, page 2 holds 9-12 in its first
// column and 13-14 in its second.
void FourteenEntries() {
  SetUpScreen(8);
  SetFlags(Mode::FatViewOnIfs);
  std::vector<std::string> names;
  MakeListing({});
  for (int i = 1; i <= 14; ++i) {
    char name[8];
    snprintf(name, sizeof name, "F%02d", i);
    AppendEntry(name);
  }
  pageTop = listHead;
}

TEST(DirMoves, OverColumnsAndPages) {
  using Move = void (*)();
  struct Case {
    const char* what;
    int columns;
    bool loop;
    int32_t start;
    std::vector<Move> moves;
    int32_t index, page;
  } cases[] = {
      {"Right to the next column", 2, false, 1, {RightColumn}, 5, 0},
      {"Right in the last column is Down", 2, false, 5, {RightColumn}, 6, 0},
      {"Right from the last page column to the next page", 2, false, 8, {RightColumn}, 9, 1},
      {"Right beside a partly filled column", 2, false, 12, {RightColumn}, 14, 1},
      {"Right within reach", 2, false, 10, {RightColumn}, 14, 1},
      {"Right in the last filled column is Down", 2, false, 13, {RightColumn}, 14, 1},
      {"Left to the previous column", 2, false, 6, {LeftColumn}, 2, 0},
      {"Left in the first column is Up", 2, false, 9, {LeftColumn}, 8, 0},
      {"Down on the last entry stays", 2, false, 14, {NextEntry}, 14, 1},
      {"Down on the last entry wraps", 2, true, 14, {NextEntry}, 1, 0},
      {"Up on the first entry stays", 2, false, 1, {PrevEntry}, 1, 0},
      {"Up on the first entry wraps", 2, true, 1, {PrevEntry}, 14, 1},
      {"PgDn to the next page", 2, false, 3, {NextPage}, 9, 1},
      {"PgDn on the last page goes last", 2, false, 9, {NextPage}, 14, 1},
      {"PgDn on the last entry stays", 2, false, 9, {NextPage, NextPage}, 14, 1},
      {"PgDn on the last entry wraps", 2, true, 9, {NextPage, NextPage}, 1, 0},
      {"PgUp to the previous page", 2, false, 14, {PrevPage}, 1, 0},
      {"PgUp on the first page goes first", 2, false, 3, {PrevPage}, 1, 0},
      {"PgUp on the first entry wraps", 2, true, 1, {PrevPage}, 14, 1},
      {"End and Home", 2, false, 5, {LastEntry}, 14, 1},
      {"Home", 2, false, 13, {FirstEntry}, 1, 0},
      {"Down over the page end", 2, false, 8, {NextEntry}, 9, 1},
      {"Up over the page start", 2, false, 9, {PrevEntry}, 8, 0},
      {"five columns: one page", 5, false, 4, {RightColumn, RightColumn, RightColumn}, 14, 0},
  };
  for (const Case& c : cases) {
    FourteenEntries();
    if (c.loop) SetFlags(Mode::LoopList);
    currentIndex = c.start;
    SetLayout(c.columns);
    DrawPage();
    DrawLightBar();
    for (Move m : c.moves) m();
    EXPECT_EQ(currentIndex, c.index) << c.what;
    EXPECT_EQ(pageIndex, c.page) << c.what;
    EXPECT_EQ(currentIndex, pageIndex * perPage + pagePos) << c.what;
    EXPECT_EQ(pageTop->index, pageIndex * perPage + 1) << c.what;
  }
  FreeListing();
}

TEST(DirMoves, LayoutChangeKeepsTheEntry) {
  FourteenEntries();
  currentIndex = 14;
  SetLayout(2);
  EXPECT_EQ(pageIndex, 1);
  SetLayout(3);  // twelve a page: entry 14 is on page 2 at position 2
  EXPECT_EQ(pageIndex, 1);
  EXPECT_EQ(pagePos, 2);
  EXPECT_STREQ(pageTop->name, "F13");
  SetLayout(1);
  EXPECT_EQ(currentIndex, 14);
  EXPECT_EQ(pageIndex, 3);
  EXPECT_EQ(pagePos, 2);
  FreeListing();
}

TEST(DirMarks, RefusedOnTheWayUpAndDrives) {
  SetUpScreen(10);
  MakeListing({{"..", kAttrDirectory, 0, 0, 0, false},
               {"one", 0, 0, 0, 0, false},
               {"two", kAttrDirectory, 0, 0, 0, false},
               {"C:", 0, 0, 0, 0, false}});
  SetLayout(2);
  currentIndex = 1;
  EXPECT_EQ(MarkCurrent(1, false), 1);
  EXPECT_NE(MemoryScreenText().find("Current entry cannot be marked"), std::string::npos);
  EXPECT_EQ(MarkCurrent(2, false, listTail), 1);
  EXPECT_EQ(markedCount, 0);
  MarkAll(2);
  EXPECT_EQ(markedCount, 2);
  EXPECT_EQ(listHead->marked, 0);
  EXPECT_EQ(listTail->marked, 0);
  EXPECT_EQ(MarkCurrent(0, false, listHead->next), 0);
  EXPECT_EQ(markedCount, 1);
  MarkAll(2);  // toggles each: "one" on again, "two" off
  EXPECT_EQ(markedCount, 1);
  EXPECT_EQ(listHead->next->marked, 1);
  MarkCurrent(1, false, listHead->next);  // marking a marked entry counts it once
  EXPECT_EQ(markedCount, 1);
  MarkAll(0);
  EXPECT_EQ(markedCount, 0);
  FreeListing();
}
}  // namespace

namespace {
// Counts beyond the old 16-bit bound: the listing, its pages and the last entry stay whole.
TEST(DirListing, MoreEntriesThanSixteenBitsHold) {
  SetUpScreen(25);  // 21 rows in one IFS column: 21 entries a page
  MakeListing({});
  const int n = 40000;
  for (int i = 1; i <= n; ++i) {
    char name[8];
    snprintf(name, sizeof name, "n%05d", n - i);
    AppendEntry(name);
  }
  pageTop = listHead;
  SortListing("f", 0);
  EXPECT_STREQ(listHead->name, "n00000");
  EXPECT_STREQ(listTail->name, "n39999");
  SetLayout(2);
  DrawPage();
  LastEntry();
  EXPECT_EQ(currentIndex, n);
  EXPECT_EQ(pageIndex, (n - 1) / 21);
  EXPECT_EQ(pageTop->index, pageIndex * 21 + 1);
  EXPECT_EQ(Cells(23, 0, 24), "Page: 1905 of 1905 IFS  ");
  FreeListing();
}
}  // namespace

namespace {
uint64_t SizesOnDisk(const fs::path& dir) {
  uint64_t sum = 0;
  for (const auto& item : fs::directory_iterator(dir))
    if (item.is_regular_file()) sum += item.file_size();
  return sum;
}

// The status line's total is kept with the listing, not summed when drawn: it must stay the
// sum of the files' sizes through marks, sorts, deletes and re-reads, and leave directories out.
TEST(DirListing, KeptTotalIsTheSumOfTheFiles) {
  SetUpScreen();
  TempTree tree;
  tree.Point();
  fs::create_directories(tree.root / "big_dir");
  std::ofstream(tree.root / "c.bin") << std::string(70000, 'c');
  fs::resize_file(tree.root / "a", uint64_t(5) << 32);  // sparse, beyond 32 bits
  effColumns = 2;
  ASSERT_EQ(ReadDirectory(), 0) << pendingMessage;
  const uint64_t whole = SizesOnDisk(tree.root);
  EXPECT_EQ(whole, (uint64_t(5) << 32) + 10 + 1 + 70000);
  EXPECT_EQ(FilesTotal(), whole);
  MarkAll(1);
  SortListing("S", 0);
  EXPECT_EQ(FilesTotal(), whole);
  KeepMarksForReread();
  fs::remove(tree.root / "c.bin");
  FreeListing();
  EXPECT_EQ(FilesTotal(), 0u);
  SetFlags(Mode::Reread);
  ASSERT_EQ(ReadDirectory(), 0) << pendingMessage;
  ClearFlags(Mode::Reread);
  EXPECT_EQ(FilesTotal(), whole - 70000);
  EXPECT_EQ(FilesTotal(), SizesOnDisk(tree.root));
  FreeListing();
}

// Memory that runs out part way through a large directory ends the read with the report, and
// the entries read so far are freed with the listing.
TEST(DirListing, MemoryRunningOutIsReported) {
  SetUpScreen();
  TempTree tree;
  for (int i = 0; i < 12000; ++i)
    std::ofstream(tree.root / ("entry_with_a_longer_name_" + std::to_string(i) + ".txt"));
  tree.Point();
  effColumns = 2;
  for (long blocks : {0L, 1L, 2L}) {
    FailAllocationsAfter(blocks);
    int rc = ReadDirectory();
    FailAllocationsAfter(-1);
    EXPECT_NE(rc, 0) << blocks;
    std::string message = pendingMessage;
    EXPECT_EQ(message.rfind("Not enough memory to list the directory (", 0), 0u) << message;
    EXPECT_EQ(message.find(" entries read)"), message.size() - 14) << message;
    int read = atoi(message.c_str() + message.find('(') + 1);
    EXPECT_EQ(read, entryCount);
    if (blocks == 0) {
      EXPECT_EQ(read, 0);
    } else {
      EXPECT_GT(read, 0);
      EXPECT_LT(read, 12000);
    }
    FreeListing();
    EXPECT_EQ(listHead, nullptr);
    EXPECT_EQ(FilesTotal(), 0u);
  }
  pendingMessage[0] = 0;
  ASSERT_EQ(ReadDirectory(), 0) << pendingMessage;
  EXPECT_EQ(entryCount, 12000 + 5 + 1);  // and "..", sub, a, b.txt, new.log, the drive
  FreeListing();
}

// The listing once stopped at 1,000,000 entries; past it, counts, pages, the last entry and the
// total stay whole.
TEST(DirListing, PastAMillionEntries) {
  SetUpScreen(25);  // 21 entries a page in the IFS view
  MakeListing({});
  const int n = 1000000 + 4321;
  char name[16];
  for (int i = 1; i <= n; ++i) {
    snprintf(name, sizeof name, "m%07d", n - i);
    ASSERT_NE(AppendEntry(name, uint64_t(i) * 4096), nullptr);
  }
  ASSERT_NE(AppendEntry("C:"), nullptr);
  pageTop = listHead;
  EXPECT_EQ(entryCount, n + 1);
  EXPECT_EQ(FilesTotal(), uint64_t(n) * (n + 1) / 2 * 4096);
  SortListing("f", 0);
  EXPECT_STREQ(listHead->name, "m0000000");
  EXPECT_STREQ(listTail->prev->name, "m1004320");
  EXPECT_EQ(listTail->prev->find.size, 4096u);
  SetLayout(2);
  LastEntry();
  DrawPage();
  EXPECT_EQ(currentIndex, n + 1);
  EXPECT_EQ(pageTop->index, pageIndex * 21 + 1);
  char status[40];
  snprintf(status, sizeof status, "Page: %d of %d", (n + 1 + 20) / 21, (n + 1 + 20) / 21);
  EXPECT_EQ(Cells(23, 0, int(strlen(status))), status);
  FreeListing();
}
}  // namespace
