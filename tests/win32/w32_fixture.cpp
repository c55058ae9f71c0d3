/*
 * Sets up a scratch directory on disk and clears it away. The constructor remembers the current
 * directory and moves into the new one; the destructor moves back, then deletes the tree. Add and
 * Read build full paths from path, so they still reach the directory after a test has moved
 * elsewhere. Failed system calls are not reported.
 */
#include "w32_fixture.h"

namespace {
void RemoveTree(const std::wstring& dir) {
  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFileW((dir + L"\\*").c_str(), &data);
  if (find != INVALID_HANDLE_VALUE) {
    do {
      std::wstring name = data.cFileName;
      if (name == L"." || name == L"..") continue;
      std::wstring full = dir + L"\\" + name;
      // Windows does not delete a read-only file, so the attributes are reset first; data still
      // holds the old ones for the checks below.
      SetFileAttributesW(full.c_str(), FILE_ATTRIBUTE_NORMAL);
      // A link to a directory is removed without descending, so its target keeps its contents.
      if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
          !(data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
        RemoveTree(full);
      else if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        RemoveDirectoryW(full.c_str());
      else
        DeleteFileW(full.c_str());
    } while (FindNextFileW(find, &data));
    FindClose(find);
  }
  RemoveDirectoryW(dir.c_str());
}
}  // namespace

std::wstring Wide(const std::string& utf8) {
  // The explicit length leaves out a terminating zero: the bytes E6 97 A5 give n = 1.
  int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), nullptr, 0);
  std::wstring wide(size_t(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), wide.data(), n);
  return wide;
}

W32TempDir::W32TempDir() {
  GetCurrentDirectoryA(sizeof previous, previous);
  char base[MAX_PATH];
  GetTempPathA(sizeof base, base);
  static int serial = 0;
  // The process id separates parallel runs, the counter the directories within one run.
  path = std::string(base) + "w32t" + std::to_string(GetCurrentProcessId()) + "_" +
         std::to_string(++serial);
  CreateDirectoryA(path.c_str(), nullptr);
  SetCurrentDirectoryA(path.c_str());
}

W32TempDir::~W32TempDir() {
  // Windows refuses to remove a directory that is still current.
  SetCurrentDirectoryA(previous);
  RemoveTree(Wide(path));
}

void W32TempDir::Add(const std::string& name, const std::string& contents) const {
  std::wstring full = Wide(path + "\\" + name);
  if (!name.empty() && name.back() == '/') {
    // "SUB/" is created as "SUB"; its parent must exist already.
    full.pop_back();
    CreateDirectoryW(full.c_str(), nullptr);
    return;
  }
  HANDLE file = CreateFileW(full.c_str(), GENERIC_WRITE,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  DWORD written = 0;
  WriteFile(file, contents.data(), DWORD(contents.size()), &written, nullptr);
  CloseHandle(file);
}

std::string W32TempDir::Read(const std::string& name) const {
  HANDLE file = CreateFileW(Wide(path + "\\" + name).c_str(), GENERIC_READ,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return "";
  std::string text;
  char buffer[4096];
  DWORD n = 0;
  while (ReadFile(file, buffer, sizeof buffer, &n, nullptr) && n > 0) text.append(buffer, n);
  CloseHandle(file);
  return text;
}
