// CountLinesThread: the background count of the viewed file's line ends.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>

#include "filescreen/filescreen.h"
#include "filescreen/view.h"
#include "layer/crew.h"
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

uint64_t NextIndexOffset() {
  return indexEntries ? indexEntries * indexStride : UINT64_MAX;
}

void AppendIndexEntry(uint64_t offset, uint64_t ends) {
  if (offset != NextIndexOffset()) return;
  if (indexEntries == indexCapacity) {
    const uint64_t want = indexCapacity * 2;
    uint64_t* grown = new (std::nothrow) uint64_t[want];
    if (!grown) return;
    for (uint64_t k = 0; k < indexEntries; ++k) grown[k] = indexEnds[k];
    delete[] indexEnds;
    indexEnds = grown;
    indexCapacity = want;
  }
  indexEnds[indexEntries++] = ends;
  if (indexEntries > kIndexMost) {
    // Twice the stride: every other entry stays, as a count of the larger size would keep.
    for (uint64_t k = 0; 2 * k < indexEntries; ++k) indexEnds[k] = indexEnds[2 * k];
    indexEntries = (indexEntries + 1) / 2;
    indexStride *= 2;
  }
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

namespace {
// The count's reading and counting are shared among a few helpers of a crew: each takes the next
// batch of reads, reads them at their offsets and counts their line ends, and the count takes
// the batches' results in file order for its total and its index. A read is counted by the
// thread that made it, in the cache that holds it: bytes handed from a reading thread to a
// counting one cost as much again in their move between caches. A batch is several reads, so
// that the hand-overs are few beside them. A small file is counted on this thread alone.
constexpr uint64_t kHelpedFrom = 2;                  // batches
constexpr int kInOrderHelpers = 2;                   // for a file read from the disk
constexpr size_t kCountSlot = kCountReadBytes + 64;  // a read and the byte before it
static_assert(kIndexLeast % kCountReadBytes == 0, "the index's offsets fall between reads");
static_assert(kCountHelpers <= kMostCrewHelpers, "every helper has its slot");

struct CountBatch {
  uint32_t reads = 0;  // reads done; the one after them failed with rc when rc is not 0
  int rc = 0;
  uint32_t got[kCountBatchReads];  // fewer than asked only where the file ended
  uint64_t ends[kCountBatchReads];
};

// One count runs at a time (it holds the file mutex) and ends its crew before it gives the mutex
// back, so this serves every count.
struct CountWork {
  FileHandle handle = nullptr;
  uint64_t size = 0, reads = 0, batches = 0;
  uint32_t generation = 0;
  uint8_t* slots = nullptr;  // one for each helper
  CountBatch ring[kCrewRing];
  BlockCrew crew;
};
CountWork work;

uint32_t ReadWant(uint64_t r) {
  const uint64_t left = work.size - r * kCountReadBytes;
  return left < kCountReadBytes ? uint32_t(left) : kCountReadBytes;
}

// Makes the reads of batch k into helper h's slot, each with the byte before it, and counts
// them, up to a failure or a short read.
BlockEnd CountBatchAt(void*, uint64_t k, int h, void* result) {
  // A count restarted at a new size has nothing more to say about this one.
  if (countStopped.load() == work.generation) return BlockEnd::kStopped;
  CountBatch& b = *static_cast<CountBatch*>(result);
  uint8_t* slot = work.slots + size_t(h) * kCountSlot;
  b.reads = 0;
  b.rc = 0;
  for (uint64_t r = k * kCountBatchReads; r < work.reads && r < (k + 1) * kCountBatchReads; ++r) {
    const uint32_t want = ReadWant(r);
    uint32_t got = 0;
    slot[0] = ' ';
    b.rc = r == 0 ? DosReadAt(work.handle, 0, slot + 1, want, &got)
                  : DosReadAt(work.handle, r * kCountReadBytes - 1, slot, want + 1, &got);
    if (b.rc != 0) return BlockEnd::kLast;
    if (r > 0) got = got ? got - 1 : 0;
    uint8_t prev = slot[0];
    b.got[b.reads] = got;
    b.ends[b.reads++] = CountLineEnds(slot + 1, got, prev);
    if (got < want) return BlockEnd::kLast;
  }
  return BlockEnd::kMore;
}
}  // namespace

void CountLinesThread(void* argument) {
  CountJob* job = static_cast<CountJob*>(argument);
  EnterMutex(fileMutex, kWaitForever);
  bool statusWritten = true, failureShown = true;
  countStarted = true;
  if (EventHandle ready = countReady.load()) PostEvent(ready);
  SetOwnPriority(-31);  // a count at the normal priority is only less polite
  ResetIndex(job->size);
  work.slots = static_cast<uint8_t*>(AllocBlock(kCountHelpers * kCountSlot));
  if (work.slots) {
    int rc = OpenViewSource(job->path, job->decoded, &work.handle);
    if (rc != 0) {
      failureShown = ReportCountFailure(job, rc, "DosOpen");
    } else {
      // Only the bytes of the size the view took are counted, as only they are shown: a file of
      // /proc with size 0 counts as empty, a growing file keeps the count of what is viewed.
      work.size = job->size;
      work.reads = (job->size + kCountReadBytes - 1) / kCountReadBytes;
      work.batches = (work.reads + kCountBatchReads - 1) / kCountBatchReads;
      work.generation = job->generation;
      // A file the cache holds is read and counted by the helpers at once. One read from the
      // disk is read in order with the system reading ahead, by two helpers taking batches in
      // turn: more would come to the disk out of order, and one alone, copying and counting,
      // falls a little behind a fast disk. A compressed file's text is read by this thread
      // alone, in order, where each reader would decode what the other skips.
      const bool cached = MostlyCached(work.handle, 0, work.size);
      if (!cached) ReadInOrder(work.handle);
      const int helpers = work.batches < kHelpedFrom || (!cached && job->decoded) ? 0
                          : cached                                                ? kCountHelpers
                                                                                  : kInOrderHelpers;
      work.crew.Start(work.batches, helpers, CountBatchAt, nullptr, work.ring, sizeof(CountBatch),
                      true);
      uint64_t count = 0, done = 0;
      for (uint64_t k = 0;; ++k) {
        if (countStopped.load() == job->generation) break;
        if (k == work.batches) {
          statusWritten = WriteFinalStatus();
          break;
        }
        const auto* b = static_cast<const CountBatch*>(work.crew.Take(k));
        if (!b) break;  // stopped first
        bool cut = false;
        for (uint32_t j = 0; j < b->reads && !cut; ++j) {
          count += b->ends[j];
          done += b->got[j];
          if (done == indexEntries * indexStride && indexEntries < indexCapacity)
            indexEnds[indexEntries++] = count;
          // A file cut since the view took its size ends at the short read.
          cut = b->got[j] < ReadWant(k * kCountBatchReads + j);
        }
        view.lineCount.store(count, std::memory_order_relaxed);
        if (b->rc != 0) {
          failureShown = ReportCountFailure(job, b->rc, "DosRead");
          break;
        }
        if (cut) {
          statusWritten = WriteFinalStatus();
          break;
        }
      }
      work.crew.Stop();
      CloseFile(work.handle);
      work.handle = nullptr;
    }
    FreeBlock(work.slots);
    work.slots = nullptr;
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
  job->decoded = viewDecoded;
  return job;
}

namespace {
// A file of at most one count read is counted on the spot, before the first page is drawn, so
// that the page already shows its final count: a thread's start and its late status text would
// cost more than the count. False leaves the count to the thread (which then meets and reports
// any failure as for a large file).
bool CountAtOnce(uint64_t size) {
  static uint8_t bytes[kCountReadBytes];
  if (size > sizeof bytes) return false;
  FileHandle handle = nullptr;
  if (OpenViewSource(curPath, viewDecoded, &handle) != 0) return false;
  uint32_t got = 0;
  const int rc = size ? DosReadAt(handle, 0, bytes, uint32_t(size), &got) : 0;
  CloseFile(handle);
  if (rc != 0) return false;
  ResetIndex(size);
  uint8_t prev = ' ';
  // A file cut since the view took its size is counted to its end, as the thread counts it.
  view.lineCount.store(CountLineEnds(bytes, got, prev));
  countStarted = true;
  return true;
}
}  // namespace

int StartLineCount(uint64_t size, bool restart) {
  if (restart) countStopped = countGeneration.load();
  // A count of the previous file may still run: let it finish before this one starts, and keep
  // its late status text off this file's screen.
  ++countGeneration;
  WaitForLineCount();
  view.lineCount = 0;
  countStarted = false;
  if (CountAtOnce(size)) return 0;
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
