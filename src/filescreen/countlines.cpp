// CountLinesThread: the background count of the viewed file's line ends.
#include <atomic>
#include <cstring>
#include <new>

#include "filescreen/filescreen.h"
#include "filescreen/view.h"
#include "layer/errors.h"
#include "layer/scan.h"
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
// Posted by a count once it holds the file mutex; made by the first StartLineCount.
std::atomic<EventHandle> countReady{nullptr};

// The sparse line index: entry k holds the line ends before offset k * stride. The stride is a
// multiple of the read size and grows with the file, so the index stays within kIndexMost
// entries (128 KiB) and a lookup walks at most one stride. Written by the count under the file
// mutex; read by the view only while no count runs.
constexpr uint64_t kIndexLeast = uint64_t(1) << 20, kIndexMost = 16384;
uint64_t* indexEnds = nullptr;
uint64_t indexCapacity = 0, indexEntries = 0, indexStride = kIndexLeast;

void ResetIndex(uint64_t size) {
  indexEntries = 0;
  indexStride = kIndexLeast;
  while (size / indexStride >= kIndexMost) indexStride *= 2;
  const uint64_t want = size / indexStride + 1;
  if (want > indexCapacity) {
    delete[] indexEnds;
    indexEnds = new (std::nothrow) uint64_t[want];
    indexCapacity = indexEnds ? want : 0;
  }
  if (indexCapacity) indexEnds[indexEntries++] = 0;
}
}  // namespace

LineIndexView LineIndex() {
  return {indexEnds, indexEntries, indexStride};
}

void ForgetLineIndex() {
  indexEntries = 0;
}

namespace {
// The screen mutex is taken only when it is free at once: the main thread may hold it while it
// waits for the file mutex, which this thread holds, so waiting here could deadlock. A text that
// cannot be written now is left to the next page drawing.
bool TryScreen() {
  return EnterMutex(screenMutex, 0) == 0;
}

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

bool StatusWanted() {
  return !IsSet(Mode::HexDisplay) && IsSet(Mode::FileScreenActive);
}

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

uint64_t CountLineEnds(const uint8_t* bytes, uint64_t length, uint8_t& prevByte) {
  if (length == 0) return 0;
  uint64_t count = ScanLineEnds(bytes, length, prevByte);
  prevByte = bytes[length - 1];
  return count;
}

void CountLinesThread(void* argument) {
  CountJob* job = static_cast<CountJob*>(argument);
  EnterMutex(fileMutex, kWaitForever);
  bool statusWritten = true, failureShown = true;
  countStarted = true;
  if (EventHandle ready = countReady.load()) PostEvent(ready);
  SetOwnPriority(-31);  // a count at the normal priority is only less polite
  ResetIndex(job->size);
  uint8_t* buffer = static_cast<uint8_t*>(AllocBlock(kCountReadBytes));
  if (buffer) {
    FileHandle handle = nullptr;
    int rc = DosOpen(job->path, &handle);
    if (rc != 0) {
      failureShown = ReportCountFailure(job, rc, "DosOpen");
    } else {
      uint8_t prev = ' ';
      uint64_t count = 0, done = 0;
      // Only the bytes of the size the view took are counted, as only they are shown: a file of
      // /proc with size 0 counts as empty, a growing file keeps the count of what is viewed.
      uint64_t left = job->size;
      for (;;) {
        // A count restarted at a new size has nothing more to say about this one.
        if (countStopped.load() == job->generation) break;
        uint32_t got = 0;
        uint32_t want = left < kCountReadBytes ? uint32_t(left) : kCountReadBytes;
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
        // A short read may end anywhere: the block is cut at the index's next offset.
        for (uint32_t at = 0; at < got;) {
          const uint64_t next = indexEntries * indexStride;
          uint32_t piece = got - at;
          if (indexEntries < indexCapacity && next - done < piece) piece = uint32_t(next - done);
          count += CountLineEnds(buffer + at, piece, prev);
          at += piece;
          done += piece;
          if (done == next && indexEntries < indexCapacity) indexEnds[indexEntries++] = count;
        }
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
  if (!countReady.load()) {
    EventHandle made = nullptr;
    if (DosCreateEventSem(nullptr, &made) == 0) countReady = made;
  }
  EventHandle ready = countReady.load();
  if (ready) ClearEvent(ready);
  if (StartThread(CountLinesThread, kThreadStack, NewCountJob(size)) == -1) {
    CopyText(pendingMessage, "_beginthread failure for CountLinesThread");
    KeepViewFailure();
    return 1;
  }
  // The thread must hold the file mutex before anything asks for the count. Without the event
  // (it could not be made) the flag is polled.
  while (!countStarted.load())
    if (!ready || WaitEvent(ready, kWaitForever) != 0) WaitMs(1);
  return 0;
}
