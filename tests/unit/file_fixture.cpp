/*
 * Puts a real temporary file on the viewer's global state and computes, by plain byte walks, the
 * answers the viewer is compared with. A viewed file holds the screen mutex from construction to
 * destruction, so the global view is meaningful only while that object lives. Seeded or stretched
 * texts can be packed, viewed and waited on until decoding and line counting have ended; size and
 * line count are final only after that wait.
 */
#include "file_fixture.h"

#include <unistd.h>
#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include "filescreen/filescreen.h"
#include "layer/decoded.h"
#include "layer/system.h"
#include "layer/text.h"
#include "state/state.h"
#include "svc_harness.h"

namespace {
// Shared by viewed files and packing directories; together with the process id it keeps their
// temporary names apart.
int serial = 0;
}

ViewedFile::ViewedFile(const std::string& contents, const std::string& name, int rows, int cols)
    : bytes(contents) {
  SvcStartServices(rows, cols);
  // Allocated by the first fixture that finds it null, then reused by later ones.
  if (!fileBuffer) fileBuffer = new uint8_t[kBufferBytes];
  path = testing::TempDir() + "vfile" + std::to_string(::getpid()) + "_" +
         std::to_string(serial++) + "_" + name;
  // The unnamed stream closes at the end of this statement, so the contents are written out before
  // the file is opened below.
  std::ofstream(path, std::ios::binary) << contents;
  CopyText(curPath, path.c_str());
  CopyText(pathShort, name.c_str());
  CopyText(pathDisplay, name.c_str());
  tabSize = 8;
  EnterMutex(screenMutex, kWaitForever);
  // EXPECT lets construction finish after a failure, so the destructor still runs and releases the
  // mutex.
  EXPECT_EQ(OpenViewedFile(), 0);
  EXPECT_EQ(ReadWindow(), 0);
  // As the File Screen takes its first window: a text still being decoded has not ended.
  inputEndTaken = !GrowingView();
}

ViewedFile::~ViewedFile() {
  CloseViewedFile();
  WaitForLineCount();
  LeaveMutex(screenMutex);
  std::remove(path.c_str());
}

// stage goes from 0 to 1 once the mutex is held, and to 2 when it may be released. The constructor
// returns only at 1, and the same thread both takes and leaves the mutex.
CountStillRunning::CountStillRunning() {
  holder = std::thread([this] {
    EnterMutex(fileMutex, kWaitForever);
    stage = 1;
    while (stage.load() != 2) std::this_thread::yield();
    LeaveMutex(fileMutex);
  });
  while (stage.load() != 1) std::this_thread::yield();
}

CountStillRunning::~CountStillRunning() {
  stage = 2;
  holder.join();
}

std::vector<uint64_t> TopLineStarts(const std::string& b) {
  std::vector<uint64_t> starts{0};
  // The guard keeps an empty file from wrapping size - 1; its result is just {0}.
  const uint64_t last = b.empty() ? 0 : b.size() - 1;
  for (uint64_t i = 0; i < b.size(); ++i) {
    uint64_t end = i;
    if (b[i] == '\r' && i + 1 < b.size() && b[i + 1] == '\n')
      end = i + 1;
    else if (b[i] != '\r' && b[i] != '\n')
      continue;
    // For "a\nb\nc", last is 4: the start at 2 is kept, the one at 4 is not.
    if (end + 1 < last) starts.push_back(end + 1);
    // Steps over the LF of a CR LF, which would otherwise count as a second line end.
    i = end;
  }
  return starts;
}

uint64_t ReferenceLineEnds(const std::string& b) {
  uint64_t n = 0;
  char prev = ' ';
  for (char c : b) {
    // A CR counts at once and an LF only when no CR precedes it: CR LF gives 1, LF CR gives 2.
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
  // Each draw has 15 bits, 0 to 32767, and depends only on the seed, so a failing text can be
  // built again.
  auto next = [&] { return x = x * 1103515245u + 12345u, (x >> 16) & 0x7FFF; };
  while (s.size() < size) {
    uint32_t kind = next() % 10;
    // One line in ten or so is long, at most 32767 bytes despite the 40000; about two are empty
    // and the rest are under 120.
    size_t len = kind == 0 ? next() % 40000 : kind < 3 ? 0 : next() % 120;
    for (size_t i = 0; i < len && s.size() < size; ++i) s += char('a' + next() % 26);
    if (ends[0] == '*') {
      static const char* pool[] = {"\r\n", "\n", "\r", "\n\r"};
      s += pool[next() % 4];
    } else {
      s += ends;
    }
  }
  // The last line end may overshoot size, so this cut can split a CR LF.
  s.resize(size);
  return s;
}

std::string StretchedText() {
  constexpr size_t kPiece = size_t(4) << 20;
  std::string text;
  text.reserve(4 * kPiece + 64);
  char line[64];
  for (uint32_t i = 0; text.size() < 4 * kPiece; ++i) {
    snprintf(line, sizeof line, "%08u the quick brown fox jumps over\n", i);
    text += line;
  }
  // 16 MiB is 419430 lines of 40 bytes and 16 bytes more, so the last line is cut and needs its
  // own LF.
  text.resize(4 * kPiece);
  text.back() = '\n';
  // Each replacement keeps the length, so later offsets stay put. Here the CR ends the first piece
  // and the LF starts the second.
  text.replace(kPiece - 1, 2, "\r\n");
  text.replace(2 * kPiece - 3, 6, "Wombat");
  text.replace(3 * kPiece + 1000, 6, "Quokka");
  return text;
}

// The shell expands p.* in sorted order, so the packed pieces follow each other in text order.
#define VANTREX_PIECES "split -b 4194304 text.txt p. && for p in p.*; do "
const PackCommand kPackCommands[4] = {
    {"gzip", VANTREX_PIECES "gzip -1 -c $p; done > packed"},
    {"bzip2", VANTREX_PIECES "bzip2 -1 -c $p; done > packed"},
    {"xz", "xz -0 -c -T2 --block-size=4MiB text.txt > packed"},
    {"zstd", VANTREX_PIECES "zstd -q -c $p; done > packed"},
};
#undef VANTREX_PIECES

bool BuildDecodes(const char* format) {
#ifdef _WIN32
  return strcmp(format, "gzip") == 0;
#else
  (void)format;
  return true;
#endif
}

std::string GzipMember(const std::string& text, int level) {
  z_stream z{};
  // Adding 16 to the window bits makes zlib write a gzip wrapper instead of its own.
  if (deflateInit2(&z, level, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) return {};
  // A buffer of deflateBound's size lets the single Z_FINISH call complete; total_out then trims
  // it.
  std::string packed(deflateBound(&z, uLong(text.size())), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  z.avail_in = uInt(text.size());
  z.next_out = reinterpret_cast<Bytef*>(packed.data());
  z.avail_out = uInt(packed.size());
  const bool done = deflate(&z, Z_FINISH) == Z_STREAM_END;
  packed.resize(z.total_out);
  deflateEnd(&z);
  return done ? packed : std::string();
}

std::string PackedText(const std::string& text, const PackCommand& command) {
#ifdef _WIN32
  if (strcmp(command.format, "gzip") != 0) return {};
  std::string packed;
  for (size_t at = 0; at < text.size(); at += size_t(4) << 20) {
    const std::string member = GzipMember(text.substr(at, size_t(4) << 20), 1);
    if (member.empty()) return {};
    packed += member;
  }
  return packed;
#else
  const std::string dir =
      testing::TempDir() + "packed" + std::to_string(::getpid()) + "_" + std::to_string(serial++);
  if (std::system(("mkdir -p '" + dir + "'").c_str()) != 0) return {};
  std::ofstream(dir + "/text.txt", std::ios::binary) << text;
  std::string packed;
  // A non-zero exit status leaves packed empty, which callers take as failure; the directory is
  // removed either way.
  if (std::system(("cd '" + dir + "' && " + command.command).c_str()) == 0) {
    std::ifstream in(dir + "/packed", std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    packed = bytes.str();
  }
  std::system(("rm -rf '" + dir + "'").c_str());
  return packed;
#endif
}

std::unique_ptr<ViewedFile> ViewedPacked(const std::string& text, const PackCommand& command) {
  const std::string packed = PackedText(text, command);
  if (packed.empty()) {
    ADD_FAILURE() << "the text was not packed";
    return nullptr;
  }
  auto viewed = std::make_unique<ViewedFile>(packed, "t.log");
  // The order matters: a file not viewed as decoded is not waited for, and the size is compared
  // only once the wait has taken it.
  if (!viewDecoded || !WaitForDecodedText() || view.fileSize != text.size()) {
    ADD_FAILURE() << "not viewed as its text: decoded " << viewDecoded << ", size " << view.fileSize
                  << " of " << text.size();
    return nullptr;
  }
  return viewed;
}

void PrintTo(const Hit& h, std::ostream* os) {
  *os << "line " << h.line << " column " << h.column;
}

std::vector<Hit> ExactHits(const std::string& bytes, const std::string& pattern) {
  std::vector<Hit> hits;
  const std::vector<uint64_t> starts = TopLineStarts(bytes);
  for (uint64_t i = 0; i < starts.size(); ++i) {
    uint64_t end = starts[i];
    while (end < bytes.size() && bytes[end] != '\r' && bytes[end] != '\n') ++end;
    // The whole match must end before the line end. Overlapping matches count: "aa" in "aaa" gives
    // columns 0 and 1.
    for (uint64_t m = starts[i]; m + pattern.size() <= end; ++m)
      if (bytes.compare(m, pattern.size(), pattern) == 0) hits.push_back({i + 1, m - starts[i]});
  }
  return hits;
}

bool WaitForDecodedText() {
  DecodedFacts facts{};
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (QueryDecoded(view.fileHandle, &facts) && !facts.done &&
         std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  // Reached when the query fails or time runs out as well as on success, so done decides. A broken
  // stream also ends as done.
  if (!facts.done) return false;
  // Taken only after decoding is done, and before the wait, so that the count waited for covers
  // the whole text.
  TakeInputArrival();
  WaitForLineCount();
  return true;
}
