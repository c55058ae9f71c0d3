#include "layer/memory_device.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <deque>
#include <mutex>

namespace {
constexpr int kMaxRows = 60, kMaxCols = 80;

struct MemoryState {
  std::mutex lock;
  std::condition_variable changed;  // any change of the cells, cursor, counts or input
  int rows = 25, cols = 80;
  uint8_t cells[kMaxRows][kMaxCols][2] = {};
  MemoryCursor cursor{0, 0, false};
  MemoryCounts counts{};
  std::deque<InputRecord> input;
  bool refused[kMaxRows + 1] = {};
  std::chrono::steady_clock::time_point lastBell{};
  bool rang = false;
};

// Never destroyed: the keyboard thread may still be blocked in readInput when the process ends.
MemoryState& State() {
  static MemoryState* state = new MemoryState;
  return *state;
}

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

int SetRows(int rows) {
  MemoryState& s = State();
  std::lock_guard<std::mutex> hold(s.lock);
  if (rows < 1 || rows > kMaxRows || s.refused[rows]) return 87;
  s.rows = rows;
  Touch(s);
  return 0;
}

void WriteRect(int top, int left, int width, int height, const uint8_t* cells, int stride) {
  MemoryState& s = State();
  std::lock_guard<std::mutex> hold(s.lock);
  ++s.counts.writes;
  for (int r = 0; r < height; ++r) {
    int row = top + r;
    if (row < 0 || row >= kMaxRows) continue;
    for (int c = 0; c < width; ++c) {
      int col = left + c;
      if (col < 0 || col >= kMaxCols) continue;
      s.cells[row][col][0] = cells[r * stride + c * 2];
      s.cells[row][col][1] = cells[r * stride + c * 2 + 1];
    }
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

const ConsoleDevice kMemoryDevice = {Open,      Close,      Suspend,     Resume,     QuerySize,
                                     SetRows,   WriteRect,  PlaceCursor, ShowCursor, Bell,
                                     ReadInput, FlushInput, Invalidate,  nullptr};

bool InRange(const MemoryState& s, int row, int col) {
  return row >= 0 && row < kMaxRows && col >= 0 && col < kMaxCols && row < s.rows && col < s.cols;
}
}  // namespace

void InstallMemoryDevice(int rows, int cols) {
  MemoryState& s = State();
  {
    std::lock_guard<std::mutex> hold(s.lock);
    s.rows = rows < 1 ? 1 : rows > kMaxRows ? kMaxRows : rows;
    s.cols = cols < 1 ? 1 : cols > kMaxCols ? kMaxCols : cols;
    memset(s.cells, 0, sizeof s.cells);
    memset(s.refused, 0, sizeof s.refused);
    s.cursor = MemoryCursor{0, 0, false};
    // The time of the last bell is kept: the layer's bell rate limit outlives a device.
    s.counts = MemoryCounts{};
    s.input.clear();
    s.changed.notify_all();
  }
  consoleDevice = &kMemoryDevice;
}

const ConsoleDevice* MemoryDevice() { return &kMemoryDevice; }

uint8_t MemoryCellChar(int row, int col) {
  MemoryState& s = State();
  std::lock_guard<std::mutex> hold(s.lock);
  return InRange(s, row, col) ? s.cells[row][col][0] : 0;
}

uint8_t MemoryCellAttr(int row, int col) {
  MemoryState& s = State();
  std::lock_guard<std::mutex> hold(s.lock);
  return InRange(s, row, col) ? s.cells[row][col][1] : 0;
}

std::string MemoryRowText(int row) {
  MemoryState& s = State();
  std::lock_guard<std::mutex> hold(s.lock);
  std::string text;
  if (row < 0 || row >= s.rows) return text;
  for (int c = 0; c < s.cols; ++c) text += char(s.cells[row][c][0]);
  return text;
}

std::string MemoryRowAttrs(int row) {
  MemoryState& s = State();
  std::lock_guard<std::mutex> hold(s.lock);
  std::string attrs;
  if (row < 0 || row >= s.rows) return attrs;
  for (int c = 0; c < s.cols; ++c) attrs += char(s.cells[row][c][1]);
  return attrs;
}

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

int MemoryBellCount() { return MemoryGetCounts().bells; }

int64_t MemoryMillisSinceBell() {
  MemoryState& s = State();
  std::lock_guard<std::mutex> hold(s.lock);
  if (!s.rang) return INT64_MAX / 2;
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                s.lastBell)
      .count();
}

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
  if (rows >= 0 && rows <= kMaxRows) State().refused[rows] = refused;
}

bool MemoryWaitUntil(const std::function<bool()>& condition, int timeoutMs) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  MemoryState& s = State();
  for (;;) {
    // The condition may read the device, so it is checked without the device's lock held.
    if (condition()) return true;
    auto now = std::chrono::steady_clock::now();
    if (now >= deadline) return false;
    std::unique_lock<std::mutex> hold(s.lock);
    uint64_t seen = s.counts.changes;
    auto next = now + std::chrono::milliseconds(10);
    s.changed.wait_until(hold, next < deadline ? next : deadline,
                         [&] { return s.counts.changes != seen; });
  }
}
