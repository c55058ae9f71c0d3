#include "w32_fixture.h"

#include <fstream>
#include <sstream>

namespace {
void RemoveTree(const std::string& dir) {
  WIN32_FIND_DATAA data;
  HANDLE find = FindFirstFileA((dir + "\\*").c_str(), &data);
  if (find != INVALID_HANDLE_VALUE) {
    do {
      std::string name = data.cFileName;
      if (name == "." || name == "..") continue;
      std::string full = dir + "\\" + name;
      SetFileAttributesA(full.c_str(), FILE_ATTRIBUTE_NORMAL);
      if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
          !(data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
        RemoveTree(full);
      else if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        RemoveDirectoryA(full.c_str());
      else
        DeleteFileA(full.c_str());
    } while (FindNextFileA(find, &data));
    FindClose(find);
  }
  RemoveDirectoryA(dir.c_str());
}
}  // namespace

W32TempDir::W32TempDir() {
  GetCurrentDirectoryA(sizeof previous, previous);
  char base[MAX_PATH];
  GetTempPathA(sizeof base, base);
  static int serial = 0;
  path = std::string(base) + "w32t" + std::to_string(GetCurrentProcessId()) + "_" +
         std::to_string(++serial);
  CreateDirectoryA(path.c_str(), nullptr);
  SetCurrentDirectoryA(path.c_str());
}

W32TempDir::~W32TempDir() {
  SetCurrentDirectoryA(previous);
  RemoveTree(path);
}

void W32TempDir::Add(const std::string& name, const std::string& contents) const {
  std::string full = path + "\\" + name;
  if (!name.empty() && name.back() == '/') {
    full.pop_back();
    CreateDirectoryA(full.c_str(), nullptr);
    return;
  }
  std::ofstream out(full, std::ios::binary);
  out << contents;
}

std::string W32TempDir::Read(const std::string& name) const {
  std::ifstream in(path + "\\" + name, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}
