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
