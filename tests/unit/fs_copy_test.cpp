// Copy, move, delete, directories and reading, with the mends that keep data safe.
#include <dirent.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "fs_fixture.h"

namespace {
// Exercises the layer's copy, move, delete, directory and read calls on real files, checking
// result codes together with what is left on disk. The tests act through the Dos calls and mostly
// judge the outcome through plain POSIX calls, so the layer does not vouch for itself. Comparing a
// whole directory as a set brings a stray temporary to light; only the two dot entries are left
// out, and a directory that cannot be opened looks empty. Cases that need another root or a sudden
// death run in a forked child, which answers by pipe or exit status.
std::set<std::string> Entries(const std::string& path) {
  std::set<std::string> names;
  DIR* d = opendir(path.c_str());
  if (!d) return names;
  while (dirent* e = readdir(d))
    if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") names.insert(e->d_name);
  closedir(d);
  return names;
}

// Reads in pieces of at most 100 bytes until a read fails or brings nothing, so an error midway
// gives a shortened text. The marker keeps a failed open apart from an empty file.
std::string ReadThroughLayer(const std::string& path) {
  FileHandle file = nullptr;
  if (DosOpen(path.c_str(), &file) != 0) return "<unopened>";
  std::string text;
  char buffer[100];
  uint32_t got = 0;
  while (DosRead(file, buffer, sizeof buffer, &got) == 0 && got > 0) text.append(buffer, got);
  CloseFile(file);
  return text;
}

// Turns a host path into the form a program would use: "/tmp/a" becomes "C:\tmp\a". A backslash
// that belongs to a host name would then read as a separator, so pass only paths without one.
std::string ProgramPath(const std::string& hostPath) {
  std::string path = "C:" + hostPath;
  for (char& c : path)
    if (c == '/') c = '\\';
  return path;
}
}  // namespace

using FsCopy = FsFixture;

TEST_F(FsCopy, KeepsContentsModeAndTimeAndLeavesNoTemporary) {
  ASSERT_EQ(mkdir("dest", 0755), 0);
  ASSERT_EQ(chmod("file.txt", 0751), 0);
  // The second entry is the modification time. Its odd nanoseconds would show a copy that kept
  // only whole seconds or microseconds.
  struct timespec times[2] = {{1400000000, 0}, {1400000000, 987654321}};
  ASSERT_EQ(utimensat(AT_FDCWD, "file.txt", times, 0), 0);
  ASSERT_EQ(DosCopy("file.txt", "dest", 0), 0);
  EXPECT_EQ(ReadWhole("dest/file.txt"), "hello");
  struct stat st;
  ASSERT_EQ(stat("dest/file.txt", &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0751u);
  EXPECT_EQ(st.st_mtim.tv_sec, 1400000000);
  EXPECT_EQ(st.st_mtim.tv_nsec, 987654321);
  EXPECT_EQ(Entries("dest"), std::set<std::string>{"file.txt"});
  // The file is already in dest from the first copy, so this call needs the replace flag, 1.
  ASSERT_EQ(DosCopy("file.txt", ProgramPath(dir + "/dest\\").c_str(), 1), 0);  // "D:\" form
  EXPECT_EQ(Entries("dest"), std::set<std::string>{"file.txt"});
}

TEST_F(FsCopy, ExistingDestinationNeedsReplace) {
  ASSERT_EQ(mkdir("dest", 0755), 0);
  WriteFile("dest/file.txt", "older");
  EXPECT_EQ(DosCopy("file.txt", "dest", 0), 80);
  EXPECT_EQ(ReadWhole("dest/file.txt"), "older");
  EXPECT_EQ(DosCopy("file.txt", "dest", 1), 0);
  EXPECT_EQ(ReadWhole("dest/file.txt"), "hello");
  EXPECT_EQ(Entries("dest"), std::set<std::string>{"file.txt"});
}

// Each target leads back to the source by another route: its own directory, a second hard link, a
// symbolic link to ".", and that link taken twice. The paths differ as text, so only the identity
// of the file can tell, and a copy that emptied its destination first would destroy the source.
TEST_F(FsCopy, OntoItselfRefusedAndFileKeptWhole) {
  ASSERT_EQ(mkdir("hard", 0755), 0);
  ASSERT_EQ(link("file.txt", "hard/file.txt"), 0);
  ASSERT_EQ(symlink(".", "self"), 0);
  for (const char* target : {".", "hard", "self", "self\\self"}) {
    EXPECT_EQ(DosCopy("file.txt", target, 1), 32) << target;
    EXPECT_EQ(ReadWhole("file.txt"), "hello") << target;
  }
  EXPECT_EQ(Entries("hard"), std::set<std::string>{"file.txt"});
  EXPECT_EQ(Entries("."),
            (std::set<std::string>{"file.txt", ".hidden", "link", "broken", "hard", "self"}));
}

// The root a drive alone names is the test's own: a child process whose root is this test's
// directory (chroot; without the right to it, in a user namespace of its own) copies there and
// reports each result on a pipe.
TEST_F(FsCopy, ADriveAloneIsItsRoot) {
  WriteFile("source.txt", "rooted");
  ASSERT_EQ(mkdir("root", 0755), 0);
  ASSERT_EQ(rename("source.txt", "root/source.txt"), 0);
  int results[2];
  ASSERT_EQ(pipe(results), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  // The child leaves through _exit at every point, so it does not run the parent's test framework
  // or fixture clean-up a second time. Codes 2, 3 and 4 tell which step failed.
  if (child == 0) {
    close(results[0]);
    if (chroot((dir + "/root").c_str()) != 0 &&
        (errno != EPERM || unshare(CLONE_NEWUSER) != 0 || chroot((dir + "/root").c_str()) != 0))
      _exit(2);
    // The current directory must not be the root here. Were "C:" taken as the current directory,
    // the copy would land on its own source in /here instead of making /source.txt.
    if (chdir("/") != 0 || mkdir("/here", 0755) != 0 || chdir("/here") != 0 ||
        rename("/source.txt", "/here/source.txt") != 0)
      _exit(3);
    std::string report;
    // One step a statement: the operands of + may be evaluated in any order.
    for (const char* target : {"C:", "c:", "C:\\"}) {
      report += std::to_string(DosCopy("source.txt", target, 1));
      report += " " + ReadWhole("/source.txt") + "\n";
      // Removing the copy makes the next round prove that it created the file itself.
      unlink("/source.txt");
    }
    // A:\ and the name, on a drive that is not there.
    report += std::to_string(DosCopy("source.txt", "A:", 1));
    report += " " + ReadWhole("source.txt") + "\n";
    _exit(write(results[1], report.data(), report.size()) == ssize_t(report.size()) ? 0 : 4);
  }
  // With the parent's write end still open, the read loop below would not see the end of the pipe
  // and would wait forever.
  close(results[1]);
  std::string report;
  char buffer[256];
  // The pipe is emptied before waitpid, so a child with a long report cannot block on a full pipe
  // while the parent waits for it to end.
  for (ssize_t n; (n = read(results[0], buffer, sizeof buffer)) > 0;)
    report.append(buffer, size_t(n));
  close(results[0]);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
      << "the child could not take a root of its own: " << status;
  EXPECT_EQ(report,
            "0 rooted\n"     // C:
            "0 rooted\n"     // c:
            "0 rooted\n"     // C: and a backslash
            "15 rooted\n");  // A:, and the source kept
}

// The owner's write bit of the old file decides: 0555 is refused with 5, while 0200, which cannot
// even be read, is replaced. The refusal has to come from the mode itself, since the system would
// let root write to such a file anyway.
TEST_F(FsCopy, ReadOnlyDestinationIsRefusedAndKept) {
  ASSERT_EQ(mkdir("dest", 0755), 0);
  struct {
    mode_t mode;
    int code;
  } cases[] = {{0444, 5}, {0400, 5}, {0555, 5}, {0644, 0}, {0200, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    // The last round may have left a read-only file, which WriteFile could not open for writing
    // without root's rights.
    unlink("dest/file.txt");
    WriteFile("dest/file.txt", "older");
    ASSERT_EQ(chmod("dest/file.txt", c.mode), 0);
    EXPECT_EQ(DosCopy("file.txt", "dest", 1), c.code);
    EXPECT_EQ(ReadWhole("dest/file.txt"), c.code ? "older" : "hello");
    struct stat st;
    ASSERT_EQ(stat("dest/file.txt", &st), 0);
    if (c.code) {
      EXPECT_EQ(st.st_mode & 07777, c.mode) << "the old file stays, mode and all";
    }
    EXPECT_EQ(Entries("dest"), std::set<std::string>{"file.txt"});
  }
}

// A copy cut short where it stands (the file-size limit's signal, at a point in the middle):
// with no handler, as kill -9 does; and through the way out, as SIGTERM does.
TEST_F(FsCopy, CopyCutShortLeavesNoTemporary) {
  ASSERT_EQ(mkdir("dest", 0755), 0);
  // The file is 4 MiB and the child's limit 1 MiB, so the signal comes when the copy tries to
  // write past the first quarter.
  WriteFile("big", std::string(4 << 20, 'x'));
  for (bool wayOut : {false, true}) {
    SCOPED_TRACE(wayOut ? "the way out" : "killed");
    // Whatever a failed first round left behind must not count against the second.
    for (const std::string& left : Entries("dest")) unlink(("dest/" + left).c_str());
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      struct rlimit limit = {1 << 20, 1 << 20};
      setrlimit(RLIMIT_FSIZE, &limit);
      // The default action of SIGXFSZ may dump core, and a core file is of no use here.
      struct rlimit noCore = {0, 0};
      setrlimit(RLIMIT_CORE, &noCore);
      if (wayOut) {
        struct sigaction sa {};
        // Exit code 9 shows that the handler ran to its end. In the other round no code of the
        // process runs after the signal, so the unfinished data must not depend on a clean-up to
        // vanish from dest.
        sa.sa_handler = [](int) {
          AbandonCopy();
          _exit(9);
        };
        sigaction(SIGXFSZ, &sa, nullptr);
      }
      // Reached only if the signal did not end the child; neither 0 nor 1 satisfies the checks in
      // the parent.
      _exit(DosCopy("big", "dest", 1) == 0 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    if (wayOut)
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 9) << status;
    else
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) << status;
    EXPECT_TRUE(Entries("dest").empty());
  }
}

// Opening the destination for writing would follow the link and overwrite victim. The copy has to
// put a new file in place of the link, which lstat confirms because it does not follow links.
TEST_F(FsCopy, LinkAtTheDestinationIsReplacedNotWrittenThrough) {
  ASSERT_EQ(mkdir("dest", 0755), 0);
  WriteFile("victim", "precious");
  ASSERT_EQ(symlink("../victim", "dest/file.txt"), 0);
  ASSERT_EQ(DosCopy("file.txt", "dest", 1), 0);
  EXPECT_EQ(ReadWhole("victim"), "precious");
  struct stat st;
  ASSERT_EQ(lstat("dest/file.txt", &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(ReadWhole("dest/file.txt"), "hello");
}

TEST_F(FsCopy, OnlyRegularFilesAreCopiedOrOpened) {
  ASSERT_EQ(mkfifo("fifo", 0644), 0);  // a blocking open would hang the test
  ASSERT_EQ(mkdir("sub", 0755), 0);
  ASSERT_EQ(mkdir("dest", 0755), 0);
  const int listening = socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(listening, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // A relative name, because sun_path has room for only about a hundred bytes and the test
  // directory's full path might not fit.
  strcpy(address.sun_path, "socket");
  ASSERT_EQ(bind(listening, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  // The open says what the name is, for the viewer's message; the copy only refuses.
  const struct {
    const char* name;
    int openCode;
  } cases[] = {{"fifo", kPipeNotFile},
               {"socket", kSocketNotFile},
               {"/dev/null", kDeviceNotFile},
               {"sub", 5}};
  for (const auto& c : cases) {
    EXPECT_EQ(DosCopy(c.name, "dest", 1), 5) << c.name;
    FileHandle file = nullptr;
    EXPECT_EQ(DosOpen(c.name, &file), c.openCode) << c.name;
    // A refused open must leave the handle null, so a caller cannot go on to use it.
    EXPECT_EQ(file, nullptr);
  }
  close(listening);
  EXPECT_TRUE(Entries("dest").empty());
  EXPECT_EQ(DosCopy("none", "dest", 1), 2);
  // Files under /proc report a size of 0 but do have contents, so reading must go on until nothing
  // comes rather than trust the size.
  EXPECT_NE(ReadThroughLayer("/proc/self/status").find("Pid:"), std::string::npos);
}

// The source is 512 KiB and the file system holds 64 KiB, so the copy runs out of space midway and
// gives 112. The old file can survive only if it is left alone until the new contents are
// complete.
TEST_F(FsCopy, FullDiskKeepsTheOldDestinationAndNoTemporary) {
  ASSERT_EQ(mkdir("small", 0755), 0);
  if (mount("none", "small", "tmpfs", 0, "size=64k") != 0)
    GTEST_SKIP() << "cannot mount a small tmpfs here (" << strerror(errno) << ")";
  mounts.push_back("small");
  WriteFile("small/big", "old");
  WriteFile("big", std::string(512 * 1024, 'x'));
  EXPECT_EQ(DosCopy("big", "small", 1), 112);
  EXPECT_EQ(ReadWhole("small/big"), "old");
  EXPECT_EQ(Entries("small"), std::set<std::string>{"big"});
}

TEST_F(FsCopy, LargeFileReadsAndSeeksPast4GiB) {
  int fd = open("sparse", O_WRONLY | O_CREAT, 0644);
  ASSERT_GE(fd, 0);
  // Beyond 4 GiB the offset needs both halves: 5 GiB + 7 is a high word of 1 and a low word of
  // 2^30 + 7.
  const off_t far = (off_t(5) << 30) + 7;  // 5 GiB + 7, sparse
  ASSERT_EQ(pwrite(fd, "end", 3, far), 3);
  close(fd);
  FileHandle file = nullptr;
  ASSERT_EQ(DosOpen("sparse", &file), 0);
  // Passed in as the upper half of the distance and handed back as the upper half of the new
  // position.
  int32_t high = 1;
  ASSERT_EQ(DosSetFilePtr(file, uint32_t((1u << 30) + 7), 0, &high), 0);
  EXPECT_EQ(high, 1);
  char buffer[8] = {};
  uint32_t got = 0;
  ASSERT_EQ(DosRead(file, buffer, sizeof buffer, &got), 0);
  EXPECT_EQ(std::string(buffer, got), "end");
  // High -1 and low -3 together make the 64-bit distance -3. The file ends at 5 GiB + 10, so the
  // position is 5 GiB + 7 again and its high word 1.
  high = -1;
  ASSERT_EQ(DosSetFilePtr(file, uint32_t(-3), 2, &high), 0);  // 3 before the end
  EXPECT_EQ(high, 1);
  ASSERT_EQ(DosRead(file, buffer, 3, &got), 0);
  EXPECT_EQ(std::string(buffer, got), "end");
  EXPECT_EQ(CloseFile(file), 0);
  PathInfo info{};
  ASSERT_EQ(DosQueryPathInfo("sparse", &info), 0);
  EXPECT_EQ(info.size, uint64_t(far) + 3);
}

// Reads at an offset leave the handle's position alone, whatever other threads read of the same
// handle meanwhile; a read running past the end stops there, one past it reads nothing.
TEST_F(FsCopy, PositionalReadsLeaveThePositionAlone) {
  std::string bytes(1 << 20, 0);
  // The pattern repeats every 251 bytes, which does not divide 4096, so neighbouring blocks differ
  // and a read from the wrong block is noticed.
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = char(i * 131 % 251);
  WriteFile("positional", bytes);
  FileHandle file = nullptr;
  ASSERT_EQ(DosOpen("positional", &file), 0);
  struct {
    uint64_t at;
    uint32_t count, got;
  } cases[] = {{0, 10, 10},          {12345, 4096, 4096},        {bytes.size() - 3, 8, 3},
               {bytes.size(), 8, 0}, {bytes.size() + 100, 8, 0}, {77, 0, 0}};
  std::vector<char> buffer(8192);
  for (const auto& c : cases) {
    // A value no case expects, so a call that leaves the count unset fails the check.
    uint32_t got = 99;
    ASSERT_EQ(DosReadAt(file, c.at, buffer.data(), c.count, &got), 0) << c.at;
    ASSERT_EQ(got, c.got) << c.at;
    // substr throws when its start lies beyond the end of the string, hence the clamp for the case
    // 100 bytes past it.
    EXPECT_EQ(std::string(buffer.data(), got),
              bytes.substr(std::min<uint64_t>(c.at, bytes.size()), got))
        << c.at;
  }
  // The sequential reads go on from where they were, between threads reading at offsets.
  std::atomic<bool> wrong{false};
  std::vector<std::thread> readers;
  readers.reserve(4);
  // Each thread takes every fourth block of 4096 bytes, starting at its own number: thread 1 reads
  // at 4096, 20480 and so on. Together they cover the file once while the main thread reads it in
  // sequence.
  for (int t = 0; t < 4; ++t)
    readers.emplace_back([&, t] {
      char piece[4096];
      for (uint64_t at = uint64_t(t) * 4096; at + sizeof piece <= bytes.size(); at += 4 * 4096) {
        uint32_t got = 0;
        if (DosReadAt(file, at, piece, sizeof piece, &got) != 0 || got != sizeof piece ||
            memcmp(piece, bytes.data() + at, got) != 0)
          wrong = true;
      }
    });
  std::string sequential;
  // Starts at 1 only to enter the loop; the read that returns 0 bytes at the end of the file stops
  // it.
  for (uint32_t got = 1; got;) {
    ASSERT_EQ(DosRead(file, buffer.data(), 1000, &got), 0);
    sequential.append(buffer.data(), got);
  }
  for (std::thread& r : readers) r.join();
  EXPECT_FALSE(wrong.load());
  EXPECT_EQ(sequential, bytes);
  EXPECT_EQ(CloseFile(file), 0);
  uint32_t got = 0;
  EXPECT_EQ(DosReadAt(nullptr, 0, buffer.data(), 1, &got), 6);

  // Past 4 GiB, where a 32-bit offset would wrap.
  int fd = open("sparse", O_WRONLY | O_CREAT, 0644);
  ASSERT_GE(fd, 0);
  const off_t far = (off_t(5) << 30) + 7;
  ASSERT_EQ(pwrite(fd, "end", 3, far), 3);
  close(fd);
  ASSERT_EQ(DosOpen("sparse", &file), 0);
  ASSERT_EQ(DosReadAt(file, uint64_t(far) - 1, buffer.data(), 100, &got), 0);
  // The read starts one byte before the data, in the hole, which reads as zero. The length 4 is
  // given because a string built from the bare literal would stop at that zero.
  EXPECT_EQ(std::string(buffer.data(), got), std::string("\0end", 4));
  EXPECT_EQ(CloseFile(file), 0);
}

using FsMove = FsFixture;

// The code depends on what stands in the way: 80 for an existing file, 183 for an existing
// directory, 2 for a missing source and 3 for a missing directory in the target path. The refused
// moves leave both sides as they were.
TEST_F(FsMove, RenameNeverReplaces) {
  WriteFile("other", "other");
  ASSERT_EQ(mkdir("d1", 0755), 0);
  ASSERT_EQ(mkdir("d2", 0755), 0);
  EXPECT_EQ(DosMove("file.txt", "other"), 80);
  EXPECT_EQ(ReadWhole("other"), "other");
  EXPECT_EQ(ReadWhole("file.txt"), "hello");
  EXPECT_EQ(DosMove("d1", "d2"), 183);
  EXPECT_EQ(DosMove("file.txt", "d1\\moved"), 0);
  EXPECT_EQ(ReadWhole("d1/moved"), "hello");
  EXPECT_EQ(DosMove("none", "x"), 2);
  EXPECT_EQ(DosMove("other", "nodir\\x"), 3);
  EXPECT_EQ(DosMove("broken", "broken2"), 0);  // the link itself moves
  char target[32] = {};
  // readlink writes no terminator; the zeroed buffer with one byte held back supplies it.
  EXPECT_GT(readlink("broken2", target, sizeof target - 1), 0);
  EXPECT_STREQ(target, "nowhere");
}

// A rename cannot cross file systems, so the call reports 17 and must not start a copy of its own:
// the source stays and nothing appears at the target. The process id in the name keeps parallel
// runs apart.
TEST_F(FsMove, AcrossFileSystemsGives17) {
  struct stat here, shm;
  if (stat(".", &here) != 0 || stat("/dev/shm", &shm) != 0 || here.st_dev == shm.st_dev)
    GTEST_SKIP() << "no second file system at /dev/shm";
  std::string target = "/dev/shm/vtx-move-" + std::to_string(getpid());
  EXPECT_EQ(DosMove("file.txt", target.c_str()), 17);
  EXPECT_EQ(ReadWhole("file.txt"), "hello");
  EXPECT_FALSE(Exists(target));
}

TEST_F(FsMove, DeleteAndDirectories) {
  ASSERT_EQ(mkdir("sub", 0755), 0);
  WriteFile("sub/inner", "");
  EXPECT_EQ(DosDelete("sub"), 5);
  EXPECT_EQ(DosDelete("link"), 0);  // the link goes, what it named stays
  EXPECT_FALSE(Exists("link"));
  EXPECT_EQ(ReadWhole("file.txt"), "hello");
  EXPECT_EQ(DosDelete("broken"), 0);
  EXPECT_EQ(DosDelete("none"), 2);
  // A directory that still has an entry gives 145; once inner is deleted, the same call succeeds.
  EXPECT_EQ(DosDeleteDir("sub"), 145);
  EXPECT_EQ(DosDelete("sub\\inner"), 0);
  EXPECT_EQ(DosDeleteDir("sub"), 0);
  EXPECT_EQ(DosCreateDir("made"), 0);
  // An existing directory gives 183, but a file of that name gives 80, as in DosMove.
  EXPECT_EQ(DosCreateDir("made"), 183);
  EXPECT_EQ(DosCreateDir("file.txt"), 80);
  EXPECT_EQ(DosCreateDir("nodir\\x"), 3);
  EXPECT_EQ(DosDeleteDir("file.txt"), 267);
}

// The refused link must leave the current directory unchanged, which getcwd confirms. Choosing
// drive 3 then moves to the root, and drive 4 does not exist.
TEST_F(FsMove, EnterDirectoryRefusesALink) {
  ASSERT_EQ(mkdir("real", 0755), 0);
  ASSERT_EQ(symlink("real", "fake"), 0);
  EXPECT_EQ(DosEnterDirNoFollow("fake"), 267);
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  EXPECT_EQ(std::string(cwd), dir);
  EXPECT_EQ(DosEnterDirNoFollow("real"), 0);
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  EXPECT_EQ(std::string(cwd), dir + "/real");
  EXPECT_EQ(DosSetCurrentDir(".."), 0);
  EXPECT_EQ(DosSetDefaultDisk(3), 0);
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  EXPECT_STREQ(cwd, "/");
  EXPECT_EQ(DosSetDefaultDisk(4), 15);
  int drive = 0;
  uint32_t map = 0;
  EXPECT_EQ(DosQueryCurrentDisk(&drive, &map), 0);
  EXPECT_EQ(drive, 3);
  // One bit for each drive, counted from bit 0, so drive 3 alone is 1 << 2.
  EXPECT_EQ(map, 4u);
}

// Every name the listing shows leads back to exactly that file, whatever its bytes.
TEST_F(FsMove, OddNamesWorkThroughTheirListedForms) {
  // Both long names come to 255 bytes, the usual limit for a name, and differ only in their last
  // three. A shown form made by merely cutting them would be the same for both.
  std::string longA, longB;
  for (int i = 0; i < 85; ++i) longA += "\xE6\x97\xA5";  // 255 bytes: too long to show escaped
  for (int i = 0; i < 84; ++i) longB += "\xE6\x97\xA5";
  longB += "xyz";
  const std::vector<std::string> names = {
      "caf\xE9", "caf\xC3\xA9", "\xFF\xFE", "\xE6\x97\xA5.txt",
      "a\\b",    "ctl\x01",     "a:b",      "\xF0\x9F\x98\x80",
      longA,     longB,         "-dash",
  };
  ASSERT_EQ(mkdir("odd", 0755), 0);
  ASSERT_EQ(mkdir("odd/out", 0755), 0);
  ASSERT_EQ(mkdir("odd/moved", 0755), 0);
  // The contents carry the index into names, so what a shown name opens tells which host file it
  // reached.
  for (size_t i = 0; i < names.size(); ++i) WriteFile("odd/" + names[i], "#" + std::to_string(i));
  ASSERT_EQ(chdir("odd"), 0);

  std::vector<std::string> listed;
  SearchHandle handle = nullptr;
  FindRecord record{};
  // Skipping directories leaves out the dot entries as well as out and moved.
  for (int rc = DosFindFirst("*.*", &handle, &record); rc == 0; rc = DosFindNext(handle, &record))
    if (!(record.attributes & kAttrDirectory)) listed.push_back(record.name);
  CloseFind(handle);
  ASSERT_EQ(listed.size(), names.size());
  std::set<std::string> distinct(listed.begin(), listed.end());
  EXPECT_EQ(distinct.size(), names.size());

  std::set<std::string> seen;
  for (const std::string& shown : listed) {
    std::string contents = ReadThroughLayer(shown);
    // A failed open returns "<unopened>", which stops here before stoul could throw on it.
    ASSERT_EQ(contents[0], '#') << shown;
    size_t index = std::stoul(contents.substr(1));
    ASSERT_LT(index, names.size());
    const std::string& host = names[index];
    seen.insert(host);
    PathInfo info{};
    ASSERT_EQ(DosQueryPathInfo((".\\" + shown).c_str(), &info), 0) << shown;
    EXPECT_EQ(info.size, contents.size());
    ASSERT_EQ(DosCopy(shown.c_str(), "out", 0), 0) << shown;
    EXPECT_EQ(ReadWhole("out/" + host), contents);
    // No such file exists in moved yet, so the target's shown form must be turned back into the
    // host bytes without a listed entry there to match.
    ASSERT_EQ(DosMove(shown.c_str(), ("moved\\" + shown).c_str()), 0) << shown;
    EXPECT_EQ(ReadWhole("moved/" + host), contents);
    info.attributes = kAttrReadOnly | kAttrArchive;
    ASSERT_EQ(DosSetPathInfo(("moved/" + shown).c_str(), &info), 0) << shown;
    struct stat st;
    ASSERT_EQ(stat(("moved/" + host).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0222, 0u);
    std::string full = ProgramPath(dir + "/odd/moved/") + shown;
    // The file has lost its write bits just above, and the delete must succeed all the same.
    ASSERT_EQ(DosDelete(full.c_str()), 0) << shown;
    EXPECT_FALSE(Exists("moved/" + host));
  }
  // Every host name was reached, so no two shown names led to the same file.
  EXPECT_EQ(seen.size(), names.size());
  EXPECT_TRUE(Entries("moved").empty());
  EXPECT_EQ(Entries("out").size(), names.size());
}
