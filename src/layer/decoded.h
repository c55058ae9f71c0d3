// Compressed files read as their text: gzip (also of several members), bzip2, xz and zstd, known
// by their first bytes. One pass in the background decodes the whole stream once and keeps
// checkpoints on the way (for gzip the deflate state at a block boundary: its bit offset and the
// 32 KiB window before it, the window kept compressed; for the others the starts of their
// streams and frames); a read at any offset then decodes from the nearest checkpoint before it,
// or goes on from where an earlier read stopped. No decoded copy is written anywhere.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "layer/files.h"

// The format whose magic bytes start bytes, or null for none.
const char* CompressedFormat(const uint8_t* bytes, size_t length);

// Opens path onto its text. The handle reads the decoded bytes through DosRead, DosReadAt,
// DosSetFilePtr, DosQueryFileSize (the text decoded so far) and CloseFile; opening the same file
// again while one is open shares its pass and checkpoints. 50 when the build cannot decode the
// file's format, 13 when it is not compressed, else 0 or a system error code.
int DosOpenDecoded(const char* path, FileHandle* handle);

struct DecodedFacts {
  const char* format;        // "gzip", "bzip2", "xz", "zstd"
  uint64_t packedSize;       // of the compressed file
  uint64_t textSize;         // decoded so far
  bool done;                 // the pass has ended: the whole text, or up to where the data broke
  bool broken;               // the data broke: textSize is what was good before it
  uint64_t brokeAt;          // with broken: the offset in the compressed file where it broke
  uint64_t checkpointBytes;  // the memory the checkpoints take
};
// False for a handle that reads a plain file.
bool QueryDecoded(FileHandle handle, DecodedFacts* facts);
// The text offsets a read can start decoding from without the text before them (the checkpoints
// made so far, in order, 0 first): reads that start at different ones decode at once apart.
// Empty for a handle that reads a plain file.
std::vector<uint64_t> DecodedStarts(FileHandle handle);
// Called on the pass's thread as the text grows (every few MiB) and once at its end; null for
// none.
void SetDecodeArrival(void (*arrived)());
