// The File Screen's own code on a large file, without a terminal, for bench/file_bench.sh.
//
//   file_bench_tool count FILE            CountLinesThread on FILE, on the calling thread
//   file_bench_tool end FILE              End: the last page, its top line number
//   file_bench_tool search FILE TEXT [S]  search for TEXT (S: case-sensitive)
//   file_bench_tool goto FILE LINE        G to LINE after the count has finished
//   file_bench_tool tour FILE TEXT        count, End, search, G to the middle, then peak memory
//
// Each prints what it reached and the seconds of the measured step alone.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "filescreen/filescreen.h"
#include "filescreen/view.h"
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
    double start = Now();
    CountLinesThread(nullptr);
    std::printf("lines %llu seconds %.3f\n", (unsigned long long)view.lineCount.load(), Now() - start);
    return 0;
  }
  double start = Now();
  Open(argv[2]);
  WaitForLineCount();
  start = Now();
  if (strcmp(what, "end") == 0) {
    GoToEnd(0, 0);
    std::printf("top line %llu seconds %.3f\n", (unsigned long long)view.topLine, Now() - start);
  } else if (strcmp(what, "search") == 0 && argc > 3) {
    CopyText(searchText, argv[3]);
    if (argc > 4) SetFlags(Mode::SearchCase);
    FindText();
    std::printf("top line %llu highlight %u seconds %.3f\n", (unsigned long long)view.topLine,
                highlightLen, Now() - start);
  } else if (strcmp(what, "goto") == 0 && argc > 3) {
    GoToLine(std::strtoull(argv[3], nullptr, 10));
    std::printf("top line %llu seconds %.3f\n", (unsigned long long)view.topLine, Now() - start);
  } else if (strcmp(what, "tour") == 0 && argc > 3) {
    GoToEnd(0, 0);
    uint64_t endLine = view.topLine;
    GoToStart(1, 1);
    CopyText(searchText, argv[3]);
    FindText();
    GoToLine(view.lineCount / 2);
    std::printf("lines %llu end top %llu middle %llu peak KiB %ld\n",
                (unsigned long long)view.lineCount.load(), (unsigned long long)endLine,
                (unsigned long long)view.topLine, PeakKiB());
  } else {
    return 2;
  }
  return 0;
}
