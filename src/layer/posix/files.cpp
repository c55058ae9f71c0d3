// Reading files, the drive, the current directory, volumes, the date and the environment.
#include "layer/files.h"

#include <fcntl.h>
#include <setjmp.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <new>

#include "layer/decoded_text.h"
#include "layer/faults.h"
#include "layer/posix/errno_map.h"
#include "layer/posix/names.h"
#include "layer/text.h"

struct OpenFile {
  int fd;
  DecodedText* text = nullptr;  // a compressed file read as its text; fd is then -1
  uint64_t position = 0;        // DosRead's, for the text
};

FileHandle NewDecodedHandle(DecodedText* text) {
  return new (std::nothrow) OpenFile{-1, text, 0};
}

DecodedText* HandleText(FileHandle handle) {
  return handle ? handle->text : nullptr;
}

namespace {
constexpr int kDriveC = 3;

bool IsSeparator(char c) {
  return c == '\\' || c == '/';
}

// Appends one component in the program's form to a "C:\..." path, resolving "." and "..".
int AddComponent(char* path, size_t size, const char* component, size_t length) {
  if (length == 1 && component[0] == '.') return 0;
  if (length == 2 && component[0] == '.' && component[1] == '.') {
    // The root's backslash is at index 2, so only a later one may be cut: "C:\a\b" becomes "C:\a",
    // while "C:\a" is cut at index 3 to "C:\".
    char* last = strrchr(path, '\\');
    if (last && last > path + 2)
      *last = 0;  // never above the root
    else
      path[3] = 0;
    return 0;
  }
  size_t used = strlen(path);
  // A separator is counted only where the path lacks one: "C:\" plus "abc" needs 3+0+3 = 6,
  // "C:\abc" plus "de" needs 6+1+2 = 9. The terminator is added in the check below, and a path
  // that would not fit is left unchanged.
  size_t needed = used + (path[used - 1] == '\\' ? 0 : 1) + length;
  if (needed + 1 > size) return 206;
  if (path[used - 1] != '\\') path[used++] = '\\';
  memcpy(path + used, component, length);
  path[used + length] = 0;
  return 0;
}

struct FsName {
  long type;
  const char* name;
};

const FsName kFsNames[] = {
    {0x4d44, "FAT"},         {0xEF53, "EXT4"},         {0x58465342, "XFS"},
    {0x9123683E, "BTRFS"},   {0x01021994, "TMPFS"},    {0x6969, "NFS"},
    {0x794c7630, "OVERLAY"}, {0x2011BAB0, "EXFAT"},    {0x5346544e, "NTFS"},
    {0x65735546, "FUSE"},    {0xF2F52010, "F2FS"},     {0x2fc12fc1, "ZFS"},
    {0xFF534D42, "CIFS"},    {0xFE534D42, "SMB2"},     {0x73717368, "SQUASHFS"},
    {0x9660, "ISO9660"},     {0x15013346, "UDF"},      {0x858458f6, "RAMFS"},
    {0x9fa0, "PROC"},        {0x62656572, "SYSFS"},    {0x01021997, "9P"},
    {0x3153464a, "JFS"},     {0x52654973, "REISERFS"}, {0xf15f, "ECRYPTFS"},
    {0x47504653, "GPFS"},    {0xca451a4e, "BCACHEFS"}, {0x1373, "DEVFS"},
    {0x6e736673, "NSFS"},    {0x786f4256, "VBOXSF"},
};

// What a file that cannot be viewed is, for its message; a directory is only refused.
int NotRegularCode(mode_t mode) {
  if (S_ISFIFO(mode)) return kPipeNotFile;
  if (S_ISSOCK(mode)) return kSocketNotFile;
  if (S_ISCHR(mode) || S_ISBLK(mode)) return kDeviceNotFile;
  return 5;
}
}  // namespace

int DosOpen(const char* path, FileHandle* handle) {
  *handle = nullptr;
  char host[kHostPathSize];
  int code = HostPath(path, host, sizeof host);
  if (code) return code;
  // A FIFO, socket or device is never opened: an open may wait for a writer or act on the
  // device. O_NONBLOCK for one put under the name since; /proc files (size 0) pass.
  struct stat st;
  if (stat(host, &st) == 0 && !S_ISREG(st.st_mode)) return NotRegularCode(st.st_mode);
  int fd = open(host, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return PathErrorCode(errno, host);
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return NotRegularCode(st.st_mode);
  }
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  OpenFile* opened = new (std::nothrow) OpenFile{fd};
  if (!opened) {
    close(fd);
    return 8;
  }
  *handle = opened;
  return 0;
}

int CloseFile(FileHandle handle) {
  if (!handle) return 6;
  if (handle->text) {
    ReleaseDecoded(handle->text);
    delete handle;
    return 0;
  }
  int failed = close(handle->fd) == 0 ? 0 : errno;
  delete handle;
  return failed ? CodeFromErrno(failed) : 0;
}

int DosRead(FileHandle handle, void* buffer, uint32_t count, uint32_t* read) {
  *read = 0;
  if (!handle) return 6;
  if (handle->text) {
    int rc = DecodedReadAt(handle->text, handle->position, buffer, count, read);
    handle->position += *read;
    return rc;
  }
  char* into = static_cast<char*>(buffer);
  while (*read < count) {
    ssize_t n = ::read(handle->fd, into + *read, count - *read);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return CodeFromErrno(errno);
    if (n == 0) break;
    *read += uint32_t(n);
  }
  return 0;
}

int DosReadAt(FileHandle handle, uint64_t offset, void* buffer, uint32_t count, uint32_t* read) {
  *read = 0;
  if (!handle) return 6;
  if (int injected = TakeReadFault(offset, count)) return injected;
  if (handle->text) return DecodedReadAt(handle->text, offset, buffer, count, read);
  char* into = static_cast<char*>(buffer);
  while (*read < count) {
    ssize_t n = ::pread(handle->fd, into + *read, count - *read, off_t(offset + *read));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return CodeFromErrno(errno);
    if (n == 0) break;
    *read += uint32_t(n);
  }
  return 0;
}

int MapFileBytes(FileHandle handle, uint64_t offset, uint64_t length, MappedBytes* mapped) {
  *mapped = MappedBytes{};
  if (!handle || length == 0) return 87;
  // A read fault injected for a test stands for a disk that fails under the mapping too.
  for (uint64_t at = offset; at < offset + length; at += uint64_t(1) << 30)
    if (int injected =
            TakeReadFault(at, uint32_t(std::min<uint64_t>(offset + length - at, 1u << 30))))
      return injected;
  static const uint64_t page = uint64_t(sysconf(_SC_PAGESIZE));
  const uint64_t start = offset / page * page, size = offset + length - start;
  void* base = mmap(nullptr, size_t(size), PROT_READ, MAP_SHARED, handle->fd, off_t(start));
  if (base == MAP_FAILED) return CodeFromErrno(errno);
  // Read in order by a few threads: the kernel's read-ahead serves a cold file as for reads.
  madvise(base, size_t(size), MADV_SEQUENTIAL);
  mapped->base = base;
  mapped->size = size;
  mapped->offset = offset;
  mapped->length = length;
  mapped->bytes = static_cast<const uint8_t*>(base) + (offset - start);
  return 0;
}

void UnmapFileBytes(MappedBytes* mapped) {
  if (mapped->base) munmap(mapped->base, size_t(mapped->size));
  *mapped = MappedBytes{};
}

namespace {
// The jump out of RunMapped's work on this thread, while it runs.
thread_local sigjmp_buf* mappedJump = nullptr;
struct sigaction beforeMapped;

// A fault outside RunMapped is left to the handler that was there before (the crash handler):
// with it back, the faulting instruction runs again and faults into it.
void OnMappedFault(int sig, siginfo_t*, void*) {
  if (sigjmp_buf* jump = mappedJump) siglongjmp(*jump, 1);
  sigaction(sig, &beforeMapped, nullptr);
}
}  // namespace

bool RunMapped(void (*work)(void*), void* context) {
  static std::once_flag installed;
  std::call_once(installed, [] {
    struct sigaction sa {};
    sa.sa_sigaction = OnMappedFault;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_SIGINFO | SA_NODEFER;
    sigaction(SIGBUS, &sa, &beforeMapped);
  });
  // The signal is not blocked in its handler (SA_NODEFER): the jump has no mask to put back,
  // and a block's guard costs no system call.
  sigjmp_buf jump;
  sigjmp_buf* const outer = mappedJump;
  if (sigsetjmp(jump, 0) != 0) {
    mappedJump = outer;
    return false;
  }
  mappedJump = &jump;
  work(context);
  mappedJump = outer;
  return true;
}

bool MostlyCached(FileHandle handle, uint64_t from, uint64_t to) {
  static const uint64_t page = uint64_t(sysconf(_SC_PAGESIZE));
  from = from / page * page;
  if (!handle || to <= from) return true;
  if (handle->text) return false;  // a compressed file's text is read best in order too
  const uint64_t length = to - from;
  void* base = mmap(nullptr, size_t(length), PROT_READ, MAP_SHARED, handle->fd, off_t(from));
  if (base == MAP_FAILED) return true;
  constexpr int kSamples = 64;
  int resident = 0;
  for (int i = 0; i < kSamples; ++i) {
    const uint64_t at = length / kSamples * uint64_t(i) / page * page;
    unsigned char in = 0;
    if (mincore(static_cast<char*>(base) + at, size_t(page), &in) != 0) {
      munmap(base, size_t(length));
      return true;
    }
    resident += in & 1;
  }
  munmap(base, size_t(length));
  return resident * 2 >= kSamples;
}

void ReadInOrder(FileHandle handle) {
  if (handle) posix_fadvise(handle->fd, 0, 0, POSIX_FADV_SEQUENTIAL);
}

int DosQueryFileSize(FileHandle handle, uint64_t* size) {
  if (!handle) return 6;
  if (handle->text) {
    *size = DecodedSize(handle->text);
    return 0;
  }
  struct stat st;
  if (fstat(handle->fd, &st) != 0) return CodeFromErrno(errno);
  *size = uint64_t(st.st_size);
  return 0;
}

// Compares device and inode rather than names, so a hard link or a symbolic link to the open file
// counts as the same file.
int SameFileAsPath(FileHandle handle, const char* path, int* same) {
  *same = 0;
  if (!handle) return 6;
  char host[kHostPathSize];
  int code = HostPath(path, host, sizeof host);
  if (code) return code;
  struct stat opened, named;
  if (fstat(handle->fd, &opened) != 0) return CodeFromErrno(errno);
  if (stat(host, &named) != 0) return PathErrorCode(errno, host);
  *same = opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
  return 0;
}

int DosSetFilePtr(FileHandle handle, uint32_t distance, int origin, int32_t* high) {
  if (!handle) return 6;
  static const int kWhence[3] = {SEEK_SET, SEEK_CUR, SEEK_END};
  if (origin < 0 || origin > 2) return 87;
  // Without a high part the distance is a signed 32-bit move, as on Win32.
  int64_t move =
      high ? int64_t((uint64_t(uint32_t(*high)) << 32) | distance) : int64_t(int32_t(distance));
  if (handle->text) {
    const int64_t base = origin == 0   ? 0
                         : origin == 1 ? int64_t(handle->position)
                                       : int64_t(DecodedSize(handle->text));
    if (base + move < 0) return 131;
    handle->position = uint64_t(base + move);
    if (high) *high = int32_t(handle->position >> 32);
    return 0;
  }
  off_t position = lseek(handle->fd, off_t(move), kWhence[origin]);
  if (position < 0) return errno == EINVAL ? 131 : CodeFromErrno(errno);
  if (high) *high = int32_t(uint64_t(position) >> 32);
  return 0;
}

// C is the only drive there is. In the map bit 0 stands for A, so drive 3 sets bit 2 and the map
// is 4.
int DosQueryCurrentDisk(int* drive, uint32_t* driveMap) {
  *drive = kDriveC;
  *driveMap = 1u << (kDriveC - 1);
  return 0;
}

namespace {
// The current directory by the path the user took to it, through symbolic links, as a shell's
// $PWD: a link to a directory is entered as itself, and ".." leads back out of it. It counts
// only while it still names the directory that is current; otherwise the system's path does.
char logicalCwd[kHostPathSize];

bool NamesCurrent(const char* path) {
  struct stat named, current;
  return stat(path, &named) == 0 && stat(".", &current) == 0 && named.st_dev == current.st_dev &&
         named.st_ino == current.st_ino;
}

int CurrentHostDir(char* out, size_t outSize) {
  if (logicalCwd[0] && NamesCurrent(logicalCwd)) {
    CopyText(out, outSize, logicalCwd);
    return 0;
  }
  logicalCwd[0] = 0;
  // ERANGE: the current directory lies deeper than any path can name.
  if (!getcwd(out, outSize)) return errno == ERANGE ? 206 : CodeFromErrno(errno);
  return 0;
}

// A host path made absolute against the current directory, "." and ".." taken by the text.
bool LexicalHostPath(const char* host, char* out, size_t outSize) {
  char joined[kHostPathSize];
  if (host[0] == '/') {
    CopyText(joined, host);
  } else {
    if (CurrentHostDir(joined, sizeof joined) != 0) return false;
    if (strlen(joined) + 1 + strlen(host) >= sizeof joined) return false;
    AppendText(joined, "/");
    AppendText(joined, host);
  }
  size_t used = 0;
  for (const char* p = joined; *p;) {
    while (*p == '/') ++p;
    const char* start = p;
    while (*p && *p != '/') ++p;
    size_t length = size_t(p - start);
    if (length == 0 || (length == 1 && start[0] == '.')) continue;
    if (length == 2 && start[0] == '.' && start[1] == '.') {
      while (used > 0 && out[used - 1] != '/') --used;
      if (used > 0) --used;
      continue;
    }
    if (used + 1 + length >= outSize) return false;
    out[used++] = '/';
    memcpy(out + used, start, length);
    used += length;
  }
  if (used == 0) out[used++] = '/';
  out[used] = 0;
  return true;
}
}  // namespace

int DosSetDefaultDisk(int drive) {
  if (drive != kDriveC) return 15;
  logicalCwd[0] = 0;
  return chdir("/") == 0 ? 0 : CodeFromErrno(errno);
}

int DosSetCurrentDir(const char* path) {
  if (int injected = TakeDirectoryChangeFault(path)) return injected;
  char host[kHostPathSize];
  int code = HostPath(path, host, sizeof host);
  if (code) return code;
  char logical[kHostPathSize];
  if (LexicalHostPath(host, logical, sizeof logical) && chdir(logical) == 0) {
    CopyText(logicalCwd, logical);
    return 0;
  }
  // As a shell's cd falls back to the physical path when the one through links is not there.
  if (chdir(host) != 0) return PathErrorCode(errno, host);
  logicalCwd[0] = 0;
  return 0;
}

namespace {
// The listed directory, held open by a path-only descriptor: that needs no read permission, and
// fchdir to it returns to that very directory even after it was renamed or a same-named one
// took its place. Its logical path comes back with it.
int pinnedFd = -1;
dev_t pinnedDevice;
ino_t pinnedInode;
char pinnedLogical[kHostPathSize];

bool IsPinned(const struct stat& st) {
  return st.st_dev == pinnedDevice && st.st_ino == pinnedInode;
}
}  // namespace

int PinCurrentDirectory() {
  int fd = open(".", O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return CodeFromErrno(errno);
  struct stat st;
  if (fstat(fd, &st) != 0) {
    int failed = errno;
    close(fd);
    return CodeFromErrno(failed);
  }
  if (pinnedFd >= 0) close(pinnedFd);
  if (CurrentHostDir(pinnedLogical, sizeof pinnedLogical) != 0) pinnedLogical[0] = 0;
  pinnedFd = fd;
  pinnedDevice = st.st_dev;
  pinnedInode = st.st_ino;
  return 0;
}

int ReturnToPinnedDirectory() {
  if (pinnedFd < 0) return 0;  // nothing listed yet
  struct stat st;
  // Removed since it was listed: nothing in it is the entry shown any more, and the program
  // stays where it is rather than going into a directory that is gone.
  if (fstat(pinnedFd, &st) != 0) return CodeFromErrno(errno);
  if (st.st_nlink == 0) return 3;
  if (stat(".", &st) == 0 && IsPinned(st)) return 0;
  if (fchdir(pinnedFd) != 0) return CodeFromErrno(errno);
  CopyText(logicalCwd, pinnedLogical);
  return stat(".", &st) == 0 && IsPinned(st) ? 0 : 3;
}

int ReadLinkTarget(const char* name, char* out, size_t outSize) {
  char host[kHostPathSize], target[kHostPathSize];
  int code = HostPath(name, host, sizeof host);
  if (code) return code;
  ssize_t n = readlinkat(pinnedFd >= 0 && host[0] != '/' ? pinnedFd : AT_FDCWD, host, target,
                         sizeof target - 1);
  if (n < 0) return PathErrorCode(errno, host);
  target[n] = 0;
  ListedText(target, out, outSize);
  return 0;
}

// The mount that holds the current directory stands for drive C.
int QueryDiskSpace(int drive, DiskSpace* space) {
  if (drive != 0 && drive != kDriveC) return 15;
  struct statvfs vfs;
  if (statvfs(".", &vfs) != 0) return CodeFromErrno(errno);
  // statvfs counts its blocks in f_frsize units, with f_bsize as the fallback when that is 0. A
  // unit of 4096 is reported as 8 sectors of 512 bytes, and the cluster counts below need no
  // conversion.
  uint64_t unit = vfs.f_frsize ? vfs.f_frsize : vfs.f_bsize;
  if (unit % 512 == 0) {
    space->bytesPerSector = 512;
    space->sectorsPerCluster = uint32_t(unit / 512);
  } else {
    space->bytesPerSector = uint16_t(unit);
    space->sectorsPerCluster = 1;
  }
  space->totalClusters = vfs.f_blocks;
  // f_bavail leaves out the blocks reserved for privileged users, so this can be less than all the
  // free space.
  space->freeClusters = vfs.f_bavail;
  return 0;
}

int QueryFileSystem(const char* drive, FileSystemInfo* info) {
  if (!drive || UpperAscii(drive[0]) != 'C') return 15;
  struct statfs fs;
  if (statfs(".", &fs) != 0) return CodeFromErrno(errno);
  const char* name = "UNKNOWN";
  // Both sides are cut to 32 bits, because a type with its top bit set, such as 0xFF534D42, may be
  // sign-extended in f_type.
  for (const FsName& row : kFsNames)
    if (uint32_t(fs.f_type) == uint32_t(row.type)) name = row.name;
  // Two strings lie back to back in names: an empty device name, whose terminator is names[0], and
  // the file system's name from names[1] on.
  info->deviceNameLength = 0;
  info->names[0] = 0;
  CopyText(info->names + 1, sizeof info->names - 1, name);
  info->fileSystemNameLength = uint16_t(strlen(info->names + 1));
  return 0;
}

int GetDateTime(DateTime* now) {
  struct timespec clock;
  clock_gettime(CLOCK_REALTIME, &clock);
  struct tm local {};
  localtime_r(&clock.tv_sec, &local);
  now->hours = uint8_t(local.tm_hour);
  now->minutes = uint8_t(local.tm_min);
  now->seconds = uint8_t(local.tm_sec);
  now->hundredths = uint8_t(clock.tv_nsec / 1000000);
  now->day = uint8_t(local.tm_mday);
  now->month = uint8_t(local.tm_mon + 1);
  now->year = uint16_t(local.tm_year);
  now->timeZone = 0;
  now->weekday = uint8_t(local.tm_wday);
  return 0;
}

// Resolved lexically, as the Win32 full-path function does: a ".." after a symbolic link goes
// back to the link's directory.
int FullPathName(const char* path, char* out, size_t outSize) {
  const char* p = path;
  if (((p[0] >= 'A' && p[0] <= 'Z') || (p[0] >= 'a' && p[0] <= 'z')) && p[1] == ':') {
    if (UpperAscii(p[0]) != 'C') return 15;
    p += 2;
  }
  char result[kHostPathSize] = "C:\\";
  int code = 0;
  if (!IsSeparator(*p)) {
    char cwd[kHostPathSize];
    if (int failed = CurrentHostDir(cwd, sizeof cwd)) return failed;
    char* rest = nullptr;
    for (char* part = strtok_r(cwd, "/", &rest); part && !code;
         part = strtok_r(nullptr, "/", &rest)) {
      char listed[kListedNameSize];
      ListedName(part, listed, sizeof listed);
      code = AddComponent(result, sizeof result, listed, strlen(listed));
    }
  }
  while (*p && !code) {
    while (IsSeparator(*p)) ++p;
    const char* start = p;
    while (*p && !IsSeparator(*p)) ++p;
    if (p > start) code = AddComponent(result, sizeof result, start, size_t(p - start));
  }
  if (code) return code;
  size_t length = strlen(result);
  if (length > 3 && p > path && IsSeparator(p[-1])) AppendText(result, "\\");
  if (strlen(result) + 1 > outSize) return 206;
  CopyText(out, outSize, result);
  return 0;
}

// An unset variable gives 1 and an empty string; one that is set but empty gives 0, so only the
// result tells them apart.
int GetEnvironment(const char* name, char* out, size_t outSize) {
  const char* value = getenv(name);
  if (!value) {
    if (outSize) out[0] = 0;
    return 1;
  }
  ListedText(value, out, outSize);
  return 0;
}
