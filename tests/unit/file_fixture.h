// A viewed file for File Screen tests: the services on the memory device, a real file in a
// temporary directory, opened and read as ViewFile does, and a reference of its lines.
#pragma once
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "filescreen/view.h"

struct ViewedFile {
  explicit ViewedFile(const std::string& contents, const std::string& name = "t.txt", int rows = 25,
                      int cols = 80);
  ~ViewedFile();
  std::string path;
  std::string bytes;
};

// Holds the file mutex on a thread of its own, as a count that is still running does: what asks
// whether the count is done is told no, and nothing may wait for it meanwhile.
struct CountStillRunning {
  CountStillRunning();
  ~CountStillRunning();
  std::atomic<int> stage{0};
  std::thread holder;
};

// Line starts as the single steps reach them: 0 and every start after a line end that lies
// before the last byte (the top line never holds only the last byte).
std::vector<uint64_t> TopLineStarts(const std::string& bytes);
uint64_t ReferenceLineEnds(const std::string& bytes);
uint64_t TopOffset();  // the text top's file offset
// A file of lines with mixed lengths and line ends, from a seed.
std::string MixedLines(uint32_t seed, size_t size, const char* ends = "\r\n");

// A text of 16 MiB in lines of 40 bytes, with a CR LF split at 4 MiB and "Wombat" across
// 8 MiB and "Quokka" after 12 MiB, and the commands that pack it (format, then a shell command
// that writes `packed` from text.txt) in pieces of 4 MiB, so that the decoder's checkpoints
// fall at 4, 8 and 12 MiB.
std::string StretchedText();
struct PackCommand {
  const char* format;
  const char* command;
};
extern const PackCommand kPackCommands[4];
// Whether this build views a compressed file of format as its text: every format on POSIX; on
// Win32 gzip alone, the one whose library mingw-w64 has a package of.
bool BuildDecodes(const char* format);
// text packed by command, in a directory of its own; empty when the packing failed. Win32 has no
// shell with the tools: there the gzip command's pieces are packed by zlib, the others not at all.
std::string PackedText(const std::string& text, const PackCommand& command);
// text as one gzip member, packed by zlib at level.
std::string GzipMember(const std::string& text, int level = 6);
// Waits until the viewed compressed file's text is decoded to its end and counted, and takes
// its size: false when it was not done in a minute.
bool WaitForDecodedText();
// text packed by command and viewed as its text, decoded to its end and of the text's size:
// null, with the failure recorded, when any of that failed.
std::unique_ptr<ViewedFile> ViewedPacked(const std::string& text, const PackCommand& command);

// A match as the search shows it: its line's number from 1, its byte's index in the line.
struct Hit {
  uint64_t line, column;
  bool operator==(const Hit&) const = default;
};
void PrintTo(const Hit& h, std::ostream* os);
// Every match of pattern's exact bytes on a line that can be the top line, in file order.
std::vector<Hit> ExactHits(const std::string& bytes, const std::string& pattern);
