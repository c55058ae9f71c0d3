// Whole trees on Win32: a tree copied with its attributes and hard links, a copy into itself
// refused with nothing written, and a move by copying that, stopped part way, leaves the source
// whole and nothing at the target.
#include <gtest/gtest.h>
#include <windows.h>

#include <map>
#include <string>

#include "layer/files.h"
#include "w32_fixture.h"

namespace {
// Every entry below root by relative name: "dir" or the contents, with the attributes that a
// copy keeps.
std::map<std::string, std::string> Tree(const std::string& root, const std::string& rel = "") {
  std::map<std::string, std::string> out;
  WIN32_FIND_DATAW data;
  std::wstring base = Wide(root + (rel.empty() ? "" : "\\" + rel));
  HANDLE find = FindFirstFileW((base + L"\\*").c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) return out;
  do {
    std::wstring w = data.cFileName;
    if (w == L"." || w == L"..") continue;
    std::string name(w.begin(), w.end());  // the fixture's names are ASCII
    std::string relName = rel.empty() ? name : rel + "\\" + name;
    std::string attrs = (data.dwFileAttributes & FILE_ATTRIBUTE_READONLY) ? "R " : "- ";
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      out[relName] = attrs + "dir";
      for (auto& [k, v] : Tree(root, relName)) out[k] = v;
    } else {
      HANDLE f = CreateFileW((base + L"\\" + w).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                             OPEN_EXISTING, 0, nullptr);
      std::string text(size_t(data.nFileSizeLow), '\0');
      DWORD got = 0;
      if (f != INVALID_HANDLE_VALUE) {
        ReadFile(f, text.data(), DWORD(text.size()), &got, nullptr);
        CloseHandle(f);
      }
      // A long file by its length and a checksum, so that a failure stays readable.
      text.resize(got);
      if (text.size() > 64) {
        unsigned long sum = 0;
        for (unsigned char ch : text) sum = sum * 31 + ch;
        text = std::to_string(text.size()) + " bytes, sum " + std::to_string(sum);
      }
      out[relName] = attrs + text;
    }
  } while (FindNextFileW(find, &data));
  FindClose(find);
  return out;
}

void MakeTree(const W32TempDir& dir) {
  dir.Add("TREE/", "");
  dir.Add("TREE/A.TXT", "alpha");
  dir.Add("TREE/SUB/", "");
  dir.Add("TREE/SUB/B.TXT", "beta");
  dir.Add("TREE/SUB/DEEPER/", "");
  dir.Add("TREE/SUB/DEEPER/C.TXT", std::string(3 << 20, 'c'));
  dir.Add("TREE/RO.TXT", "read only");
  SetFileAttributesW(Wide(dir.path + "\\TREE\\RO.TXT").c_str(), FILE_ATTRIBUTE_READONLY);
}

struct Stopper {
  WorkHooks hooks;
  long polls = 0, stopAfter = -1;
};
}  // namespace

TEST(W32Tree, CopiesATreeAndRefusesACopyIntoItself) {
  W32TempDir dir;
  MakeTree(dir);
  CreateHardLinkW(Wide(dir.path + "\\TREE\\SUB\\HARD.TXT").c_str(),
                  Wide(dir.path + "\\TREE\\A.TXT").c_str(), nullptr);
  dir.Add("OUT/", "");
  const auto before = Tree(dir.path + "\\TREE");
  WorkHooks hooks{};
  ASSERT_EQ(DosCopyTree("TREE", "OUT", &hooks), 0);
  EXPECT_EQ(Tree(dir.path + "\\OUT\\TREE"), before);
  EXPECT_EQ(hooks.progress.filesDone, hooks.progress.filesTotal);
  EXPECT_EQ(hooks.progress.bytesDone, hooks.progress.bytesTotal);
  EXPECT_EQ(Tree(dir.path + "\\OUT").size(), before.size() + 1) << "no temporary is left";

  const auto all = Tree(dir.path);
  EXPECT_EQ(DosCopyTree("TREE", "TREE\\SUB", nullptr), 5);
  EXPECT_EQ(DosCopyTree("TREE", "TREE", nullptr), 5);
  EXPECT_EQ(DosCopyTree("TREE", ".", nullptr), 32);
  EXPECT_EQ(Tree(dir.path), all) << "nothing is written";
}

TEST(W32Tree, AMoveByCopyingStoppedPartWayLeavesTheSourceWhole) {
  W32TempDir dir;
  MakeTree(dir);
  dir.Add("OUT/", "");
  const auto before = Tree(dir.path + "\\TREE");
  for (long stopAfter : {0L, 4L, 9L}) {
    Stopper s;
    s.stopAfter = stopAfter;
    s.hooks.poll = [](WorkHooks* h) {
      auto* s = reinterpret_cast<Stopper*>(h);
      return ++s->polls > s->stopAfter;
    };
    EXPECT_EQ(DosMoveAcross("TREE", "OUT\\TREE", &s.hooks), kWorkStopped) << stopAfter;
    EXPECT_EQ(Tree(dir.path + "\\TREE"), before) << stopAfter;
    EXPECT_TRUE(Tree(dir.path + "\\OUT").empty()) << stopAfter;
  }
  ASSERT_EQ(DosMoveAcross("TREE", "OUT\\TREE", nullptr), 0);
  EXPECT_EQ(Tree(dir.path + "\\OUT\\TREE"), before);
  EXPECT_EQ(GetFileAttributesW(Wide(dir.path + "\\TREE").c_str()), INVALID_FILE_ATTRIBUTES);
  // A single file goes through the system's move between volumes.
  dir.Add("ONE.TXT", "one");
  ASSERT_EQ(DosMoveAcross("ONE.TXT", "OUT\\ONE.TXT", nullptr), 0);
  EXPECT_EQ(dir.Read("OUT\\ONE.TXT"), "one");
  EXPECT_EQ(DosMoveAcross("OUT\\ONE.TXT", "OUT\\TREE\\A.TXT", nullptr), ERROR_FILE_EXISTS);
}

// The question before replacing: asked for each file the target has already, with both sizes; a
// kept file stays and counts as skipped, a directory is merged into without asking.
TEST(W32Tree, EachFileTheTargetHasIsAskedAboutBeforeItIsReplaced) {
  W32TempDir dir;
  dir.Add("TREE/", "");
  dir.Add("TREE/KEEP.TXT", "new keep");
  dir.Add("TREE/SUB/", "");
  dir.Add("TREE/SUB/TAKE.TXT", "new take, longer");
  dir.Add("TREE/FRESH.TXT", "fresh");
  dir.Add("OUT/", "");
  dir.Add("OUT/TREE/", "");
  dir.Add("OUT/TREE/KEEP.TXT", "old");
  dir.Add("OUT/TREE/SUB/", "");
  dir.Add("OUT/TREE/SUB/TAKE.TXT", "old take");
  struct Asked {
    WorkHooks hooks;
    std::map<std::string, std::string> asked;
  } a;
  a.hooks.replacing = [](WorkHooks* h, const char* name, const PathInfo* was,
                         const PathInfo* copy) {
    reinterpret_cast<Asked*>(h)->asked[name] =
        std::to_string(was->size) + " -> " + std::to_string(copy->size);
    return std::string(name) == "KEEP.TXT" ? 1 : 0;
  };
  ASSERT_EQ(DosCopyTree("TREE", "OUT", &a.hooks), 0);
  EXPECT_EQ(a.asked,
            (std::map<std::string, std::string>{{"KEEP.TXT", "3 -> 8"}, {"TAKE.TXT", "8 -> 16"}}));
  EXPECT_EQ(dir.Read("OUT\\TREE\\KEEP.TXT"), "old");
  EXPECT_EQ(dir.Read("OUT\\TREE\\SUB\\TAKE.TXT"), "new take, longer");
  EXPECT_EQ(dir.Read("OUT\\TREE\\FRESH.TXT"), "fresh");
  EXPECT_EQ(a.hooks.progress.skipped, 1u);
  a.asked.clear();
  ASSERT_EQ(DosCopyFile("TREE\\KEEP.TXT", "OUT\\TREE", 1, &a.hooks), 0);
  EXPECT_EQ(a.asked.size(), 1u);
  EXPECT_EQ(dir.Read("OUT\\TREE\\KEEP.TXT"), "old");
}

// A stop asked for inside one file's copy: the progress routine sets the cancel flag and the
// copy ends as stopped with no part of the file left. Wine's CopyFileExW never calls the routine
// (the copy then runs whole, and the stop is seen at the next entry); the system's own does.
TEST(W32Tree, AStopInsideAFileCancelsItsCopy) {
  W32TempDir dir;
  dir.Add("BIG", std::string(8 << 20, 'b'));
  dir.Add("OUT/", "");
  Stopper s;
  s.stopAfter = 0;
  s.hooks.poll = [](WorkHooks* h) {
    auto* s = reinterpret_cast<Stopper*>(h);
    return ++s->polls > s->stopAfter;
  };
  const int rc = DosCopyFile("BIG", "OUT", 1, &s.hooks);
  if (s.polls == 0) {
    EXPECT_EQ(rc, 0) << "the routine was never called: Wine";
    GTEST_SKIP() << "CopyFileExW called no progress routine (Wine)";
  }
  EXPECT_EQ(rc, kWorkStopped);
  EXPECT_TRUE(Tree(dir.path + "\\OUT").empty());
}
