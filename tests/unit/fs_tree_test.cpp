// Whole trees through the layer: a tree copied and compared entry by entry, a copy into itself
// refused before anything is written, and a move to another file system that, stopped or failed
// half way, leaves the source whole and the target as it was.
#include <dirent.h>
#include <grp.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "fs_fixture.h"

namespace {
// Every entry below root, by relative name: its type, mode, time, contents or link target, and
// which entries share one file (hard links), told by the first name of each file.
struct Snapshot {
  std::map<std::string, std::string> entries;
  bool operator==(const Snapshot&) const = default;
};

std::string Describe(const std::string& path, const struct stat& st,
                     std::map<std::pair<dev_t, ino_t>, std::string>* firstNames,
                     const std::string& name) {
  char head[96];
  snprintf(head, sizeof head, "%o %lld.%09ld ", unsigned(st.st_mode), (long long)st.st_mtim.tv_sec,
           st.st_mtim.tv_nsec);
  std::string d = head;
  if (S_ISREG(st.st_mode)) {
    auto key = std::make_pair(st.st_dev, st.st_ino);
    auto found = firstNames->find(key);
    if (found != firstNames->end()) return d + "link of " + found->second;
    (*firstNames)[key] = name;
    d += "size " + std::to_string(st.st_size) + " " + ReadWhole(path);
  } else if (S_ISLNK(st.st_mode)) {
    char target[4096];
    ssize_t n = readlink(path.c_str(), target, sizeof target);
    d += "-> " + std::string(target, size_t(n > 0 ? n : 0));
  }
  return d;
}

void Walk(const std::string& root, const std::string& rel, Snapshot* s,
          std::map<std::pair<dev_t, ino_t>, std::string>* firstNames) {
  DIR* d = opendir((root + "/" + rel).c_str());
  if (!d) return;
  std::vector<std::string> names;
  while (dirent* e = readdir(d))
    if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0) names.push_back(e->d_name);
  closedir(d);
  std::sort(names.begin(), names.end());
  const std::string relPrefix = rel.empty() ? rel : rel + "/", rootPrefix = root + "/";
  for (const std::string& n : names) {
    std::string name = relPrefix + n;
    std::string path = rootPrefix + name;
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) continue;
    if (S_ISDIR(st.st_mode)) Walk(root, name, s, firstNames);
    // A directory's time is taken after its contents, which set it when they are made.
    lstat(path.c_str(), &st);
    s->entries[name] = Describe(path, st, firstNames, name);
  }
}

Snapshot Take(const std::string& root) {
  Snapshot s;
  std::map<std::pair<dev_t, ino_t>, std::string> firstNames;
  Walk(root, "", &s, &firstNames);
  return s;
}

std::string Diff(const Snapshot& a, const Snapshot& b) {
  std::string out;
  for (const auto& [name, what] : a.entries) {
    auto other = b.entries.find(name);
    if (other == b.entries.end())
      out += "only first: " + name + "\n";
    else if (other->second != what)
      out += name + ": " + what.substr(0, 60) + " | " + other->second.substr(0, 60) + "\n";
  }
  for (const auto& [name, what] : b.entries)
    if (!a.entries.count(name)) out += "only second: " + name + "\n";
  return out;
}

void SetTime(const std::string& path, time_t when) {
  struct timespec times[2] = {{when, 0}, {when, 250000000}};
  utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW);
}

// A tree with everything a copy must keep: nested and read-only directories, a symbolic link
// to a file and one to a directory outside, a broken link, two hard links, a sparse file.
void MakeTree(const std::string& root) {
  ASSERT_EQ(mkdir(root.c_str(), 0750), 0);
  ASSERT_EQ(mkdir((root + "/sub").c_str(), 0755), 0);
  ASSERT_EQ(mkdir((root + "/sub/deeper").c_str(), 0755), 0);
  WriteFile(root + "/a.txt", "alpha");
  WriteFile(root + "/sub/b.txt", "beta");
  WriteFile(root + "/sub/deeper/c.bin", std::string(300000, 'c'));
  ASSERT_EQ(chmod((root + "/sub/b.txt").c_str(), 0600), 0);
  ASSERT_EQ(link((root + "/a.txt").c_str(), (root + "/sub/hard.txt").c_str()), 0);
  ASSERT_EQ(symlink("a.txt", (root + "/tofile").c_str()), 0);
  ASSERT_EQ(symlink("/", (root + "/sub/toroot").c_str()), 0);
  ASSERT_EQ(symlink("nothing-there", (root + "/broken").c_str()), 0);
  int fd = open((root + "/sparse").c_str(), O_WRONLY | O_CREAT, 0640);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(pwrite(fd, "end", 3, 64 << 20), 3);
  close(fd);
  SetTime(root + "/a.txt", 1400000000);
  SetTime(root + "/tofile", 1300000000);
  SetTime(root + "/sub/deeper", 1200000000);
  ASSERT_EQ(mkdir((root + "/ro").c_str(), 0755), 0);
  WriteFile(root + "/ro/inside", "kept");
  ASSERT_EQ(chmod((root + "/ro").c_str(), 0555), 0);
  SetTime(root + "/sub", 1100000000);
  SetTime(root, 1000000000);
}

std::set<std::string> Entries(const std::string& path) {
  std::set<std::string> names;
  DIR* d = opendir(path.c_str());
  if (!d) return names;
  while (dirent* e = readdir(d))
    if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0) names.insert(e->d_name);
  closedir(d);
  return names;
}

long Blocks(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0 ? long(st.st_blocks) : -1;
}

struct Recorded {
  WorkHooks hooks;
  std::vector<std::string> failures;
  int answer = 0;
  long stopAfterPolls = -1;
  long polls = 0;
};

Recorded* Of(WorkHooks* hooks) {
  return reinterpret_cast<Recorded*>(hooks);
}

void Hook(Recorded* r) {
  r->hooks.poll = [](WorkHooks* h) {
    Recorded* r = Of(h);
    ++r->polls;
    return r->stopAfterPolls >= 0 && r->polls > r->stopAfterPolls;
  };
  r->hooks.failed = [](WorkHooks* h, const char* name, int code) {
    Of(h)->failures.push_back(std::string(name) + " " + std::to_string(code));
    return Of(h)->answer;
  };
}
}  // namespace

using FsTree = FsFixture;

TEST_F(FsTree, CopiesEveryKindOfEntryAndMergesIntoAnExistingDirectory) {
  MakeTree("tree");
  ASSERT_EQ(mkfifo("tree/fifo", 0644), 0);
  ASSERT_EQ(mkdir("dest", 0755), 0);
  const Snapshot before = Take("tree");
  Recorded r;
  Hook(&r);
  ASSERT_EQ(DosCopyTree("tree", "dest", &r.hooks), 0);
  Snapshot copy = Take("dest/tree");
  Snapshot expected = before;
  expected.entries.erase("fifo");  // special files are skipped and counted
  EXPECT_EQ(copy, expected) << Diff(expected, copy);
  EXPECT_EQ(Take("tree"), before) << "the source is never changed";
  EXPECT_LT(Blocks("dest/tree/sparse"), 1000) << "sparse files stay sparse";
  EXPECT_EQ(r.hooks.progress.filesTotal, 9u);
  EXPECT_EQ(r.hooks.progress.filesDone, 9u);
  EXPECT_EQ(r.hooks.progress.skipped, 1u);
  EXPECT_EQ(r.hooks.progress.bytesDone, r.hooks.progress.bytesTotal);
  EXPECT_TRUE(r.failures.empty());
  EXPECT_EQ(Entries("dest"), std::set<std::string>{"tree"}) << "no temporary is left";

  // Again into the copy: a changed file is replaced whole, a file only the target has stays.
  WriteFile("tree/a.txt", "ALPHA, longer now");
  WriteFile("dest/tree/only-here", "mine");
  ASSERT_EQ(DosCopyTree("tree", "dest", nullptr), 0);
  EXPECT_EQ(ReadWhole("dest/tree/a.txt"), "ALPHA, longer now");
  EXPECT_EQ(ReadWhole("dest/tree/only-here"), "mine");
  EXPECT_EQ(ReadWhole("dest/tree/sub/b.txt"), "beta");
}

// Run as an unprivileged user, for whom a file can be unreadable: the failure is reported by
// name and skipped at the user's word, and the rest of the tree is copied.
TEST_F(FsTree, AnUnreadableFileIsSkippedAndTheRestCopied) {
  MakeTree("tree");
  for (const char* path : {"tree", "tree/sub/b.txt", "tree/sparse"})
    ASSERT_EQ(chmod(path, 0755), 0);
  WriteFile("tree/sub/secret", "no");
  ASSERT_EQ(chmod("tree/sub/secret", 0600), 0);
  ASSERT_EQ(mkdir("dest", 0755), 0);
  ASSERT_EQ(system(("chown -R 65534:65534 '" + dir + "/dest'").c_str()), 0);
  ASSERT_EQ(chmod(dir.c_str(), 0755), 0);
  int pipeFds[2];
  ASSERT_EQ(pipe(pipeFds), 0);
  pid_t child = fork();
  if (child == 0) {
    close(pipeFds[0]);
    if (setgroups(0, nullptr) != 0 || setresgid(65534, 65534, 65534) != 0 ||
        setresuid(65534, 65534, 65534) != 0)
      _exit(99);
    Recorded r;
    Hook(&r);
    int rc = DosCopyTree("tree", "dest", &r.hooks);
    std::string report = std::to_string(rc) + " " + std::to_string(r.hooks.progress.failed) + " " +
                         std::to_string(r.hooks.progress.filesDone);
    for (const std::string& f : r.failures) report += "|" + f;
    if (write(pipeFds[1], report.data(), report.size()) < 0) _exit(98);
    _exit(0);
  }
  close(pipeFds[1]);
  char buffer[512] = {};
  ssize_t n = read(pipeFds[0], buffer, sizeof buffer - 1);
  close(pipeFds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  ASSERT_GT(n, 0);
  // Every entry but the unreadable file, and the one failure named with its cause.
  EXPECT_STREQ(buffer, "0 1 9|secret 5");
  EXPECT_FALSE(Exists("dest/tree/sub/secret"));
  EXPECT_EQ(ReadWhole("dest/tree/sub/deeper/c.bin"), std::string(300000, 'c'));
}

// The question before replacing: asked for each file or link the target has already, with the
// size and time of both; a kept one stays whole and counts as skipped. A directory is merged
// into without asking, and a copy onto itself is refused without asking.
TEST_F(FsTree, EachFileTheTargetHasIsAskedAboutBeforeItIsReplaced) {
  ASSERT_EQ(mkdir("tree", 0755), 0);
  ASSERT_EQ(mkdir("tree/sub", 0755), 0);
  WriteFile("tree/keep.txt", "new keep");
  WriteFile("tree/sub/take.txt", "new take, longer");
  WriteFile("tree/fresh.txt", "only in the source");
  ASSERT_EQ(symlink("keep.txt", "tree/link"), 0);
  SetTime("tree/keep.txt", 1500000000);
  ASSERT_EQ(mkdir("dest", 0755), 0);
  ASSERT_EQ(mkdir("dest/tree", 0755), 0);
  ASSERT_EQ(mkdir("dest/tree/sub", 0755), 0);
  WriteFile("dest/tree/keep.txt", "old");
  WriteFile("dest/tree/sub/take.txt", "old take");
  WriteFile("dest/tree/link", "a file where the source has a link");
  SetTime("dest/tree/keep.txt", 1400000000);
  struct Asked : Recorded {
    std::vector<std::string> asked;
  } r;
  Hook(&r);
  r.hooks.replacing = [](WorkHooks* h, const char* name, const PathInfo* was,
                         const PathInfo* copy) {
    auto* r = static_cast<Asked*>(Of(h));
    char text[160];
    snprintf(text, sizeof text, "%s %llu %04x%04x -> %llu", name, (unsigned long long)was->size,
             was->writeDate, was->writeTime, (unsigned long long)copy->size);
    r->asked.push_back(text);
    return strcmp(name, "keep.txt") == 0 ? 1 : 0;
  };
  // The existing file's date and time as the listing shows them.
  PathInfo listed{};
  ASSERT_EQ(DosQueryPathInfo("dest\\tree\\keep.txt", &listed), 0);
  char keep[64];
  snprintf(keep, sizeof keep, "keep.txt 3 %04x%04x -> 8", listed.writeDate, listed.writeTime);
  ASSERT_EQ(DosCopyTree("tree", "dest", &r.hooks), 0);
  std::sort(r.asked.begin(), r.asked.end());
  ASSERT_EQ(r.asked.size(), 3u);
  EXPECT_EQ(r.asked[0], keep);
  EXPECT_EQ(r.asked[1].substr(0, 8), "link 34 ");
  EXPECT_EQ(r.asked[2].substr(0, 11), "take.txt 8 ");
  EXPECT_EQ(ReadWhole("dest/tree/keep.txt"), "old");
  EXPECT_EQ(ReadWhole("dest/tree/sub/take.txt"), "new take, longer");
  EXPECT_EQ(ReadWhole("dest/tree/fresh.txt"), "only in the source");
  char target[16] = {};
  EXPECT_EQ(readlink("dest/tree/link", target, sizeof target - 1), 8);
  EXPECT_STREQ(target, "keep.txt");
  EXPECT_EQ(r.hooks.progress.skipped, 1u);
  EXPECT_EQ(r.hooks.progress.filesDone, 3u);

  // One file: the same question; onto itself, none.
  r.asked.clear();
  r.hooks.progress = {};
  ASSERT_EQ(DosCopyFile("tree\\keep.txt", "dest\\tree", 1, &r.hooks), 0);
  EXPECT_EQ(r.asked, std::vector<std::string>{keep});
  EXPECT_EQ(ReadWhole("dest/tree/keep.txt"), "old");
  EXPECT_EQ(r.hooks.progress.skipped, 1u);
  EXPECT_EQ(DosCopyFile("tree\\keep.txt", "tree", 1, &r.hooks), 32);
  EXPECT_EQ(r.asked.size(), 1u);
}

TEST_F(FsTree, ACopyIntoItselfIsRefusedWithNothingWritten) {
  MakeTree("tree");
  ASSERT_EQ(symlink("tree/sub", "via-link"), 0);
  const Snapshot before = Take(dir);
  struct Case {
    const char* target;
    int code;
  };
  for (const Case& c :
       {Case{"tree", 5}, Case{"tree\\sub\\deeper", 5}, Case{"via-link", 5}, Case{".", 32}}) {
    Recorded r;
    Hook(&r);
    EXPECT_EQ(DosCopyTree("tree", c.target, &r.hooks), c.code) << c.target;
    EXPECT_EQ(Take(dir), before) << c.target << "\n" << Diff(before, Take(dir));
  }
}

struct FsTreeAcross : FsFixture {
  bool other = false;
  void SetUp() override {
    FsFixture::SetUp();
    ASSERT_EQ(mkdir("other", 0755), 0);
    if (mount("none", "other", "tmpfs", 0, "size=256m") != 0)
      GTEST_SKIP() << "cannot mount a tmpfs here (" << strerror(errno) << ")";
    mounts.push_back("other");
    struct stat here, there;
    ASSERT_EQ(stat(".", &here), 0);
    ASSERT_EQ(stat("other", &there), 0);
    ASSERT_NE(here.st_dev, there.st_dev);
    WriteFile("other/was-there", "before");
    other = true;
  }
};

TEST_F(FsTreeAcross, MovesATreeWholeToAnotherFileSystem) {
  MakeTree("tree");
  ASSERT_EQ(mkfifo("tree/fifo", 0600), 0);
  const Snapshot before = Take("tree");
  ASSERT_EQ(DosMove("tree", "other\\tree"), 17) << "a rename cannot cross";
  Recorded r;
  Hook(&r);
  ASSERT_EQ(DosMoveAcross("tree", "other\\tree", &r.hooks), 0);
  EXPECT_FALSE(Exists("tree"));
  Snapshot moved = Take("other/tree");
  EXPECT_EQ(moved, before) << Diff(before, moved);
  EXPECT_EQ(ReadWhole("other/was-there"), "before");
  // A single file too, and never onto an existing name.
  WriteFile("one", "single");
  EXPECT_EQ(DosMoveAcross("one", "other\\was-there", nullptr), 80);
  EXPECT_EQ(ReadWhole("other/was-there"), "before");
  ASSERT_EQ(DosMoveAcross("one", "other\\one", nullptr), 0);
  EXPECT_EQ(ReadWhole("other/one"), "single");
  EXPECT_FALSE(Exists("one"));
}

TEST_F(FsTreeAcross, AMoveStoppedOrFailedHalfWayLeavesBothSidesAsTheyWere) {
  MakeTree("tree");
  const Snapshot target = Take("other");
  // Stopped at every point where it looks for a stop, from the count's first entry on; one more
  // and it is done.
  WriteFile("tree/sub/deeper/c.bin", std::string(20 << 20, 'c'));  // three steps of copying
  const Snapshot source2 = Take("tree");
  long polls = 0;
  for (;; ++polls) {
    Recorded r;
    Hook(&r);
    r.stopAfterPolls = polls;
    int rc = DosMoveAcross("tree", "other\\tree", &r.hooks);
    if (rc == 0) break;
    ASSERT_EQ(rc, kWorkStopped) << polls;
    ASSERT_EQ(Take("tree"), source2) << polls;
    ASSERT_EQ(Take("other"), target) << polls << "\n" << Diff(target, Take("other"));
  }
  EXPECT_GT(polls, 20) << "the count, each entry and each step of the big file";
  EXPECT_EQ(Take("other/tree"), source2);
  ASSERT_EQ(DosMoveAcross("other\\tree", "tree", nullptr), 0);
  // A full target: the move ends at the disk-full failure and takes its copy back.
  ASSERT_EQ(mount("none", "other", "tmpfs", MS_REMOUNT, "size=128k"), 0);
  WriteFile("tree/big", std::string(1 << 20, 'b'));
  const Snapshot bigger = Take("tree");
  EXPECT_EQ(DosMoveAcross("tree", "other\\tree", nullptr), kDiskFull);
  EXPECT_EQ(Take("tree"), bigger);
  EXPECT_EQ(Take("other"), target) << Diff(target, Take("other"));
}

// A full disk ends a tree's copy at the file that met it, which the report names; no part of
// that file is left.
TEST_F(FsTreeAcross, AFullDiskEndsACopyAtTheFileThatMetIt) {
  ASSERT_EQ(mount("none", "other", "tmpfs", MS_REMOUNT, "size=128k"), 0);
  ASSERT_EQ(mkdir("tree", 0755), 0);
  WriteFile("tree/big", std::string(2 << 20, 'b'));
  Recorded r;
  Hook(&r);
  EXPECT_EQ(DosCopyTree("tree", "other", &r.hooks), kDiskFull);
  EXPECT_STREQ(r.hooks.progress.endedAt, "big");
  EXPECT_TRUE(r.failures.empty()) << "no question: a full disk ends the copy";
  EXPECT_EQ(Entries("other/tree"), std::set<std::string>{});
}

// A destination that someone else makes while the move counts is neither merged into nor taken
// back: the move fails and leaves it, and the source, alone.
TEST_F(FsTreeAcross, ADestinationMadeMeanwhileIsLeftAlone) {
  MakeTree("tree");
  const Snapshot source = Take("tree");
  Recorded r;
  Hook(&r);
  r.hooks.poll = [](WorkHooks*) {
    if (mkdir("other/tree", 0755) == 0) WriteFile("other/tree/theirs", "not the move's");
    return false;
  };
  EXPECT_EQ(DosMoveAcross("tree", "other\\tree", &r.hooks), 183);
  EXPECT_EQ(ReadWhole("other/tree/theirs"), "not the move's");
  EXPECT_EQ(Entries("other/tree"), std::set<std::string>{"theirs"});
  EXPECT_EQ(Take("tree"), source);
}
