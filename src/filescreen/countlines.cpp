// CountLinesThread: the background count of the viewed file's line ends.
#include <atomic>
#include <cstring>

#include "filescreen/filescreen.h"
#include "filescreen/view.h"
#include "layer/errors.h"
#include "layer/screen.h"
#include "layer/system.h"
#include "layer/text.h"
#include "services/message.h"
#include "services/paths.h"
#include "state/state.h"

std::atomic<bool> countStarted{false};
std::atomic<uint32_t> countGeneration{0};
std::atomic<uint32_t> countStopped{UINT32_MAX};

namespace {
// 16 bytes: the width every x86-64 and ARM64 processor compares at once; GCC lowers wider
// vectors to byte code where the target lacks them.
using Bytes16 = uint8_t __attribute__((vector_size(16)));

// The screen mutex is taken only when it is free at once: the main thread may hold it while it
// waits for the file mutex, which this thread holds, so waiting here could deadlock. A text that
// cannot be written now is left to the next page drawing.
bool TryScreen() { return EnterMutex(screenMutex, 0) == 0; }

// The report is composed in the job's own buffer, never in pendingMessage, which belongs to the
// main thread (it may hold a message there for its next drawing). Shown at once when the screen
// is free, else once the file mutex has been given back.
bool ReportCountFailure(CountJob* job, int rc, const char* operation) {
  // A path that would push the code's text out of the message is shown in its long form.
  char shown[80];
  DisplayForms(job->path, nullptr, shown);
  FormatText(job->failure, sizeof job->failure, "\nCountLinesThread error on file %s, ",
             strlen(job->path) + 96 < sizeof job->failure ? job->path : shown);
  ReportFailure(rc, job->failure, operation, 2);
  if (!TryScreen()) return false;
  ShowMessage(static_cast<const char*>(job->failure), 0, kCentre | kHold);
  LeaveMutex(screenMutex);
  return true;
}

bool StatusWanted() { return !IsSet(Mode::HexDisplay) && IsSet(Mode::FileScreenActive); }

// False when the text is still to be written: the screen was busy. A page drawing that was under
// way then may have seen the count still running, and no other drawing may follow until the next
// key, so the text is written once the file mutex is given back.
bool WriteFinalStatus() {
  if (!StatusWanted()) return true;
  if (!TryScreen()) return false;
  WriteCountStatus();
  LeaveMutex(screenMutex);
  return true;
}

// With the file mutex free the screen mutex may be waited for. The text is written only while
// the same file is still shown: every count has a generation of its own.
void WriteDeferred(const CountJob& job, bool status, bool failure) {
  EnterMutex(screenMutex, kWaitForever);
  if (countGeneration.load() == job.generation) {
    if (status && StatusWanted()) WriteCountStatus();
    if (failure) ShowMessage(static_cast<const char*>(job.failure), 0, kCentre | kHold);
  }
  LeaveMutex(screenMutex);
}
}  // namespace

// The counting loops read only the count's own buffer, so ThreadSanitizer has nothing to find
// there; instrumented, every 16-byte load is a call and a count of gigabytes takes minutes.
#define VANTREX_PRIVATE_BUFFER __attribute__((no_sanitize("thread")))

namespace {
// A byte counts when it is a CR, or an LF whose byte before is not a CR; the byte before each
// lane is read with a load one byte lower. V is a vector of byte lanes.
template <typename V>
VANTREX_PRIVATE_BUFFER __attribute__((always_inline)) inline uint64_t CountBody(
    const uint8_t* bytes, uint64_t length) {
  constexpr uint64_t kWidth = sizeof(V), kStep = 2 * kWidth;
  uint64_t count = 0, i = 1;
  while (i + kStep <= length) {
    V acc = {};
    uint64_t blocks = (length - i) / kStep;
    if (blocks > 127) blocks = 127;  // two compares a block: a lane stays below 256
    for (uint64_t b = 0; b < blocks; ++b, i += kStep) {
      V cur0, before0, cur1, before1;
      memcpy(&cur0, bytes + i, kWidth);
      memcpy(&before0, bytes + i - 1, kWidth);
      memcpy(&cur1, bytes + i + kWidth, kWidth);
      memcpy(&before1, bytes + i + kWidth - 1, kWidth);
      acc -= (V)((cur0 == kCR) | ((cur0 == kLF) & (before0 != kCR)));
      acc -= (V)((cur1 == kCR) | ((cur1 == kLF) & (before1 != kCR)));
    }
    uint64_t w[kWidth / 8];
    memcpy(w, &acc, sizeof w);
    for (uint64_t x : w) {
      uint64_t pairs = (x & 0x00FF00FF00FF00FFull) + ((x >> 8) & 0x00FF00FF00FF00FFull);
      count += (pairs * 0x0001000100010001ull) >> 48;
    }
  }
  for (; i < length; ++i)
    count += (bytes[i] == kCR) | ((bytes[i] == kLF) & (bytes[i - 1] != kCR));
  return count;
}

VANTREX_PRIVATE_BUFFER uint64_t CountWide16(const uint8_t* bytes, uint64_t length) {
  return CountBody<Bytes16>(bytes, length);
}

#if defined(__x86_64__) && defined(__GNUC__)
// Where the processor has 32-byte compares the count takes them: it then keeps ahead of the reads.
using Bytes32 = uint8_t __attribute__((vector_size(32)));
VANTREX_PRIVATE_BUFFER __attribute__((target("avx2"))) uint64_t CountWide32(const uint8_t* bytes,
                                                                            uint64_t length) {
  return CountBody<Bytes32>(bytes, length);
}
const bool hasWide32 = __builtin_cpu_supports("avx2");
#else
constexpr bool hasWide32 = false;
uint64_t CountWide32(const uint8_t* bytes, uint64_t length) { return CountWide16(bytes, length); }
#endif
}  // namespace

uint64_t CountLineEnds(const uint8_t* bytes, uint64_t length, uint8_t& prevByte) {
  if (length == 0) return 0;
  uint64_t count = (bytes[0] == kCR) || (bytes[0] == kLF && prevByte != kCR);
  count += hasWide32 ? CountWide32(bytes, length) : CountWide16(bytes, length);
  prevByte = bytes[length - 1];
  return count;
}

void CountLinesThread(void* argument) {
  CountJob* job = static_cast<CountJob*>(argument);
  EnterMutex(fileMutex, kWaitForever);
  bool statusWritten = true, failureShown = true;
  countStarted = true;
  SetOwnPriority(-31);  // a count at the normal priority is only less polite
  uint8_t* buffer = static_cast<uint8_t*>(AllocBlock(kBufferBytes));
  if (buffer) {
    FileHandle handle = nullptr;
    int rc = DosOpen(job->path, &handle);
    if (rc != 0) {
      failureShown = ReportCountFailure(job, rc, "DosOpen");
    } else {
      uint8_t prev = ' ';
      uint64_t count = 0;
      // Only the bytes of the size the view took are counted, as only they are shown: a file of
      // /proc with size 0 counts as empty, a growing file keeps the count of what is viewed.
      uint64_t left = job->size;
      for (;;) {
        // A count restarted at a new size has nothing more to say about this one.
        if (countStopped.load() == job->generation) break;
        uint32_t got = 0;
        uint32_t want = left < kPairBytes ? uint32_t(left) : kPairBytes;
        rc = want ? DosRead(handle, buffer, want, &got) : 0;
        if (rc != 0) {
          failureShown = ReportCountFailure(job, rc, "DosRead");
          break;
        }
        if (got == 0) {
          statusWritten = WriteFinalStatus();
          break;
        }
        left -= got;
        count += CountLineEnds(buffer, got, prev);
        view.lineCount.store(count, std::memory_order_relaxed);
      }
      CloseFile(handle);
    }
    FreeBlock(buffer);
  }
  LeaveMutex(fileMutex);
  if (!statusWritten || !failureShown) WriteDeferred(*job, !statusWritten, !failureShown);
  delete job;
}

CountJob* NewCountJob(uint64_t size) {
  CountJob* job = new CountJob{};
  CopyText(job->path, curPath);
  job->size = size;
  job->generation = countGeneration.load();
  return job;
}

int StartLineCount(uint64_t size, bool restart) {
  if (restart) countStopped = countGeneration.load();
  // A count of the previous file may still run: let it finish before this one starts, and keep
  // its late status text off this file's screen.
  ++countGeneration;
  WaitForLineCount();
  view.lineCount = 0;
  countStarted = false;
  if (StartThread(CountLinesThread, kThreadStack, NewCountJob(size)) == -1) {
    CopyText(pendingMessage, "_beginthread failure for CountLinesThread");
    KeepViewFailure();
    return 1;
  }
  // The thread must hold the file mutex before anything asks for the count; 10 ms is usually
  // enough, and the flag makes sure of it on a busy machine.
  WaitMs(10);
  while (!countStarted.load()) WaitMs(1);
  return 0;
}
