// The POSIX terminal device's state, shared by its output, input and signal files only.
#pragma once
#include <signal.h>
#include <termios.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>

#include "layer/posix/keydecode.h"
#include "layer/posix/terminal_encode.h"

constexpr int kInputQueue = 64;

struct TermState {
  int inFd = -1, outFd = -1;
  bool ownIn = false, ownOut = false;
  // Read by the keyboard thread while the exit path clears it.
  std::atomic<bool> opened{false};
  struct termios saved {};
  bool haveSaved = false;
  TermCaps caps{};
  TermShadow shadow{};
  char leave[256] = "";  // gives the terminal back; also written by the crash handler
  // Whether the terminal has left and right margins is still to be asked, once its input has
  // been flushed (the answer comes as input). Under writeLock.
  bool askMargins = false;

  // Every write to the tty and the shadow: beeps and draws come from several threads. Timed, so
  // that the exit path cannot hang behind a thread that stopped while holding it.
  std::timed_mutex writeLock;

  int signalPipe[2] = {-1, -1};  // written by the signal handlers, one byte per signal
  int wakePipe[2] = {-1, -1};    // breaks the reader's poll for suspend
  int escapeDelayMs = 50;        // tells a lone Esc from a sequence; ESCDELAY sets it

  // The decoder and the records it made, read by the keyboard thread, flushed by anyone.
  std::mutex inputLock;
  KeyDecoder decoder{};
  InputRecord queue[kInputQueue]{};
  int queueHead = 0, queueCount = 0;

  // Suspend gate: while paused the reader stays out of the tty.
  std::mutex gateLock;
  std::condition_variable gateChanged;
  bool paused = false;
  bool readerInside = false;
};

extern TermState term;
// Read by the signal handlers: the terminal is ours (raw mode, alternate screen).
extern volatile sig_atomic_t termActive;
extern volatile sig_atomic_t termSuspended;

// The device's entries that the other files define.
void TermClose();
void TermSuspend();
void TermResume();
void TermQuerySize(int* rows, int* cols);
int TermReadInput(InputRecord* rec);
void TermFlushInput();
void TermAwaitReturnKey();

// Writes all of the bytes, retrying short writes; the caller holds writeLock.
void TermWriteAll(const char* data, size_t length);
// The same, or kept with the first frame while that is held.
void TermSendOrHold(const char* data, size_t length);
// Raw mode, the terminal's own screen where it has one, metaSendsEscape, a cleared screen and the
// whole shadow again. These and TermUpdateSize run with writeLock held.
void TermTakeOver(bool resendShadow);
// Sends every cell of the shadow again, in the terminal as it is (after a resize).
void TermRepaint();
// Back to the user's screen and modes (cooked), cursor shown.
void TermGiveBack();
void TermUpdateSize();
void TermInstallSignals();
