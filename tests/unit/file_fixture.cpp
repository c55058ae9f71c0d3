/*
 * Writes a string to a real file and opens it through the global view state, so tests can compare
 * the screen with lines worked out from the bytes alone. The constructor sets the shared paths
 * before opening and takes the screen mutex, held until the destructor has closed the view and
 * waited for the count. The line references and the generator use only their arguments.
 */
#include "file_fixture.h"

#include <unistd.h>

#include <cstdio>
#include <fstream>

#include "filescreen/filescreen.h"
#include "layer/system.h"
#include "layer/text.h"
#include "state/state.h"
#include "svc_harness.h"

namespace {
int serial = 0;
}

ViewedFile::ViewedFile(const std::string& contents, const std::string& name, int rows, int cols)
    : bytes(contents) {
  SvcStartServices(rows, cols);
  if (!fileBuffer) fileBuffer = new uint8_t[kBufferBytes];
  path = testing::TempDir() + "vfile" + std::to_string(::getpid()) + "_" +
         std::to_string(serial++) + "_" + name;
  std::ofstream(path, std::ios::binary) << contents;
  CopyText(curPath, path.c_str());
  CopyText(pathShort, name.c_str());
  CopyText(pathDisplay, name.c_str());
  tabSize = 8;
  EnterMutex(screenMutex, kWaitForever);
  EXPECT_EQ(OpenViewedFile(), 0);
  EXPECT_EQ(ReadWindow(), 0);
}

ViewedFile::~ViewedFile() {
  CloseViewedFile();
  WaitForLineCount();
  LeaveMutex(screenMutex);
  std::remove(path.c_str());
}

std::vector<uint64_t> TopLineStarts(const std::string& b) {
  std::vector<uint64_t> starts{0};
  const uint64_t last = b.empty() ? 0 : b.size() - 1;
  for (uint64_t i = 0; i < b.size(); ++i) {
    uint64_t end = i;
    if (b[i] == '\r' && i + 1 < b.size() && b[i + 1] == '\n')
      end = i + 1;
    else if (b[i] != '\r' && b[i] != '\n')
      continue;
    // Strictly below the last offset: "a\nb" has last = 2, so the start at 2 is dropped.
    if (end + 1 < last) starts.push_back(end + 1);
    i = end;
  }
  return starts;
}

uint64_t ReferenceLineEnds(const std::string& b) {
  uint64_t n = 0;
  char prev = ' ';
  for (char c : b) {
    // An LF right after a CR adds nothing: "\r\n" counts one, "\n\r" two.
    if (c == '\r' || (c == '\n' && prev != '\r')) ++n;
    prev = c;
  }
  return n;
}

uint64_t TopOffset() {
  return OffsetOf(view.topPos);
}

std::string MixedLines(uint32_t seed, size_t size, const char* ends) {
  std::string s;
  uint32_t x = seed;
  auto next = [&] { return x = x * 1103515245u + 12345u, (x >> 16) & 0x7FFF; };
  while (s.size() < size) {
    uint32_t kind = next() % 10;
    size_t len = kind == 0 ? next() % 40000 : kind < 3 ? 0 : next() % 120;
    for (size_t i = 0; i < len && s.size() < size; ++i) s += char('a' + next() % 26);
    if (ends[0] == '*') {
      static const char* pool[] = {"\r\n", "\n", "\r", "\n\r"};
      s += pool[next() % 4];
    } else {
      s += ends;
    }
  }
  // Cuts the overshoot, so the final line end may be lost or split.
  s.resize(size);
  return s;
}
