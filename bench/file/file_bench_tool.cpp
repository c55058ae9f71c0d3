// The File Screen's own code on a large file, without a terminal, for bench/file_bench.sh.
//
//   file_bench_tool count FILE            CountLinesThread on FILE, on the calling thread
//   file_bench_tool read FILE             the same reads as the count (its threads), nothing
//   counted file_bench_tool end FILE              End: the last page, its top line number
//   file_bench_tool search FILE TEXT [S][R][U][B][G][N]  search for TEXT (S: case-sensitive, R: a
//                                            regular expression, U: in the UTF-8 text mode, B:
//                                            backward from the last page, G: in the colour
//                                            mode, N: at once after the open, while the count
//                                            runs)
//   file_bench_tool goto FILE LINE        G to LINE after the count has finished
//   file_bench_tool tour FILE TEXT        count, End, search, G to the middle, then peak memory
//   file_bench_tool follow FILE           follow mode: lines appended one by one, the time from
//                                         each write until the page shows it (median and worst)
//
// Each prints what it reached and the seconds of the measured step alone; the caller checks
// what was reached against wc -l and the line it asked for.
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "filescreen/filescreen.h"
#include "filescreen/view.h"
#include "layer/keyboard.h"
#include "layer/memory_device.h"
#include "layer/screen.h"
#include "layer/system.h"
#include "layer/text.h"
#include "services/message.h"
#include "state/state.h"

namespace {
double Now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void Open(const char* path) {
  InstallMemoryDevice(25);
  OpenScreen();
  screenRows = 25;
  screenCols = 80;
  DeriveGeometry();
  borderColor = 0x30;
  textColor = 0x1F;
  markColor = 0x4F;
  tabSize = 8;
  messageMillis = 0;
  modeFlags = Mode::Tabs;
  DosCreateMutexSem(nullptr, &fileMutex, 0);
  DosCreateMutexSem(nullptr, &screenMutex, 0);
  DosCreateEventSem(nullptr, &keyReadyEvent);
  fileBuffer = static_cast<uint8_t*>(AllocBlock(kBufferBytes));
  CopyText(curPath, path);
  CopyText(pathShort, "bench");
  CopyText(pathDisplay, "bench");
  EnterMutex(screenMutex, kWaitForever);
  if (OpenViewedFile() != 0 || ReadWindow() != 0) {
    std::fprintf(stderr, "%s\n", pendingMessage);
    std::exit(1);
  }
  SetFlags(Mode::FileScreenActive);
}

long PeakKiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// The process's own memory now (RssAnon: what it allocated, not the file's pages a mapping of
// the file shows, which the system takes back at will and which the peak above counts).
long OwnKiB() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("RssAnon:", 0) == 0) return std::strtol(line.c_str() + 8, nullptr, 10);
  return -1;
}

// The largest OwnKiB seen while it runs, looked at every millisecond.
struct OwnPeak {
  std::atomic<bool> done{false};
  std::atomic<long> peak{0};
  std::thread sampler{[this] {
    while (!done.load()) {
      peak = std::max(peak.load(), OwnKiB());
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }};
  long Stop() {
    done = true;
    sampler.join();
    return std::max(peak.load(), OwnKiB());
  }
};
}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: file_bench_tool count|end|search|goto|tour FILE [ARG]\n");
    return 2;
  }
  const char* what = argv[1];
  if (strcmp(what, "count") == 0) {
    // The counting thread's own work (its open, buffer, reads and count), run on this thread so
    // that the figure leaves out the start-up of the view.
    DosCreateMutexSem(nullptr, &fileMutex, 0);
    DosCreateMutexSem(nullptr, &screenMutex, 0);
    CopyText(curPath, argv[2]);
    // The count reads only the size taken at open, which its job carries.
    CountJob* job = NewCountJob(std::filesystem::file_size(argv[2]));
    double start = Now();
    CountLinesThread(job);
    std::printf("lines %llu seconds %.6f\n", (unsigned long long)view.lineCount.load(),
                Now() - start);
    return 0;
  }
  if (strcmp(what, "read") == 0) {
    // The reading alone, as the count does it: its own handle, blocks of the count's size read
    // at their offsets by as many threads as the count starts, at the count's lowered priority,
    // so that the count's cost over the reads shows.
    FileHandle handle = nullptr;
    const double start = Now();
    if (DosOpen(argv[2], &handle) != 0) return 1;
    const uint64_t size = std::filesystem::file_size(argv[2]);
    const uint64_t blocks = (size + kCountReadBytes - 1) / kCountReadBytes;
    const int threads = std::clamp(int(std::thread::hardware_concurrency()), 1, kCountHelpers);
    std::atomic<uint64_t> next{0}, total{0};
    std::atomic<unsigned> sum{0};
    std::atomic<bool> failed{false};
    std::vector<std::thread> readers;
    for (int t = 0; t < threads; ++t)
      readers.emplace_back([&] {
        SetOwnPriority(-31);
        uint8_t* buffer = static_cast<uint8_t*>(AllocBlock(kCountReadBytes + 1));
        for (uint64_t k; buffer && (k = next.fetch_add(1)) < blocks;) {
          // With the byte before the block, as the count reads it.
          const uint64_t at = k ? k * kCountReadBytes - 1 : 0;
          const uint32_t want =
              uint32_t(std::min<uint64_t>(kCountReadBytes, size - k * kCountReadBytes)) +
              (k ? 1 : 0);
          uint32_t got = 0;
          if (DosReadAt(handle, at, buffer, want, &got) != 0 || got == 0) {
            failed = true;
            break;
          }
          total += got - (k ? 1 : 0);
          sum ^= buffer[got - 1];  // a use of the bytes, so the reads cannot be left out
        }
        if (!buffer) failed = true;
        FreeBlock(buffer);
      });
    for (std::thread& r : readers) r.join();
    CloseFile(handle);
    if (failed.load()) return 1;
    std::printf("bytes %llu seconds %.6f sum %u\n", (unsigned long long)total.load(), Now() - start,
                sum.load());
    return 0;
  }
  double start = Now();
  // The tour's own memory is watched from before the open, the count's included.
  std::unique_ptr<OwnPeak> own(strcmp(what, "tour") == 0 ? new OwnPeak : nullptr);
  Open(argv[2]);
  // N: the search typed at once, while the count still runs (as on a file just opened).
  const bool atOnce = strcmp(what, "search") == 0 && argc > 4 && strchr(argv[4], 'N');
  if (!atOnce) {
    WaitForLineCount();
    start = Now();
  }
  if (strcmp(what, "end") == 0) {
    GoToEnd(0, 0);
    std::printf("top line %llu seconds %.6f\n", (unsigned long long)view.topLine, Now() - start);
  } else if (strcmp(what, "search") == 0 && argc > 3) {
    CopyText(searchText, argv[3]);
    if (argc > 4 && strchr(argv[4], 'S')) SetFlags(Mode::SearchCase);
    if (argc > 4 && strchr(argv[4], 'R')) SetFlags(Mode::RegexSearch);
    if (argc > 4 && strchr(argv[4], 'U')) SetFlags(Mode::Utf8Text);
    if (argc > 4 && strchr(argv[4], 'G')) SetFlags(Mode::SgrColours);
    if (argc > 4 && strchr(argv[4], 'B')) {
      // Backward from the last page, as Shift+F3 after End.
      GoToEnd(2, 1);
      searchForward = 0;
      start = Now();
    }
    FindText();
    // A match is highlighted; without one the view is back at the line it started from.
    std::printf("%s line %llu highlight %u seconds %.6f\n", highlightLen ? "found" : "absent",
                (unsigned long long)view.topLine, highlightLen, Now() - start);
  } else if (strcmp(what, "follow") == 0) {
    // The keys come through the keyboard thread from the memory device, as in the program.
    StartThread(KeyboardProcessThread, 32768, nullptr);
    std::vector<double> waits;
    std::thread writer([&] {
      for (int i = 0; i < 40; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(i == 0 ? 500 : 30));
        std::string marker = "followed line " + std::to_string(i);
        double at = Now();
        std::ofstream(argv[2], std::ios::binary | std::ios::app) << marker << "\n";
        if (MemoryWaitUntil([&] { return MemoryScreenText().find(marker) != std::string::npos; },
                            5000))
          waits.push_back(Now() - at);
      }
      MemoryPushKey(0x1B, 0x01);  // Esc ends following
    });
    KeyEvent key{};
    FollowFile(&key);
    writer.join();
    std::sort(waits.begin(), waits.end());
    std::printf("shown %zu of 40 median %.4f worst %.4f seconds %.4f\n", waits.size(),
                waits.empty() ? 0.0 : waits[waits.size() / 2], waits.empty() ? 0.0 : waits.back(),
                waits.empty() ? 0.0 : waits.back());
  } else if (strcmp(what, "goto") == 0 && argc > 3) {
    GoToLine(std::strtoull(argv[3], nullptr, 10));
    std::printf("top line %llu seconds %.6f\n", (unsigned long long)view.topLine, Now() - start);
  } else if (strcmp(what, "tour") == 0 && argc > 3) {
    GoToEnd(0, 0);
    uint64_t endLine = view.topLine;
    GoToStart(1, 1);
    CopyText(searchText, argv[3]);
    FindText();
    GoToLine(view.lineCount / 2);
    const long ownKiB = own->Stop();
    std::printf("lines %llu end top %llu middle %llu peak KiB %ld own KiB %ld\n",
                (unsigned long long)view.lineCount.load(), (unsigned long long)endLine,
                (unsigned long long)view.topLine, PeakKiB(), ownKiB);
  } else {
    return 2;
  }
  return 0;
}
