/*
 * Keeps the injected faults in process-wide state: a test arms one through a setter, and the
 * matching Take function tells the file or memory call whether to fail or slow down.
 */
#include "layer/faults.h"

#include <atomic>
#include <cstring>

#include "layer/files.h"
#include "layer/text.h"

namespace {
char faultPath[kPathSize];
std::atomic<int> faultCode{0};
std::atomic<long> allocationsLeft{-1};
std::atomic<int> readFaultCode{0};
std::atomic<uint64_t> readFaultFrom{0}, readFaultTo{0};
std::atomic<uint32_t> slowBytes{0}, slowMillis{0};
}  // namespace

void FailAllocationsAfter(long count) {
  allocationsLeft.store(count);
}

// With a count of 2, two calls return false and all later ones true, since 0 is never decremented;
// a negative count means off.
bool TakeAllocationFault() {
  long left = allocationsLeft.load(std::memory_order_relaxed);
  if (left < 0) return false;
  if (left == 0) return true;
  allocationsLeft.compare_exchange_strong(left, left - 1);
  return false;
}

void FailNextDirectoryChange(const char* path, int code) {
  CopyText(faultPath, path);
  faultCode.store(code);
}

int TakeDirectoryChangeFault(const char* path) {
  if (faultCode.load() == 0 || strcmp(path, faultPath) != 0) return 0;
  // The exchange clears the code as it is taken, so only one caller gets it.
  return faultCode.exchange(0);
}

void FailReadsIn(uint64_t offset, uint64_t length, int code) {
  readFaultFrom.store(offset);
  readFaultTo.store(offset + length);
  readFaultCode.store(code);
}

int TakeReadFault(uint64_t offset, uint32_t count) {
  const int code = readFaultCode.load(std::memory_order_relaxed);
  // Both ranges are half-open: with a fault on [100, 110), 10 bytes from 90 pass but 11 fail.
  return code && count && offset + count > readFaultFrom.load() && offset < readFaultTo.load()
             ? code
             : 0;
}

void SlowCopies(uint32_t bytes, uint32_t millis) {
  slowMillis.store(millis);
  slowBytes.store(bytes);
}

bool TakeCopySlowdown(uint32_t* bytes, uint32_t* millis) {
  *bytes = slowBytes.load(std::memory_order_relaxed);
  *millis = slowMillis.load();
  return *bytes != 0;
}
