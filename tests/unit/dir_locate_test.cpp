// Locate mode's search through the name index: after every change a listing goes through (read
// again with entries added, removed or renamed, sorted, marked), the index holds each entry's
// name in list order, and every locate string lands where a plain walk of the list lands.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "dir_fixture.h"
#include "layer/keyboard.h"

using namespace dirtest;

namespace {
// Names that come near each other in the index's word: alike but for case, bit 5 or a byte past
// the word, sharing their first eight bytes, shorter than the string, or past ASCII (the Kelvin
// sign folds to k, an E with acute to e with acute; a lone 0xFF byte is no character).
const std::vector<std::string> kNames = {
    "..",
    "README",
    "readme.txt",
    "ReadMe2",
    "read",
    "re",
    "archive_of_the_year1.tar.gz",
    "archive_of_the_year2.log",
    "Archive_Of_X",
    ("\xE2\x84\xAA"
     "elvin"),
    "kelp",
    "\xC3\x89mile.txt",
    "\xC3\xA9mile",
    "@home",
    "`tick",
    "[br",
    "{br",
    "_under",
    "12345678901",
    "a",
    "A",
    "zeta",
    "Zebra.c",
    "abcdefgh\xC3\xA9",
    "abcdefghi",
    "bad\xFFname",
};

const std::vector<std::string> kStrings = {
    "r",
    "re",
    "READ",
    "readm",
    "readme",
    "README.",
    "readme.t",
    "readme.txt",
    "readme.txtx",
    "ReadMe2",
    "archive_",
    "archive_o",
    "ARCHIVE_OF_THE_YEAR2",
    "archive_of_the_year3",
    "k",
    "K",
    "kelvin",
    "\xE2\x84\xAA",
    ("\xE2\x84\xAA"
     "el"),
    "\xC3\xA9",
    "\xC3\x89mi",
    "@",
    "`",
    "[",
    "{",
    "_",
    "1234567890",
    "12345678901",
    "123456789012",
    "a",
    "A",
    "z",
    "zz",
    "C:",
    "c:",
    "/",
    "..",
    ".",
    "abcdefgh",
    "abcdefgh\xC3\x89",
    "abcdefghI",
    "bad\xFF",
    "bad\xFFn",
    "~",
};

std::vector<DirEntry*> Walk() {
  std::vector<DirEntry*> nodes;
  for (DirEntry* e = listHead; e; e = e->next) nodes.push_back(e);
  return nodes;
}

// The index, read position by position (and the entries found by their index through it),
// against the list walked.
void CheckIndex(const std::string& where) {
  std::vector<DirEntry*> nodes = Walk();
  ASSERT_EQ(int32_t(nodes.size()), entryCount) << where;
  for (int32_t p = 0; p < entryCount; ++p) {
    const NameRun run = NameIndexRun(p, entryCount);
    ASSERT_GE(run.count, 1) << where;
    ASSERT_EQ(run.words[0], NameWord(nodes[size_t(p)]->name)) << where << ", position " << p;
    ASSERT_EQ(run.firsts[0], uint8_t(nodes[size_t(p)]->name[0])) << where << ", position " << p;
    ASSERT_EQ(NameIndexNode(p), nodes[size_t(p)]) << where << ", position " << p;
    ASSERT_EQ(EntryAt(p + 1), nodes[size_t(p)]) << where << ", position " << p;
  }
  EXPECT_EQ(EntryAt(0), nullptr) << where;
  EXPECT_EQ(EntryAt(entryCount + 1), nullptr) << where;
}

// The index of the first entry from position start on (wrapping) that starts with s, or 0.
int32_t WalkedFind(const std::string& s, int32_t start, bool exact) {
  std::vector<DirEntry*> nodes = Walk();
  for (size_t k = 0; k < nodes.size(); ++k) {
    DirEntry* e = nodes[(size_t(start) - 1 + k) % nodes.size()];
    if (exact ? strncmp(e->name, s.c_str(), s.size()) == 0
              : FoldedPrefix(e->name, strlen(e->name), s.data(), s.size()))
      return e->index;
  }
  return 0;
}

void StandOn(int32_t index) {
  currentIndex = index;
  SetLayout(dirColumns);
}

// Each string typed in one go (a paste) from the given entries, and F3 on each with the string
// standing, in both case modes, lands where the walk lands, or stays when the walk finds nothing.
void CheckLocate(const std::vector<std::string>& strings, const std::vector<int32_t>& starts,
                 const std::string& where) {
  for (bool exact : {false, true}) {
    exact ? SetFlags(Mode::LocateCase) : ClearFlags(Mode::LocateCase);
    for (const std::string& s : strings) {
      for (int32_t start : starts) {
        std::string what = where;
        what.append(", \"").append(s).append("\" from ").append(std::to_string(start));
        what.append(exact ? " exact" : " folded");
        StandOn(start);
        locateString[0] = 0;
        KeyEvent paste{};
        paste.paste = 1;
        paste.text = s;
        LocateKey(paste);
        int32_t want = WalkedFind(s, start, exact);
        ASSERT_EQ(currentIndex, want ? want : start) << what;
        EXPECT_STREQ(locateString, want ? s.c_str() : "") << what;

        StandOn(start);
        CopyText(locateString, s.c_str());
        KeyEvent f3{};
        f3.scan = Scan::F3;
        LocateKey(f3);
        want = WalkedFind(s, start % entryCount + 1, exact);
        ASSERT_EQ(currentIndex, want ? want : start) << what << ", F3";
      }
    }
  }
  ClearFlags(Mode::LocateCase);
  locateString[0] = 0;
}

// The first entries, the middle ones and the last ones, where the search starts and wraps.
std::vector<int32_t> Starts() {
  std::vector<int32_t> starts;
  for (int32_t i = 1; i <= entryCount; ++i)
    if (i <= 3 || i >= entryCount - 2 || i == entryCount / 3 || i == entryCount / 2)
      starts.push_back(i);
  return starts;
}

void SetUpLocate() {
  SetUpScreen();
  SetFlags(Mode::Beep | Mode::LocateMode);  // a beep, not the pause of beeps off
  locateMillis = 0;
  dirColumns = 2;
}

// The directory the listing is read from: a re-read lists it in its order, then sorts it.
struct Directory {
  std::vector<std::string> names;
  void Read() {
    std::vector<Spec> specs;
    uint64_t size = 1;
    for (const std::string& name : names)
      specs.push_back({name.c_str(), name == ".." ? kAttrDirectory : kAttrArchive,
                       size++ * 7919 % 1000, PackDate(2000 + int(size % 20), 1, 1),
                       PackTime(10, 0, 0), false});
    specs.push_back({"C:", 0, 0, 0, 0, false});
    specs.push_back({"/", 0, 0, 0, 0, false});
    MakeListing(specs);
    if (sortKeys[0]) SortListing(sortKeys, 0);
  }
};

enum class Op { Sort, Add, Remove, Rename, MarkAll, MarkCurrent };
struct Step {
  Op op;
  std::string a = {}, b = {};  // the sort keys; the name added, removed or renamed; the new name
};

std::string Describe(const Step& s) {
  static const char* kOps[] = {"sort", "add", "remove", "rename", "mark all", "mark current"};
  return std::string(kOps[int(s.op)]) + " " + s.a + (s.b.empty() ? "" : " to " + s.b);
}

void Apply(Directory& dir, const Step& step) {
  switch (step.op) {
    case Op::Sort:
      CopyText(sortKeys, step.a.c_str());
      SortListing(sortKeys, 0);
      return;
    case Op::Add:
      dir.names.push_back(step.a);
      dir.Read();
      return;
    case Op::Remove:
      dir.names.erase(std::find(dir.names.begin(), dir.names.end(), step.a));
      dir.Read();
      return;
    case Op::Rename:
      *std::find(dir.names.begin(), dir.names.end(), step.a) = step.b;
      dir.Read();
      return;
    case Op::MarkAll:
      MarkAll(2);
      return;
    case Op::MarkCurrent:
      StandOn(entryCount / 2);
      MarkCurrent(1, true);
      return;
  }
}
}  // namespace

TEST(DirLocate, IndexAndSearchFollowEveryChangeOfTheListing) {
  SetUpLocate();
  const std::vector<std::vector<Step>> sequences = {
      {{Op::Sort, "kfe"}, {Op::Sort, "F"}, {Op::Sort, "s"}, {Op::Sort, "e"}},
      {{Op::Add, "readme.tx"}, {Op::Add, "\xE2\x84\xAA"}, {Op::Sort, "f"}, {Op::Add, "K"}},
      {{Op::Sort, "f"}, {Op::Remove, "readme.txt"}, {Op::Remove, "a"}, {Op::Sort, "Fe"}},
      {{Op::Sort, "kfe"},
       {Op::Rename, "zeta", "README.md"},
       {Op::Rename,
        "\xE2\x84\xAA"
        "elvin",
        "kelvin"},
       {Op::Sort, "d"}},
      {{Op::MarkAll}, {Op::Sort, "f"}, {Op::MarkCurrent}, {Op::Sort, "F"}, {Op::MarkAll}},
      {{Op::Sort, "kfe"},
       {Op::Add, "~x"},
       {Op::MarkCurrent},
       {Op::Remove, "~x"},
       {Op::Rename, "re", "rE"},
       {Op::Sort, "T"}},
  };
  for (size_t k = 0; k < sequences.size(); ++k) {
    CopyText(sortKeys, "");
    Directory dir{kNames};
    dir.Read();
    std::string where = "sequence " + std::to_string(k) + ", read";
    CheckIndex(where);
    CheckLocate(kStrings, Starts(), where);
    for (const Step& step : sequences[k]) {
      Apply(dir, step);
      where += ", " + Describe(step);
      CheckIndex(where);
      CheckLocate(kStrings, Starts(), where);
    }
  }
  CopyText(sortKeys, "kfe");
  FreeListing();
}

// A listing over several of the index's blocks, whose names are found across the blocks' edges
// and across the wrap from the last entry to the first.
TEST(DirLocate, LargeListingAcrossTheIndexBlocks) {
  SetUpLocate();
  std::mt19937 random(29);
  const char* stems[] = {"alpha", "Report", "IMG_", "zeta", "archive_of_"};
  Directory dir;
  for (int i = 0; i < 40000; ++i)
    dir.names.push_back(stems[random() % 5] + std::to_string(random() % 100000));
  for (const char* rare : {"kx1", "Kx2", "\xE2\x84\xAAx3", "~tilde"}) dir.names.push_back(rare);
  std::sort(dir.names.begin(), dir.names.end());
  dir.names.erase(std::unique(dir.names.begin(), dir.names.end()), dir.names.end());
  std::shuffle(dir.names.begin(), dir.names.end(), random);
  // As read, the rare names stand on the last position of a block and the first of the next.
  auto place = [&](const char* name, size_t position) {
    std::swap(*std::find(dir.names.begin(), dir.names.end(), name), dir.names[position]);
  };
  place("Kx2", 16383);
  place("kx1", 16384);
  place("~tilde", 32768);
  CopyText(sortKeys, "");
  dir.Read();
  CheckIndex("as read");
  const std::vector<std::string> strings = {
      "kx", "KX2", "~", "~tildes", "report9", "img_1234", "archive_of_5", "archive_of_99999x",
      "zz", "C:"};
  const std::vector<int32_t> starts = {1,     16384, 16385,          16391,
                                       32768, 32777, entryCount - 1, entryCount};
  CheckLocate(strings, starts, "as read");
  for (const char* keys : {"f", "E", "kfe"}) {
    CopyText(sortKeys, keys);
    SortListing(sortKeys, 0);
    CheckIndex(std::string("sorted by ") + keys);
    CheckLocate(strings, starts, std::string("sorted by ") + keys);
  }
  FreeListing();
}
