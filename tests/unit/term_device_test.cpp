// The terminal device in a real pseudo-terminal: a forked child takes it over, the test types into
// the master side and reads what the child draws and which modes it leaves behind.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>

#include "layer/device.h"

namespace {
constexpr int kDeadlineMs = 5000;

void Put(const ConsoleDevice* d, int row, const char* text) {
  ScreenCell cells[80];
  int n = 0;
  for (; text[n] && n < 80; ++n) cells[n] = ScreenCell{char32_t(uint8_t(text[n])), 0x07, 0};
  d->writeRect(row, 0, n, 1, cells, 80);
}

// Draws "K<n>=<scan>/<shift>" for the next key.
void ShowKey(const ConsoleDevice* d, int n) {
  InputRecord rec{};
  while (d->readInput(&rec) != 0 || rec.kind != InputRecord::Key) {
  }
  char text[40];
  snprintf(text, sizeof text, "K%d=%02x/%x ", n, rec.scan, rec.shift);
  Put(d, n, text);
}

struct PtyChild {
  pid_t pid = -1;
  int master = -1;
  std::string output;
  int status = 0;

  explicit PtyChild(const std::function<void(const ConsoleDevice*)>& body,
                    const char* escDelay = nullptr, const char* term = "xterm") {
    struct winsize ws {};
    ws.ws_row = 25;
    ws.ws_col = 80;
    pid = forkpty(&master, nullptr, nullptr, &ws);
    if (pid == 0) {
      struct rlimit none {};
      setrlimit(RLIMIT_CORE, &none);
      setenv("TERM", term, 1);
      setenv("LC_ALL", "C.UTF-8", 1);
      if (escDelay)
        setenv("ESCDELAY", escDelay, 1);
      else
        unsetenv("ESCDELAY");
      const ConsoleDevice* d = PlatformConsoleDevice();
      if (d->open() != 0) _exit(3);
      body(d);
      d->close();
      _exit(0);
    }
  }
  ~PtyChild() {
    if (pid > 0 && waitpid(pid, &status, WNOHANG) == 0) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
    }
    if (master >= 0) close(master);
  }
  static int64_t Now() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
  }
  // Reads the child's output until it holds needle (after from) or the deadline passes.
  bool WaitFor(const std::string& needle, size_t from = 0) {
    int64_t end = Now() + kDeadlineMs;
    while (output.find(needle, from) == std::string::npos) {
      int64_t left = end - Now();
      if (left <= 0) return false;
      struct pollfd p = {master, POLLIN, 0};
      if (poll(&p, 1, int(left)) <= 0) continue;
      char buf[4096];
      ssize_t n = read(master, buf, sizeof buf);
      if (n <= 0) return false;
      output.append(buf, size_t(n));
    }
    return true;
  }
  void Type(const std::string& bytes) {
    ASSERT_EQ(write(master, bytes.data(), bytes.size()), ssize_t(bytes.size()));
  }
  // Waits for the child to end, draining its output meanwhile.
  bool WaitExit(int64_t ms = kDeadlineMs) {
    int64_t end = Now() + ms;
    while (Now() < end) {
      if (waitpid(pid, &status, WNOHANG) == pid) {
        WaitFor("\x01never", 0);  // nothing more will come; read what is left
        pid = -1;
        return true;
      }
      struct pollfd p = {master, POLLIN, 0};
      if (poll(&p, 1, 20) > 0) {
        char buf[4096];
        ssize_t n = read(master, buf, sizeof buf);
        if (n > 0) output.append(buf, size_t(n));
      }
    }
    return false;
  }
  bool Cooked() {
    struct termios t {};
    return tcgetattr(master, &t) == 0 && (t.c_lflag & ICANON) && (t.c_lflag & ECHO);
  }
  bool WaitCooked(bool cooked) {
    int64_t end = Now() + kDeadlineMs;
    while (Cooked() != cooked) {
      if (Now() > end) return false;
      std::this_thread::yield();
    }
    return true;
  }
};

TEST(TermDevice, TakesOverDecodesKeysAndGivesBack) {
  PtyChild child([](const ConsoleDevice* d) {
    Put(d, 0, "READY");
    for (int n = 1; n <= 3; ++n) ShowKey(d, n);
  });
  ASSERT_TRUE(child.WaitFor("READY"));
  EXPECT_NE(child.output.find("\x1b[?1049h"), std::string::npos);
  EXPECT_NE(child.output.find("\x1b[?1036h"), std::string::npos);
  EXPECT_NE(child.output.find("\x1b[?2004h"), std::string::npos);  // bracketed paste
  EXPECT_NE(child.output.find("\x1b[?1000h\x1b[?1002h\x1b[?1006h"), std::string::npos);  // mouse
  EXPECT_FALSE(child.Cooked());
  child.Type("\x1b[1;3D");
  ASSERT_TRUE(child.WaitFor("K1=4b/8"));
  child.Type("\x1b");  // a lone Esc comes after the escape wait
  ASSERT_TRUE(child.WaitFor("K2=01/0"));
  child.Type("\xc3\xa9");
  ASSERT_TRUE(child.WaitFor("K3=29/0"));
  ASSERT_TRUE(child.WaitExit());
  EXPECT_TRUE(WIFEXITED(child.status) && WEXITSTATUS(child.status) == 0);
  size_t leave = child.output.rfind("\x1b[?1049l");
  ASSERT_NE(leave, std::string::npos);
  EXPECT_NE(child.output.find("\x1b[?1036r", leave), std::string::npos);
  EXPECT_NE(child.output.rfind("\x1b[?2004l", leave), std::string::npos);
  EXPECT_NE(child.output.rfind("\x1b[?1006l\x1b[?1002l\x1b[?1000l", leave), std::string::npos);
  EXPECT_TRUE(child.Cooked());
}

TEST(TermDevice, SignalsFromOutsideGiveTheTerminalBack) {
  struct {
    int sig;
    bool exits;  // ends with 128 + sig, else dies of the signal
  } cases[] = {{SIGTERM, true}, {SIGHUP, true}, {SIGSEGV, false}, {SIGABRT, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sig);
    PtyChild child([](const ConsoleDevice* d) {
      Put(d, 0, "READY");
      for (;;) ShowKey(d, 1);
    });
    ASSERT_TRUE(child.WaitFor("READY"));
    size_t ready = child.output.size();
    kill(child.pid, c.sig);
#if defined(__SANITIZE_THREAD__)
    // ThreadSanitizer in a child forked from a process with threads of its own loses a signal
    // now and then (the reader is then seen waiting with nothing pending): it is sent again.
    for (int again = 0; again < 5 && !child.WaitExit(1000); ++again) kill(child.pid, c.sig);
#endif
    ASSERT_TRUE(child.WaitExit());
    if (c.exits) {
      EXPECT_TRUE(WIFEXITED(child.status) && WEXITSTATUS(child.status) == 128 + c.sig);
    } else {
      EXPECT_TRUE(WIFSIGNALED(child.status) && WTERMSIG(child.status) == c.sig);
    }
    EXPECT_NE(child.output.find("\x1b[?1049l", ready), std::string::npos);
    EXPECT_NE(child.output.find("\x1b[?1006l\x1b[?1002l\x1b[?1000l", ready), std::string::npos);
    EXPECT_TRUE(child.Cooked());
  }
}

TEST(TermDevice, SuspendKeepsTheReaderOffTheTerminal) {
  PtyChild child([](const ConsoleDevice* d) {
    std::atomic<int> keys{0};
    // Two keys, then the reader ends: one still reading when the device closes would read a
    // closed device and crash the child.
    std::thread reader([&] {
      while (keys < 2) {
        InputRecord rec{};
        if (d->readInput(&rec) != 0 || rec.kind != InputRecord::Key) continue;
        char text[40];
        snprintf(text, sizeof text, "KEY=%02x ", rec.scan);
        Put(d, 2 + keys, text);  // a new row each, so the text is sent whole
        ++keys;
      }
    });
    Put(d, 0, "READY");
    while (keys == 0) std::this_thread::yield();
    d->suspend();
    // The child program's part: a line read in cooked mode.
    char line[64] = {};
    ssize_t n = read(STDIN_FILENO, line, sizeof line - 1);
    d->resume();
    if (n > 0) line[strcspn(line, "\r\n")] = 0;
    char text[80];
    snprintf(text, sizeof text, "LINE=%s.", line);
    Put(d, 1, text);
    reader.join();
  });
  ASSERT_TRUE(child.WaitFor("READY"));
  child.Type("s");
  ASSERT_TRUE(child.WaitFor("KEY=1f"));
  ASSERT_TRUE(child.WaitCooked(true));
  // The child program gets the terminal without bracketed paste, and the program takes it on
  // again after.
  ASSERT_TRUE(child.WaitFor("\x1b[?2004l"));
  EXPECT_EQ(child.output.find("\x1b[?2004h", child.output.rfind("\x1b[?2004l")), std::string::npos);
  // The mouse too: the child program's terminal reports nothing.
  ASSERT_TRUE(child.WaitFor("\x1b[?1000l"));
  EXPECT_EQ(child.output.find("\x1b[?1000h", child.output.rfind("\x1b[?1000l")), std::string::npos);
  size_t suspended = child.output.size();
  child.Type("hello\r");
  ASSERT_TRUE(child.WaitFor("LINE=hello.", suspended));
  EXPECT_FALSE(child.Cooked());
  EXPECT_NE(child.output.find("\x1b[?2004h", suspended), std::string::npos);
  EXPECT_NE(child.output.find("\x1b[?1006h", suspended), std::string::npos);
  child.Type("z");
  ASSERT_TRUE(child.WaitFor("KEY=2c")) << child.output;
  ASSERT_TRUE(child.WaitExit());
  EXPECT_TRUE(WIFEXITED(child.status) && WEXITSTATUS(child.status) == 0);
}
// Mouse reports come through the terminal in order with the keys; the switch turns reporting off
// (a report then is dropped) and on again at once, and a terminal without mouse reporting is never
// asked for it.
TEST(TermDevice, MouseReportsAndTheSwitch) {
  PtyChild child([](const ConsoleDevice* d) {
    Put(d, 0, "READY");
    for (int n = 1; n <= 4; ++n) {
      InputRecord rec{};
      while (d->readInput(&rec) != 0 ||
             (rec.kind != InputRecord::Key && rec.kind != InputRecord::Mouse)) {
      }
      char text[48];
      if (rec.kind == InputRecord::Mouse)
        snprintf(text, sizeof text, "M%d=%d/%d/%d,%d/%x ", n, rec.mouse, rec.button, rec.row,
                 rec.col, rec.shift);
      else
        snprintf(text, sizeof text, "K%d=%02x ", n, rec.scan);
      Put(d, n, text);
      if (n == 2) d->mouseReporting(false);
      if (n == 3) d->mouseReporting(true);
    }
  });
  ASSERT_TRUE(child.WaitFor("READY"));
  ASSERT_NE(child.output.find("\x1b[?1000h"), std::string::npos);
  child.Type("\x1b[<2;300;40Mq");
  ASSERT_TRUE(child.WaitFor("M1=1/2/39,299/0"));
  ASSERT_TRUE(child.WaitFor("K2=10"));
  ASSERT_TRUE(child.WaitFor("\x1b[?1006l\x1b[?1002l\x1b[?1000l"));
  size_t off = child.output.size();
  child.Type("\x1b[<69;1;2Mw");  // off: the report is dropped, the key comes
  ASSERT_TRUE(child.WaitFor("K3=11"));
  ASSERT_TRUE(child.WaitFor("\x1b[?1000h\x1b[?1002h\x1b[?1006h", off));
  child.Type("\x1b[<32;3;4M");
  ASSERT_TRUE(child.WaitFor("M4=3/0/3,2/0"));
  ASSERT_TRUE(child.WaitExit());

  PtyChild plain([](const ConsoleDevice* d) { Put(d, 0, "READY"); }, nullptr, "vt100");
  ASSERT_TRUE(plain.WaitFor("READY"));
  ASSERT_TRUE(plain.WaitExit());
  EXPECT_EQ(plain.output.find("\x1b[?100"), std::string::npos);
}

// The reader takes no byte beyond the key it gives: what was typed after it, in the same burst,
// is still in the terminal for a child program started on that key.
TEST(TermDevice, BytesAfterAKeyStayInTheTerminal) {
  PtyChild child([](const ConsoleDevice* d) {
    Put(d, 0, "READY");
    ShowKey(d, 1);
    d->suspend();
    char line[64] = {};
    ssize_t n = read(STDIN_FILENO, line, sizeof line - 1);
    d->resume();
    if (n > 0) line[strcspn(line, "\r\n")] = 0;
    char text[80];
    snprintf(text, sizeof text, "LINE=%s.", line);
    Put(d, 2, text);
  });
  ASSERT_TRUE(child.WaitFor("READY"));
  child.Type("\x1b[Bhello\n");
  ASSERT_TRUE(child.WaitFor("LINE=hello.")) << child.output;
  EXPECT_NE(child.output.find("K1=50/0"), std::string::npos);
  ASSERT_TRUE(child.WaitExit());
}

TEST(TermDevice, EscapeDelayComesFromEscdelay) {
  // Esc, then x a little later: with the default wait two keys, with a longer one Alt+X.
  const struct {
    const char* escDelay;
    const char* first;
  } cases[] = {{nullptr, "K1=01/0"}, {"bad", "K1=01/0"}, {"1000", "K1=2d/8"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.escDelay ? c.escDelay : "(unset)");
    PtyChild child(
        [](const ConsoleDevice* d) {
          Put(d, 0, "READY");
          ShowKey(d, 1);
        },
        c.escDelay);
    ASSERT_TRUE(child.WaitFor("READY"));
    child.Type("\x1b");
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    child.Type("x");
    ASSERT_TRUE(child.WaitFor("K1=")) << child.output;
    ASSERT_TRUE(child.WaitFor(c.first)) << child.output;
    ASSERT_TRUE(child.WaitExit());
  }
}
}  // namespace
