// Searches, path information, reading files, drives, volumes, the date and the environment.
#include "layer/files.h"

#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>

#include "layer/decoded_text.h"
#include "layer/faults.h"
#include "layer/text.h"
#include "layer/win32/win32_common.h"

// Wraps Win32 file, drive and environment calls in functions that mostly report 0 or an error
// code, with paths going through WideText into a wide stack buffer first. A search runs from
// DosFindFirst through DosFindNext to CloseFind, and an open file from DosOpen through the reads
// and seeks to CloseFile. A file handle stands for either a system file or a decoded text, and the
// functions that work on it branch on its text field before they touch the system handle. Shared
// state is the process's current directory and the one pinned directory, so PinCurrentDirectory
// must succeed before ReturnToPinnedDirectory has anything to return to.
struct SearchState {
  HANDLE find;
};

struct OpenFile {
  HANDLE file;
  DecodedText* text = nullptr;  // a compressed file read as its text; file is then null
  uint64_t position = 0;        // DosRead's, for the text
};

// The tag: windows.h has a function of that name.
using OpenFileRecord = std::remove_pointer_t<FileHandle>;

// Returns null when memory runs out; the text is not released then and stays with the caller. Once
// a handle exists, CloseFile releases the text with it.
FileHandle NewDecodedHandle(DecodedText* text) {
  return new (std::nothrow) OpenFileRecord{nullptr, text, 0};
}

// Null means either no handle or a plain system file.
DecodedText* HandleText(FileHandle handle) {
  return handle ? handle->text : nullptr;
}

namespace {
void FillRecord(const WIN32_FIND_DATAW& data, FindRecord* record) {
  static_assert(sizeof record->name == kListedNameSize);
  PackFileTime(data.ftLastWriteTime, &record->writeDate, &record->writeTime);
  // Windows gives the size in two 32-bit halves. The high one is widened before the shift, or its
  // bits would be lost: high 1 and low 5 give 4294967301.
  record->size = (uint64_t(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
  record->attributes = data.dwFileAttributes & 0xFFFF;
  ListedName(data.cFileName, record->name, sizeof record->name);
  size_t length = strlen(record->name);
  // The length is kept in one byte, so a listed name of 300 bytes reports 255 while the name field
  // keeps its full text.
  record->nameLength = uint8_t(length > 255 ? 255 : length);
}

// Drives count from 1, so 3 gives "C:\". Callers check for 1 to 26 first, since nothing is checked
// here.
void RootOf(int drive, WCHAR root[4]) {
  root[0] = WCHAR('A' + drive - 1);
  root[1] = ':';
  root[2] = '\\';
  root[3] = 0;
}
}  // namespace

// On success the record already holds the first match, and DosFindNext goes on from the second. On
// failure the handle stays null and there is nothing to close.
int DosFindFirst(const char* pattern, SearchHandle* handle, FindRecord* record, uint32_t) {
  *handle = nullptr;
  WCHAR wide[kWinPathSize];
  if (int code = WideText(pattern, wide, kWinPathSize)) return code;
  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFileW(wide, &data);
  if (find == INVALID_HANDLE_VALUE) {
    int code = LastCode();
    // A pattern that matches nothing is reported as the end of a listing, while other failures,
    // such as a missing directory, keep their own code.
    return code == ERROR_FILE_NOT_FOUND ? kNoMoreFiles : code;
  }
  *handle = new (std::nothrow) SearchState{find};
  if (!*handle) {
    // Without a SearchState nobody could close the system's search later, so it is closed here.
    FindClose(find);
    return ERROR_NOT_ENOUGH_MEMORY;
  }
  FillRecord(data, record);
  return 0;
}

int DosFindNext(SearchHandle handle, FindRecord* record) {
  if (!handle) return ERROR_INVALID_HANDLE;
  WIN32_FIND_DATAW data;
  // The end of the listing also comes back as a code, with the record left as it was. The search
  // stays open until CloseFind.
  if (!FindNextFileW(handle->find, &data)) return LastCode();
  FillRecord(data, record);
  return 0;
}

int CloseFind(SearchHandle handle) {
  // Closing a search that never started is no error, so a caller may close after a failed
  // DosFindFirst.
  if (!handle) return 0;
  FindClose(handle->find);
  delete handle;
  return 0;
}

int DosQueryPathInfo(const char* path, PathInfo* info) {
  WCHAR wide[kWinPathSize];
  if (int code = WideText(path, wide, kWinPathSize)) return code;
  WIN32_FIND_DATAW data;
  // The directory entry is asked instead of the file being opened, so a file that another program
  // holds without sharing can still be described.
  HANDLE find = FindFirstFileW(wide, &data);
  if (find == INVALID_HANDLE_VALUE) return LastCode();
  FindClose(find);
  PackFileTime(data.ftLastWriteTime, &info->writeDate, &info->writeTime);
  info->size = (uint64_t(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
  info->attributes = data.dwFileAttributes;
  return 0;
}

int DosSetPathInfo(const char* path, const PathInfo* info) {
  WCHAR wide[kWinPathSize];
  if (int code = WideText(path, wide, kWinPathSize)) return code;
  // Only the bits a user may set: the directory and reparse bits are the file system's own.
  DWORD attributes = info->attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN |
                                         FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE);
  if (!SetFileAttributesW(wide, attributes ? attributes : FILE_ATTRIBUTE_NORMAL)) return LastCode();
  HANDLE file = CreateFileW(wide, GENERIC_WRITE, FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                            attributes ? attributes : FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return LastCode();
  FILETIME local, utc;
  int code = 0;
  // The packed date and time are taken as local time and turned into UTC, which is what the file
  // system stores. The chain stops at the first step that fails, so the code is that step's. The
  // two null arguments leave the creation and access times alone.
  if (!DosDateTimeToFileTime(info->writeDate, info->writeTime, &local) ||
      !LocalFileTimeToFileTime(&local, &utc) || !SetFileTime(file, nullptr, nullptr, &utc))
    code = LastCode();
  CloseHandle(file);
  return code;
}

int DosOpen(const char* path, FileHandle* handle) {
  *handle = nullptr;
  WCHAR wide[kWinPathSize];
  if (int code = WideText(path, wide, kWinPathSize)) return code;
  // Others may also rename or delete the file while it is viewed: a log rotated by rename.
  HANDLE file =
      CreateFileW(wide, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return LastCode();
  // CON, NUL, COM1 and pipes open like files; reading one would wait for a device.
  const DWORD type = GetFileType(file);
  // The type can only be asked of an open handle, so the check follows the open and has to close
  // what it refuses.
  if (type != FILE_TYPE_DISK) {
    CloseHandle(file);
    return type == FILE_TYPE_PIPE   ? kPipeNotFile
           : type == FILE_TYPE_CHAR ? kDeviceNotFile
                                    : ERROR_ACCESS_DENIED;
  }
  // Only the system handle is given; text stays null and position 0, which marks the record as a
  // plain file for the other functions.
  FileHandle opened = new (std::nothrow) OpenFileRecord{file};
  if (!opened) {
    CloseHandle(file);
    return ERROR_NOT_ENOUGH_MEMORY;
  }
  *handle = opened;
  return 0;
}

int CloseFile(FileHandle handle) {
  if (!handle) return ERROR_INVALID_HANDLE;
  // A decoded text has no system handle, so CloseHandle must not be reached for it.
  if (handle->text) {
    ReleaseDecoded(handle->text);
    delete handle;
    return 0;
  }
  // The code is taken before the delete, which could change the last error. The record is freed
  // even when the close fails, so the handle is not to be used again.
  int code = CloseHandle(handle->file) ? 0 : LastCode();
  delete handle;
  return code;
}

// Reads from the current position and moves it on. At the end of a plain file the result is 0 with
// nothing read, so callers must look at the count as well as the code.
int DosRead(FileHandle handle, void* buffer, uint32_t count, uint32_t* read) {
  *read = 0;
  if (!handle) return ERROR_INVALID_HANDLE;
  if (handle->text) {
    int code = DecodedReadAt(handle->text, handle->position, buffer, count, read);
    // Moves by what was delivered and not by what was asked, also when a code is returned with it.
    handle->position += *read;
    return code;
  }
  DWORD done = 0;
  if (!ReadFile(handle->file, buffer, count, &done, nullptr)) return LastCode();
  *read = done;
  return 0;
}

// The bytes are read: a cut file would fault in the mapping, and catching that needs structured
// exception handling, which the cross compiler does not give C++.
bool MostlyCached(FileHandle, uint64_t, uint64_t) {
  return true;
}

// Nothing is done with the hint here.
void ReadInOrder(FileHandle) {}

int MapFileBytes(FileHandle, uint64_t, uint64_t, MappedBytes* mapped) {
  *mapped = MappedBytes{};
  return 50;
}

void UnmapFileBytes(MappedBytes* mapped) {
  *mapped = MappedBytes{};
}

// The work runs directly with nothing around it to catch a fault, so the result is true whenever
// it returns.
bool RunMapped(void (*work)(void*), void* context) {
  work(context);
  return true;
}

// Reads at a given offset and goes on until count bytes are there or the file ends. A short count
// with result 0 therefore means the end of the file, not a partial read.
int DosReadAt(FileHandle handle, uint64_t offset, void* buffer, uint32_t count, uint32_t* read) {
  *read = 0;
  if (!handle) return ERROR_INVALID_HANDLE;
  // A nonzero code from the fault hook is returned in place of a read, with the count still 0.
  if (int injected = TakeReadFault(offset, count)) return injected;
  // The text's own position stays where DosRead left it, as on POSIX.
  if (handle->text) return DecodedReadAt(handle->text, offset, buffer, count, read);
  char* into = static_cast<char*>(buffer);
  while (*read < count) {
    // The handle is not opened for overlapped reads: the offset is taken and the read completes
    // before ReadFile returns.
    const uint64_t at = offset + *read;
    // The offset is split into two 32-bit halves: 4294967301 becomes OffsetHigh 1 and Offset 5.
    OVERLAPPED where{};
    where.Offset = DWORD(at);
    where.OffsetHigh = DWORD(at >> 32);
    DWORD done = 0;
    if (!ReadFile(handle->file, into + *read, count - *read, &done, &where)) {
      // With an explicit offset, the end of the file comes as an error and not as zero bytes read.
      // It ends the loop normally and keeps what was read before.
      if (GetLastError() == ERROR_HANDLE_EOF) break;
      return LastCode();
    }
    // A successful read of nothing would otherwise repeat at the same offset for ever.
    if (done == 0) break;
    *read += done;
  }
  return 0;
}

int DosQueryFileSize(FileHandle handle, uint64_t* size) {
  if (!handle) return ERROR_INVALID_HANDLE;
  if (handle->text) {
    *size = DecodedSize(handle->text);
    return 0;
  }
  LARGE_INTEGER value;
  if (!GetFileSizeEx(handle->file, &value)) return LastCode();
  *size = uint64_t(value.QuadPart);
  return 0;
}

int SameFileAsPath(FileHandle handle, const char* path, int* same) {
  *same = 0;
  // A decoded text has no system handle whose identity could be compared.
  if (!handle || handle->text) return ERROR_INVALID_HANDLE;
  WCHAR wide[kWinPathSize];
  if (int code = WideText(path, wide, kWinPathSize)) return code;
  // Access 0 is enough to ask for the identity and needs no right to read the contents. Sharing
  // everything keeps this short open from getting in the way of other programs.
  HANDLE named = CreateFileW(wide, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                             nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (named == INVALID_HANDLE_VALUE) return LastCode();
  BY_HANDLE_FILE_INFORMATION a, b;
  int code = 0;
  // A file index is unique only within its volume, so the serial number is compared along with
  // both halves of the index. This sees two names of one file as the same, and a new file under
  // the old name as another.
  if (!GetFileInformationByHandle(handle->file, &a) || !GetFileInformationByHandle(named, &b))
    code = LastCode();
  else
    *same = a.dwVolumeSerialNumber == b.dwVolumeSerialNumber &&
            a.nFileIndexHigh == b.nFileIndexHigh && a.nFileIndexLow == b.nFileIndexLow;
  CloseHandle(named);
  return code;
}

// Origin 0 moves from the start, 1 from the current position and 2 from the end. When high is
// given, it supplies the upper half of the distance and receives the upper half of the new
// position.
int DosSetFilePtr(FileHandle handle, uint32_t distance, int origin, int32_t* high) {
  if (!handle) return ERROR_INVALID_HANDLE;
  static const DWORD kMethod[3] = {FILE_BEGIN, FILE_CURRENT, FILE_END};
  if (origin < 0 || origin > 2) return ERROR_INVALID_PARAMETER;
  if (handle->text) {
    // Without a high part the distance is a signed 32-bit move, as SetFilePointer takes it.
    const int64_t move =
        high ? int64_t((uint64_t(uint32_t(*high)) << 32) | distance) : int64_t(int32_t(distance));
    const int64_t base = origin == 0   ? 0
                         : origin == 1 ? int64_t(handle->position)
                                       : int64_t(DecodedSize(handle->text));
    // Checked before anything is stored, so a refused move leaves the position alone. From
    // position 10, origin 1 and distance 0xFFFFFFFC without a high part move by -4 to 6; from
    // position 3 the same move is refused. A position past the end is accepted.
    if (base + move < 0) return ERROR_NEGATIVE_SEEK;
    handle->position = uint64_t(base + move);
    if (high) *high = int32_t(handle->position >> 32);
    return 0;
  }
  LONG upper = high ? LONG(*high) : 0;
  // 0xFFFFFFFF is both the failure value and a possible low half of a position. Only the last
  // error tells them apart, so an old one has to be cleared first.
  SetLastError(0);
  DWORD low =
      SetFilePointer(handle->file, LONG(distance), high ? &upper : nullptr, kMethod[origin]);
  if (low == INVALID_SET_FILE_POINTER && GetLastError() != NO_ERROR) return LastCode();
  if (high) *high = int32_t(upper);
  return 0;
}

// Gives the drive as 1 for A to 26 for Z, or 0 when the current directory has no drive letter, as
// on a UNC share. Bit 0 of the map is A.
int DosQueryCurrentDisk(int* drive, uint32_t* driveMap) {
  WCHAR dir[kWinPathSize];
  DWORD n = GetCurrentDirectoryW(kWinPathSize, dir);
  *drive = 0;
  // The buffer holds a path only when n is below its size. The character must be ASCII before it
  // is narrowed, or U+0143 would turn into 0x43 and pass for drive C.
  if (n >= 2 && n < kWinPathSize && dir[1] == ':' && dir[0] < 0x80) {
    char letter = UpperAscii(char(dir[0]));
    if (letter >= 'A' && letter <= 'Z') *drive = letter - 'A' + 1;
  }
  *driveMap = GetLogicalDrives();
  return 0;
}

int QueryDriveName(int index, char* out, size_t outSize) {
  uint32_t map = GetLogicalDrives();
  for (int letter = 0; letter < 26; ++letter) {
    // The index counts only drives that exist, because the left test skips a missing letter before
    // index is lowered. With A, C and D present and index 1, A lowers it to 0, B is passed over
    // and C is the answer.
    if (!(map & (1u << letter)) || index-- > 0) continue;
    const char name[3] = {char('A' + letter), ':', 0};
    CopyText(out, outSize, name);
    return 0;
  }
  return kNoMoreFiles;
}

void QueryDriveLabel(const char* drive, char* out, size_t outSize) {
  CopyText(out, outSize, drive);
}

// Goes to the root of the drive, not to a directory that was current there earlier.
int DosSetDefaultDisk(int drive) {
  if (drive < 1 || drive > 26) return ERROR_INVALID_DRIVE;
  WCHAR root[4];
  RootOf(drive, root);
  return SetCurrentDirectoryW(root) ? 0 : LastCode();
}

int DosSetCurrentDir(const char* path) {
  // The fault hook comes first, so an injected failure leaves the current directory unchanged.
  if (int injected = TakeDirectoryChangeFault(path)) return injected;
  WCHAR wide[kWinPathSize];
  if (int code = WideText(path, wide, kWinPathSize)) return code;
  return SetCurrentDirectoryW(wide) ? 0 : LastCode();
}

namespace {
// The listed directory: its path to make it current again, and its file id to know it is still
// the same directory, not another one made under its name.
WCHAR pinnedPath[kWinPathSize];
// Until this is set, the other pinned values mean nothing and ReturnToPinnedDirectory does
// nothing.
bool pinned = false;
DWORD pinnedVolume, pinnedIndexHigh, pinnedIndexLow;

// Opens the directory just long enough to read its identity. CreateFileW opens directories only
// with FILE_FLAG_BACKUP_SEMANTICS.
int DirectoryIdentity(const WCHAR* path, BY_HANDLE_FILE_INFORMATION* info) {
  HANDLE dir = CreateFileW(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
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

// Remembers the current directory by path and by identity. The globals are written only after both
// are known, so a failure keeps an earlier pin whole.
int PinCurrentDirectory() {
  WCHAR path[kWinPathSize];
  DWORD n = GetCurrentDirectoryW(kWinPathSize, path);
  if (n == 0) return LastCode();
  if (n >= kWinPathSize) return ERROR_FILENAME_EXCED_RANGE;
  BY_HANDLE_FILE_INFORMATION info;
  if (int code = DirectoryIdentity(L".", &info)) return code;
  // n does not count the terminating null, hence one character more.
  memcpy(pinnedPath, path, (n + 1) * sizeof(WCHAR));
  pinnedVolume = info.dwVolumeSerialNumber;
  pinnedIndexHigh = info.nFileIndexHigh;
  pinnedIndexLow = info.nFileIndexLow;
  pinned = true;
  return 0;
}

// Compares the current directory by identity first, so nothing is changed when the process is
// still there, even if the directory was renamed meanwhile.
int ReturnToPinnedDirectory() {
  if (!pinned) return 0;
  BY_HANDLE_FILE_INFORMATION info;
  if (DirectoryIdentity(L".", &info) == 0 && IsPinned(info)) return 0;
  if (!SetCurrentDirectoryW(pinnedPath)) return LastCode();
  if (int code = DirectoryIdentity(L".", &info)) return code;
  // The path may now lead to a different directory made under the old name. That is reported as a
  // missing path, though the process has already moved into it.
  return IsPinned(info) ? 0 : ERROR_PATH_NOT_FOUND;
}

// The 32-bit cluster counts of GetDiskFreeSpaceW stop at 2 GiB on some systems; the totals come
// from the 64-bit call when it answers. Drive 0 (a current directory without a drive letter, a
// UNC share) asks about the root of the current directory.
int QueryDiskSpace(int drive, DiskSpace* space) {
  WCHAR root[4];
  const WCHAR* rootPath = nullptr;
  if (drive != 0) {
    if (drive < 1 || drive > 26) return ERROR_INVALID_DRIVE;
    RootOf(drive, root);
    rootPath = root;
  }
  DWORD sectorsPerCluster, bytesPerSector, freeClusters, totalClusters;
  // A null root asks about the current directory's root. This call must succeed even where the
  // 64-bit totals replace its counts, since the cluster size comes from it.
  if (!GetDiskFreeSpaceW(rootPath, &sectorsPerCluster, &bytesPerSector, &freeClusters,
                         &totalClusters))
    return LastCode();
  space->sectorsPerCluster = sectorsPerCluster;
  space->bytesPerSector = uint16_t(bytesPerSector);
  space->totalClusters = totalClusters;
  space->freeClusters = freeClusters;
  ULARGE_INTEGER available, total, totalFree;
  uint64_t cluster = uint64_t(sectorsPerCluster) * bytesPerSector;
  // A cluster size of zero would divide by zero below, so the 32-bit counts stay then. With 8
  // sectors of 512 bytes a cluster is 4096 bytes, and 1 TiB comes to 268435456 clusters.
  if (cluster && GetDiskFreeSpaceExW(rootPath, &available, &total, &totalFree)) {
    space->totalClusters = total.QuadPart / cluster;
    // Uses the space available to the calling user, which a quota can make smaller than the
    // volume's total free space.
    space->freeClusters = available.QuadPart / cluster;
  }
  return 0;
}

int QueryFileSystem(const char* drive, FileSystemInfo* info) {
  if (!drive || !drive[0]) return ERROR_INVALID_DRIVE;
  // Only the first character of drive counts, so "c:" and "C:\dir" both ask about "C:\".
  WCHAR root[4] = {WCHAR(UpperAscii(drive[0])), ':', '\\', 0};
  WCHAR name[MAX_PATH + 1] = L"";
  if (!GetVolumeInformationW(root, nullptr, 0, nullptr, nullptr, nullptr, name, MAX_PATH + 1))
    return LastCode();
  info->deviceNameLength = 0;
  // Two null-terminated names lie one after the other in names: an empty device name, then the
  // file system's from the second byte on. That is why the space and the length below are taken
  // from names + 1.
  info->names[0] = 0;
  ProgramText(name, info->names + 1, sizeof info->names - 1);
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
  // Years count from 1900, so 2024 is stored as 124.
  now->year = uint16_t(local.wYear - 1900);
  now->timeZone = 0;
  now->weekday = uint8_t(local.wDayOfWeek);
  return 0;
}

// Links are listed by their attribute alone here.
int ReadLinkTarget(const char*, char* out, size_t outSize) {
  if (outSize) out[0] = 0;
  return 50;
}

int FullPathName(const char* path, char* out, size_t outSize) {
  WCHAR wide[kWinPathSize];
  if (int code = WideText(path, wide, kWinPathSize)) return code;
  WCHAR full[kWinPathSize];
  DWORD n = GetFullPathNameW(wide, kWinPathSize, full, nullptr);
  if (n == 0) return LastCode();
  // GetFullPathNameW returns the needed size when the buffer is too small. A ProgramText result
  // that reaches outSize is likewise treated as a path that did not fit.
  if (n >= kWinPathSize || ProgramText(full, out, outSize) >= outSize)
    return ERROR_FILENAME_EXCED_RANGE;
  return 0;
}

// Returns 0 when the variable was read and 1 otherwise, not a system code. The output is emptied
// first, so it holds an empty string after a failure.
int GetEnvironment(const char* name, char* out, size_t outSize) {
  if (outSize) out[0] = 0;
  WCHAR wideName[256];
  if (WideText(name, wideName, 256)) return 1;
  // Small on the stack (threads run on 32 KB stacks); a longer value is fetched on the heap.
  WCHAR small[512];
  WCHAR* value = small;
  DWORD n = GetEnvironmentVariableW(wideName, value, 512);
  if (n == 0 && GetLastError() == ERROR_ENVVAR_NOT_FOUND) return 1;
  // When the value does not fit, n is the size it needs, terminating null included; otherwise it
  // is the length without it.
  if (n >= 512) {
    value = static_cast<WCHAR*>(malloc((n + 1) * sizeof(WCHAR)));
    if (!value) return 1;
    DWORD again = GetEnvironmentVariableW(wideName, value, n + 1);
    // The variable can change between the two calls. If it is gone or has outgrown the new buffer,
    // the call gives up and does not try again.
    if (again == 0 || again > n) {
      free(value);
      return 1;
    }
    n = again;
  }
  value[n] = 0;
  ProgramText(value, out, outSize);
  if (value != small) free(value);
  return 0;
}
