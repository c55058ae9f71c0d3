// A temporary directory of the test's own, made current for the test and removed afterwards.
#pragma once
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

// A UTF-8 text as the wide text of the W calls.
std::wstring Wide(const std::string& utf8);

// Names are UTF-8, made and read through the wide calls.
struct W32TempDir {
  W32TempDir();
  ~W32TempDir();
  void Add(const std::string& name, const std::string& contents) const;  // "name/" makes a dir
  std::string Read(const std::string& name) const;  // "" when it cannot be read
  std::string path;                                 // ends without a backslash
  char previous[MAX_PATH];
};
