// Searches, path information, reading files, drives, volumes, the date and the environment.
#include "layer/files.h"

#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>

#include "layer/faults.h"
#include "layer/text.h"
#include "layer/win32/win32_common.h"

struct SearchState {
  HANDLE find;
};

struct OpenFile {
  HANDLE file;
};

namespace {
void FillRecord(const WIN32_FIND_DATAA& data, FindRecord* record) {
  PackFileTime(data.ftLastWriteTime, &record->writeDate, &record->writeTime);
  record->size = (uint64_t(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
  record->attributes = data.dwFileAttributes & 0xFFFF;
  OemName(data.cFileName, record->name, sizeof record->name);
  size_t length = strlen(record->name);
  record->nameLength = uint8_t(length > 255 ? 255 : length);
}

void RootOf(int drive, char root[4]) {
  root[0] = char('A' + drive - 1);
  root[1] = ':';
  root[2] = '\\';
  root[3] = 0;
}
}  // namespace

int DosFindFirst(const char* pattern, SearchHandle* handle, FindRecord* record, uint32_t) {
  *handle = nullptr;
  char ansi[kWinPathSize];
  if (int code = AnsiName(pattern, ansi, sizeof ansi)) return code;
  WIN32_FIND_DATAA data;
  HANDLE find = FindFirstFileA(ansi, &data);
  if (find == INVALID_HANDLE_VALUE) {
    int code = LastCode();
    return code == ERROR_FILE_NOT_FOUND ? kNoMoreFiles : code;
  }
  *handle = new (std::nothrow) SearchState{find};
  if (!*handle) {
    FindClose(find);
    return ERROR_NOT_ENOUGH_MEMORY;
  }
  FillRecord(data, record);
  return 0;
}

int DosFindNext(SearchHandle handle, FindRecord* record) {
  if (!handle) return ERROR_INVALID_HANDLE;
  WIN32_FIND_DATAA data;
  if (!FindNextFileA(handle->find, &data)) return LastCode();
  FillRecord(data, record);
  return 0;
}

int CloseFind(SearchHandle handle) {
  if (!handle) return 0;
  FindClose(handle->find);
  delete handle;
  return 0;
}

int DosQueryPathInfo(const char* path, PathInfo* info) {
  char ansi[kWinPathSize];
  if (int code = AnsiName(path, ansi, sizeof ansi)) return code;
  WIN32_FIND_DATAA data;
  HANDLE find = FindFirstFileA(ansi, &data);
  if (find == INVALID_HANDLE_VALUE) return LastCode();
  FindClose(find);
  PackFileTime(data.ftLastWriteTime, &info->writeDate, &info->writeTime);
  info->size = (uint64_t(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
  info->attributes = data.dwFileAttributes;
  return 0;
}

int DosSetPathInfo(const char* path, const PathInfo* info) {
  char ansi[kWinPathSize];
  if (int code = AnsiName(path, ansi, sizeof ansi)) return code;
  // Only the bits a user may set: the directory and reparse bits are the file system's own.
  DWORD attributes = info->attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN |
                                         FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE);
  if (!SetFileAttributesA(ansi, attributes ? attributes : FILE_ATTRIBUTE_NORMAL)) return LastCode();
  HANDLE file = CreateFileA(ansi, GENERIC_WRITE, FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                            attributes ? attributes : FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return LastCode();
  FILETIME local, utc;
  int code = 0;
  if (!DosDateTimeToFileTime(info->writeDate, info->writeTime, &local) ||
      !LocalFileTimeToFileTime(&local, &utc) || !SetFileTime(file, nullptr, nullptr, &utc))
    code = LastCode();
  CloseHandle(file);
  return code;
}

int DosOpen(const char* path, FileHandle* handle) {
  *handle = nullptr;
  char ansi[kWinPathSize];
  if (int code = AnsiName(path, ansi, sizeof ansi)) return code;
  // Others may also rename or delete the file while it is viewed: a log rotated by rename.
  HANDLE file =
      CreateFileA(ansi, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return LastCode();
  // CON, NUL, COM1 and pipes open like files; reading one would wait for a device.
  if (GetFileType(file) != FILE_TYPE_DISK) {
    CloseHandle(file);
    return ERROR_ACCESS_DENIED;
  }
  // The tag: windows.h has a function of that name.
  FileHandle opened = new (std::nothrow) std::remove_pointer_t<FileHandle>;
  if (!opened) {
    CloseHandle(file);
    return ERROR_NOT_ENOUGH_MEMORY;
  }
  opened->file = file;
  *handle = opened;
  return 0;
}

int CloseFile(FileHandle handle) {
  if (!handle) return ERROR_INVALID_HANDLE;
  int code = CloseHandle(handle->file) ? 0 : LastCode();
  delete handle;
  return code;
}

int DosRead(FileHandle handle, void* buffer, uint32_t count, uint32_t* read) {
  *read = 0;
  if (!handle) return ERROR_INVALID_HANDLE;
  DWORD done = 0;
  if (!ReadFile(handle->file, buffer, count, &done, nullptr)) return LastCode();
  *read = done;
  return 0;
}

int DosReadAt(FileHandle handle, uint64_t offset, void* buffer, uint32_t count, uint32_t* read) {
  *read = 0;
  if (!handle) return ERROR_INVALID_HANDLE;
  if (int injected = TakeReadFault(offset, count)) return injected;
  char* into = static_cast<char*>(buffer);
  while (*read < count) {
    // The handle is not opened for overlapped reads: the offset is taken and the read completes
    // before ReadFile returns.
    const uint64_t at = offset + *read;
    OVERLAPPED where{};
    where.Offset = DWORD(at);
    where.OffsetHigh = DWORD(at >> 32);
    DWORD done = 0;
    if (!ReadFile(handle->file, into + *read, count - *read, &done, &where)) {
      if (GetLastError() == ERROR_HANDLE_EOF) break;
      return LastCode();
    }
    if (done == 0) break;
    *read += done;
  }
  return 0;
}

int DosQueryFileSize(FileHandle handle, uint64_t* size) {
  if (!handle) return ERROR_INVALID_HANDLE;
  LARGE_INTEGER value;
  if (!GetFileSizeEx(handle->file, &value)) return LastCode();
  *size = uint64_t(value.QuadPart);
  return 0;
}

int SameFileAsPath(FileHandle handle, const char* path, int* same) {
  *same = 0;
  if (!handle) return ERROR_INVALID_HANDLE;
  char ansi[kWinPathSize];
  if (int code = AnsiName(path, ansi, sizeof ansi)) return code;
  HANDLE named = CreateFileA(ansi, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                             nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (named == INVALID_HANDLE_VALUE) return LastCode();
  BY_HANDLE_FILE_INFORMATION a, b;
  int code = 0;
  if (!GetFileInformationByHandle(handle->file, &a) || !GetFileInformationByHandle(named, &b))
    code = LastCode();
  else
    *same = a.dwVolumeSerialNumber == b.dwVolumeSerialNumber &&
            a.nFileIndexHigh == b.nFileIndexHigh && a.nFileIndexLow == b.nFileIndexLow;
  CloseHandle(named);
  return code;
}

int DosSetFilePtr(FileHandle handle, uint32_t distance, int origin, int32_t* high) {
  if (!handle) return ERROR_INVALID_HANDLE;
  static const DWORD kMethod[3] = {FILE_BEGIN, FILE_CURRENT, FILE_END};
  if (origin < 0 || origin > 2) return ERROR_INVALID_PARAMETER;
  LONG upper = high ? LONG(*high) : 0;
  SetLastError(0);
  DWORD low =
      SetFilePointer(handle->file, LONG(distance), high ? &upper : nullptr, kMethod[origin]);
  if (low == INVALID_SET_FILE_POINTER && GetLastError() != NO_ERROR) return LastCode();
  if (high) *high = int32_t(upper);
  return 0;
}

int DosQueryCurrentDisk(int* drive, uint32_t* driveMap) {
  char dir[kWinPathSize];
  DWORD n = GetCurrentDirectoryA(sizeof dir, dir);
  *drive = 0;
  if (n >= 2 && n < sizeof dir && dir[1] == ':') {
    char letter = UpperAscii(dir[0]);
    if (letter >= 'A' && letter <= 'Z') *drive = letter - 'A' + 1;
  }
  *driveMap = GetLogicalDrives();
  return 0;
}

int DosSetDefaultDisk(int drive) {
  if (drive < 1 || drive > 26) return ERROR_INVALID_DRIVE;
  char root[4];
  RootOf(drive, root);
  return SetCurrentDirectoryA(root) ? 0 : LastCode();
}

int DosSetCurrentDir(const char* path) {
  if (int injected = TakeDirectoryChangeFault(path)) return injected;
  char ansi[kWinPathSize];
  if (int code = AnsiName(path, ansi, sizeof ansi)) return code;
  return SetCurrentDirectoryA(ansi) ? 0 : LastCode();
}

namespace {
// The listed directory: its path to make it current again, and its file id to know it is still
// the same directory, not another one made under its name.
char pinnedPath[kWinPathSize];
bool pinned = false;
DWORD pinnedVolume, pinnedIndexHigh, pinnedIndexLow;

int DirectoryIdentity(const char* ansiPath, BY_HANDLE_FILE_INFORMATION* info) {
  HANDLE dir = CreateFileA(ansiPath, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (dir == INVALID_HANDLE_VALUE) return LastCode();
  int code = GetFileInformationByHandle(dir, info) ? 0 : LastCode();
  CloseHandle(dir);
  return code;
}

bool IsPinned(const BY_HANDLE_FILE_INFORMATION& info) {
  return info.dwVolumeSerialNumber == pinnedVolume && info.nFileIndexHigh == pinnedIndexHigh &&
         info.nFileIndexLow == pinnedIndexLow;
}
}  // namespace

int PinCurrentDirectory() {
  char path[kWinPathSize];
  DWORD n = GetCurrentDirectoryA(sizeof path, path);
  if (n == 0) return LastCode();
  if (n >= sizeof path) return ERROR_FILENAME_EXCED_RANGE;
  BY_HANDLE_FILE_INFORMATION info;
  if (int code = DirectoryIdentity(".", &info)) return code;
  memcpy(pinnedPath, path, n + 1);
  pinnedVolume = info.dwVolumeSerialNumber;
  pinnedIndexHigh = info.nFileIndexHigh;
  pinnedIndexLow = info.nFileIndexLow;
  pinned = true;
  return 0;
}

int ReturnToPinnedDirectory() {
  if (!pinned) return 0;
  BY_HANDLE_FILE_INFORMATION info;
  if (DirectoryIdentity(".", &info) == 0 && IsPinned(info)) return 0;
  if (!SetCurrentDirectoryA(pinnedPath)) return LastCode();
  if (int code = DirectoryIdentity(".", &info)) return code;
  return IsPinned(info) ? 0 : ERROR_PATH_NOT_FOUND;
}

// The 32-bit cluster counts of GetDiskFreeSpaceA stop at 2 GiB on some systems; the totals come
// from the 64-bit call when it answers. Drive 0 (a current directory without a drive letter, a
// UNC share) asks about the root of the current directory.
int QueryDiskSpace(int drive, DiskSpace* space) {
  char root[4];
  const char* rootPath = nullptr;
  if (drive != 0) {
    if (drive < 1 || drive > 26) return ERROR_INVALID_DRIVE;
    RootOf(drive, root);
    rootPath = root;
  }
  DWORD sectorsPerCluster, bytesPerSector, freeClusters, totalClusters;
  if (!GetDiskFreeSpaceA(rootPath, &sectorsPerCluster, &bytesPerSector, &freeClusters,
                         &totalClusters))
    return LastCode();
  space->sectorsPerCluster = sectorsPerCluster;
  space->bytesPerSector = uint16_t(bytesPerSector);
  space->totalClusters = totalClusters;
  space->freeClusters = freeClusters;
  ULARGE_INTEGER available, total, totalFree;
  uint64_t cluster = uint64_t(sectorsPerCluster) * bytesPerSector;
  if (cluster && GetDiskFreeSpaceExA(rootPath, &available, &total, &totalFree)) {
    space->totalClusters = total.QuadPart / cluster;
    space->freeClusters = available.QuadPart / cluster;
  }
  return 0;
}

int QueryFileSystem(const char* drive, FileSystemInfo* info) {
  if (!drive || !drive[0]) return ERROR_INVALID_DRIVE;
  char root[4] = {UpperAscii(drive[0]), ':', '\\', 0};
  char name[21] = "";
  if (!GetVolumeInformationA(root, nullptr, 0, nullptr, nullptr, nullptr, name, sizeof name))
    return LastCode();
  info->deviceNameLength = 0;
  info->names[0] = 0;
  CopyText(info->names + 1, sizeof info->names - 1, name);
  info->fileSystemNameLength = uint16_t(strlen(info->names + 1));
  return 0;
}

int GetDateTime(DateTime* now) {
  SYSTEMTIME local;
  GetLocalTime(&local);
  now->hours = uint8_t(local.wHour);
  now->minutes = uint8_t(local.wMinute);
  now->seconds = uint8_t(local.wSecond);
  now->hundredths = uint8_t(local.wMilliseconds & 0xFF);
  now->day = uint8_t(local.wDay);
  now->month = uint8_t(local.wMonth);
  now->year = uint16_t(local.wYear - 1900);
  now->timeZone = 0;
  now->weekday = uint8_t(local.wDayOfWeek);
  return 0;
}

int FullPathName(const char* path, char* out, size_t outSize) {
  char ansi[kWinPathSize];
  if (int code = AnsiName(path, ansi, sizeof ansi)) return code;
  char full[kWinPathSize];
  DWORD n = GetFullPathNameA(ansi, sizeof full, full, nullptr);
  if (n == 0) return LastCode();
  if (n >= sizeof full || n + 1 > outSize) return ERROR_FILENAME_EXCED_RANGE;
  OemName(full, out, outSize);
  return 0;
}

int GetEnvironment(const char* name, char* out, size_t outSize) {
  if (outSize) out[0] = 0;
  // Small on the stack (threads run on 32 KB stacks); a longer value is fetched on the heap.
  char small[1024];
  char* value = small;
  DWORD n = GetEnvironmentVariableA(name, value, sizeof small);
  if (n == 0 && GetLastError() == ERROR_ENVVAR_NOT_FOUND) return 1;
  if (n >= sizeof small) {
    value = static_cast<char*>(malloc(n + 1));
    if (!value) return 1;
    DWORD again = GetEnvironmentVariableA(name, value, n + 1);
    if (again == 0 || again > n) {
      free(value);
      return 1;
    }
    n = again;
  }
  value[n] = 0;
  OemName(value, out, outSize);
  if (value != small) free(value);
  return 0;
}
