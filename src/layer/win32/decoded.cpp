// This build reads compressed files as their bytes only: the view says so.
#include "layer/decoded.h"

#include <cstring>

// Tells a compressed format from a file's leading bytes, checking the length before each read; the
// decoding calls below are stubs that open nothing and report nothing.
const char* CompressedFormat(const uint8_t* b, size_t n) {
  if (n >= 3 && b[0] == 0x1F && b[1] == 0x8B && b[2] == 8) return "gzip";
  if (n >= 4 && b[0] == 'B' && b[1] == 'Z' && b[2] == 'h' && b[3] >= '1' && b[3] <= '9')
    return "bzip2";
  // The literal is split because \xFD would otherwise take the 7 as another hex digit; memcmp also
  // compares the zero byte.
  if (n >= 6 && memcmp(b,
                       "\xFD"
                       "7zXZ\0",
                       6) == 0)
    return "xz";
  if (n >= 4 && b[0] == 0x28 && b[1] == 0xB5 && b[2] == 0x2F && b[3] == 0xFD) return "zstd";
  return nullptr;
}

int DosOpenDecoded(const char*, FileHandle* handle) {
  *handle = nullptr;
  // Non-zero, so the null handle comes with a failure.
  return 50;
}

bool QueryDecoded(FileHandle, DecodedFacts*) {
  return false;
}

std::vector<uint64_t> DecodedStarts(FileHandle) {
  return {};
}

void SetDecodeArrival(void (*)()) {}
