/*
 * Emulates a console in memory: a table of device calls acts on one process-wide state, and the
 * Memory functions let a test feed input in and read the results back. InstallMemoryDevice resets
 * that state and points consoleDevice at the table, so it comes before any screen code that should
 * draw here. Drawing calls store into the cell grid or the cursor and raise a change count, which
 * MemoryWaitUntil watches. Input travels the other way, from MemoryPushRecord through a queue to a
 * thread blocked in ReadInput. One mutex guards the state, and results are handed back as copies.
 */
#include "layer/memory_device.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <deque>
#include <mutex>
#include <set>
#include <vector>

#include "layer/cp437.h"

namespace {

// rows and cols are the visible size; capRows and capCols are the size of the stored grid. cells
// holds capRows * capCols entries row by row, so these three have to change together.
struct MemoryState {
  std::mutex lock;
  std::condition_variable changed;  // any change of the cells, cursor, counts or input
  int rows = 25, cols = 80;
  // Cells of every position ever written, so that a device that shrinks and grows again still
  // holds them, as the shadow of a terminal does.
  std::vector<ScreenCell> cells;
  int capRows = 0, capCols = 0;
  MemoryCursor cursor{0, 0, false};
  MemoryCounts counts{};
  std::deque<InputRecord> input;
  std::set<int> refused;
  int largestRows = 60, largestCols = 80;
  std::chrono::steady_clock::time_point lastBell{};
  bool rang = false;
};

// Grows the grid to cover at least rows x cols and never shrinks it. Each dimension keeps its
// larger value: a 25x80 grid asked for 30x40 becomes 30x80. The caller holds the lock, and
// references from CellAt do not survive the call.
void Reserve(MemoryState& s, int rows, int cols) {
  if (rows <= s.capRows && cols <= s.capCols) return;
  int nr = rows > s.capRows ? rows : s.capRows, nc = cols > s.capCols ? cols : s.capCols;
  // A wider grid moves each row after the first, so a plain resize would scramble the cells: from
  // 80 to 100 columns, row 1 column 0 goes from index 80 to index 100.
  std::vector<ScreenCell> next(size_t(nr) * size_t(nc), ScreenCell{0, 0, 0});
  for (int r = 0; r < s.capRows; ++r)
    for (int c = 0; c < s.capCols; ++c)
      next[size_t(r) * nc + c] = s.cells[size_t(r) * s.capCols + c];
  s.cells.swap(next);
  s.capRows = nr;
  s.capCols = nc;
}

// Does no bounds check: the caller has grown the grid with Reserve or tested the position with
// InRange.
ScreenCell& CellAt(MemoryState& s, int row, int col) {
  return s.cells[size_t(row) * size_t(s.capCols) + size_t(col)];
}

// Never destroyed: the keyboard thread may still be blocked in readInput when the process ends.
MemoryState& State() {
  static MemoryState* state = new MemoryState;
  return *state;
}

// Call with the lock held. The count lets MemoryWaitUntil tell a change of the display from a
// wake-up caused by input.
void Touch(MemoryState& s) {
  ++s.counts.changes;
  s.changed.notify_all();
}

int Open() {
  std::lock_guard<std::mutex> hold(State().lock);
  ++State().counts.opens;
  return 0;
}

void Close() {
  std::lock_guard<std::mutex> hold(State().lock);
  ++State().counts.closes;
}

void Suspend() {
  std::lock_guard<std::mutex> hold(State().lock);
  ++State().counts.suspends;
}

void Resume() {
  std::lock_guard<std::mutex> hold(State().lock);
  ++State().counts.resumes;
}

void QuerySize(int* rows, int* cols) {
  std::lock_guard<std::mutex> hold(State().lock);
  *rows = State().rows;
  *cols = State().cols;
}

int SetSize(int rows, int cols) {
  MemoryState& s = State();
  std::lock_guard<std::mutex> hold(s.lock);
  // Tested before anything is stored, so a refused size leaves the old one in force. Refusal goes
  // by the row count alone, whatever the columns.
  if (rows < 1 || cols < 1 || rows > s.largestRows || cols > s.largestCols || s.refused.count(rows))
    return 87;
  s.rows = rows;
  s.cols = cols;
  Reserve(s, rows, cols);
  Touch(s);
  return 0;
}

// Source rows lie stride cells apart, so a piece of a larger buffer needs no packing: with stride
// 80, row 2 of the piece starts at cells[160]. An empty or negative rectangle counts as a write
// but not as a change.
void WriteRect(int top, int left, int width, int height, const ScreenCell* cells, int stride) {
  MemoryState& s = State();
  std::lock_guard<std::mutex> hold(s.lock);
  ++s.counts.writes;
  if (top < 0 || left < 0 || width <= 0 || height <= 0) return;
  // The rectangle may reach past the visible size. Those cells are stored, read as 0 for now, and
  // appear once SetSize makes the device large enough.
  Reserve(s, top + height, left + width);
  for (int r = 0; r < height; ++r)
    for (int c = 0; c < width; ++c) {
      ScreenCell cell = cells[size_t(r) * size_t(stride) + size_t(c)];
      cell.flags &= kWideLead | kWideTail;
      CellAt(s, top + r, left + c) = cell;
    }
  Touch(s);
}

void PlaceCursor(int row, int col) {
  MemoryState& s = State();
  std::lock_guard<std::mutex> hold(s.lock);
  s.cursor.row = row;
  s.cursor.col = col;
  Touch(s);
}

void ShowCursor(int visible) {
  MemoryState& s = State();
  std::lock_guard<std::mutex> hold(s.lock);
  s.cursor.visible = visible != 0;
  Touch(s);
}

void Bell() {
  MemoryState& s = State();
  std::lock_guard<std::mutex> hold(s.lock);
  ++s.counts.bells;
  s.lastBell = std::chrono::steady_clock::now();
  s.rang = true;
  Touch(s);
}

int ReadInput(InputRecord* rec) {
  MemoryState& s = State();
  std::unique_lock<std::mutex> hold(s.lock);
  // The wait gives up the lock, so other threads can draw and push meanwhile. Flushing or
  // reinstalling wakes the reader, but the queue is empty and it sleeps on.
  s.changed.wait(hold, [&] { return !s.input.empty(); });
  *rec = s.input.front();
  s.input.pop_front();
  ++s.counts.reads;
  s.changed.notify_all();
  return 0;
}

void FlushInput() {
  MemoryState& s = State();
  std::lock_guard<std::mutex> hold(s.lock);
  s.input.clear();
  ++s.counts.flushes;
  s.changed.notify_all();
}

void Invalidate() {
  std::lock_guard<std::mutex> hold(State().lock);
  ++State().counts.invalidates;
}

// Filled by position, so the order must stay that of the fields of ConsoleDevice.
const ConsoleDevice kMemoryDevice = {Open,      Close,      Suspend,     Resume,     QuerySize,
                                     SetSize,   WriteRect,  PlaceCursor, ShowCursor, Bell,
                                     ReadInput, FlushInput, Invalidate,  nullptr};

// Checks the visible size as well as the stored one: cells beyond a shrunken screen still exist
// but must not be seen, and before the first install nothing is stored although rows is 25.
bool InRange(const MemoryState& s, int row, int col) {
  return row >= 0 && col >= 0 && row < s.rows && col < s.cols && row < s.capRows && col < s.capCols;
}

ScreenCell CellOf(MemoryState& s, int row, int col) {
  return InRange(s, row, col) ? CellAt(s, row, col) : ScreenCell{0, 0, 0};
}

// The CP437 byte that shows a cell: 0 for a cell never written, "?" for a character that has no
// CP437 glyph, a blank for the second half of a double-width one.
uint8_t Cp437Of(const ScreenCell& c) {
  if (c.flags & kWideTail) return ' ';
  int b = Cp437GlyphFromUnicode(uint32_t(CellSingle(c.ch)));
  return b < 0 ? '?' : uint8_t(b);
}
}  // namespace

void InstallMemoryDevice(int rows, int cols) {
  MemoryState& s = State();
  {
    std::lock_guard<std::mutex> hold(s.lock);
    s.rows = rows < 1 ? 1 : rows;
    s.cols = cols < 1 ? 1 : cols;
    s.cells.assign(size_t(s.rows) * size_t(s.cols), ScreenCell{0, 0, 0});
    s.capRows = s.rows;
    s.capCols = s.cols;
    s.refused.clear();
    s.largestRows = s.rows > 60 ? s.rows : 60;
    s.largestCols = s.cols;
    s.cursor = MemoryCursor{0, 0, false};
    // The time of the last bell is kept: the layer's bell rate limit outlives a device.
    s.counts = MemoryCounts{};
    s.input.clear();
    s.changed.notify_all();
  }
  // Written only when it changes: a keyboard thread of an earlier install may be reading it.
  if (consoleDevice != &kMemoryDevice) consoleDevice = &kMemoryDevice;
}

const ConsoleDevice* MemoryDevice() {
  return &kMemoryDevice;
}

uint8_t MemoryCellChar(int row, int col) {
  MemoryState& s = State();
  std::lock_guard<std::mutex> hold(s.lock);
  return Cp437Of(CellOf(s, row, col));
}

uint8_t MemoryCellAttr(int row, int col) {
  MemoryState& s = State();
  std::lock_guard<std::mutex> hold(s.lock);
  return CellOf(s, row, col).attr;
}

// One byte for each column, so text[c] is column c. Unwritten cells put zero bytes in the string,
// and code that treats it as a C string stops at the first.
std::string MemoryRowText(int row) {
  MemoryState& s = State();
  std::lock_guard<std::mutex> hold(s.lock);
  std::string text;
  if (row < 0 || row >= s.rows) return text;
  for (int c = 0; c < s.cols; ++c) text += char(Cp437Of(CellOf(s, row, c)));
  return text;
}

std::string MemoryRowAttrs(int row) {
  MemoryState& s = State();
  std::lock_guard<std::mutex> hold(s.lock);
  std::string attrs;
  if (row < 0 || row >= s.rows) return attrs;
  for (int c = 0; c < s.cols; ++c) attrs += char(CellOf(s, row, c).attr);
  return attrs;
}

ScreenCell MemoryCell(int row, int col) {
  MemoryState& s = State();
  std::lock_guard<std::mutex> hold(s.lock);
  return CellOf(s, row, col);
}

std::string MemoryRowUtf8(int row, int col, int count) {
  MemoryState& s = State();
  std::lock_guard<std::mutex> hold(s.lock);
  std::string text;
  // A col at or past the right edge makes count zero or negative, and the result is empty.
  if (count < 0) count = s.cols - col;
  for (int c = col; c < col + count; ++c) {
    ScreenCell cell = CellOf(s, row, c);
    // The lead cell has already given the character, so a range that starts on the second half
    // leaves that character out.
    if (cell.flags & kWideTail) continue;
    char bytes[kMaxClusterChars * 4];
    text.append(bytes, cell.ch ? CellUtf8(cell.ch, bytes, sizeof bytes) : 0);
    if (!cell.ch) text += ' ';
  }
  return text;
}

// Locks once for each cell through MemoryCellChar, so it must not be called with the lock held,
// and a thread drawing meanwhile can leave old and new cells in one result.
std::string MemoryRowSlice(int row, int col, int count) {
  std::string text;
  for (int c = col; c < col + count; ++c) {
    uint8_t ch = MemoryCellChar(row, c);
    text += ch ? char(ch) : ' ';
  }
  return text;
}

std::string MemoryScreenText() {
  int rows = 0, cols = 0;
  QuerySize(&rows, &cols);
  std::string text;
  for (int r = 0; r < rows; ++r) text += MemoryRowSlice(r, 0, cols) + "\n";
  return text;
}

MemoryCursor MemoryCursorState() {
  std::lock_guard<std::mutex> hold(State().lock);
  return State().cursor;
}

MemoryCounts MemoryGetCounts() {
  std::lock_guard<std::mutex> hold(State().lock);
  return State().counts;
}

int MemoryBellCount() {
  return MemoryGetCounts().bells;
}

int64_t MemoryMillisSinceBell() {
  MemoryState& s = State();
  std::lock_guard<std::mutex> hold(s.lock);
  // Half the maximum leaves a caller room to add to the result without overflow.
  if (!s.rang) return INT64_MAX / 2;
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                               s.lastBell)
      .count();
}

// With ch 0 and a modifier's scan code, such as 0x2A, or scan 0, ReadKey takes the record and
// skips it as a lone modifier.
void MemoryPushKey(uint8_t ch, uint8_t scan, uint16_t shift) {
  InputRecord rec{};
  rec.kind = InputRecord::Key;
  rec.down = true;
  rec.ch = ch;
  rec.scan = scan;
  rec.shift = shift;
  MemoryPushRecord(rec);
}

void MemoryPushRecord(const InputRecord& record) {
  MemoryState& s = State();
  std::lock_guard<std::mutex> hold(s.lock);
  s.input.push_back(record);
  s.changed.notify_all();
}

int MemoryPendingInput() {
  std::lock_guard<std::mutex> hold(State().lock);
  return int(State().input.size());
}

void MemoryRefuseRows(int rows, bool refused) {
  std::lock_guard<std::mutex> hold(State().lock);
  if (refused)
    State().refused.insert(rows);
  else
    State().refused.erase(rows);
}

// The condition is tested before the deadline, so it runs at least once even with timeoutMs 0, and
// once more after the last wait.
bool MemoryWaitUntil(const std::function<bool()>& condition, int timeoutMs) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  MemoryState& s = State();
  for (;;) {
    // The condition may read the device, so it is checked without the device's lock held.
    if (condition()) return true;
    auto now = std::chrono::steady_clock::now();
    if (now >= deadline) return false;
    std::unique_lock<std::mutex> hold(s.lock);
    // A change made between the test of the condition and this line is already in seen and will
    // not end the wait; the 10 ms limit brings the next test anyway. The same limit covers pushed
    // and read input, which does not raise changes.
    uint64_t seen = s.counts.changes;
    auto next = now + std::chrono::milliseconds(10);
    // Near the end the wait is cut to the time left: with 4 ms to go it sleeps 4, not 10.
    s.changed.wait_until(hold, next < deadline ? next : deadline,
                         [&] { return s.counts.changes != seen; });
  }
}
