// An in-memory console device for tests: it keeps every cell written, the cursor, a count of
// bells and of the other device calls, and a queue of input records that tests fill. Screen code
// runs against it unchanged, without a terminal.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "layer/device.h"

// Makes the memory device the one in use (consoleDevice), with rows x cols cells all zero, the
// cursor hidden at 0,0, no input and all counts 0. May be called again to start afresh; a reader
// blocked in readInput stays blocked and takes the next pushed key.
void InstallMemoryDevice(int rows, int cols = 80);
const ConsoleDevice* MemoryDevice();

// What the device was last given. Out-of-range cells read as 0.
uint8_t MemoryCellChar(int row, int col);
uint8_t MemoryCellAttr(int row, int col);
// A cell's character as the CP437 byte whose glyph it is ("?" when none has it).
std::string MemoryRowText(int row);   // every column's CP437 byte, zeros included
std::string MemoryRowAttrs(int row);  // every column's attribute byte
// Columns [col, col + count) of a row; zero bytes read as blanks.
std::string MemoryRowSlice(int row, int col, int count);
ScreenCell MemoryCell(int row, int col);
// Columns [col, col + count) of a row as UTF-8 (count -1: to the row's end); a cell never
// written reads as a blank, a double-width character once for its two cells.
std::string MemoryRowUtf8(int row, int col = 0, int count = -1);
// The whole device as text, one line per row, zero bytes as blanks: for test failure output.
std::string MemoryScreenText();

struct MemoryCursor {
  int row, col;
  bool visible;
};
MemoryCursor MemoryCursorState();

struct MemoryCounts {
  int writes;  // writeRect calls
  int bells;
  int opens, closes, suspends, resumes, invalidates, flushes;
  int reads;         // records handed out by readInput
  uint64_t changes;  // any call that writes, moves or shows the cursor, or rings
};
MemoryCounts MemoryGetCounts();
int MemoryBellCount();
// Milliseconds since the last bell; a large value before the first.
int64_t MemoryMillisSinceBell();

// Queues a key press (a key-down record) for readInput.
void MemoryPushKey(uint8_t ch, uint8_t scan, uint16_t shift = 0);
void MemoryPushRecord(const InputRecord& record);
int MemoryPendingInput();  // records queued and not yet read
// Makes setSize refuse (code 87) or accept a row count. As a console whose largest window is
// that, the device takes up to 60 rows (or the rows it was installed with, when more) and up to
// the columns it was installed with, unless refused here.
void MemoryRefuseRows(int rows, bool refused);

// Waits until condition holds, re-checking after every device change and at least every 10 ms;
// false when timeoutMs passed first.
bool MemoryWaitUntil(const std::function<bool()>& condition, int timeoutMs);
