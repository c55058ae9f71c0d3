// Copy, move, delete, directories, and entering a directory that is not a link.
#include <windows.h>

#include <atomic>
#include <cstring>
#include <cwchar>

#include "layer/faults.h"
#include "layer/files.h"
#include "layer/text.h"
#include "layer/win32/win32_common.h"

namespace {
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

// CopyFileExW's progress routine: the bytes of the file in flight, the pause of a slowed copy,
// and the stop, which cancels the copy (the system then deletes what it wrote).
struct ChunkProgress {
  WorkHooks* hooks;
  uint64_t base;
  uint64_t slowedUpTo;
  BOOL cancel;
};

DWORD CALLBACK OnChunk(LARGE_INTEGER, LARGE_INTEGER transferred, LARGE_INTEGER, LARGE_INTEGER,
                       DWORD, DWORD, HANDLE, HANDLE, LPVOID data) {
  auto* p = static_cast<ChunkProgress*>(data);
  uint32_t slowStep = 0, slowMillis = 0;
  if (TakeCopySlowdown(&slowStep, &slowMillis) &&
      uint64_t(transferred.QuadPart) >= p->slowedUpTo + slowStep) {
    p->slowedUpTo = uint64_t(transferred.QuadPart);
    Sleep(slowMillis);
  }
  if (!p->hooks) return PROGRESS_CONTINUE;
  p->hooks->progress.bytesDone = p->base + uint64_t(transferred.QuadPart);
  if (p->hooks->poll && p->hooks->poll(p->hooks)) {
    p->cancel = TRUE;
    return PROGRESS_CANCEL;
  }
  return PROGRESS_CONTINUE;
}

int CopyWithProgress(const WCHAR* source, const WCHAR* dest, DWORD flags, uint64_t size,
                     WorkHooks* hooks) {
  ChunkProgress progress{hooks, hooks ? hooks->progress.bytesDone : 0, 0, FALSE};
  if (CopyFileExW(source, dest, OnChunk, &progress, &progress.cancel, flags)) {
    // Whole, whether or not the routine was called for its last piece (or at all).
    if (hooks) hooks->progress.bytesDone = progress.base + size;
    return 0;
  }
  int code = LastCode();
  if (hooks) hooks->progress.bytesDone = progress.base;  // only whole files count as done
  return code == ERROR_REQUEST_ABORTED || progress.cancel ? kWorkStopped : code;
}

int FlushFile(const WCHAR* path) {
  HANDLE file = CreateFileW(path, GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return LastCode();
  int code = FlushFileBuffers(file) ? 0 : LastCode();
  CloseHandle(file);
  return code;
}
}  // namespace

// The copy goes to a fresh temporary name in the target directory and replaces the destination
// only when it is whole, so a failed copy (a full disk) never destroys an earlier destination.
int CopyFileWide(const WCHAR* source, const WCHAR* dest, int replace, bool durable,
                 WorkHooks* hooks) {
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
  const uint64_t size = (uint64_t(fromInfo.nFileSizeHigh) << 32) | fromInfo.nFileSizeLow;
  int code = CopyWithProgress(source, temp, 0, size, hooks);
  if (!code && durable) code = FlushFile(temp);
  if (!code) {
    DWORD flags = replace ? MOVEFILE_REPLACE_EXISTING : 0;
    // A symbolic link at the destination is replaced itself, never written through.
    if (!MoveFileExW(temp, dest, flags | (durable ? MOVEFILE_WRITE_THROUGH : 0))) {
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

bool KeepExisting(WorkHooks* hooks, const WCHAR* source, const WCHAR* dest) {
  if (!hooks || !hooks->replacing) return false;
  WIN32_FILE_ATTRIBUTE_DATA old, from;
  if (!GetFileAttributesExW(dest, GetFileExInfoStandard, &old) ||
      !GetFileAttributesExW(source, GetFileExInfoStandard, &from))
    return false;
  if ((old.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
      !(old.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
    return false;
  // The copy refuses itself: nothing to ask about.
  HANDLE a = OpenForIdentity(source), b = OpenForIdentity(dest);
  BY_HANDLE_FILE_INFORMATION aInfo, bInfo;
  bool same = a != INVALID_HANDLE_VALUE && b != INVALID_HANDLE_VALUE &&
              GetFileInformationByHandle(a, &aInfo) && GetFileInformationByHandle(b, &bInfo) &&
              SameFile(aInfo, bInfo);
  if (a != INVALID_HANDLE_VALUE) CloseHandle(a);
  if (b != INVALID_HANDLE_VALUE) CloseHandle(b);
  if (same) return false;
  PathInfo existing{}, copy{};
  existing.size = (uint64_t(old.nFileSizeHigh) << 32) | old.nFileSizeLow;
  PackFileTime(old.ftLastWriteTime, &existing.writeDate, &existing.writeTime);
  copy.size = (uint64_t(from.nFileSizeHigh) << 32) | from.nFileSizeLow;
  PackFileTime(from.ftLastWriteTime, &copy.writeDate, &copy.writeTime);
  const WCHAR* base = dest;
  for (const WCHAR* p = dest; *p; ++p)
    if (*p == '\\' || *p == '/' || (*p == ':' && p == dest + 1)) base = p + 1;
  char shown[kListedNameSize];
  ListedName(base, shown, sizeof shown);
  if (hooks->replacing(hooks, shown, &existing, &copy) == 0) return false;
  ++hooks->progress.skipped;
  return true;
}

int CopyLinkWide(const WCHAR* source, const WCHAR* dest, WorkHooks* hooks) {
  return CopyWithProgress(source, dest, COPY_FILE_COPY_SYMLINK, 0, hooks);
}

int DosCopy(const char* name, const char* targetDir, int replace) {
  return DosCopyFile(name, targetDir, replace, nullptr);
}

int DestinationWide(const char* name, const char* targetDir, WCHAR* source, WCHAR* dest) {
  if (int code = WideText(name, source, kWinPathSize)) return code;
  if (int code = WideText(targetDir, dest, kWinPathSize)) return code;
  size_t dirLength = wcslen(dest);
  const WCHAR* base = BaseName(source);
  bool separate = dirLength == 0 || (dest[dirLength - 1] != '\\' && dest[dirLength - 1] != '/');
  if (dirLength + separate + wcslen(base) + 2 >= kWinPathSize) return ERROR_FILENAME_EXCED_RANGE;
  if (separate) wcscat(dest, L"\\");
  wcscat(dest, base);
  return 0;
}

int DosCopyFile(const char* name, const char* targetDir, int replace, WorkHooks* hooks) {
  WCHAR source[kWinPathSize], dest[kWinPathSize];
  if (int code = DestinationWide(name, targetDir, source, dest)) return code;
  if (hooks && !hooks->progress.presized) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (GetFileAttributesExW(source, GetFileExInfoStandard, &data) &&
        !(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
      hooks->progress.bytesTotal = (uint64_t(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
      hooks->progress.filesTotal = 1;
    }
  }
  if (KeepExisting(hooks, source, dest)) return 0;
  int code = CopyFileWide(source, dest, replace, false, hooks);
  if (code == 0 && hooks) ++hooks->progress.filesDone;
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
