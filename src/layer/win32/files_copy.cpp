// Copy, move, delete, directories, and entering a directory that is not a link.
#include <windows.h>

#include <atomic>
#include <cstring>

#include "layer/files.h"
#include "layer/text.h"
#include "layer/win32/win32_common.h"

namespace {
constexpr int kSameFile = ERROR_SHARING_VIOLATION;  // what CopyFileA itself reports for it
constexpr int kFileExists = ERROR_FILE_EXISTS;

// A handle that only reads the file's identity; shares everything, follows no link at the end.
HANDLE OpenForIdentity(const char* ansi) {
  return CreateFileA(ansi, FILE_READ_ATTRIBUTES,
                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                     FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

bool SameFile(const BY_HANDLE_FILE_INFORMATION& a, const BY_HANDLE_FILE_INFORMATION& b) {
  return a.dwVolumeSerialNumber == b.dwVolumeSerialNumber && a.nFileIndexHigh == b.nFileIndexHigh &&
         a.nFileIndexLow == b.nFileIndexLow;
}

// The temporary name of a copy in progress, for the way out to remove.
char pendingName[kWinPathSize];
std::atomic<bool> pendingNamed{false};

const char* BaseName(const char* path) {
  const char* base = path;
  for (const char* p = path; *p; ++p)
    if (*p == '\\' || *p == '/' || (*p == ':' && p == path + 1)) base = p + 1;
  return base;
}
}  // namespace

// The copy goes to a fresh temporary name in the target directory and replaces the destination
// only when it is whole, so a failed copy (a full disk) never destroys an earlier destination.
int DosCopy(const char* name, const char* targetDir, int replace) {
  char source[kWinPathSize], dest[kWinPathSize], dir[kWinPathSize];
  if (int code = AnsiName(name, source, sizeof source)) return code;
  if (int code = AnsiName(targetDir, dir, sizeof dir)) return code;
  size_t dirLength = strlen(dir);
  CopyText(dest, dir);
  if (dirLength == 0 || (dir[dirLength - 1] != '\\' && dir[dirLength - 1] != '/'))
    AppendText(dest, "\\");
  AppendText(dest, BaseName(source));
  if (strlen(dest) + 1 >= sizeof dest - 1) return ERROR_FILENAME_EXCED_RANGE;

  HANDLE from = OpenForIdentity(source);
  if (from == INVALID_HANDLE_VALUE) return LastCode();
  BY_HANDLE_FILE_INFORMATION fromInfo;
  BOOL known = GetFileInformationByHandle(from, &fromInfo);
  DWORD fromType = GetFileType(from);
  CloseHandle(from);
  if (!known) return LastCode();
  if (fromType != FILE_TYPE_DISK || (fromInfo.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
    return ERROR_ACCESS_DENIED;

  DWORD destAttributes = GetFileAttributesA(dest);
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

  char tempDir[kWinPathSize];
  CopyText(tempDir, dest);
  char* base = const_cast<char*>(BaseName(tempDir));
  *base = 0;
  if (!tempDir[0]) CopyText(tempDir, ".\\");
  char temp[kWinPathSize];
  // Creates the file exclusively under a name of its own.
  if (!GetTempFileNameA(tempDir, "vtx", 0, temp)) return LastCode();
  CopyText(pendingName, temp);
  pendingNamed.store(true);
  int code = 0;
  if (!CopyFileA(source, temp, FALSE)) code = LastCode();
  if (!code) {
    DWORD flags = replace ? MOVEFILE_REPLACE_EXISTING : 0;
    // A symbolic link at the destination is replaced itself, never written through.
    if (!MoveFileExA(temp, dest, flags)) {
      code = LastCode();
      if (code == ERROR_ALREADY_EXISTS) code = kFileExists;
    }
  }
  if (code) {
    SetFileAttributesA(temp, FILE_ATTRIBUTE_NORMAL);
    DeleteFileA(temp);
  }
  pendingNamed.store(false);
  return code;
}

void AbandonCopy() {
  if (!pendingNamed.exchange(false)) return;
  SetFileAttributesA(pendingName, FILE_ATTRIBUTE_NORMAL);
  DeleteFileA(pendingName);
}

int DosMove(const char* oldPath, const char* newPath) {
  char from[kWinPathSize], to[kWinPathSize];
  if (int code = AnsiName(oldPath, from, sizeof from)) return code;
  if (int code = AnsiName(newPath, to, sizeof to)) return code;
  return MoveFileA(from, to) ? 0 : LastCode();
}

// A directory link (symbolic link or junction) is removed as the link, never what it points to.
int DosDelete(const char* path) {
  char ansi[kWinPathSize];
  if (int code = AnsiName(path, ansi, sizeof ansi)) return code;
  DWORD attributes = GetFileAttributesA(ansi);
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) &&
      (attributes & FILE_ATTRIBUTE_DIRECTORY))
    return RemoveDirectoryA(ansi) ? 0 : LastCode();
  return DeleteFileA(ansi) ? 0 : LastCode();
}

int DosDeleteDir(const char* path) {
  char ansi[kWinPathSize];
  if (int code = AnsiName(path, ansi, sizeof ansi)) return code;
  return RemoveDirectoryA(ansi) ? 0 : LastCode();
}

int DosCreateDir(const char* path) {
  char ansi[kWinPathSize];
  if (int code = AnsiName(path, ansi, sizeof ansi)) return code;
  return CreateDirectoryA(ansi, nullptr) ? 0 : LastCode();
}

// The directory is held open, without delete sharing, from the check until the change: it cannot
// be renamed away and replaced by a link in between.
int DosEnterDirNoFollow(const char* name) {
  char ansi[kWinPathSize];
  if (int code = AnsiName(name, ansi, sizeof ansi)) return code;
  HANDLE dir = CreateFileA(ansi, FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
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
  else if (!SetCurrentDirectoryA(ansi))
    code = LastCode();
  CloseHandle(dir);
  return code;
}
