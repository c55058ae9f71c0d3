// A viewed file for File Screen tests: the services on the memory device, a real file in a
// temporary directory, opened and read as ViewFile does, and a reference of its lines.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "filescreen/view.h"

struct ViewedFile {
  explicit ViewedFile(const std::string& contents, const std::string& name = "t.txt", int rows = 25,
                      int cols = 80);
  ~ViewedFile();
  std::string path;
  std::string bytes;
};

// Line starts as the single steps reach them: 0 and every start after a line end that lies
// before the last byte (the top line never holds only the last byte).
std::vector<uint64_t> TopLineStarts(const std::string& bytes);
uint64_t ReferenceLineEnds(const std::string& bytes);
uint64_t TopOffset();  // the text top's file offset
// A file of lines with mixed lengths and line ends, from a seed.
std::string MixedLines(uint32_t seed, size_t size, const char* ends = "\r\n");
