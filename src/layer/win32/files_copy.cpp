// Copy, move, delete, directories, and entering a directory that is not a link.
#include <windows.h>

#include <atomic>
#include <cstring>
#include <cwchar>

#include "layer/files.h"
#include "layer/text.h"
#include "layer/win32/win32_common.h"

namespace {
constexpr int kSameFile = ERROR_SHARING_VIOLATION;  // what CopyFileA itself reports for it
constexpr int kFileExists = ERROR_FILE_EXISTS;

// A handle that only reads the file's identity; shares everything, follows no link at the end.
HANDLE OpenForIdentity(const WCHAR* path) {
  return CreateFileW(path, FILE_READ_ATTRIBUTES,
                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                     FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

bool SameFile(const BY_HANDLE_FILE_INFORMATION& a, const BY_HANDLE_FILE_INFORMATION& b) {
  return a.dwVolumeSerialNumber == b.dwVolumeSerialNumber && a.nFileIndexHigh == b.nFileIndexHigh &&
         a.nFileIndexLow == b.nFileIndexLow;
}

// The temporary name of a copy in progress, for the way out to remove.
WCHAR pendingName[kWinPathSize];
std::atomic<bool> pendingNamed{false};

WCHAR* BaseName(WCHAR* path) {
  WCHAR* base = path;
  for (WCHAR* p = path; *p; ++p)
    if (*p == '\\' || *p == '/' || (*p == ':' && p == path + 1)) base = p + 1;
  return base;
}
}  // namespace

// The copy goes to a fresh temporary name in the target directory and replaces the destination
// only when it is whole, so a failed copy (a full disk) never destroys an earlier destination.
int DosCopy(const char* name, const char* targetDir, int replace) {
  WCHAR source[kWinPathSize], dest[kWinPathSize];
  if (int code = WideText(name, source, kWinPathSize)) return code;
  if (int code = WideText(targetDir, dest, kWinPathSize)) return code;
  size_t dirLength = wcslen(dest);
  const WCHAR* base = BaseName(source);
  bool separate = dirLength == 0 || (dest[dirLength - 1] != '\\' && dest[dirLength - 1] != '/');
  if (dirLength + separate + wcslen(base) + 2 >= kWinPathSize) return ERROR_FILENAME_EXCED_RANGE;
  if (separate) wcscat(dest, L"\\");
  wcscat(dest, base);

  HANDLE from = OpenForIdentity(source);
  if (from == INVALID_HANDLE_VALUE) return LastCode();
  BY_HANDLE_FILE_INFORMATION fromInfo;
  BOOL known = GetFileInformationByHandle(from, &fromInfo);
  DWORD fromType = GetFileType(from);
  CloseHandle(from);
  if (!known) return LastCode();
  if (fromType != FILE_TYPE_DISK || (fromInfo.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
    return ERROR_ACCESS_DENIED;

  DWORD destAttributes = GetFileAttributesW(dest);
  bool exists = destAttributes != INVALID_FILE_ATTRIBUTES;
  if (exists) {
    HANDLE to = OpenForIdentity(dest);
    if (to != INVALID_HANDLE_VALUE) {
      BY_HANDLE_FILE_INFORMATION toInfo;
      bool same = GetFileInformationByHandle(to, &toInfo) && SameFile(fromInfo, toInfo);
      CloseHandle(to);
      if (same) return kSameFile;
    }
    if ((destAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
        !(destAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
      return ERROR_ACCESS_DENIED;
    if (!replace) return kFileExists;
    // As CopyFileA: a hidden or read-only file is not replaced. The rename below would replace a
    // hidden one, and its hidden attribute with it.
    if (destAttributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_READONLY))
      return ERROR_ACCESS_DENIED;
  }

  WCHAR tempDir[kWinPathSize];
  wcscpy(tempDir, dest);
  *BaseName(tempDir) = 0;
  if (!tempDir[0]) wcscpy(tempDir, L".\\");
  WCHAR temp[kWinPathSize];
  // Creates the file exclusively under a name of its own.
  if (!GetTempFileNameW(tempDir, L"vtx", 0, temp)) {
    // A missing directory fails this call with 267 where the copy itself would say 3.
    int code = LastCode();
    if (code == ERROR_DIRECTORY && GetFileAttributesW(tempDir) == INVALID_FILE_ATTRIBUTES)
      return ERROR_PATH_NOT_FOUND;
    return code;
  }
  wcscpy(pendingName, temp);
  pendingNamed.store(true);
  int code = 0;
  if (!CopyFileW(source, temp, FALSE)) code = LastCode();
  if (!code) {
    DWORD flags = replace ? MOVEFILE_REPLACE_EXISTING : 0;
    // A symbolic link at the destination is replaced itself, never written through.
    if (!MoveFileExW(temp, dest, flags)) {
      code = LastCode();
      if (code == ERROR_ALREADY_EXISTS) code = kFileExists;
    }
  }
  if (code) {
    SetFileAttributesW(temp, FILE_ATTRIBUTE_NORMAL);
    DeleteFileW(temp);
  }
  pendingNamed.store(false);
  return code;
}

void AbandonCopy() {
  if (!pendingNamed.exchange(false)) return;
  SetFileAttributesW(pendingName, FILE_ATTRIBUTE_NORMAL);
  DeleteFileW(pendingName);
}

int DosMove(const char* oldPath, const char* newPath) {
  WCHAR from[kWinPathSize], to[kWinPathSize];
  if (int code = WideText(oldPath, from, kWinPathSize)) return code;
  if (int code = WideText(newPath, to, kWinPathSize)) return code;
  return MoveFileW(from, to) ? 0 : LastCode();
}

// A directory link (symbolic link or junction) is removed as the link, never what it points to.
int DosDelete(const char* path) {
  WCHAR wide[kWinPathSize];
  if (int code = WideText(path, wide, kWinPathSize)) return code;
  DWORD attributes = GetFileAttributesW(wide);
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) &&
      (attributes & FILE_ATTRIBUTE_DIRECTORY))
    return RemoveDirectoryW(wide) ? 0 : LastCode();
  return DeleteFileW(wide) ? 0 : LastCode();
}

int DosDeleteDir(const char* path) {
  WCHAR wide[kWinPathSize];
  if (int code = WideText(path, wide, kWinPathSize)) return code;
  return RemoveDirectoryW(wide) ? 0 : LastCode();
}

int DosCreateDir(const char* path) {
  WCHAR wide[kWinPathSize];
  if (int code = WideText(path, wide, kWinPathSize)) return code;
  return CreateDirectoryW(wide, nullptr) ? 0 : LastCode();
}

// The directory is held open, without delete sharing, from the check until the change: it cannot
// be renamed away and replaced by a link in between.
int DosEnterDirNoFollow(const char* name) {
  WCHAR wide[kWinPathSize];
  if (int code = WideText(name, wide, kWinPathSize)) return code;
  HANDLE dir = CreateFileW(wide, FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT,
                           nullptr);
  if (dir == INVALID_HANDLE_VALUE) return LastCode();
  BY_HANDLE_FILE_INFORMATION info;
  int code = 0;
  if (!GetFileInformationByHandle(dir, &info))
    code = LastCode();
  else if (!(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ||
           (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
    code = ERROR_DIRECTORY;
  else if (!SetCurrentDirectoryW(wide))
    code = LastCode();
  CloseHandle(dir);
  return code;
}
