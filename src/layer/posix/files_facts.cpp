#include <fcntl.h>
#include <sys/xattr.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>

#include "layer/files.h"
#include "layer/posix/errno_map.h"
#include "layer/posix/files_common.h"

namespace {
// localtime_r takes the time-zone lock on every call, which the threads of a large listing
// would queue on. Offsets and their changes fall on quarter hours, so the local form of a
// quarter hour's start gives every second of it.
struct QuarterCache {
  time_t start = -1;
  struct tm local;
  bool valid;
};
thread_local QuarterCache quarter;
}  // namespace

void PackDateTime(time_t when, uint16_t* date, uint16_t* time) {
  time_t start = when - ((when % 900) + 900) % 900;
  if (start != quarter.start) {
    quarter.start = start;
    quarter.valid = localtime_r(&start, &quarter.local) != nullptr;
  }
  const struct tm& local = quarter.local;
  if (!quarter.valid || local.tm_year < 80) {
    *date = (1 << 5) | 1;  // 1 January 1980 00:00, the first packed date
    *time = 0;
    return;
  }
  if (local.tm_year > 207) {
    *date = uint16_t((127 << 9) | (12 << 5) | 31);
    *time = uint16_t((23 << 11) | (59 << 5) | 29);
    return;
  }
  int within = int(when - start);
  int minute = local.tm_min + within / 60, second = within % 60;
  *date = uint16_t(((local.tm_year - 80) << 9) | ((local.tm_mon + 1) << 5) | local.tm_mday);
  *time = uint16_t((local.tm_hour << 11) | (minute << 5) | (second / 2));
}

int ReadStoredBits(const char* xattrPath, bool* xattrs) {
  if (!xattrPath || !*xattrs) return -1;
  char text[32];
  ssize_t length = getxattr(xattrPath, kDosAttributeName, text, sizeof text - 1);
  if (length < 0) {
    if (errno == ENOTSUP) *xattrs = false;  // no use asking again in this directory
    return -1;
  }
  text[length] = 0;
  char* end = nullptr;
  unsigned long bits = strtoul(text, &end, 16);
  if (end == text) return -1;
  return int(bits & kStoredBits);
}

int ReadEntryFacts(int dirFd, const char* name, const char* xattrPath, bool hiddenByName,
                   bool* xattrs, EntryFacts* facts) {
  struct stat own;
  if (fstatat(dirFd, name, &own, AT_SYMLINK_NOFOLLOW) != 0) return CodeFromErrno(errno);
  uint32_t attributes = 0;
  facts->target = own;
  bool broken = false;
  if (S_ISLNK(own.st_mode)) {
    attributes |= kAttrReparse;
    if (fstatat(dirFd, name, &facts->target, 0) != 0) broken = true;
  }
  const struct stat& st = facts->target;
  if (broken) {
    attributes |= kAttrArchive | kAttrBrokenLink;  // a link to nothing shows as a file
    facts->size = 0;
  } else {
    if (S_ISDIR(st.st_mode)) attributes |= kAttrDirectory;
    if ((st.st_mode & 0222) == 0) attributes |= kAttrReadOnly;
    int stored = ReadStoredBits(xattrPath, xattrs);
    if (stored >= 0)
      attributes |= uint32_t(stored);
    else if (S_ISREG(st.st_mode))
      attributes |= kAttrArchive;
    facts->size = S_ISDIR(st.st_mode) ? 0 : uint64_t(st.st_size);
  }
  if (hiddenByName) attributes |= kAttrHidden;
  facts->attributes = attributes;
  PackDateTime(broken ? own.st_mtime : st.st_mtime, &facts->writeDate, &facts->writeTime);
  return 0;
}
