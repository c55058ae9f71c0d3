// Copy, move, delete and directories.
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "layer/files.h"
#include "layer/posix/errno_map.h"
#include "layer/posix/files_common.h"
#include "layer/posix/names.h"
#include "layer/text.h"

namespace {
constexpr int kSameFile = 32;  // as Windows reports a copy onto itself
constexpr size_t kCopyBuffer = 1 << 20;

int CopyBytes(int from, int to, off_t size) {
  // copy_file_range shares extents or copies in the kernel; plain reads where it cannot.
  off_t done = 0;
  while (done < size) {
    ssize_t n = copy_file_range(from, nullptr, to, nullptr, size_t(size - done), 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP))
      break;
    if (n < 0) return errno;
    if (n == 0) break;  // the file shrank, or the source is special: read the rest below
    done += n;
  }
  char* buffer = static_cast<char*>(malloc(kCopyBuffer));
  if (!buffer) return ENOMEM;
  int failed = 0;
  for (;;) {
    ssize_t n = read(from, buffer, kCopyBuffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) failed = errno;
    if (n <= 0) break;
    for (ssize_t written = 0; written < n && !failed;) {
      ssize_t w = write(to, buffer + written, size_t(n - written));
      if (w < 0 && errno == EINTR) continue;
      if (w < 0) failed = errno;
      if (w > 0) written += w;
    }
    if (failed) break;
  }
  free(buffer);
  return failed;
}

int OpenRegularForRead(const char* host, struct stat* st, int* fd) {
  *fd = open(host, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (*fd < 0) return PathErrorCode(errno, host);
  if (fstat(*fd, st) != 0 || !S_ISREG(st->st_mode)) {
    close(*fd);
    *fd = -1;
    return 5;  // a directory, FIFO, socket or device: refused, never waited on
  }
  fcntl(*fd, F_SETFL, fcntl(*fd, F_GETFL) & ~O_NONBLOCK);
  return 0;
}

// The target directory plus the source's own host name.
int DestinationPath(const char* targetDir, const char* hostSource, char* out, size_t outSize) {
  int code = HostPath(targetDir, out, outSize);
  if (code) return code == 2 ? 3 : code;
  size_t length = strlen(out);
  if (length == 0 || out[length - 1] != '/') AppendText(out, outSize, "/");
  AppendText(out, outSize, HostBaseName(hostSource));
  return strlen(out) + 1 >= outSize ? 206 : 0;
}
}  // namespace

int DosCopy(const char* name, const char* targetDir, int replace) {
  char source[kHostPathSize], dest[kHostPathSize];
  int code = HostPath(name, source, sizeof source);
  if (code) return code;
  if ((code = DestinationPath(targetDir, source, dest, sizeof dest))) return code;
  struct stat from;
  int in;
  if ((code = OpenRegularForRead(source, &from, &in))) return code;

  struct stat existing;
  bool exists = lstat(dest, &existing) == 0;
  if (exists && existing.st_dev == from.st_dev && existing.st_ino == from.st_ino) code = kSameFile;
  else if (exists && S_ISDIR(existing.st_mode)) code = 5;
  else if (exists && !replace) code = 80;
  if (code) {
    close(in);
    return code;
  }

  char temp[kHostPathSize];
  CopyText(temp, dest);
  if (char* slash = strrchr(temp, '/')) slash[1] = 0;
  AppendText(temp, ".vantrex-copy-XXXXXX");
  int out = mkostemp(temp, O_CLOEXEC);  // exclusive, 0600 until complete
  if (out < 0) {
    code = PathErrorCode(errno, dest);
    close(in);
    return code;
  }
  int failed = CopyBytes(in, out, from.st_size);
  char attribute[32];
  ssize_t attributeLength = fgetxattr(in, kDosAttributeName, attribute, sizeof attribute);
  if (!failed && attributeLength > 0)
    fsetxattr(out, kDosAttributeName, attribute, size_t(attributeLength), 0);
  struct timespec times[2] = {{0, UTIME_NOW}, from.st_mtim};
  if (!failed && futimens(out, times) != 0) failed = errno;
  if (!failed && fchmod(out, from.st_mode & 0777) != 0) failed = errno;
  if (!failed && exists && fsync(out) != 0) failed = errno;  // the old copy goes only for a whole one
  if (close(out) != 0 && !failed) failed = errno;
  close(in);
  if (!failed) {
    if (replace) {
      if (rename(temp, dest) != 0) failed = errno;
    } else if (renameat2(AT_FDCWD, temp, AT_FDCWD, dest, RENAME_NOREPLACE) != 0) {
      failed = errno;
      if (failed == EINVAL || failed == ENOSYS) {
        failed = link(temp, dest) == 0 ? 0 : errno;
        if (!failed) unlink(temp);
      }
    }
  }
  if (failed) {
    unlink(temp);
    return failed == EEXIST ? 80 : PathErrorCode(failed, dest);
  }
  return 0;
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
