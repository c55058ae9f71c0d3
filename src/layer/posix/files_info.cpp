// Path information: the facts of one path, and storing attributes and the last-write time.
#include <fcntl.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

#include "layer/files.h"
#include "layer/posix/errno_map.h"
#include "layer/posix/files_common.h"
#include "layer/posix/names.h"
#include "layer/text.h"

namespace {
bool HiddenByName(const char* host) {
  char copy[kHostPathSize];
  CopyText(copy, host);
  size_t length = strlen(copy);
  while (length > 1 && copy[length - 1] == '/') copy[--length] = 0;
  const char* base = HostBaseName(copy);
  return base[0] == '.' && strcmp(base, ".") != 0 && strcmp(base, "..") != 0;
}

time_t UnpackDateTime(uint16_t date, uint16_t time) {
  struct tm local {};
  local.tm_year = 80 + (date >> 9);
  local.tm_mon = ((date >> 5) & 15) - 1;
  local.tm_mday = date & 31;
  local.tm_hour = time >> 11;
  local.tm_min = (time >> 5) & 63;
  local.tm_sec = (time & 31) * 2;
  local.tm_isdst = -1;
  return mktime(&local);
}
}  // namespace

// Unlike a search for the path, the root and a directory named with a trailing separator work.
int DosQueryPathInfo(const char* path, PathInfo* info) {
  char host[kHostPathSize];
  int code = HostPath(path, host, sizeof host);
  if (code) return code;
  bool xattrs = true;
  EntryFacts facts;
  if (ReadEntryFacts(AT_FDCWD, host, host, HiddenByName(host), &xattrs, &facts) != 0)
    return PathErrorCode(errno, host);
  info->writeDate = facts.writeDate;
  info->writeTime = facts.writeTime;
  info->size = facts.size;
  info->attributes = facts.attributes;
  return 0;
}

// Order of the steps: the stored flags first (the one step that may be impossible on this file
// system, so a refusal changes nothing), then the time, then the read-only bit last, so making a
// file read-only never makes the time step fail. The time is left alone when the record holds the
// file's own packed time, so an attribute change does not cut the time to two seconds.
int DosSetPathInfo(const char* path, const PathInfo* info) {
  char host[kHostPathSize];
  int code = HostPath(path, host, sizeof host);
  if (code) return code;
  struct stat st;
  if (stat(host, &st) != 0) return PathErrorCode(errno, host);
  bool xattrs = true;
  int stored = ReadStoredBits(host, &xattrs);
  bool hiddenByName = HiddenByName(host);
  uint32_t current = stored >= 0 ? uint32_t(stored) : S_ISREG(st.st_mode) ? kAttrArchive : 0;
  if (hiddenByName) current |= kAttrHidden;
  uint32_t wanted = info->attributes & kStoredBits;
  mode_t mode = st.st_mode & 07777;
  bool readOnly = (mode & 0222) == 0;

  if (wanted != (current & kStoredBits)) {
    // Writing a user xattr needs write permission, also for the owner of a read-only file.
    if (readOnly && chmod(host, mode | 0200) != 0) return PathErrorCode(errno, host);
    char text[16];
    FormatText(text, sizeof text, "0x%02X", unsigned(wanted));
    int failed = setxattr(host, kDosAttributeName, text, strlen(text), 0) != 0 ? errno : 0;
    if (readOnly) chmod(host, mode);
    if (failed) return failed == ENOTSUP || failed == EOPNOTSUPP ? 50 : CodeFromErrno(failed);
  }

  uint16_t date, time;
  PackDateTime(st.st_mtime, &date, &time);
  if (date != info->writeDate || time != info->writeTime) {
    struct timespec times[2];
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = UnpackDateTime(info->writeDate, info->writeTime);
    times[1].tv_nsec = 0;
    if (utimensat(AT_FDCWD, host, times, 0) != 0) return PathErrorCode(errno, host);
  }

  mode_t newMode = mode;
  if (info->attributes & kAttrReadOnly)
    newMode = mode & ~mode_t(0222);
  else if (readOnly)
    newMode = mode | 0200;
  if (newMode != mode && chmod(host, newMode) != 0) return PathErrorCode(errno, host);
  return 0;
}
