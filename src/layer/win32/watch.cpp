// File watches on Win32: a thread looks at the file under its name every 0.2 s (size, last
// write, identity) and sleeps in between. Directory change notifications would be cheaper, but
// NTFS updates a file's directory entry only lazily while a writer keeps it open.
#include "layer/watch.h"

#include <windows.h>

#include <cstring>
#include <new>

#include "layer/system.h"
#include "layer/text.h"
#include "layer/win32/win32_common.h"

namespace {
constexpr DWORD kPollMillis = 200;

struct Seen {
  bool exists = false;
  BY_HANDLE_FILE_INFORMATION info{};
  bool operator==(const Seen& o) const {
    if (exists != o.exists) return false;
    if (!exists) return true;
    return info.nFileSizeHigh == o.info.nFileSizeHigh && info.nFileSizeLow == o.info.nFileSizeLow &&
           info.nFileIndexHigh == o.info.nFileIndexHigh &&
           info.nFileIndexLow == o.info.nFileIndexLow &&
           info.dwVolumeSerialNumber == o.info.dwVolumeSerialNumber &&
           CompareFileTime(&info.ftLastWriteTime, &o.info.ftLastWriteTime) == 0;
  }
};

Seen Look(const WCHAR* path) {
  Seen seen;
  HANDLE file = CreateFileW(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return seen;
  seen.exists = GetFileInformationByHandle(file, &seen.info) != 0;
  CloseHandle(file);
  return seen;
}

}  // namespace

struct FileWatch {
  WCHAR path[kWinPathSize];
  void (*changed)() = nullptr;
  HANDLE stop = nullptr, thread = nullptr;
  Seen seen;  // what the last look found
};

namespace {
DWORD WINAPI Run(LPVOID raw) {
  FileWatch* w = static_cast<FileWatch*>(raw);
  while (WaitForSingleObject(w->stop, kPollMillis) == WAIT_TIMEOUT) {
    Seen now = Look(w->path);
    if (!(now == w->seen)) w->changed();
    w->seen = now;
  }
  return 0;
}
}  // namespace

int StartFileWatch(const char* path, void (*changed)(), WatchHandle* handle) {
  *handle = nullptr;
  FileWatch* w = new (std::nothrow) FileWatch;
  if (!w) return ERROR_NOT_ENOUGH_MEMORY;
  w->changed = changed;
  if (int code = WideText(path, w->path, kWinPathSize)) {
    delete w;
    return code;
  }
  w->seen = Look(w->path);  // a change from here on is seen, however late the thread starts
  w->stop = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  if (w->stop) w->thread = CreateThread(nullptr, kThreadStack, Run, w, 0, nullptr);
  if (!w->thread) {
    int code = LastCode();
    if (w->stop) CloseHandle(w->stop);
    delete w;
    return code;
  }
  *handle = w;
  return 0;
}

int StopFileWatch(WatchHandle w) {
  if (!w) return 0;
  SetEvent(w->stop);
  WaitForSingleObject(w->thread, INFINITE);
  CloseHandle(w->thread);
  CloseHandle(w->stop);
  delete w;
  return 0;
}
