/*
 * Turns errno values into Win32 error codes by a linear search of one fixed table. Where a single
 * answer per errno is too coarse, the path-aware form looks at the file system again, to tell a
 * missing file from a missing directory and an existing file from an existing directory.
 */
#include "layer/posix/errno_map.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "layer/posix/names.h"

namespace {
struct ErrnoRow {
  int error;
  int code;
};

// Win32 codes of the same meaning; errno values without an equivalent share 31 (general failure).
const ErrnoRow kErrnoCodes[] = {
    {ENOENT, 2},         {EACCES, 5},      {EPERM, 5},      {EISDIR, 5},     {EMFILE, 4},
    {ENFILE, 4},         {ENOMEM, 8},      {EBADF, 6},      {EXDEV, 17},     {EBUSY, 32},
    {ETXTBSY, 32},       {EEXIST, 80},     {EINVAL, 87},    {ENOSPC, 112},   {EDQUOT, 112},
    {ENAMETOOLONG, 206}, {ENOTEMPTY, 145}, {EROFS, 19},     {ENOTDIR, 267},  {ELOOP, 1921},
    {EIO, 1117},         {ENXIO, 21},      {ENODEV, 21},    {ENOMEDIUM, 21}, {EFBIG, 223},
    {ENOTSUP, 50},       {ENOSYS, 50},     {ENODATA, 1392}, {ESPIPE, 131},   {ETIMEDOUT, 1460},
    {EAGAIN, 170},       {EINTR, 995},     {ENOEXEC, 193},  {E2BIG, 206},    {ESTALE, 6118},
    {EOVERFLOW, 223},    {EMLINK, 1142},   {ECHILD, 128},
};
}  // namespace

int CodeFromErrno(int error) {
  for (const ErrnoRow& row : kErrnoCodes)
    if (row.error == error) return row.code;
  return 31;
}

int PathErrorCode(int error, const char* hostPath) {
  if (error == EEXIST) {
    struct stat st;
    return stat(hostPath, &st) == 0 && S_ISDIR(st.st_mode) ? 183 : 80;
  }
  if (error != ENOENT) return CodeFromErrno(error);
  // For "/a/b/c" the parent tested is "/a/b": if it is a directory only the last name is missing
  // (2), otherwise the way there is (3). Trailing slashes go first, or "/a/b/" would be cut to
  // "/a/b" itself.
  char parent[kHostPathSize];
  size_t length = strnlen(hostPath, sizeof parent - 1);
  memcpy(parent, hostPath, length);
  parent[length] = 0;
  while (length > 1 && parent[length - 1] == '/') parent[--length] = 0;
  char* slash = strrchr(parent, '/');
  // A bare relative name has the current directory as its parent, so nothing is left to test.
  if (!slash) return 2;
  if (slash == parent) return 2;  // the parent is the root
  *slash = 0;
  struct stat st;
  return stat(parent, &st) == 0 && S_ISDIR(st.st_mode) ? 2 : 3;
}
