// The terminal's input side: the reader on the keyboard thread (keys, the escape wait, signals
// handed over by the self-pipe) and the gate that keeps it off the tty while a child program runs.
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <utility>

#include "layer/keyboard.h"
#include "layer/posix/terminal_state.h"

namespace {
constexpr int kErrorInvalidHandle = 6;
constexpr int kErrorReadFault = 30;

// Under inputLock.
void Enqueue(InputRecord* recs, int count) {
  for (int i = 0; i < count && term.queueCount < kInputQueue; ++i) {
    term.queue[(term.queueHead + term.queueCount) % kInputQueue] = std::move(recs[i]);
    ++term.queueCount;
  }
}

bool Dequeue(InputRecord* rec) {
  std::lock_guard<std::mutex> hold(term.inputLock);
  if (term.queueCount == 0) return false;
  *rec = std::move(term.queue[term.queueHead]);
  term.queueHead = (term.queueHead + 1) % kInputQueue;
  --term.queueCount;
  return true;
}

void Drain(int fd) {
  char buf[64];
  while (read(fd, buf, sizeof buf) > 0) {
  }
}

void GateEnter() {
  std::unique_lock<std::mutex> hold(term.gateLock);
  term.gateChanged.wait(hold, [] { return !term.paused; });
  term.readerInside = true;
}

void GateLeave() {
  std::lock_guard<std::mutex> hold(term.gateLock);
  term.readerInside = false;
  term.gateChanged.notify_all();
}

// The wake pipe rang: if a suspend asked for it, step out of the tty until resume.
void GateYield() {
  std::unique_lock<std::mutex> hold(term.gateLock);
  if (!term.paused) return;
  term.readerInside = false;
  term.gateChanged.notify_all();
  term.gateChanged.wait(hold, [] { return !term.paused; });
  term.readerInside = true;
}

void Redraw() {
  std::lock_guard<std::timed_mutex> hold(term.writeLock);
  if (term.opened && !termSuspended) TermTakeOver(true);
}

// One signal from the self-pipe; true when the caller is to report a resize.
bool HandleSignal(int sig) {
  switch (sig) {
    case SIGWINCH: {
      std::lock_guard<std::timed_mutex> hold(term.writeLock);
      TermUpdateSize();
      // The terminal may have cut or moved cells, so everything is sent again; the program then
      // redraws at the new size. The alternate screen is already up: entering it again would
      // save the user's cursor a second time.
      if (term.opened && !termSuspended) TermRepaint();
      return true;
    }
    case SIGCONT:
      Redraw();
      return false;
    default:
      if (terminateRequest) {
        terminateRequest(sig);
        return false;
      }
      TermClose();
      _exit(128 + sig);
  }
}

// The terminal answered that it has left and right margins: from now on a scroll may leave the
// last columns in place (every way out switches the mode off already).
void NoteMargins(uint8_t report) {
  if (report != 1 && report != 2) return;
  std::lock_guard<std::timed_mutex> hold(term.writeLock);
  TakeMargins(&term.caps);
}

// While the type-ahead queue is full nothing is read from the tty, whose buffer holds the rest;
// signals are still taken (a resize, an end asked from outside), and the queue asked again this
// often.
constexpr int kFullQueueMs = 10;

int ReadLoop(InputRecord* rec) {
  for (;;) {
    const bool room = KeyQueueHasRoom();
    if (room && Dequeue(rec)) return 0;
    int quiet;
    bool inPaste;
    {
      std::lock_guard<std::mutex> hold(term.inputLock);
      quiet = KeyDecoderQuietMs(&term.decoder, term.escapeDelayMs);
      inPaste = term.decoder.inPaste;
    }
    struct pollfd fds[3] = {
        {term.signalPipe[0], POLLIN, 0}, {term.wakePipe[0], POLLIN, 0}, {term.inFd, POLLIN, 0}};
    int n = room ? poll(fds, 3, quiet) : poll(fds, 2, kFullQueueMs);
    if (n < 0) {
      if (errno == EINTR) continue;
      return kErrorReadFault;
    }
    if (n == 0 && !room) continue;  // not read meanwhile: no quiet to count
    if (n == 0) {  // nothing followed the prefix (or the paste): it was all there is
      std::lock_guard<std::mutex> hold(term.inputLock);
      InputRecord out[kKeyFeedMax];
      Enqueue(out, KeyDecoderFlush(&term.decoder, out));
      continue;
    }
    if (fds[0].revents & POLLIN) {
      unsigned char sig;
      bool continued = false;  // a continue is told by the stop's handler and by SIGCONT
      while (read(term.signalPipe[0], &sig, 1) == 1) {
        if (sig == SIGCONT && std::exchange(continued, true)) continue;
        if (HandleSignal(sig)) {
          *rec = InputRecord{InputRecord::Resize, false, 0, 0, 0};
          return 0;
        }
      }
    }
    if (fds[1].revents & POLLIN) {
      Drain(term.wakePipe[0]);
      GateYield();
      continue;  // the tty may have been flushed meanwhile
    }
    if (fds[2].revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)) {
      // One byte at a time, and back to the caller as soon as it makes a key: what was typed
      // after a key that hands the terminal to a child program (Alt+O) stays in the tty for it.
      // Inside a paste every byte until the quiet is the paste's, so a paste is read in blocks.
      unsigned char bytes[4096];
      ssize_t got = read(term.inFd, bytes, inPaste ? sizeof bytes : 1);
      if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      if (got <= 0) return kErrorReadFault;  // the terminal is gone
      uint8_t report;
      {
        std::lock_guard<std::mutex> hold(term.inputLock);
        InputRecord out[kKeyFeedMax];
        for (ssize_t i = 0; i < got; ++i)
          Enqueue(out, KeyDecoderFeed(&term.decoder, bytes[i], out));
        report = term.decoder.marginModeReport;
        term.decoder.marginModeReport = 0;
      }
      if (report) NoteMargins(report);
    }
  }
}
}  // namespace

int TermReadInput(InputRecord* rec) {
  if (!term.opened || term.inFd < 0 || term.signalPipe[0] < 0) return kErrorInvalidHandle;
  GateEnter();
  int rc = ReadLoop(rec);
  GateLeave();
  return rc;
}

void TermFlushInput() {
  {
    std::lock_guard<std::mutex> hold(term.inputLock);
    if (term.inFd >= 0) tcflush(term.inFd, TCIFLUSH);
    KeyDecoderReset(&term.decoder);
    term.queueCount = 0;
  }
  // Asked only now, so that its answer is not flushed with the rest (DECRQM for DECLRMM).
  std::lock_guard<std::timed_mutex> hold(term.writeLock);
  if (!term.askMargins || !term.opened || termSuspended) return;
  term.askMargins = false;
  static const char kAsk[] = "\x1b[?69$p";
  TermSendOrHold(kAsk, sizeof kAsk - 1);
}

void TermSuspend() {
  if (!term.opened) return;
  {
    // The reader must be out of poll and read before the child gets the terminal, or it would
    // steal the child's keys.
    std::unique_lock<std::mutex> hold(term.gateLock);
    term.paused = true;
    if (term.wakePipe[1] >= 0) {
      char b = 'w';
      (void)!write(term.wakePipe[1], &b, 1);
    }
    term.gateChanged.wait(hold, [] { return !term.readerInside; });
  }
  std::lock_guard<std::timed_mutex> hold(term.writeLock);
  termSuspended = 1;
  TermGiveBack();
}

void TermResume() {
  if (!term.opened) return;
  {
    std::lock_guard<std::timed_mutex> hold(term.writeLock);
    termSuspended = 0;
    TermTakeOver(true);
  }
  // What the child left unread is not meant for the program.
  TermFlushInput();
  std::lock_guard<std::mutex> hold(term.gateLock);
  term.paused = false;
  term.gateChanged.notify_all();
}

void TermAwaitReturnKey() {
  if (!term.opened || !termSuspended || term.inFd < 0) return;
  static const char kAsk[] = "\r\nPress a key to return to VANTREX";
  {
    std::lock_guard<std::timed_mutex> hold(term.writeLock);
    TermWriteAll(kAsk, sizeof kAsk - 1);
  }
  // What the child left unread was meant for the child, not as the answer.
  tcflush(term.inFd, TCIFLUSH);
  struct termios single = term.saved;
  single.c_lflag &= ~tcflag_t(ICANON | ECHO);
  single.c_cc[VMIN] = 1;
  single.c_cc[VTIME] = 0;
  tcsetattr(term.inFd, TCSANOW, &single);
  // A signal to end the program ends the wait too; the reader then sees it in the pipe.
  struct pollfd fds[2] = {{term.inFd, POLLIN, 0}, {term.signalPipe[0], POLLIN, 0}};
  while (poll(fds, 2, -1) < 0 && errno == EINTR) {
  }
  if (fds[0].revents & POLLIN) {
    // One key: the rest of its escape sequence goes with it.
    char buf[64];
    while (read(term.inFd, buf, sizeof buf) > 0 && poll(fds, 1, term.escapeDelayMs) > 0) {
    }
  }
  tcsetattr(term.inFd, TCSANOW, &term.saved);
  std::lock_guard<std::timed_mutex> hold(term.writeLock);
  TermWriteAll("\r\n", 2);
}
