// A temporary directory of the test's own, made current for the test and removed afterwards.
#pragma once
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

struct W32TempDir {
  W32TempDir();
  ~W32TempDir();
  void Add(const std::string& name, const std::string& contents) const;  // "name/" makes a dir
  std::string Read(const std::string& name) const;
  std::string path;  // ends without a backslash
  char previous[MAX_PATH];
};
