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
#include "state/state.h"

std::atomic<bool> countStarted{false};
std::atomic<uint32_t> countGeneration{0};

namespace {
// 16 bytes: the width every x86-64 and ARM64 processor compares at once; GCC lowers wider
// vectors to byte code where the target lacks them.
using Bytes16 = uint8_t __attribute__((vector_size(16)));

// The screen mutex is taken only when it is free at once: the main thread may hold it while it
// waits for the file mutex, which this thread holds, so waiting here could deadlock. A text that
// cannot be written now is left to the next page drawing.
bool TryScreen() { return EnterMutex(screenMutex, 0) == 0; }

void ReportCountFailure(int rc, const char* operation, const char* path) {
  FormatText(pendingMessage, sizeof pendingMessage, "\nCountLinesThread error on file %s, ", path);
  ReportFailure(rc, pendingMessage, operation, 2);
  if (TryScreen()) {
    ShowMessage(pendingMessage, 0, kCentre | kHold | kEmpty);
    LeaveMutex(screenMutex);
  }
}

void WriteStatus() {
  char text[64];
  FormatText(text, sizeof text, "%llu of %llu", (unsigned long long)view.topLine,
             (unsigned long long)view.lineCount.load());
  size_t len = strlen(text);
  while (len < 17) text[len++] = ' ';
  text[len] = 0;
  WriteTextAttr(text, 16, statusRow, 0, borderColor);
}

bool StatusWanted() { return !IsSet(Mode::HexDisplay) && IsSet(Mode::FileScreenActive); }

// False when the text is still to be written: the screen was busy. A page drawing that was under
// way then may have seen the count still running, and no other drawing may follow until the next
// key, so the text is written once the file mutex is given back.
bool WriteFinalStatus() {
  if (!StatusWanted()) return true;
  if (!TryScreen()) return false;
  WriteStatus();
  LeaveMutex(screenMutex);
  return true;
}

// With the file mutex free the screen mutex may be waited for. The text is written only while
// the same file is still shown: OpenViewedFile counts every file it opens.
void WriteDeferredStatus(uint32_t generation) {
  EnterMutex(screenMutex, kWaitForever);
  if (countGeneration.load() == generation && StatusWanted()) WriteStatus();
  LeaveMutex(screenMutex);
}
}  // namespace

namespace {
// A byte counts when it is a CR, or an LF whose byte before is not a CR; the byte before each
// lane is read with a load one byte lower. V is a vector of byte lanes.
template <typename V>
__attribute__((always_inline)) inline uint64_t CountBody(const uint8_t* bytes, uint64_t length) {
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

uint64_t CountWide16(const uint8_t* bytes, uint64_t length) {
  return CountBody<Bytes16>(bytes, length);
}

#if defined(__x86_64__) && defined(__GNUC__)
// Where the processor has 32-byte compares the count takes them: it then keeps ahead of the reads.
using Bytes32 = uint8_t __attribute__((vector_size(32)));
__attribute__((target("avx2"))) uint64_t CountWide32(const uint8_t* bytes, uint64_t length) {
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

void CountLinesThread(void*) {
  EnterMutex(fileMutex, kWaitForever);
  const uint32_t generation = countGeneration.load();
  bool statusWritten = true;
  countStarted = true;
  SetOwnPriority(-31);  // a count at the normal priority is only less polite
  char path[256];
  CopyText(path, curPath);
  uint8_t* buffer = static_cast<uint8_t*>(AllocBlock(kBufferBytes));
  if (buffer) {
    FileHandle handle = nullptr;
    int rc = DosOpen(path, &handle);
    if (rc != 0) {
      ReportCountFailure(rc, "DosOpen", path);
    } else {
      uint8_t prev = ' ';
      uint64_t count = 0;
      // Only the bytes of the size taken at open are counted, as only they are shown: a file of
      // /proc with size 0 counts as empty, a growing file keeps the count of what is viewed.
      uint64_t left = view.fileSize;
      for (;;) {
        uint32_t got = 0;
        uint32_t want = left < kPairBytes ? uint32_t(left) : kPairBytes;
        rc = want ? DosRead(handle, buffer, want, &got) : 0;
        if (rc != 0) {
          ReportCountFailure(rc, "DosRead", path);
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
  if (!statusWritten) WriteDeferredStatus(generation);
}
