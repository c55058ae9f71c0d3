// The POSIX console device: the terminal's alternate screen in raw mode, cells sent as UTF-8 (or
// the terminal's line-drawing set) with explicit colours, only the cells that changed.
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "layer/platform.h"
#include "layer/posix/terminal_info.h"
#include "layer/posix/terminal_state.h"
#include "layer/text.h"

TermState term;
volatile sig_atomic_t termActive = 0;
volatile sig_atomic_t termSuspended = 0;

namespace {
constexpr int kErrorInvalidHandle = 6;
constexpr int kErrorInvalidParameter = 87;

std::string outBuffer;  // reused under writeLock
// While output is held (the first frame), what would have been sent; under writeLock.
bool holding = false;
std::string held;
char refusal[96];

// Tries for the lock instead of try_lock_for: its clock-based wait is a call that
// ThreadSanitizer does not follow, so every release after it would be reported as foreign.
bool TakeWriteLockWithin(std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    if (term.writeLock.try_lock()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

struct WriteHold {
  bool held;
  WriteHold() : held(TakeWriteLockWithin(std::chrono::milliseconds(500))) {}
  ~WriteHold() {
    if (held) term.writeLock.unlock();
  }
};

void Send(const std::string& bytes) {
  if (holding)
    held += bytes;
  else if (!bytes.empty())
    TermWriteAll(bytes.data(), bytes.size());
}

struct KeyCap {
  const char* name;
  uint8_t scan;
  uint8_t ch;
};
constexpr KeyCap kKeyCaps[] = {
    {"kf1", 0x3B, 0},   {"kf2", 0x3C, 0},   {"kf3", 0x3D, 0},     {"kf4", 0x3E, 0},
    {"kf5", 0x3F, 0},   {"kf6", 0x40, 0},   {"kf7", 0x41, 0},     {"kf8", 0x42, 0},
    {"kf9", 0x43, 0},   {"kf10", 0x44, 0},  {"kf11", 0x57, 0},    {"kf12", 0x58, 0},
    {"khome", 0x47, 0}, {"kend", 0x4F, 0},  {"kpp", 0x49, 0},     {"knp", 0x51, 0},
    {"kich1", 0x52, 0}, {"kdch1", 0x53, 0}, {"kcuu1", 0x48, 0},   {"kcud1", 0x50, 0},
    {"kcub1", 0x4B, 0}, {"kcuf1", 0x4D, 0}, {"kent", 0x1C, 0x0D}, {"kcbt", 0x0F, 0x09},
};

// The built-in decoder knows the xterm, tmux, libvterm and Linux console forms; terminfo adds
// whatever else this terminal sends.
void LoadKeys(KeyDecoder* dec) {
  KeyDecoderInit(dec);
  const char* kbs = TermInfoString("kbs");
  dec->ctrlHIsBackspace = kbs && strcmp(kbs, "\b") == 0;
  for (const KeyCap& k : kKeyCaps)
    KeyDecoderAddSequence(dec, TermInfoString(k.name), k.scan, k.ch, 0);
}

int OpenTty(int stdFd) {
  if (isatty(stdFd)) return stdFd;
  return ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
}

int DeviceOpen() {
  if (term.opened) return 0;
  term.inFd = OpenTty(STDIN_FILENO);
  if (term.inFd < 0) return kErrorInvalidHandle;
  term.ownIn = term.inFd != STDIN_FILENO;
  // Standard output may be redirected to a file while the screen still goes to the terminal.
  term.outFd =
      isatty(STDOUT_FILENO) ? STDOUT_FILENO : ::open("/dev/tty", O_WRONLY | O_NOCTTY | O_CLOEXEC);
  term.ownOut = term.outFd >= 0 && term.outFd != STDOUT_FILENO;
  if (term.outFd < 0) term.outFd = term.inFd;
  // A terminal the program cannot draw on is left exactly as it was.
  term.caps.utf8 = LocaleNamesUtf8(getenv("LC_ALL"), getenv("LC_CTYPE"), getenv("LANG"));
  bool usable = TermInfoLoad(term.outFd) && TermInfoCaps(&term.caps);
  if (!usable) {
    const char* name = getenv("TERM");
    FormatText(refusal, sizeof refusal,
               "VANTREX needs a terminal that can position the cursor (TERM=%s)", name ? name : "");
  }
  if (!usable || tcgetattr(term.inFd, &term.saved) != 0) {
    if (term.ownIn) ::close(term.inFd);
    if (term.ownOut) ::close(term.outFd);
    term.inFd = term.outFd = -1;
    return kErrorInvalidHandle;
  }
  term.haveSaved = true;
  {
    std::lock_guard<std::mutex> hold(term.inputLock);
    LoadKeys(&term.decoder);
    term.decoder.legacyMouse = term.caps.mouse && !term.caps.mouseOff;
    term.queueCount = 0;
    term.escapeDelayMs = EscapeDelayMs(getenv("ESCDELAY"));
  }
  std::lock_guard<std::timed_mutex> hold(term.writeLock);
  ShadowInit(&term.shadow, 25, 80);
  TermUpdateSize();
  // At the terminal's own size, so that its region and margins are known to be at the edges
  // from the first frame on.
  ShadowInit(&term.shadow, term.shadow.rows, term.shadow.cols);
  static bool registered = false;
  if (!registered) {
    registered = true;
    TermInstallSignals();
    atexit(TermClose);
  }
  term.opened = true;
  TermTakeOver(false);
  return 0;
}

}  // namespace

void TermClose() {
  if (!term.opened) return;
  WriteHold hold;  // written even without the lock: giving the terminal back comes first
  TermGiveBack();
  term.opened = false;
}

void TermQuerySize(int* rows, int* cols) {
  struct winsize ws {};
  int fds[3] = {term.outFd, STDOUT_FILENO, STDIN_FILENO};
  for (int fd : fds) {
    if (fd >= 0 && ioctl(fd, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0) {
      *rows = ws.ws_row;
      *cols = ws.ws_col;
      return;
    }
  }
  int fd = ::open("/dev/tty", O_RDONLY | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return;
  if (ioctl(fd, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0) {
    *rows = ws.ws_row;
    *cols = ws.ws_col;
  }
  ::close(fd);
}

namespace {
int DeviceSetSize(int rows, int cols) {
  std::lock_guard<std::timed_mutex> hold(term.writeLock);
  int haveRows = term.shadow.rows, haveCols = term.shadow.cols;
  if (!term.opened) TermQuerySize(&haveRows, &haveCols);
  if (rows < 1 || cols < 1 || rows > haveRows || cols > haveCols) return kErrorInvalidParameter;
  // The cells beside and below the program's screen show black, as the console's unused buffer
  // cells do.
  if (term.opened && (rows < haveRows || cols < haveCols)) {
    std::vector<ScreenCell> blank(size_t(haveCols), ScreenCell{0, 0, 0});
    outBuffer.clear();
    if (cols < haveCols)
      for (int r = 0; r < rows; ++r)
        RenderRect(&term.shadow, term.caps, r, cols, haveCols - cols, 1, blank.data(), 0,
                   &outBuffer);
    for (int r = rows; r < haveRows; ++r)
      RenderRect(&term.shadow, term.caps, r, 0, haveCols, 1, blank.data(), 0, &outBuffer);
    if (!termSuspended) Send(outBuffer);
  }
  return 0;
}

void DeviceWriteRect(int top, int left, int width, int height, const ScreenCell* cells,
                     int stride) {
  std::lock_guard<std::timed_mutex> hold(term.writeLock);
  if (!term.opened) return;
  outBuffer.clear();
  // While a child program has the terminal the shadow still follows, for the resend on resume.
  RenderRect(&term.shadow, term.caps, top, left, width, height, cells, stride, &outBuffer);
  if (!termSuspended) Send(outBuffer);
}

void DevicePlaceCursor(int row, int col) {
  std::lock_guard<std::timed_mutex> hold(term.writeLock);
  term.shadow.cursorRow = row;
  term.shadow.cursorCol = col;
  // A hidden cursor goes there when it is shown.
  if (!term.opened || termSuspended || !term.shadow.cursorVisible) return;
  if (term.shadow.atRow == row && term.shadow.atCol == col) return;
  outBuffer.clear();
  AppendCursorPlace(term.caps, row, col, &outBuffer);
  term.shadow.atRow = row;
  term.shadow.atCol = col;
  Send(outBuffer);
}

void DeviceShowCursor(int visible) {
  std::lock_guard<std::timed_mutex> hold(term.writeLock);
  TermShadow& s = term.shadow;
  bool same = s.cursorVisible == (visible != 0);
  s.cursorVisible = visible != 0;
  if (!term.opened || termSuspended) return;
  // Hidden again: the terminal's cursor is hidden already.
  if (same && !visible) return;
  outBuffer.clear();
  if (visible && (s.atRow != s.cursorRow || s.atCol != s.cursorCol)) {
    AppendCursorPlace(term.caps, s.cursorRow, s.cursorCol, &outBuffer);
    s.atRow = s.cursorRow;
    s.atCol = s.cursorCol;
  }
  outBuffer += visible ? term.caps.showCursor : term.caps.hideCursor;
  Send(outBuffer);
}

void DeviceBell() {
  std::lock_guard<std::timed_mutex> hold(term.writeLock);
  if (term.opened && !termSuspended) Send("\a");
}

void DeviceHoldOutput(bool on) {
  std::lock_guard<std::timed_mutex> hold(term.writeLock);
  // Also before the terminal is opened: taking it over then goes out with the first frame.
  if (on) {
    holding = !termSuspended;
    return;
  }
  holding = false;
  Send(held);
  held.clear();
}

void DeviceInvalidate() {
  std::lock_guard<std::timed_mutex> hold(term.writeLock);
  ShadowForget(&term.shadow);
}

void DeviceMonochrome() {
  std::lock_guard<std::timed_mutex> hold(term.writeLock);
  term.caps.colours = 0;
  ShadowForget(&term.shadow);
}

// On a terminal without the SGR form a report comes as ESC [ M and three bytes, which the
// decoder takes as one only while reporting is on.
void DeviceMouseReporting(bool on) {
  {
    std::lock_guard<std::mutex> hold(term.inputLock);
    term.decoder.legacyMouse = on && term.caps.mouse;
    term.decoder.mouseOff = !on;
  }
  std::lock_guard<std::timed_mutex> hold(term.writeLock);
  if (term.caps.mouseOff == !on) return;
  term.caps.mouseOff = !on;
  if (!term.opened || termSuspended) return;
  std::string bytes;
  AppendMouseModes(term.caps, on, &bytes);
  Send(bytes);
}

}  // namespace

void TermSendOrHold(const char* data, size_t length) {
  if (holding)
    held.append(data, length);
  else
    TermWriteAll(data, length);
}

void TermWriteAll(const char* data, size_t length) {
  if (term.outFd < 0) return;
  while (length > 0) {
    ssize_t n = write(term.outFd, data, length);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    data += n;
    length -= size_t(n);
  }
}

void TermTakeOver(bool resendShadow) {
  TermUpdateSize();
  struct termios raw = term.saved;
  cfmakeraw(&raw);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  tcsetattr(term.inFd, TCSAFLUSH, &raw);
  outBuffer.clear();
  AppendEnter(term.caps, &outBuffer);
  term.askMargins = term.caps.xtermKind && !term.caps.leftRightMargins;
  term.shadow.sgr = -1;
  if (resendShadow)
    RenderAll(&term.shadow, term.caps, &outBuffer);
  else
    ShadowForget(&term.shadow);
  AppendCursorPlace(term.caps, term.shadow.cursorRow, term.shadow.cursorCol, &outBuffer);
  term.shadow.atRow = term.shadow.cursorRow;
  term.shadow.atCol = term.shadow.cursorCol;
  outBuffer += term.shadow.cursorVisible ? term.caps.showCursor : term.caps.hideCursor;
  Send(outBuffer);
  termActive = 1;
}

void TermRepaint() {
  TermUpdateSize();
  outBuffer.clear();
  outBuffer += term.caps.reset;
  outBuffer += term.caps.clear;
  term.shadow.sgr = -1;
  RenderAll(&term.shadow, term.caps, &outBuffer);
  AppendCursorPlace(term.caps, term.shadow.cursorRow, term.shadow.cursorCol, &outBuffer);
  term.shadow.atRow = term.shadow.cursorRow;
  term.shadow.atCol = term.shadow.cursorCol;
  outBuffer += term.shadow.cursorVisible ? term.caps.showCursor : term.caps.hideCursor;
  Send(outBuffer);
}

void TermGiveBack() {
  // What was held is in the shadow, which is sent again when the terminal is taken back.
  holding = false;
  held.clear();
  termActive = 0;
  TermWriteAll(term.leave, strlen(term.leave));
  if (term.haveSaved) tcsetattr(term.inFd, TCSADRAIN, &term.saved);
}

void TermUpdateSize() {
  int rows = term.shadow.rows, cols = term.shadow.cols;
  TermQuerySize(&rows, &cols);
  term.shadow.rows = rows;
  term.shadow.cols = cols;
  // Kept ready for the crash handler, which cannot build it; the cursor goes to the bottom row.
  std::string leave;
  AppendLeave(term.caps, rows, &leave);
  if (leave.size() < sizeof term.leave) CopyText(term.leave, leave.c_str());
}

namespace {
const ConsoleDevice kTerminalDevice = {
    DeviceOpen,           TermClose,          TermSuspend,      TermResume,
    TermQuerySize,        DeviceSetSize,      DeviceWriteRect,  DevicePlaceCursor,
    DeviceShowCursor,     DeviceBell,         TermReadInput,    TermFlushInput,
    DeviceInvalidate,     TermAwaitReturnKey, DeviceHoldOutput, DeviceMonochrome,
    DeviceMouseReporting,
};
}  // namespace

const char* ConsoleRefusal() {
  return refusal;
}

const ConsoleDevice* PlatformConsoleDevice() {
  return &kTerminalDevice;
}
