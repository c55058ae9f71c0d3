// Whole trees: copying a directory with everything in it, counting one, and moving an entry to
// another volume by copying it and then deleting the source. The walk lists each directory with
// FindFirstFileExW; files go through the one file copy (CopyFileExW with its progress routine).
#include <windows.h>

#include <cstring>
#include <cwchar>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "layer/files.h"
#include "layer/text.h"
#include "layer/win32/win32_common.h"

namespace {

bool Stopped(WorkHooks* hooks) {
  return hooks && hooks->poll && hooks->poll(hooks);
}

struct Listed {
  std::wstring name;
  DWORD attributes;
  uint64_t size;
};

// A directory's entries, "." and ".." left out, read whole before any is worked on. 0 or a code.
int ReadNames(const std::wstring& dir, std::vector<Listed>* names) {
  std::wstring pattern = dir + L"\\*";
  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &data, FindExSearchNameMatch,
                                 nullptr, FIND_FIRST_EX_LARGE_FETCH);
  if (find == INVALID_HANDLE_VALUE) {
    int code = LastCode();
    return code == ERROR_FILE_NOT_FOUND ? 0 : code;
  }
  do {
    if (wcscmp(data.cFileName, L".") == 0 || wcscmp(data.cFileName, L"..") == 0) continue;
    names->push_back({data.cFileName, data.dwFileAttributes,
                      (uint64_t(data.nFileSizeHigh) << 32) | data.nFileSizeLow});
  } while (FindNextFileW(find, &data));
  int code = LastCode();
  FindClose(find);
  return code == ERROR_NO_MORE_FILES ? 0 : code;
}

bool IsRealDirectory(DWORD attributes) {
  return (attributes & FILE_ATTRIBUTE_DIRECTORY) && !(attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

void CountInto(const std::wstring& dir, WorkHooks* hooks, bool* stopped) {
  std::vector<Listed> names;
  if (ReadNames(dir, &names) != 0) return;
  for (const Listed& entry : names) {
    if (*stopped || (*stopped = Stopped(hooks))) return;
    if (IsRealDirectory(entry.attributes)) {
      CountInto(dir + L"\\" + entry.name, hooks, stopped);
    } else {
      ++hooks->progress.filesTotal;
      if (!(entry.attributes & FILE_ATTRIBUTE_REPARSE_POINT))
        hooks->progress.bytesTotal += entry.size;
    }
  }
}

int Count(const std::wstring& path, WorkHooks* hooks) {
  if (!hooks || hooks->progress.presized) return 0;
  hooks->progress.counting = true;
  bool stopped = false;
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) {
    if (IsRealDirectory(data.dwFileAttributes)) {
      CountInto(path, hooks, &stopped);
    } else {
      ++hooks->progress.filesTotal;
      hooks->progress.bytesTotal += (uint64_t(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    }
  }
  hooks->progress.counting = false;
  return stopped ? kWorkStopped : 0;
}

using FileId = std::tuple<DWORD, DWORD, DWORD>;

struct TreeCopy : TreeFailures {
  WorkHooks* hooks = nullptr;
  std::map<FileId, std::wstring> linked;  // files with more names: where their first copy went
  int depth = 0;                          // directories entered below the tree's own
  bool madeTop = false;                   // the tree's own directory was made by this copy
};

bool Failed(TreeCopy* c, const std::wstring& name, int code, bool own = false) {
  char shown[kListedNameSize];
  ListedName(name.c_str(), shown, sizeof shown);
  return GoOnAfterFailure(c, c->hooks, shown, code, own && c->depth == 0);
}

bool Identity(const std::wstring& path, BY_HANDLE_FILE_INFORMATION* info) {
  HANDLE h = CreateFileW(
      path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  bool known = GetFileInformationByHandle(h, info) != 0;
  CloseHandle(h);
  return known;
}

bool Same(const BY_HANDLE_FILE_INFORMATION& a, const BY_HANDLE_FILE_INFORMATION& b) {
  return a.dwVolumeSerialNumber == b.dwVolumeSerialNumber && a.nFileIndexHigh == b.nFileIndexHigh &&
         a.nFileIndexLow == b.nFileIndexLow;
}

// A second name of a file already copied: a hard link to its copy, under a fresh name first and
// then moved over whatever had that name.
int CopyHardLink(const std::wstring& first, const std::wstring& to) {
  std::wstring temp = to + L".vtx-link";
  for (int attempt = 0; GetFileAttributesW(temp.c_str()) != INVALID_FILE_ATTRIBUTES; ++attempt)
    temp = to + L".vtx-link" + std::to_wstring(attempt);
  if (!CreateHardLinkW(temp.c_str(), first.c_str(), nullptr)) return LastCode();
  if (!MoveFileExW(temp.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING)) {
    int code = LastCode();
    DeleteFileW(temp.c_str());
    return code;
  }
  return 0;
}

void CopyDirectory(TreeCopy* c, const std::wstring& from, const std::wstring& to, DWORD attributes);

void CopyOne(TreeCopy* c, const std::wstring& from, const std::wstring& to,
             const std::wstring& name, DWORD attributes, uint64_t size) {
  if (IsRealDirectory(attributes)) {
    CopyDirectory(c, from, to, attributes);
    return;
  }
  WorkHooks* hooks = c->hooks;
  int code = 0;
  // A file or link of that name at the target is replaced as the copy of one file replaces it,
  // after the question where one is asked. (A move's target is its own from the start.)
  if (!c->strict && KeepExisting(hooks, from.c_str(), to.c_str())) return;
  if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
    // A link is made again as a link, never followed: a directory link from its template.
    if (attributes & FILE_ATTRIBUTE_DIRECTORY)
      code = CreateDirectoryExW(from.c_str(), to.c_str(), nullptr) ? 0 : LastCode();
    else
      code = CopyLinkWide(from.c_str(), to.c_str(), hooks);
  } else {
    BY_HANDLE_FILE_INFORMATION info{};
    bool known = Identity(from, &info);
    FileId id{info.dwVolumeSerialNumber, info.nFileIndexHigh, info.nFileIndexLow};
    auto found = known && info.nNumberOfLinks > 1 ? c->linked.find(id) : c->linked.end();
    if (found != c->linked.end()) {
      code = CopyHardLink(found->second, to);
      if (!code && hooks) hooks->progress.bytesDone += size;
    } else {
      code = CopyFileWide(from.c_str(), to.c_str(), 1, c->strict, hooks);
      if (!code && known && info.nNumberOfLinks > 1) c->linked[id] = to;
      // The copy's attributes are the source's, read-only included, whatever the system kept.
      if (!code)
        SetFileAttributesW(to.c_str(),
                           attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN |
                                         FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE));
    }
  }
  if (code == 0) {
    if (hooks) ++hooks->progress.filesDone;
    return;
  }
  Failed(c, name, code, true);
}

void CopyDirectory(TreeCopy* c, const std::wstring& from, const std::wstring& to,
                   DWORD attributes) {
  const std::wstring name = from.substr(from.find_last_of(L"\\/") + 1);
  bool created = false;
  DWORD existing = GetFileAttributesW(to.c_str());
  if (existing == INVALID_FILE_ATTRIBUTES) {
    if (!CreateDirectoryW(to.c_str(), nullptr)) {
      Failed(c, name, LastCode(), true);
      return;
    }
    created = true;
    if (c->depth == 0) c->madeTop = true;
  } else if (c->strict && c->depth == 0) {
    Failed(c, name, ERROR_ALREADY_EXISTS,
           true);  // a move never merges into one that came meanwhile
    return;
  } else if (!IsRealDirectory(existing)) {
    Failed(c, name, ERROR_DIRECTORY, true);  // a file or a link of that name is never merged into
    return;
  }
  std::vector<Listed> names;
  if (int code = ReadNames(from, &names)) {
    if (!Failed(c, name, code, true)) return;
  }
  ++c->depth;
  struct Up {
    int* depth;
    ~Up() { --*depth; }
  } up{&c->depth};
  for (const Listed& entry : names) {
    if (c->ended) break;
    if (Stopped(c->hooks)) {
      c->firstFailure = kWorkStopped;
      c->ended = true;
      break;
    }
    std::wstring childFrom = from + L"\\" + entry.name, childTo = to + L"\\" + entry.name;
    if (childFrom.size() >= kWinPathSize || childTo.size() >= kWinPathSize) {
      Failed(c, entry.name, ERROR_FILENAME_EXCED_RANGE);
      continue;
    }
    CopyOne(c, childFrom, childTo, entry.name, entry.attributes, entry.size);
  }
  if (!created) return;  // a directory that was there keeps its own attributes and times
  HANDLE source =
      CreateFileW(from.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  HANDLE target = CreateFileW(to.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  FILETIME made, accessed, written;
  if (source != INVALID_HANDLE_VALUE && target != INVALID_HANDLE_VALUE &&
      GetFileTime(source, &made, &accessed, &written))
    SetFileTime(target, &made, &accessed, &written);
  if (source != INVALID_HANDLE_VALUE) CloseHandle(source);
  if (target != INVALID_HANDLE_VALUE) CloseHandle(target);
  SetFileAttributesW(to.c_str(), attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN |
                                               FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE));
}

// Whether dir is the source itself or lies below it: each of dir's ancestors compared by
// identity, so that no other spelling of the source hides it.
bool InsideOf(const std::wstring& dir, const BY_HANDLE_FILE_INFORMATION& source) {
  WCHAR full[kWinPathSize];
  DWORD n = GetFullPathNameW(dir.c_str(), kWinPathSize, full, nullptr);
  if (n == 0 || n >= kWinPathSize) return false;
  std::wstring path = full;
  for (;;) {
    BY_HANDLE_FILE_INFORMATION info;
    if (Identity(path, &info) && Same(info, source)) return true;
    while (!path.empty() && (path.back() == L'\\' || path.back() == L'/')) path.pop_back();
    size_t cut = path.find_last_of(L"\\/");
    if (cut == std::wstring::npos || cut < 2) return false;
    path.resize(cut + (cut == 2 ? 1 : 0));  // "C:\" stays a root
    if (path.size() <= 3) {
      return Identity(path, &info) && Same(info, source);
    }
  }
}

// The directory part of a destination (targetDir as typed, or "." for none).
std::wstring ParentOf(const WCHAR* dest) {
  std::wstring path = dest;
  size_t cut = path.find_last_of(L"\\/");
  if (cut == std::wstring::npos) return L".";
  path.resize(cut == 2 && path[1] == L':' ? 3 : cut);
  return path.empty() ? L"\\" : path;
}

// Removes path with all it holds, links as links (never entered). Goes on past failures.
int RemoveTree(const std::wstring& path, WorkHooks* hooks = nullptr, bool* stopped = nullptr) {
  auto report = [&](int code) {
    if (hooks && hooks->failed) {
      char shown[kListedNameSize];
      ListedName(path.substr(path.find_last_of(L"\\/") + 1).c_str(), shown, sizeof shown);
      hooks->failed(hooks, shown, code);
    }
    return code;
  };
  DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return report(LastCode());
  if (attributes & FILE_ATTRIBUTE_READONLY)
    SetFileAttributesW(path.c_str(), attributes & ~DWORD(FILE_ATTRIBUTE_READONLY));
  if (!IsRealDirectory(attributes)) {
    BOOL gone = (attributes & FILE_ATTRIBUTE_DIRECTORY) ? RemoveDirectoryW(path.c_str())
                                                        : DeleteFileW(path.c_str());
    if (!gone) return report(LastCode());
    if (hooks) ++hooks->progress.filesDone;
    return 0;
  }
  std::vector<Listed> names;
  int first = ReadNames(path, &names);
  for (const Listed& entry : names) {
    if (stopped && (*stopped || (*stopped = Stopped(hooks)))) return first;
    int code = RemoveTree(path + L"\\" + entry.name, hooks, stopped);
    if (!first) first = code;
  }
  if (!RemoveDirectoryW(path.c_str())) {
    int code = LastCode();
    if (!first) first = code;
    if (code != ERROR_DIR_NOT_EMPTY) report(code);  // what stayed inside was reported already
  }
  return first;
}
}  // namespace

int DosDeleteTree(const char* name, WorkHooks* hooks) {
  WCHAR path[kWinPathSize];
  if (int code = WideText(name, path, kWinPathSize)) return code;
  bool stopped = false;
  int code = RemoveTree(path, hooks, &stopped);
  return stopped ? kWorkStopped : code;
}

int DosCountTree(const char* name, bool, WorkHooks* hooks) {
  WCHAR source[kWinPathSize];
  if (int code = WideText(name, source, kWinPathSize)) return code;
  return Count(source, hooks);
}

int DosCopyTree(const char* name, const char* targetDir, WorkHooks* hooks) {
  WCHAR source[kWinPathSize], dest[kWinPathSize];
  if (int code = DestinationWide(name, targetDir, source, dest)) return code;
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExW(source, GetFileExInfoStandard, &data)) return LastCode();
  const std::wstring parent = ParentOf(dest);
  DWORD target = GetFileAttributesW(parent.c_str());
  if (target == INVALID_FILE_ATTRIBUTES || !(target & FILE_ATTRIBUTE_DIRECTORY))
    return ERROR_PATH_NOT_FOUND;
  BY_HANDLE_FILE_INFORMATION identity, existing;
  if (IsRealDirectory(data.dwFileAttributes) && Identity(source, &identity)) {
    // Into itself or below it: refused before anything is written.
    if (InsideOf(parent, identity)) return ERROR_ACCESS_DENIED;
    if (Identity(dest, &existing) && Same(existing, identity)) return kSameFile;
  }
  if (int code = Count(source, hooks)) return code;
  TreeCopy c;
  c.hooks = hooks;
  c.strict = false;
  const std::wstring from = source;
  CopyOne(&c, from, dest, from.substr(from.find_last_of(L"\\/") + 1), data.dwFileAttributes,
          (uint64_t(data.nFileSizeHigh) << 32) | data.nFileSizeLow);
  return c.firstFailure;
}

int DosMoveAcross(const char* oldPath, const char* newPath, WorkHooks* hooks) {
  WCHAR from[kWinPathSize], to[kWinPathSize];
  if (int code = WideText(oldPath, from, kWinPathSize)) return code;
  if (int code = WideText(newPath, to, kWinPathSize)) return code;
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExW(from, GetFileExInfoStandard, &data)) return LastCode();
  DWORD existing = GetFileAttributesW(to);
  if (existing != INVALID_FILE_ATTRIBUTES)
    return (existing & FILE_ATTRIBUTE_DIRECTORY) ? ERROR_ALREADY_EXISTS : ERROR_FILE_EXISTS;
  if (int code = Count(from, hooks)) return code;

  if (!IsRealDirectory(data.dwFileAttributes)) {
    // The system's own move between volumes: copied (through the progress routine, which may
    // cancel it, the partial copy then deleted), written through, and only then deleted.
    struct Chunk {
      WorkHooks* hooks;
      uint64_t base;
    } chunk{hooks, hooks ? hooks->progress.bytesDone : 0};
    auto routine = [](LARGE_INTEGER, LARGE_INTEGER transferred, LARGE_INTEGER, LARGE_INTEGER, DWORD,
                      DWORD, HANDLE, HANDLE, LPVOID data) -> DWORD {
      auto* c = static_cast<Chunk*>(data);
      if (!c->hooks) return PROGRESS_CONTINUE;
      c->hooks->progress.bytesDone = c->base + uint64_t(transferred.QuadPart);
      return Stopped(c->hooks) ? PROGRESS_CANCEL : PROGRESS_CONTINUE;
    };
    if (MoveFileWithProgressW(from, to, routine, &chunk,
                              MOVEFILE_COPY_ALLOWED | MOVEFILE_WRITE_THROUGH)) {
      if (hooks) ++hooks->progress.filesDone;
      return 0;
    }
    int code = LastCode();
    if (hooks) hooks->progress.bytesDone = chunk.base;
    return code == ERROR_REQUEST_ABORTED ? kWorkStopped : code;
  }

  TreeCopy c;
  c.hooks = hooks;
  c.strict = true;
  const std::wstring source = from, dest = to;
  CopyDirectory(&c, source, dest, data.dwFileAttributes);
  if (c.firstFailure) {
    // Nothing was at the destination before: all that is there now is the move's own.
    // Only a directory the move made itself, never a name that came meanwhile.
    if (c.madeTop) RemoveTree(dest);
    return c.firstFailure;
  }
  return RemoveTree(source);
}
