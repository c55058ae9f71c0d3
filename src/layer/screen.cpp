// The screen image is the only copy of what is on screen; every write updates it first and then
// hands the changed cells to the console device.
#include "layer/screen.h"

#include <utf8proc.h>

#include <cstring>
#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "layer/cp437.h"
#include "layer/device.h"

const ConsoleDevice* consoleDevice = nullptr;
void (*terminateRequest)(int signal) = nullptr;

namespace {
// A cell blanked because a write cut the double-width character it belonged to; it goes out with
// the next rectangle beside it, so that the console drops the other half too. Never sent.
constexpr uint8_t kRepaired = 4;

std::vector<ScreenCell> image;
int imageRows = 0, imageCols = 0;
bool cursorVisible = true;
int cursorRow = 0, cursorCol = 0;
// While the first frame is held: the rows and columns it showed, to be sent at its end.
bool holding = false;
int heldTop, heldBottom, heldLeft, heldRight;

const ConsoleDevice* Device() {
  if (!consoleDevice) consoleDevice = PlatformConsoleDevice();
  return consoleDevice;
}

void EnsureImage() {
  if (imageRows == 0) SizeScreenImage(25, kMinScreenCols);
}

ScreenCell& At(int row, int col) {
  return image[size_t(row) * size_t(imageCols) + size_t(col)];
}

// Keeps a write inside its row of the image; false when nothing of it is left.
bool Clip(int row, int* col, int* count) {
  EnsureImage();
  if (row < 0 || row >= imageRows || *count <= 0 || *col >= imageCols) return false;
  if (*col < 0) {
    *count += *col;
    *col = 0;
  }
  if (*col + *count > imageCols) *count = imageCols - *col;
  return *count > 0;
}

void Blank(int row, int col) {
  ScreenCell& c = At(row, col);
  c.ch = ' ';
  c.flags = kRepaired;
}

// A cell about to hold something else: the double-width character it was part of goes whole.
void Release(int row, int col) {
  const ScreenCell& c = At(row, col);
  if ((c.flags & kWideLead) && col + 1 < imageCols) Blank(row, col + 1);
  if ((c.flags & kWideTail) && col > 0) Blank(row, col - 1);
}

void PutChar(int row, int col, char32_t ch, int attr) {
  Release(row, col);
  ScreenCell& c = At(row, col);
  c.ch = ch;
  c.flags = 0;
  if (attr >= 0) c.attr = uint8_t(attr);
}

void PutWide(int row, int col, char32_t ch, int attr) {
  Release(row, col);
  Release(row, col + 1);
  ScreenCell& lead = At(row, col);
  ScreenCell& tail = At(row, col + 1);
  lead.ch = ch;
  lead.flags = kWideLead;
  tail.ch = 0;
  tail.flags = kWideTail;
  if (attr >= 0) lead.attr = tail.attr = uint8_t(attr);
}

char32_t GlyphOf(uint8_t byte) {
  return kCp437ToUnicode[byte];
}

bool NeedsSending(int row, int col, bool leftSide) {
  if (col < 0 || col >= imageCols) return false;
  const ScreenCell& c = At(row, col);
  return (c.flags & kRepaired) || (leftSide ? (c.flags & kWideLead) : (c.flags & kWideTail));
}

// Sends a rectangle, widened to take in whole double-width characters and the cells that a cut
// one left blank beside it.
void SendRect(int top, int left, int width, int height) {
  EnsureImage();
  if (top < 0) {
    height += top;
    top = 0;
  }
  if (left < 0) {
    width += left;
    left = 0;
  }
  if (top + height > imageRows) height = imageRows - top;
  if (left + width > imageCols) width = imageCols - left;
  if (width <= 0 || height <= 0) return;
  if (holding) {
    heldTop = heldTop < top ? heldTop : top;
    heldLeft = heldLeft < left ? heldLeft : left;
    heldBottom = heldBottom > top + height ? heldBottom : top + height;
    heldRight = heldRight > left + width ? heldRight : left + width;
    return;
  }
  bool wider = false, further = false;
  for (int r = top; r < top + height; ++r) {
    wider = wider || NeedsSending(r, left - 1, true);
    further = further || NeedsSending(r, left + width, false);
  }
  if (wider) --left, ++width;
  if (further) ++width;
  // A cluster that a terminal may draw wider than its cells has the cells it may cover sent
  // again after it.
  const int lastCol = left + width - 1;
  for (int r = top; r < top + height; ++r)
    for (int c = lastCol; c >= left && c > lastCol - 2 * kMaxClusterChars; --c) {
      const ScreenCell& cell = At(r, c);
      if (!(cell.ch & kClusterBit)) continue;
      int end = c + (cell.flags & kWideLead ? 2 : 1) + CellSpill(cell.ch);
      if (end > imageCols) end = imageCols;
      if (end > left + width) width = end - left;
    }
  // Widened, the rectangle still ends after whole double-width cells.
  for (bool again = width > 0; again && left + width < imageCols;) {
    again = false;
    for (int r = top; r < top + height && !again; ++r)
      again = (At(r, left + width - 1).flags & kWideLead) != 0;
    if (again) ++width;
  }
  for (int r = top; r < top + height; ++r)
    for (int c = left; c < left + width; ++c) At(r, c).flags &= uint8_t(~kRepaired);
  Device()->writeRect(top, left, width, height, &At(top, left), imageCols);
}

void SendRow(int row, int col, int count) {
  SendRect(row, col, count, 1);
}

// --- The cluster pool ---------------------------------------------------------------------

struct Cluster {
  std::u32string chars;
  std::string utf8;
  size_t headLength;  // bytes of the first character and the marks on it
  int spill;
};

// Entries are found by number and by their characters; numbers only grow. The lock: a device
// reads clusters while another thread may draw.
struct ClusterPool {
  std::mutex lock;
  std::unordered_map<uint32_t, Cluster> byNumber;
  std::unordered_map<std::u32string, uint32_t> byChars;
  std::unordered_set<uint32_t> pinned;  // in a saved image: kept for good
  uint32_t next = 0;
};

ClusterPool& Pool() {
  static ClusterPool* pool = new ClusterPool;  // outlives the exit's last draw
  return *pool;
}

// Past this many clusters, those that no cell of the image holds are dropped.
constexpr size_t kPoolLimit = 1 << 15;

int CharWidth(char32_t c) {
  return utf8proc_charwidth(utf8proc_int32_t(c));
}

// The cells a cluster takes: its characters' widths added, those after a zero-width joiner not
// counted, at most two; 0 for a cluster of no width.
int ClusterWidth(const char32_t* chars, int count) {
  int width = 0;
  bool afterJoiner = false;
  for (int i = 0; i < count; ++i) {
    if (!afterJoiner) width += CharWidth(chars[i]);
    afterJoiner = chars[i] == 0x200D;
  }
  return width > 2 ? 2 : width;
}

Cluster MakeCluster(const char32_t* chars, int count) {
  Cluster k{std::u32string(chars, size_t(count)), std::string(), 0, 0};
  int naive = 0;
  bool head = true;
  for (int i = 0; i < count; ++i) {
    char bytes[4];
    int w = CharWidth(chars[i]);
    // A spacing mark counts where a terminal's older width table gives it a column.
    int spacing = utf8proc_category(utf8proc_int32_t(chars[i])) == UTF8PROC_CATEGORY_MC ? 1 : 0;
    naive += w > spacing ? w : spacing;
    if (i > 0 && (w > 0 || chars[i] == 0x200D)) head = false;
    k.utf8.append(bytes, size_t(EncodeUtf8(uint32_t(chars[i]), bytes)));
    if (head) k.headLength = k.utf8.size();
  }
  int width = ClusterWidth(chars, count);
  if (width < 1) width = 1;
  k.spill = naive > width ? naive - width : 0;
  return k;
}

// The image's clusters are all that is drawn from; the devices forget what they show, so that
// nothing is sent from a dropped entry.
void CollectClusters(ClusterPool& pool) {
  std::unordered_set<uint32_t> live = pool.pinned;
  for (const ScreenCell& c : image)
    if (c.ch & kClusterBit) live.insert(uint32_t(c.ch & ~kClusterBit));
  for (auto it = pool.byNumber.begin(); it != pool.byNumber.end();) {
    if (live.count(it->first)) {
      ++it;
      continue;
    }
    pool.byChars.erase(it->second.chars);
    it = pool.byNumber.erase(it);
  }
}

// Calls fn with the pool entry of a cell character, or null for a single character or an entry
// that is gone.
template <typename Fn>
auto WithCluster(char32_t ch, Fn fn) {
  if (!(ch & kClusterBit)) return fn(static_cast<const Cluster*>(nullptr));
  ClusterPool& pool = Pool();
  std::lock_guard<std::mutex> hold(pool.lock);
  auto it = pool.byNumber.find(uint32_t(ch & ~kClusterBit));
  return fn(it == pool.byNumber.end() ? nullptr : &it->second);
}

// --- Walking UTF-8 text cluster by cluster -------------------------------------------------

// The character a decoded code point is drawn as, or 0 when it joins the grapheme rules. byte is
// the first byte of an invalid unit, shown as its CP437 glyph where the text is a program text.
char32_t Standalone(int32_t code, int byte, bool programText) {
  if (code < 0) return programText ? GlyphOf(uint8_t(byte)) : 0xFFFD;
  if (code == 0) return ' ';
  if (code < 0x20 || code == 0x7F) return GlyphOf(uint8_t(code));
  if (code >= 0x80 && code < 0xA0) return 0xFFFD;
  return 0;
}

// Walks a UTF-8 text cluster by cluster: emit(characters, count, width, start byte) for each
// cluster that has a width, until it returns false.
template <typename Emit>
void WalkUtf8(const char* text, size_t length, bool programText, Emit emit) {
  const auto* bytes = reinterpret_cast<const utf8proc_uint8_t*>(text);
  char32_t cluster[kMaxClusterChars];
  utf8proc_int32_t last = 0;
  int count = 0;
  size_t start = 0;
  utf8proc_int32_t state = 0;
  auto flush = [&]() -> bool {
    if (count == 0) return true;
    int n = count;
    count = 0;
    state = 0;
    int width = ClusterWidth(cluster, n);
    if (width <= 0) return true;
    return emit(cluster, n, width, start);
  };
  size_t at = 0;
  while (at < length) {
    uint32_t decoded;
    int n = DecodeUtf8(bytes + at, length - at, &decoded);
    utf8proc_int32_t code = n > 0 ? utf8proc_int32_t(decoded) : -1;
    if (n <= 0) n = 1;
    size_t here = at;
    at += size_t(n);
    if (char32_t shown = Standalone(code, bytes[here], programText)) {
      if (!flush() || !emit(&shown, 1, 1, here)) return;
      continue;
    }
    if (count > 0 && utf8proc_grapheme_break_stateful(last, code, &state)) {
      if (!flush()) return;
    }
    if (count == 0) start = here;
    if (count < kMaxClusterChars) cluster[count++] = char32_t(code);
    last = code;
  }
  flush();
}

int DrawWalk(int row, int col, int maxCells, const char* text, size_t length, int attr,
             bool programText) {
  if (col < 0 || !Clip(row, &col, &maxCells)) return 0;
  int used = 0;
  WalkUtf8(text, length, programText, [&](const char32_t* chars, int n, int width, size_t) {
    if (used + width > maxCells) {
      // Half a character is no character: its first cell shows blank and the text ends.
      PutChar(row, col + used++, ' ', attr);
      return false;
    }
    char32_t ch = ClusterChar(chars, n);
    if (width == 2)
      PutWide(row, col + used, ch, attr);
    else
      PutChar(row, col + used, ch, attr);
    used += width;
    return used < maxCells;
  });
  return used;
}

int WalkWidth(const char* text, size_t length, bool programText) {
  int width = 0;
  WalkUtf8(text, length, programText, [&](const char32_t*, int, int w, size_t) {
    width += w;
    return true;
  });
  return width;
}
}  // namespace

char32_t ClusterChar(const char32_t* chars, int count) {
  if (count <= 0) return 0;
  if (count == 1) return chars[0];
  if (count > kMaxClusterChars) count = kMaxClusterChars;
  ClusterPool& pool = Pool();
  bool collected = false;
  char32_t ch;
  {
    std::lock_guard<std::mutex> hold(pool.lock);
    std::u32string key(chars, size_t(count));
    auto found = pool.byChars.find(key);
    if (found != pool.byChars.end()) return kClusterBit | found->second;
    if (pool.byNumber.size() >= kPoolLimit) {
      CollectClusters(pool);
      collected = true;
    }
    // Numbers run out only after two thousand million clusters; the first character then.
    if (pool.next >= ~kClusterBit) return chars[0];
    uint32_t number = pool.next++;
    pool.byNumber.emplace(number, MakeCluster(chars, count));
    pool.byChars.emplace(std::move(key), number);
    ch = kClusterBit | number;
  }
  // Outside the pool's lock: a device takes it while it writes.
  if (collected) Device()->invalidate();
  return ch;
}

int CellChars(char32_t ch, char32_t* out, int max) {
  if (max <= 0) return 0;
  return WithCluster(ch, [&](const Cluster* k) {
    if (!(ch & kClusterBit)) {
      out[0] = ch;
      return 1;
    }
    if (!k) {
      out[0] = 0xFFFD;
      return 1;
    }
    int n = int(k->chars.size()) < max ? int(k->chars.size()) : max;
    memcpy(out, k->chars.data(), size_t(n) * sizeof(char32_t));
    return n;
  });
}

size_t CellUtf8(char32_t ch, char* out, size_t size, bool headOnly) {
  return WithCluster(ch, [&](const Cluster* k) -> size_t {
    if (!k) {
      char bytes[4];
      size_t n = size_t(EncodeUtf8(ch & kClusterBit ? 0xFFFD : uint32_t(ch), bytes));
      if (n > size) return 0;
      memcpy(out, bytes, n);
      return n;
    }
    size_t n = headOnly ? k->headLength : k->utf8.size();
    if (n > size) {
      // Cut before the first byte that starts no character of its own.
      n = size;
      while (n > 0 && (uint8_t(k->utf8[n]) & 0xC0) == 0x80) --n;
    }
    memcpy(out, k->utf8.data(), n);  // NOLINT(bugprone-not-null-terminated-result): bytes
    return n;
  });
}

char32_t CellSingle(char32_t ch) {
  char32_t chars[kMaxClusterChars];
  int n = CellChars(ch, chars, kMaxClusterChars);
  if (n <= 1) return chars[0];
  utf8proc_int32_t composed[kMaxClusterChars];
  for (int i = 0; i < n; ++i) composed[i] = utf8proc_int32_t(chars[i]);
  utf8proc_ssize_t m =
      utf8proc_normalize_utf32(composed, n, utf8proc_option_t(UTF8PROC_COMPOSE | UTF8PROC_STABLE));
  return m == 1 ? char32_t(composed[0]) : chars[0];
}

int CellSpill(char32_t ch) {
  return WithCluster(ch, [](const Cluster* k) { return k ? k->spill : 0; });
}

size_t ClusterPoolSize() {
  ClusterPool& pool = Pool();
  std::lock_guard<std::mutex> hold(pool.lock);
  return pool.byNumber.size();
}

void SizeScreenImage(int rows, int cols) {
  if (rows < 1) rows = 1;
  if (cols < 1) cols = 1;
  if (rows == imageRows && cols == imageCols) return;
  std::vector<ScreenCell> next(size_t(rows) * size_t(cols), ScreenCell{0, 0, 0});
  for (int r = 0; r < rows && r < imageRows; ++r)
    for (int c = 0; c < cols && c < imageCols; ++c) next[size_t(r) * cols + c] = At(r, c);
  // A double-width character cut at the new right edge would leave half a cell.
  if (cols < imageCols)
    for (int r = 0; r < rows && r < imageRows; ++r) {
      ScreenCell& last = next[size_t(r) * cols + cols - 1];
      if (last.flags & kWideLead) last = ScreenCell{' ', last.attr, 0};
    }
  image.swap(next);
  imageRows = rows;
  imageCols = cols;
}

int ScreenImageRows() {
  EnsureImage();
  return imageRows;
}

int ScreenImageCols() {
  EnsureImage();
  return imageCols;
}

ScreenCell ReadCell(int row, int col) {
  EnsureImage();
  if (row < 0 || row >= imageRows || col < 0 || col >= imageCols) return ScreenCell{0, 0, 0};
  ScreenCell c = At(row, col);
  c.flags &= uint8_t(kWideLead | kWideTail);
  return c;
}

size_t ScreenImageSaveSize() {
  EnsureImage();
  return sizeof(int) * 2 + image.size() * sizeof(ScreenCell);
}

void SaveScreenImage(void* block, size_t size) {
  if (size < ScreenImageSaveSize()) return;
  auto* out = static_cast<unsigned char*>(block);
  memcpy(out, &imageRows, sizeof(int));
  memcpy(out + sizeof(int), &imageCols, sizeof(int));
  memcpy(out + 2 * sizeof(int), image.data(), image.size() * sizeof(ScreenCell));
  ClusterPool& pool = Pool();
  std::lock_guard<std::mutex> hold(pool.lock);
  for (const ScreenCell& c : image)
    if (c.ch & kClusterBit) pool.pinned.insert(uint32_t(c.ch & ~kClusterBit));
}

void RestoreScreenImage(const void* block, size_t size) {
  const auto* in = static_cast<const unsigned char*>(block);
  int rows = 0, cols = 0;
  if (size < 2 * sizeof(int)) return;
  memcpy(&rows, in, sizeof(int));
  memcpy(&cols, in + sizeof(int), sizeof(int));
  if (rows < 1 || cols < 1 || size < 2 * sizeof(int) + size_t(rows) * cols * sizeof(ScreenCell))
    return;
  const auto* cells = reinterpret_cast<const ScreenCell*>(in + 2 * sizeof(int));
  for (int r = 0; r < imageRows; ++r)
    for (int c = 0; c < imageCols; ++c)
      At(r, c) = r < rows && c < cols ? cells[size_t(r) * cols + c] : ScreenCell{0, 0, 0};
  SendRect(0, 0, imageCols, imageRows);
}

void DrawCp437(int row, int col, const char* bytes, int count, int attr) {
  int from = col;
  if (!Clip(row, &col, &count)) return;
  bytes += col - from;
  for (int i = 0; i < count; ++i) PutChar(row, col + i, GlyphOf(uint8_t(bytes[i])), attr);
}

void DrawFill(int row, int col, int count, uint8_t cp437, int attr) {
  if (!Clip(row, &col, &count)) return;
  for (int i = 0; i < count; ++i) PutChar(row, col + i, GlyphOf(cp437), attr);
}

void DrawAttr(int row, int col, int count, uint8_t attr) {
  if (!Clip(row, &col, &count)) return;
  for (int i = 0; i < count; ++i) At(row, col + i).attr = attr;
}

int DrawUtf8(int row, int col, int maxCells, const char* text, size_t length, int attr) {
  return DrawWalk(row, col, maxCells, text, length, attr, false);
}

int Utf8Width(const char* text, size_t length) {
  return WalkWidth(text, length, false);
}

int DrawText(int row, int col, int maxCells, const char* text, size_t length, int attr) {
  return DrawWalk(row, col, maxCells, text, length, attr, true);
}

int TextWidth(const char* text, size_t length) {
  return WalkWidth(text, length, true);
}

int FirstUtf8Cluster(const char* text, size_t length, size_t* bytes) {
  const auto* b = reinterpret_cast<const utf8proc_uint8_t*>(text);
  char32_t cluster[kMaxClusterChars];
  int count = 0;
  utf8proc_int32_t state = 0, last = 0;
  size_t at = 0;
  *bytes = 0;
  while (at < length) {
    uint32_t decoded;
    int n = DecodeUtf8(b + at, length - at, &decoded);
    utf8proc_int32_t code = n > 0 ? utf8proc_int32_t(decoded) : -1;
    if (n <= 0) n = 1;
    if (Standalone(code, b[at], false)) {
      if (count > 0) break;
      *bytes = 1 + (code >= 0 ? size_t(n) - 1 : 0);
      return 1;
    }
    if (count > 0 && utf8proc_grapheme_break_stateful(last, code, &state)) break;
    if (count < kMaxClusterChars) cluster[count++] = char32_t(code);
    last = code;
    at += size_t(n);
  }
  *bytes = at;
  return count > 0 ? ClusterWidth(cluster, count) : 0;
}

size_t TextFit(const char* text, size_t length, int maxCells) {
  size_t fit = length;
  int used = 0;
  WalkUtf8(text, length, true, [&](const char32_t*, int, int width, size_t start) {
    if (used + width > maxCells) {
      fit = start;
      return false;
    }
    used += width;
    return true;
  });
  return fit;
}

size_t TextLastCluster(const char* text, size_t length) {
  size_t last = length;
  WalkUtf8(text, length, true, [&](const char32_t*, int, int, size_t start) {
    last = start;
    return true;
  });
  return last;
}

size_t TextTailStart(const char* text, size_t length, int maxCells, size_t maxBytes) {
  struct Cluster {
    size_t start;
    int width;
  };
  std::vector<Cluster> clusters;
  WalkUtf8(text, length, true, [&](const char32_t*, int, int width, size_t start) {
    clusters.push_back({start, width});
    return true;
  });
  size_t from = length;
  int used = 0;
  for (size_t i = clusters.size(); i-- > 0;) {
    used += clusters[i].width;
    if (used > maxCells || length - clusters[i].start > maxBytes) break;
    from = clusters[i].start;
  }
  return from;
}

int WriteTextField(const char* text, int cells, int row, int col, int attr) {
  int used = DrawText(row, col, cells, text, strlen(text), attr);
  DrawFill(row, col + used, cells - used, ' ', attr);
  SendRow(row, col, cells);
  return 0;
}

void ShowImageRect(int top, int left, int width, int height) {
  SendRect(top, left, width, height);
}

void ShowImageRows(int top, int count) {
  EnsureImage();
  SendRect(top, 0, imageCols, count);
}

int OpenScreen() {
  int rc = Device()->open();
  int rows = 25, cols = kMinScreenCols;
  Device()->querySize(&rows, &cols);
  SizeScreenImage(rows, cols);
  Device()->flushInput();
  return rc;
}

void CloseScreen() {
  ReleaseScreenOutput();
  Device()->close();
}

int QueryScreenMode(ModeInfo* mode) {
  int rows = 25, cols = kMinScreenCols;
  Device()->querySize(&rows, &cols);
  mode->rows = uint16_t(rows > 0xFFFF ? 0xFFFF : rows);
  mode->cols = uint16_t(cols > 0xFFFF ? 0xFFFF : cols);
  return 0;
}

int VioSetMode(ModeInfo* mode) {
  EnsureImage();
  int cols = mode->cols ? mode->cols : imageCols;
  // The layouts are made for 80 columns and more.
  if (cols < kMinScreenCols) return 87;
  int rows = mode->rows;
  for (;;) {
    // No screen is drawn in fewer rows: such a size is refused like any other the screen
    // cannot take, never half-drawn.
    int rc = rows >= kMinimumRows ? Device()->setSize(rows, cols) : 87;
    if (rc == 0) {
      SizeScreenImage(rows, cols);
      mode->rows = uint16_t(rows);
      mode->cols = uint16_t(cols);
      return 0;
    }
    // Only the ladder's sizes step on; any other refused size ends the attempt.
    if (rows == 43)
      rows = 50;
    else if (rows == 50)
      rows = 60;
    else if (rows == 60)
      rows = 25;
    else
      return rc;
  }
}

int WriteText(const char* text, int count, int row, int col) {
  int done = 0;
  EnsureImage();
  while (count > 0 && row < imageRows) {
    int n = count;
    if (!Clip(row, &col, &n)) return 0;
    for (int i = 0; i < n; ++i) PutChar(row, col + i, GlyphOf(uint8_t(text[done + i])), -1);
    SendRow(row, col, n);
    count -= n;
    done += n;
    ++row;
    col = 0;
  }
  return 0;
}

int WriteTextAttr(const char* text, int count, int row, int col, uint8_t attr) {
  int from = col;
  if (!Clip(row, &col, &count)) return 0;
  DrawCp437(row, col, text + (col - from), count, attr);
  SendRow(row, col, count);
  return 0;
}

int WriteCells(const uint8_t* cells, int lengthBytes, int row, int col) {
  int count = lengthBytes / 2, from = col;
  if (!Clip(row, &col, &count)) return 0;
  cells += (col - from) * 2;
  for (int i = 0; i < count; ++i) PutChar(row, col + i, GlyphOf(cells[i * 2]), cells[i * 2 + 1]);
  SendRow(row, col, count);
  return 0;
}

int FillCell(const uint8_t cell[2], int count, int row, int col) {
  if (!Clip(row, &col, &count)) return 0;
  DrawFill(row, col, count, cell[0], cell[1]);
  SendRow(row, col, count);
  return 0;
}

// Character and attribute fills run on into the next rows, as the console's own do.
template <typename Fn>
static void SpanRows(int row, int col, int count, Fn fn) {
  EnsureImage();
  while (count > 0 && row < imageRows) {
    int n = count;
    if (!Clip(row, &col, &n)) return;
    fn(row, col, n);
    SendRow(row, col, n);
    count -= n;
    ++row;
    col = 0;
  }
}

int FillChar(char ch, int count, int row, int col) {
  SpanRows(row, col, count, [&](int r, int c, int n) { DrawFill(r, c, n, uint8_t(ch), -1); });
  return 0;
}

int FillAttr(uint8_t attr, int count, int row, int col) {
  SpanRows(row, col, count, [&](int r, int c, int n) { DrawAttr(r, c, n, attr); });
  return 0;
}

int QueryCursorState() {
  return cursorVisible ? 0 : -1;
}

int SetCursorState(int state) {
  cursorVisible = state != -1;
  Device()->showCursor(cursorVisible);
  return 0;
}

int QueryCursorPlace(int* row, int* col) {
  *row = cursorRow;
  *col = cursorCol;
  return 0;
}

int PlaceCursor(int row, int col) {
  cursorRow = row;
  cursorCol = col;
  Device()->placeCursor(row, col);
  return 0;
}

void HoldScreenOutput() {
  if (holding) return;
  holding = true;
  heldTop = heldLeft = 1 << 30;
  heldBottom = heldRight = 0;
  if (Device()->holdOutput) Device()->holdOutput(true);
}

bool ScreenOutputHeld() {
  return holding;
}

void ReleaseScreenOutput() {
  if (!holding) return;
  holding = false;
  // The cells between the rectangles shown are the image's too: what the screen is to show.
  if (heldBottom > heldTop) SendRect(heldTop, heldLeft, heldRight - heldLeft, heldBottom - heldTop);
  if (Device()->holdOutput) Device()->holdOutput(false);
}

void UseMonochrome() {
  if (Device()->monochrome) Device()->monochrome();
}

void RefreshScreen() {
  EnsureImage();
  Device()->invalidate();
  SendRect(0, 0, imageCols, imageRows);
  Device()->placeCursor(cursorRow, cursorCol);
  Device()->showCursor(cursorVisible);
}
