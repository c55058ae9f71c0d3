// Copy, move, delete and directories.
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "layer/faults.h"
#include "layer/files.h"
#include "layer/posix/errno_map.h"
#include "layer/posix/files_common.h"
#include "layer/posix/names.h"
#include "layer/text.h"

namespace {
constexpr size_t kCopyBuffer = 1 << 20;

// A step of copy_file_range is short enough for a stop to be seen within a tenth of a second,
// and long enough to cost nothing beside the copy: it follows the disk's pace, halved after a
// step that took longer than kSlowStep and doubled after one that took less than a fifth.
constexpr size_t kFirstStep = size_t(8) << 20;
constexpr size_t kLeastStep = size_t(256) << 10;
constexpr size_t kMostStep = size_t(64) << 20;
constexpr long kSlowStepNanos = 40 * 1000000L;

long NanosSince(const struct timespec& start) {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return long(now.tv_sec - start.tv_sec) * 1000000000L + (now.tv_nsec - start.tv_nsec);
}

bool Stopped(WorkHooks* hooks) {
  return hooks && hooks->poll && hooks->poll(hooks);
}

// Copies [offset, offset + length) to the same offsets: copy_file_range shares extents or copies
// in the kernel; plain reads where it cannot. 0, errno, or ECANCELED when stopped.
int CopyRange(int from, int to, off_t offset, off_t length, char** buffer, bool* plain,
              WorkHooks* hooks, off_t* copied = nullptr) {
  const off_t first = offset;
  if (copied) *copied = 0;
  uint32_t slowStep = 0, slowMillis = 0;
  const bool slowed = TakeCopySlowdown(&slowStep, &slowMillis);
  const off_t end = offset + length;
  thread_local size_t pace = kFirstStep;
  while (offset < end) {
    if (Stopped(hooks)) return ECANCELED;
    size_t step = size_t(std::min<off_t>(end - offset, off_t(pace)));
    if (slowed) step = std::min<size_t>(step, slowStep);
    struct timespec started;
    clock_gettime(CLOCK_MONOTONIC, &started);
    ssize_t n = -1;
    if (!*plain) {
      off_t in = offset, out = offset;
      n = copy_file_range(from, &in, to, &out, step, 0);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP))
        *plain = true;
      else if (n < 0)
        return errno;
      else if (n == 0)
        *plain = true;  // the file shrank, or the source is special: read the rest below
    }
    if (*plain) {
      if (!*buffer && !(*buffer = static_cast<char*>(malloc(kCopyBuffer)))) return ENOMEM;
      n = pread(from, *buffer, std::min(step, kCopyBuffer), offset);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return errno;
      if (n == 0) return 0;  // shrank meanwhile: what there was is copied
      for (ssize_t written = 0; written < n;) {
        ssize_t w = pwrite(to, *buffer + written, size_t(n - written), offset + written);
        if (w < 0 && errno == EINTR) continue;
        if (w < 0) return errno;
        written += w;
      }
    }
    if (size_t(n) == pace) {
      const long took = NanosSince(started);
      if (took > kSlowStepNanos && pace > kLeastStep) pace /= 2;
      if (took < kSlowStepNanos / 5 && pace < kMostStep) pace *= 2;
    }
    offset += n;
    if (copied) *copied = offset - first;
    if (hooks) hooks->progress.bytesDone += uint64_t(n);
    if (slowed) {
      struct timespec pause = {time_t(slowMillis / 1000), long(slowMillis % 1000) * 1000000L};
      while (nanosleep(&pause, &pause) != 0 && errno == EINTR) {
      }
    }
  }
  return 0;
}

// The file's data, with its holes left as holes where the source has them (fewer blocks than
// its size needs); the rest of a file that grew while copied is read to its end.
int CopyBytes(int from, int to, const struct stat& st, WorkHooks* hooks) {
  char* buffer = nullptr;
  bool plain = false;
  int failed = 0;
  const off_t size = st.st_size;
  off_t done = 0;
  if (off_t(st.st_blocks) * 512 < size) {
    while (!failed && done < size) {
      off_t data = lseek(from, done, SEEK_DATA);
      if (data < 0 && errno == ENXIO) {
        if (hooks) hooks->progress.bytesDone += uint64_t(size - done);
        done = size;  // a hole up to the end
      }
      if (data < 0) break;  // without hole support the rest is copied as it is
      off_t hole = lseek(from, data, SEEK_HOLE);
      if (hole < 0 || hole > size) hole = size;
      failed = CopyRange(from, to, data, hole - data, &buffer, &plain, hooks);
      if (hooks) hooks->progress.bytesDone += uint64_t(data - done);  // the hole counts as done
      done = hole;
    }
    if (!failed && ftruncate(to, size) != 0) failed = errno;
    if (!failed && done < size) {
      failed = CopyRange(from, to, done, size - done, &buffer, &plain, hooks);
      done = size;
    }
  } else {
    failed = CopyRange(from, to, 0, size, &buffer, &plain, hooks);
    done = size;
  }
  // Whatever was appended since the size was taken, read plainly: at the end, one read says so.
  plain = true;
  while (!failed) {
    off_t got = 0;
    failed = CopyRange(from, to, done, off_t(kCopyBuffer), &buffer, &plain, hooks, &got);
    if (got == 0) break;
    done += got;
  }
  free(buffer);
  return failed;
}

int OpenRegularForRead(const char* host, struct stat* st, int* fd) {
  *fd = -1;
  // Not opened at all: a socket cannot be, and a device may act on an open.
  if (stat(host, st) == 0 && !S_ISREG(st->st_mode)) return 5;
  *fd = open(host, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (*fd < 0) return PathErrorCode(errno, host);
  if (fstat(*fd, st) != 0 || !S_ISREG(st->st_mode)) {
    close(*fd);
    *fd = -1;
    return 5;  // a directory, FIFO, socket or device: refused, never waited on
  }
  // O_NONBLOCK stays: it changes nothing for a regular file.
  return 0;
}

// The target directory plus the source's own host name. A drive alone ("C:", "A:") is its root,
// as the copy always takes the target for a directory.
}  // namespace

int DestinationPath(const char* targetDir, const char* hostSource, char* out, size_t outSize) {
  char rooted[4];
  if (targetDir[0] && targetDir[1] == ':' && !targetDir[2]) {
    FormatText(rooted, sizeof rooted, "%c:\\", targetDir[0]);
    targetDir = rooted;
  }
  int code = HostPath(targetDir, out, outSize);
  if (code) return code == 2 ? 3 : code;
  size_t length = strlen(out);
  if (length == 0 || out[length - 1] != '/') AppendText(out, outSize, "/");
  AppendText(out, outSize, HostBaseName(hostSource));
  return strlen(out) + 1 >= outSize ? 206 : 0;
}

namespace {
// As the Win32 copy: a destination that is read-only, or that this user may not write, stays.
bool WriteProtected(const char* dest, const struct stat& existing) {
  if (!S_ISREG(existing.st_mode)) return false;
  return (existing.st_mode & 0222) == 0 || faccessat(AT_FDCWD, dest, W_OK, AT_EACCESS) != 0;
}

// The name of a copy's temporary file while it has one, for the way out to remove. Set and read
// with atomics only, so that the crash handler may read it too.
// Several copies may be in flight at once (a tree's small files on helper threads): each has a
// slot of its own, the main thread the first.
constexpr int kPendingSlots = 16;
char pendingName[kPendingSlots][kHostPathSize];
std::atomic<bool> pendingNamed[kPendingSlots];
thread_local int ownSlot = 0;

void NamePending(const char* path) {
  CopyText(pendingName[ownSlot], path);
  pendingNamed[ownSlot].store(true);
}

void ForgetPending() {
  pendingNamed[ownSlot].store(false);
}

void DirectoryOf(const char* path, char* out, size_t outSize) {
  CopyText(out, outSize, path);
  char* slash = strrchr(out, '/');
  if (slash)
    slash[1] = 0;
  else
    CopyText(out, outSize, "./");
}

// A fresh name in dir for linking a finished copy in: never an existing one.
int LinkUnderFreshName(int fd, const char* dir, char* temp, size_t tempSize) {
  static std::atomic<unsigned> counter{0};
  char fdPath[32];
  FormatText(fdPath, sizeof fdPath, "/proc/self/fd/%d", fd);
  for (int attempt = 0; attempt < 100; ++attempt) {
    FormatText(temp, tempSize, "%s.vantrex-copy-%d-%u", dir, int(getpid()), counter.fetch_add(1));
    NamePending(temp);
    int rc = linkat(AT_FDCWD, fdPath, AT_FDCWD, temp, AT_SYMLINK_FOLLOW);
    if (rc != 0 && errno == ENOENT) rc = linkat(fd, "", AT_FDCWD, temp, AT_EMPTY_PATH);  // no /proc
    if (rc == 0) return 0;
    int failed = errno;
    ForgetPending();
    temp[0] = 0;  // not ours: never removed
    if (failed != EEXIST) return failed;
  }
  return EEXIST;
}

// An unnamed file in the destination's directory where the file system has them: a copy cut
// short by anything, kill -9 included, then leaves nothing. Otherwise a private temporary name,
// which the way out removes. -1 with errno on failure.
int OpenCopyTarget(const char* dest, char* temp, size_t tempSize, bool* unnamed) {
  char dir[kHostPathSize];
  DirectoryOf(dest, dir, sizeof dir);
  int fd = open(dir, O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
  *unnamed = fd >= 0;
  if (fd >= 0) {
    temp[0] = 0;
    return fd;
  }
  FormatText(temp, tempSize, "%s.vantrex-copy-XXXXXX", dir);
  fd = mkostemp(temp, O_CLOEXEC);  // exclusive, 0600 until complete
  if (fd >= 0) NamePending(temp);
  return fd;
}

// Puts the complete copy at dest: 0 or errno. An unnamed file is linked in at once where nothing
// is replaced; replacing goes through a fresh name and a rename, which is atomic.
int PlaceCopy(int fd, bool unnamed, char* temp, size_t tempSize, const char* dest, int replace) {
  if (unnamed && !replace) {
    char fdPath[32];
    FormatText(fdPath, sizeof fdPath, "/proc/self/fd/%d", fd);
    int rc = linkat(AT_FDCWD, fdPath, AT_FDCWD, dest, AT_SYMLINK_FOLLOW);
    if (rc != 0 && errno == ENOENT) rc = linkat(fd, "", AT_FDCWD, dest, AT_EMPTY_PATH);
    return rc == 0 ? 0 : errno;
  }
  if (unnamed) {
    char dir[kHostPathSize];
    DirectoryOf(dest, dir, sizeof dir);
    if (int failed = LinkUnderFreshName(fd, dir, temp, tempSize)) return failed;
  }
  if (replace) return rename(temp, dest) == 0 ? 0 : errno;
  if (renameat2(AT_FDCWD, temp, AT_FDCWD, dest, RENAME_NOREPLACE) == 0) return 0;
  int failed = errno;
  if (failed != EINVAL && failed != ENOSYS) return failed;
  if (link(temp, dest) != 0) return errno;
  unlink(temp);
  return 0;
}
}  // namespace

bool KeepExisting(WorkHooks* hooks, const char* name, const char* dest, const struct stat& st) {
  if (!hooks || !hooks->replacing) return false;
  struct stat existing;
  if (lstat(dest, &existing) != 0 || S_ISDIR(existing.st_mode)) return false;
  // The copy refuses itself: nothing to ask about.
  if (existing.st_dev == st.st_dev && existing.st_ino == st.st_ino) return false;
  PathInfo old{}, copy{};
  old.size = uint64_t(existing.st_size);
  PackDateTime(existing.st_mtime, &old.writeDate, &old.writeTime);
  copy.size = uint64_t(st.st_size);
  PackDateTime(st.st_mtime, &copy.writeDate, &copy.writeTime);
  if (hooks->replacing(hooks, name, &old, &copy) == 0) return false;
  ++hooks->progress.skipped;
  return true;
}

void UseCopySlot(int slot) {
  ownSlot = slot % kPendingSlots;
}

int CopyFileHost(const char* source, const char* dest, int replace, bool durable, WorkHooks* hooks,
                 struct stat* copied) {
  struct stat from;
  int in, code;
  if ((code = OpenRegularForRead(source, &from, &in))) return code;
  if (copied) *copied = from;

  struct stat existing;
  bool exists = lstat(dest, &existing) == 0;
  if (exists && existing.st_dev == from.st_dev && existing.st_ino == from.st_ino)
    code = kSameFile;
  else if (exists && S_ISDIR(existing.st_mode))
    code = 5;
  else if (exists && !replace)
    code = 80;
  else if (exists && WriteProtected(dest, existing))
    code = 5;
  if (code) {
    close(in);
    return code;
  }

  char temp[kHostPathSize];
  bool unnamed = false;
  int out = OpenCopyTarget(dest, temp, sizeof temp, &unnamed);
  if (out < 0) {
    code = PathErrorCode(errno, dest);
    close(in);
    return code;
  }
  int failed = CopyBytes(in, out, from, hooks);
  char attribute[32];
  ssize_t attributeLength = fgetxattr(in, kDosAttributeName, attribute, sizeof attribute);
  if (!failed && attributeLength > 0)
    fsetxattr(out, kDosAttributeName, attribute, size_t(attributeLength), 0);
  struct timespec times[2] = {{0, UTIME_NOW}, from.st_mtim};
  if (!failed && futimens(out, times) != 0) failed = errno;
  if (!failed && fchmod(out, from.st_mode & 0777) != 0) failed = errno;
  if (!failed && (exists || durable) && fsync(out) != 0)
    failed = errno;  // the old copy goes only for a whole one
  close(in);
  // Nothing to replace: linked in at once. A name that came meanwhile is replaced as asked, by
  // a whole copy.
  if (!failed) failed = PlaceCopy(out, unnamed, temp, sizeof temp, dest, replace && exists);
  if (failed == EEXIST && replace && !exists) {
    failed = fsync(out) == 0 ? 0 : errno;
    if (!failed) failed = PlaceCopy(out, unnamed, temp, sizeof temp, dest, replace);
  }
  if (close(out) != 0 && !failed) failed = errno;
  if (failed && temp[0]) unlink(temp);
  ForgetPending();
  if (failed == ECANCELED) return kWorkStopped;
  if (failed) return failed == EEXIST ? 80 : PathErrorCode(failed, dest);
  return 0;
}

int DosCopy(const char* name, const char* targetDir, int replace) {
  return DosCopyFile(name, targetDir, replace, nullptr);
}

int DosCopyFile(const char* name, const char* targetDir, int replace, WorkHooks* hooks) {
  char source[kHostPathSize], dest[kHostPathSize];
  int code = HostPath(name, source, sizeof source);
  if (code) return code;
  if ((code = DestinationPath(targetDir, source, dest, sizeof dest))) return code;
  struct stat st;
  const bool regular = hooks && stat(source, &st) == 0 && S_ISREG(st.st_mode);
  if (regular && !hooks->progress.presized) {
    hooks->progress.bytesTotal = uint64_t(st.st_size);
    hooks->progress.filesTotal = 1;
  }
  if (regular && hooks->replacing) {
    char shown[kListedNameSize];
    ListedName(HostBaseName(source), shown, sizeof shown);
    if (KeepExisting(hooks, shown, dest, st)) return 0;
  }
  const uint64_t before = hooks ? hooks->progress.bytesDone : 0;
  code = CopyFileHost(source, dest, replace, false, hooks, nullptr);
  if (code == 0 && hooks) ++hooks->progress.filesDone;
  if (code != 0 && hooks) hooks->progress.bytesDone = before;  // only whole files count as done
  return code;
}

void AbandonCopy() {
  for (int slot = 0; slot < kPendingSlots; ++slot)
    if (pendingNamed[slot].exchange(false)) unlink(pendingName[slot]);
}

int DosMove(const char* oldPath, const char* newPath) {
  char from[kHostPathSize], to[kHostPathSize];
  int code = HostPath(oldPath, from, sizeof from);
  if (code) return code;
  // A hash form names an existing entry; as a new name it means the moved entry's own name.
  if (EndsInHashForm(newPath)) {
    char dirPart[kHostPathSize];
    CopyText(dirPart, newPath);
    char* cut = dirPart;
    for (char* p = dirPart; *p; ++p)
      if (*p == '\\' || *p == '/') cut = p + 1;
    *cut = 0;
    if (!dirPart[0]) CopyText(dirPart, ".");
    if ((code = DestinationPath(dirPart, from, to, sizeof to))) return code;
  } else if ((code = HostPath(newPath, to, sizeof to))) {
    return code;
  }
  if (renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) return 0;
  int failed = errno;
  if (failed == EINVAL || failed == ENOSYS) {
    // A file system without the no-replace rename: a hard link refuses an existing name; for a
    // directory (no hard links) a checked rename is the best there is.
    struct stat st;
    if (lstat(from, &st) != 0) return PathErrorCode(errno, from);
    if (!S_ISDIR(st.st_mode) && link(from, to) == 0) {
      unlink(from);
      return 0;
    }
    if (lstat(to, &st) == 0) return S_ISDIR(st.st_mode) ? 183 : 80;
    if (rename(from, to) == 0) return 0;
    failed = errno;
  }
  if (failed == ENOENT) {
    struct stat st;
    if (lstat(from, &st) != 0) return PathErrorCode(ENOENT, from);
    return PathErrorCode(ENOENT, to);
  }
  return PathErrorCode(failed, to);
}

int DosDelete(const char* path) {
  char host[kHostPathSize];
  int code = HostPath(path, host, sizeof host);
  if (code) return code;
  struct stat st;
  if (lstat(host, &st) != 0) return PathErrorCode(errno, host);
  if (S_ISDIR(st.st_mode)) return 5;
  return unlink(host) == 0 ? 0 : PathErrorCode(errno, host);
}

int DosDeleteDir(const char* path) {
  char host[kHostPathSize];
  int code = HostPath(path, host, sizeof host);
  if (code) return code;
  if (rmdir(host) == 0) return 0;
  return errno == EEXIST ? 145 : PathErrorCode(errno, host);
}

int DosCreateDir(const char* path) {
  char host[kHostPathSize];
  int code = HostPath(path, host, sizeof host);
  if (code) return code;
  return mkdir(host, 0777) == 0 ? 0 : PathErrorCode(errno, host);
}

int DosEnterDirNoFollow(const char* name) {
  char host[kHostPathSize];
  int code = HostPath(name, host, sizeof host);
  if (code) return code;
  int fd = open(host, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return errno == ELOOP || errno == ENOTDIR ? 267 : PathErrorCode(errno, host);
  int failed = fchdir(fd) == 0 ? 0 : errno;
  close(fd);
  return failed ? CodeFromErrno(failed) : 0;
}
