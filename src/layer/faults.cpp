#include "layer/faults.h"

#include <atomic>
#include <cstring>

#include "layer/files.h"
#include "layer/text.h"

namespace {
char faultPath[kPathSize];
std::atomic<int> faultCode{0};
}  // namespace

void FailNextDirectoryChange(const char* path, int code) {
  CopyText(faultPath, path);
  faultCode.store(code);
}

int TakeDirectoryChangeFault(const char* path) {
  if (faultCode.load() == 0 || strcmp(path, faultPath) != 0) return 0;
  return faultCode.exchange(0);
}
