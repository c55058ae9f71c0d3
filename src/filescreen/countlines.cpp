// CountLinesThread: the background count of the viewed file's line ends.
#include <atomic>
#include <cstring>

#include "filescreen/filescreen.h"
#include "filescreen/view.h"
#include "frame/state.h"
#include "layer/errors.h"
#include "layer/screen.h"
#include "layer/system.h"
#include "layer/text.h"
#include "services/message.h"

std::atomic<bool> countStarted{false};

namespace {
// 16 bytes: the width every x86-64 and ARM64 processor compares at once; GCC lowers wider
// vectors to byte code where the target lacks them.
using Bytes16 = uint8_t __attribute__((vector_size(16)));

// The sum of the 16 byte lanes.
inline uint64_t LaneSum(const Bytes16& v) {
  uint64_t w[2];
  memcpy(w, &v, sizeof w);
  uint64_t sum = 0;
  for (uint64_t x : w) {
    uint64_t pairs = (x & 0x00FF00FF00FF00FFull) + ((x >> 8) & 0x00FF00FF00FF00FFull);
    sum += (pairs * 0x0001000100010001ull) >> 48;
  }
  return sum;
}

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

void WriteFinalStatus() {
  if (IsSet(Mode::HexDisplay)) return;
  char text[64];
  FormatText(text, sizeof text, "%llu of %llu", (unsigned long long)view.topLine,
             (unsigned long long)view.lineCount.load());
  size_t len = strlen(text);
  while (len < 17) text[len++] = ' ';
  text[len] = 0;
  if (!IsSet(Mode::FileScreenActive) || !TryScreen()) return;
  WriteTextAttr(text, 16, statusRow, 0, borderColor);
  LeaveMutex(screenMutex);
}
}  // namespace

uint64_t CountLineEnds(const uint8_t* bytes, uint64_t length, uint8_t& prevByte) {
  if (length == 0) return 0;
  uint64_t count = (bytes[0] == kCR) || (bytes[0] == kLF && prevByte != kCR);
  uint64_t i = 1;
  // A byte counts when it is a CR, or an LF whose byte before is not a CR; the byte before each
  // lane is read with a load one byte lower.
  while (i + 32 <= length) {
    Bytes16 acc = {};
    uint64_t blocks = (length - i) / 32;
    if (blocks > 127) blocks = 127;  // two lanes' worth a block: a lane stays below 256
    for (uint64_t b = 0; b < blocks; ++b, i += 32) {
      Bytes16 cur0, before0, cur1, before1;
      memcpy(&cur0, bytes + i, 16);
      memcpy(&before0, bytes + i - 1, 16);
      memcpy(&cur1, bytes + i + 16, 16);
      memcpy(&before1, bytes + i + 15, 16);
      acc -= (Bytes16)((cur0 == kCR) | ((cur0 == kLF) & (before0 != kCR)));
      acc -= (Bytes16)((cur1 == kCR) | ((cur1 == kLF) & (before1 != kCR)));
    }
    count += LaneSum(acc);
  }
  for (; i < length; ++i)
    count += (bytes[i] == kCR) | ((bytes[i] == kLF) & (bytes[i - 1] != kCR));
  prevByte = bytes[length - 1];
  return count;
}

void CountLinesThread(void*) {
  EnterMutex(fileMutex, kWaitForever);
  countStarted = true;
  SetOwnPriority(-31);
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
      for (;;) {
        uint32_t got = 0;
        rc = DosRead(handle, buffer, kPairBytes, &got);
        if (rc != 0) {
          ReportCountFailure(rc, "DosRead", path);
          break;
        }
        if (got == 0) {
          WriteFinalStatus();
          break;
        }
        count += CountLineEnds(buffer, got, prev);
        view.lineCount.store(count, std::memory_order_relaxed);
      }
      CloseFile(handle);
    }
    FreeBlock(buffer);
  }
  LeaveMutex(fileMutex);
}
