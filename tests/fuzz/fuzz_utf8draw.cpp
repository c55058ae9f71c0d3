// Fuzzes drawing UTF-8 text into cells: whatever the bytes, the text stays in its field, every
// cell holds a whole cluster with no control in it, a double-width cluster has both halves,
// and the measures (width, fit, tail, first cluster) agree with what is drawn.
#include <cstdint>
#include <cstring>

#include "layer/cp437.h"
#include "layer/memory_device.h"
#include "layer/screen.h"

namespace {
void Check(bool ok) {
  if (!ok) __builtin_trap();
}

constexpr int kCols = 80;

// Cells of the image's first row from col to its end hold whole, printable clusters.
void CheckRow(int from, int to) {
  for (int c = from; c < to; ++c) {
    ScreenCell cell = ReadCell(0, c);
    if (cell.flags & kWideTail) {
      Check(c > 0 && (ReadCell(0, c - 1).flags & kWideLead));
      continue;
    }
    if (cell.flags & kWideLead) Check(c + 1 < kCols && (ReadCell(0, c + 1).flags & kWideTail));
    char32_t chars[kMaxClusterChars];
    int n = CellChars(cell.ch, chars, kMaxClusterChars);
    Check(n >= 1 && n <= kMaxClusterChars);
    for (int i = 0; i < n; ++i)
      Check(chars[i] == 0 || (chars[i] >= 0x20 && (chars[i] < 0x7F || chars[i] >= 0xA0)));
    char bytes[4 * kMaxClusterChars];
    size_t length = CellUtf8(cell.ch, bytes, sizeof bytes);
    for (size_t i = 0; i < length; ++i) Check(uint8_t(bytes[i]) >= 0x20);
  }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool installed = false;
  if (!installed) {
    InstallMemoryDevice(2, kCols);
    SizeScreenImage(2, kCols);
    installed = true;
  }
  if (size < 2) return 0;
  const int col = data[0] % kCols, maxCells = data[1] % (kCols + 4);
  const bool programText = data[0] & 0x80;
  const char* text = reinterpret_cast<const char*>(data + 2);
  const size_t length = size - 2;

  DrawFill(0, 0, kCols, ' ', 0x07);
  DrawAttr(0, 0, kCols, 0x07);
  int cells = programText ? DrawText(0, col, maxCells, text, length, 0x1F)
                          : DrawUtf8(0, col, maxCells, text, length, 0x1F);
  Check(cells >= 0 && cells <= maxCells && col + cells <= kCols);
  for (int c = 0; c < kCols; ++c) {
    bool inside = c >= col && c < col + cells;
    Check((ReadCell(0, c).attr == 0x1F) == inside);
  }
  CheckRow(0, kCols);
  ShowImageRows(0, 1);

  int width = programText ? TextWidth(text, length) : Utf8Width(text, length);
  if (width <= maxCells && col + width <= kCols) Check(cells == width);
  if (programText) {
    size_t fit = TextFit(text, length, maxCells);
    Check(fit <= length && TextWidth(text, fit) <= maxCells);
    size_t tail = TextTailStart(text, length, maxCells, 64);
    Check(tail <= length && length - tail <= 64);
    Check(TextWidth(text + tail, length - tail) <= maxCells);
  } else {
    // The clusters one by one make up the text and its width.
    size_t at = 0;
    int sum = 0;
    while (at < length) {
      size_t bytes = 0;
      sum += FirstUtf8Cluster(text + at, length - at, &bytes);
      Check(bytes >= 1 && at + bytes <= length);
      at += bytes;
    }
    Check(sum == width);
  }
  return 0;
}
