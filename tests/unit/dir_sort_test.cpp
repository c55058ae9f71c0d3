// Sorting the listing in place: the key letters, their order of application, the marks that
// follow their entries, the year order, and large runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "dir_fixture.h"
#include "layer/text.h"

using namespace dirtest;

namespace {
std::vector<std::string> Names() {
  std::vector<std::string> names;
  for (DirEntry* e = listHead; e; e = e->next) names.push_back(e->name);
  return names;
}

// The size each name of the fixture was given: a name must move with its record.
std::map<std::string, uint64_t> givenSizes;

void CheckNodes() {
  int32_t index = 1;
  for (DirEntry* e = listHead; e; e = e->next, ++index) {
    EXPECT_EQ(e->index, index);
    auto given = givenSizes.find(e->name);
    if (given != givenSizes.end()) {
      EXPECT_EQ(e->find.size, given->second) << e->name;
    }
    if (e->next) {
      EXPECT_EQ(e->next->prev, e);
    }
  }
}

void Fixture() {
  givenSizes = {{"README", 300}, {"DOCS", 4096}, {"ALPHA.TXT", 100}, {"alpha.doc", 20000}};
  MakeListing({
      {"README", kAttrArchive, 300, PackDate(2001, 1, 1), PackTime(10, 15, 58), false},
      {"DOCS", kAttrDirectory, 4096, PackDate(1999, 1, 1), PackTime(9, 0, 0), false},
      {"ALPHA.TXT", kAttrArchive | kAttrReadOnly, 100, PackDate(2030, 5, 5), PackTime(10, 15, 2),
       false},
      {"alpha.doc", kAttrArchive, 20000, PackDate(2000, 1, 1), PackTime(23, 0, 0), false},
      {"C:", 0, 0, 0, 0, false},
  });
}

TEST(DirSort, KeyStrings) {
  SetUpScreen();
  struct Case {
    const char* keys;
    std::vector<std::string> order;
  } cases[] = {
      {"kfe", {"DOCS", "alpha.doc", "ALPHA.TXT", "README", "C:"}},
      {"Kfe", {"alpha.doc", "ALPHA.TXT", "README", "DOCS", "C:"}},
      {"S", {"alpha.doc", "DOCS", "README", "ALPHA.TXT", "C:"}},
      {"s", {"ALPHA.TXT", "README", "DOCS", "alpha.doc", "C:"}},
      // 1 January 2000 after 1999, 2030 after both: the packed years keep their order.
      {"d", {"DOCS", "alpha.doc", "README", "ALPHA.TXT", "C:"}},
      {"D", {"ALPHA.TXT", "README", "alpha.doc", "DOCS", "C:"}},
      // 10:15:58 and 10:15:02 are equal by time; the name decides.
      {"tf", {"DOCS", "ALPHA.TXT", "README", "alpha.doc", "C:"}},
      {"tF", {"DOCS", "README", "ALPHA.TXT", "alpha.doc", "C:"}},
      {"aF", {"DOCS", "README", "alpha.doc", "ALPHA.TXT", "C:"}},
      {"Ef", {"ALPHA.TXT", "alpha.doc", "DOCS", "README", "C:"}},
  };
  for (const Case& c : cases) {
    Fixture();
    SortListing(c.keys, 0);
    EXPECT_EQ(Names(), c.order) << c.keys;
    CheckNodes();
  }
}

// Every letter with a simple case folding folds; names that fold alike go by their bytes, in
// either direction of the key and from any starting order.
TEST(DirSort, FoldsEveryLetterAndBreaksTiesByBytes) {
  SetUpScreen();
  // Some share the name key's first word or both words, and differ past ASCII where the folded
  // order and the bytes' order disagree.
  const std::vector<std::string> ascending = {"eagle.txt",
                                              "longname_sixteenZ.txt",
                                              "longname_sixteen\u00c9.txt",
                                              "longname_sixteen\u00e9.txt",
                                              "longnameZ.txt",
                                              "longname\u00e9a.txt",
                                              "longname\u00c9b.txt",
                                              "Zeta.txt",
                                              "zeta.txt",
                                              "\u00e9a.txt",
                                              "\u00c9mile.txt",
                                              "\u00e9mile.txt",
                                              "\u0391\u03b8.txt",
                                              "\u03a3\u03bf\u03c6.txt",
                                              "\u03c3\u03bf\u03c6.txt",
                                              "\u65e5.txt",
                                              "\xff.txt"};
  std::vector<std::string> byBytes = ascending;
  std::sort(byBytes.begin(), byBytes.end());
  std::vector<std::string> shuffled = ascending;
  std::mt19937 random(16);
  for (int round = 0; round < 4; ++round) {
    std::shuffle(shuffled.begin(), shuffled.end(), random);
    std::vector<Spec> entries;
    entries.reserve(shuffled.size());
    for (const std::string& name : shuffled) entries.push_back({name.c_str(), 0, 1, 0, 0, false});
    MakeListing(entries);
    SortListing("f", 0);
    EXPECT_EQ(Names(), ascending);
    SortListing("e", 0);
    EXPECT_EQ(Names(), byBytes) << "one extension: the bytes of the whole name decide";
  }
}

TEST(DirSort, SimpleCaseFolding) {
  const char32_t cases[][2] = {
      {U'A', U'a'},           {U'\u00c9', U'\u00e9'}, {U'\u03a3', U'\u03c3'},
      {U'\u03c2', U'\u03c3'}, {U'\u212a', U'k'},      {U'\u1e9e', U'\u00df'},
      {U'\u00df', U'\u00df'}, {U'\u0130', U'\u0130'}, {U'\u65e5', U'\u65e5'},
      {U'\u0411', U'\u0431'}, {U'\uab70', U'\u13a0'}, {U'1', U'1'},
  };
  for (auto& c : cases) EXPECT_EQ(uint32_t(FoldCase(c[0])), uint32_t(c[1])) << uint32_t(c[0]);
  EXPECT_TRUE(FoldedPrefix("\u00c9MILE", 6, "\u00e9m", 3));
  EXPECT_FALSE(FoldedPrefix("\u00c9", 2, "\u00e9m", 3));
  EXPECT_FALSE(FoldedPrefix("e\u0301", 3, "\u00e9", 2)) << "no normalisation: the bytes differ";
}

TEST(DirSort, NameAndExtensionParts) {
  SetUpScreen();
  // .profile is its own base name with no extension; a.b.c has base a.b and extension c.
  MakeListing({{"a.b.c", 0, 0, 0, 0, false},
               {".profile", 0, 0, 0, 0, false},
               {"a.b", 0, 0, 0, 0, false},
               {"_x", 0, 0, 0, 0, false},
               {"a", 0, 0, 0, 0, false}});
  SortListing("fe", 0);
  EXPECT_EQ(Names(), (std::vector<std::string>{".profile", "_x", "a", "a.b", "a.b.c"}));
  SortListing("ef", 0);
  EXPECT_EQ(Names(), (std::vector<std::string>{".profile", "_x", "a", "a.b", "a.b.c"}));
  SortListing("E", 0);
  EXPECT_EQ(Names()[0], "a.b.c");
  EXPECT_EQ(Names()[1], "a.b");
}

TEST(DirSort, MarksFollowTheirEntries) {
  SetUpScreen();
  Fixture();
  listHead->marked = 1;                    // README
  listHead->next->next->next->marked = 1;  // alpha.doc
  markedCount = 2;
  SortListing("kfe", 0);
  std::vector<std::string> marked;
  for (DirEntry* e = listHead; e; e = e->next)
    if (e->marked & 1) marked.push_back(e->name);
  EXPECT_EQ(marked, (std::vector<std::string>{"alpha.doc", "README"}));
  EXPECT_EQ(markedCount, 2);
  CheckNodes();
}

TEST(DirSort, NothingOrOneEntryToSort) {
  SetUpScreen();
  MakeListing({{"ONLY", 0, 0, 0, 0, false}, {"C:", 0, 0, 0, 0, false}});
  SortListing("f", 1);
  EXPECT_NE(MemoryScreenText().find("Nothing to sort"), std::string::npos);
  SetUpScreen();
  MakeListing({{"C:", 0, 0, 0, 0, false}, {"D:", 0, 0, 0, 0, false}});
  SortListing("f", 1);
  EXPECT_EQ(MemoryScreenText().find("sort"), std::string::npos);
  EXPECT_EQ(Names(), (std::vector<std::string>{"C:", "D:"}));
}

// Many entries with many equal keys, in random, sorted and reversed order: every neighbour pair
// must be in order by "sF", and the list must hold the same entries.
TEST(DirSort, LargeRunsStayOrdered) {
  SetUpScreen();
  std::mt19937 rng(7);
  for (int shape = 0; shape < 3; ++shape) {
    FreeListing();
    givenSizes.clear();
    const int n = 20000;
    for (int i = 0; i < n; ++i) {
      int k = shape == 0 ? int(rng() % 5000) : shape == 1 ? i : n - i;
      char name[16];
      snprintf(name, sizeof name, "f%05d.%03d", k % 977, i % 13);
      AppendEntry(name, uint64_t(k % 50) << 33);  // sizes beyond 32 bits
    }
    pageTop = listHead;
    SortListing("sF", 0);
    int count = 0;
    for (DirEntry* e = listHead; e; e = e->next, ++count) {
      if (!e->next) break;
      const DirEntry* f = e->next;
      ASSERT_LE(e->find.size, f->find.size) << shape;
      if (e->find.size == f->find.size) {
        std::string a(e->name), b(f->name);
        ASSERT_GE(a.substr(0, a.find('.')), b.substr(0, b.find('.'))) << shape;
      }
    }
    EXPECT_EQ(count + 1, n);
    CheckNodes();
  }
  FreeListing();
}
}  // namespace

namespace {
// The names' order as the key letters f and e define it, written out from their rule.
std::string FoldedPart(const std::string& name, bool extension) {
  size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) dot = name.size();
  std::string part =
      extension ? name.substr(dot < name.size() ? dot + 1 : dot) : name.substr(0, dot);
  for (char& c : part)
    if (c >= 'A' && c <= 'Z') c = char(c + 32);
  return part;
}

// Names that share long beginnings, differ in case only, or end at the length of the name key:
// the order must be the rule's, byte by byte, wherever the names first differ.
TEST(DirSort, LongSharedBeginningsKeepTheNameOrder) {
  SetUpScreen();
  std::mt19937 rng(11);
  const char alphabet[] = "aAbB_.z~";
  FreeListing();
  givenSizes.clear();
  std::vector<std::string> given;
  for (int i = 0; i < 6000; ++i) {
    std::string name = i % 3 ? "shared_prefix" : "";
    int length = 1 + int(rng() % 14);
    for (int k = 0; k < length; ++k) name += alphabet[rng() % 8];
    given.push_back(name);
    AppendEntry(name.c_str(), uint64_t(i));
  }
  AppendEntry("C:");
  pageTop = listHead;
  SortListing("fe", 0);
  int count = 0;
  for (DirEntry* e = listHead; e->next && e->next->next; e = e->next, ++count) {
    std::string a(e->name), b(e->next->name);
    std::string ba = FoldedPart(a, false), bb = FoldedPart(b, false);
    ASSERT_LE(ba, bb) << a << " before " << b;
    if (ba == bb) {
      ASSERT_LE(FoldedPart(a, true), FoldedPart(b, true)) << a << " before " << b;
    }
    EXPECT_EQ(given[e->find.size], a);  // each name kept its own record
  }
  EXPECT_EQ(count + 1, 6000);
  EXPECT_STREQ(listTail->name, "C:");
  FreeListing();
}
}  // namespace
