// Signals around the terminal. Handlers only do async-signal-safe things: the crash path writes
// the leave sequence and the saved modes itself; everything else goes through the self-pipe to
// the reader on the keyboard thread.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "layer/files.h"
#include "layer/posix/terminal_state.h"

namespace {
void GiveBackFromHandler() {
  if (!termActive) return;
  termActive = 0;
  ssize_t rc = write(term.outFd, term.leave, strlen(term.leave));
  (void)rc;
  if (term.haveSaved) tcsetattr(term.inFd, TCSANOW, &term.saved);
}

void OnCrash(int sig) {
  GiveBackFromHandler();
  AbandonCopy();  // an unlink of a name already made: safe here
  raise(sig);     // SA_RESETHAND: the default action now ends the process
}

void OnPiped(int sig) {
  // While a child program has the terminal, its Ctrl+C and Ctrl+\ reach this process group too:
  // they were meant for the child.
  if (termSuspended && (sig == SIGINT || sig == SIGQUIT)) return;
  int saved = errno;
  unsigned char b = uint8_t(sig);
  ssize_t rc = write(term.signalPipe[1], &b, 1);
  (void)rc;
  errno = saved;
}

void OnStop(int sig) {
  // Stopped from outside (the terminal's own Ctrl+Z is a key in raw mode): give the terminal
  // back first; SIGCONT brings the program's screen back.
  int saved = errno;
  bool wasActive = termActive;
  GiveBackFromHandler();
  signal(sig, SIG_DFL);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, sig);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);  // stop here, not after the handler returns
  raise(sig);
  // Continued: catch the next one too.
  struct sigaction sa {};
  sa.sa_handler = OnStop;
  sigemptyset(&sa.sa_mask);
  sigaction(sig, &sa, nullptr);
  if (wasActive) {
    termActive = 1;
    // The reader takes the terminal back as for SIGCONT, which may never come: the system drops
    // a stop of a process group no shell controls (a program started as its session's leader),
    // and the stop's raise drops a SIGCONT sent meanwhile that is not yet taken.
    unsigned char b = SIGCONT;
    ssize_t rc = write(term.signalPipe[1], &b, 1);
    (void)rc;
  }
  errno = saved;
}

void Catch(int sig, void (*handler)(int), int flags) {
  struct sigaction sa {};
  sa.sa_handler = handler;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = flags;
  sigaction(sig, &sa, nullptr);
}
}  // namespace

void TermInstallSignals() {
  if (pipe2(term.signalPipe, O_NONBLOCK | O_CLOEXEC) != 0)
    term.signalPipe[0] = term.signalPipe[1] = -1;
  if (pipe2(term.wakePipe, O_NONBLOCK | O_CLOEXEC) != 0) term.wakePipe[0] = term.wakePipe[1] = -1;
  for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) Catch(sig, OnCrash, SA_RESETHAND);
  for (int sig : {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGWINCH, SIGCONT})
    Catch(sig, OnPiped, SA_RESTART);
  Catch(SIGTSTP, OnStop, 0);
}
