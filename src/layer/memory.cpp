// Memory blocks come from the C runtime's heap on every platform.
#include <cstdlib>

#include "layer/faults.h"
#include "layer/system.h"

int DosAllocMem(void** block, size_t size) {
  *block = TakeAllocationFault() ? nullptr : malloc(size ? size : 1);
  return 0;
}

void* AllocBlock(size_t size) {
  void* block;
  DosAllocMem(&block, size);
  return block;
}

void FreeBlock(void* block) {
  free(block);
}
