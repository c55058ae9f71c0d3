// A seam for tests of failure paths that a real file system cannot be made to produce on demand
// (a step back to ".." refused part way through a tree walk, even for root).
#pragma once
#include <cstdint>

// The next DosSetCurrentDir of exactly this path fails with code, once, and changes nothing.
void FailNextDirectoryChange(const char* path, int code);
// For the back-ends: the code injected for this path (used up), or 0.
int TakeDirectoryChangeFault(const char* path);
// After this many more blocks, every DosAllocMem gives none until called again; -1 stops it.
void FailAllocationsAfter(long count);
// For DosAllocMem: whether this allocation is to fail.
bool TakeAllocationFault();
// Every DosReadAt that reaches a byte of [offset, offset + length) fails with code (a failing
// disk, which a test cannot make), until called again; code 0 stops it. DosRead is left alone.
void FailReadsIn(uint64_t offset, uint64_t length, int code);
// For the back-ends: the code for a positional read of [offset, offset + count), or 0.
int TakeReadFault(uint64_t offset, uint32_t count);
// Every file copy goes in steps of bytes, each followed by a pause of millis (a slow disk, for
// tests of progress and stopping); bytes 0 stops it.
void SlowCopies(uint32_t bytes, uint32_t millis);
// For the back-ends: the step and pause of a slowed copy (false when copies are not slowed).
bool TakeCopySlowdown(uint32_t* bytes, uint32_t* millis);
