// Typing into the program: the bytes of named keys, the pacing that lets a test see the screen
// between keys, and bursts written at once.
#include <ctype.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "harness.h"

namespace e2e {

namespace {

using Clock = std::chrono::steady_clock;

constexpr Millis kEscGap{60};       // the program tells a lone Esc by a 50 ms silence
constexpr Millis kIdleProbeGap{4};  // between the two reads of the main thread's state
constexpr Millis kDroppedKeyGrace{1000};

std::string ReadSmallFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

struct NamedKey {
  const char* name;
  const char* bytes;
};

// clang-format off
const NamedKey kXtermKeys[] = {
    {"Esc", "\x1b"},
    {"Enter", "\r"},
    {"Backspace", "\x7f"},
    {"Tab", "\t"},
    {"Space", " "},
    {"F1", "\x1bOP"},
    {"F2", "\x1bOQ"},
    {"F3", "\x1bOR"},
    {"F4", "\x1bOS"},
    {"F5", "\x1b[15~"},
    {"F6", "\x1b[17~"},
    {"F7", "\x1b[18~"},
    {"F8", "\x1b[19~"},
    {"F9", "\x1b[20~"},
    {"F10", "\x1b[21~"},
    {"Up", "\x1b[A"},
    {"Down", "\x1b[B"},
    {"Right", "\x1b[C"},
    {"Left", "\x1b[D"},
    {"Home", "\x1b[H"},
    {"End", "\x1b[F"},
    {"PgUp", "\x1b[5~"},
    {"PgDn", "\x1b[6~"},
    {"Ins", "\x1b[2~"},
    {"Del", "\x1b[3~"},
    {"Alt+Left", "\x1b[1;3D"},
    {"Alt+Ins", "\x1b[2;3~"},
    {"Alt+Del", "\x1b[3;3~"},
    {"Shift+F3", "\x1b[1;2R"},
};
// clang-format on

// What the Linux console sends differently.
const NamedKey kLinuxKeys[] = {
    {"F1", "\x1b[[A"}, {"F2", "\x1b[[B"},   {"F3", "\x1b[[C"},  {"F4", "\x1b[[D"},
    {"F5", "\x1b[[E"}, {"Home", "\x1b[1~"}, {"End", "\x1b[4~"},
};

// The bytes of a named key; false for an unknown name.
bool KeySequence(std::string_view name, bool linuxKeys, std::string* out) {
  if (name == "Ctrl+Space") {
    *out = std::string(1, '\0');
    return true;
  }
  if (linuxKeys) {
    for (const NamedKey& k : kLinuxKeys)
      if (name == k.name) return *out = k.bytes, true;
  }
  for (const NamedKey& k : kXtermKeys)
    if (name == k.name) return *out = k.bytes, true;
  auto single = [&](std::string_view prefix) -> int {
    if (name.size() != prefix.size() + 1 || name.substr(0, prefix.size()) != prefix) return -1;
    return static_cast<unsigned char>(name.back());
  };
  if (int c = single("Alt+"); c >= 0 && isalnum(c)) {
    *out = std::string("\x1b") + char(c);
    return true;
  }
  if (int c = single("Ctrl+"); c >= 0 && isalpha(c)) {
    *out = std::string(1, char(tolower(c) - 'a' + 1));
    return true;
  }
  return false;
}

}  // namespace

// --- Keys ---

// The main thread's task id is the process id.
bool Terminal::MainThreadInPoll() const {
  std::string s =
      ReadSmallFile("/proc/" + std::to_string(pid_) + "/task/" + std::to_string(pid_) + "/syscall");
  long nr = -1;
  if (sscanf(s.c_str(), "%ld", &nr) != 1) return false;  // "running", or gone
  return std::find(idleSyscalls_.begin(), idleSyscalls_.end(), nr) != idleSyscalls_.end();
}

long Terminal::MainThreadSwitches() const {
  std::string s =
      ReadSmallFile("/proc/" + std::to_string(pid_) + "/task/" + std::to_string(pid_) + "/status");
  const char* key = "voluntary_ctxt_switches:";
  size_t at = s.find(key);
  if (at == std::string::npos) return -1;
  return strtol(s.c_str() + at + strlen(key), nullptr, 10);
}

bool Terminal::WaitIdle(Millis timeout, SourceLocation where) {
  auto deadline = Clock::now() + timeout;
  for (;;) {
    {
      std::lock_guard<std::mutex> hold(mu_);
      if (reaped_ || eof_) break;
    }
    // The thread that blocked in poll() before the last key must have woken since (it blocks
    // again, so its count of voluntary switches rises); a key the program drops never wakes it.
    bool woke = switchesAtLastKey_ < 0 || MainThreadSwitches() != switchesAtLastKey_ ||
                Clock::now() - lastKeyAt_ > kDroppedKeyGrace;
    if (woke && MainThreadInPoll()) {
      std::this_thread::sleep_for(kIdleProbeGap);
      if (MainThreadInPoll() && Drained()) return true;
    }
    if (Clock::now() > deadline) {
      Fail(where, "the program did not become idle (waiting for a key) in time");
      return false;
    }
    std::this_thread::sleep_for(Millis(2));
  }
  Fail(where, "the program ended while a key was to be typed");
  return false;
}

void Terminal::WriteRaw(std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = write(masterFd_, bytes.data(), bytes.size());
    if (n <= 0) {
      if (n < 0 && errno == EINTR) continue;
      return;
    }
    bytes.remove_prefix(size_t(n));
  }
}

bool Terminal::WriteKey(std::string_view bytes, SourceLocation where) {
  if (!WaitIdle(kDefaultTimeout, where)) return false;
  auto sinceEsc = Clock::now() - lastEscAt_;
  if (sinceEsc < kEscGap) std::this_thread::sleep_for(kEscGap - sinceEsc);
  // The count is taken while the thread is blocked, before the key can wake it.
  switchesAtLastKey_ = MainThreadSwitches();
  lastKeyAt_ = Clock::now();
  WriteRaw(bytes);
  if (bytes == "\x1b") lastEscAt_ = Clock::now();
  return true;
}

std::string Terminal::KeyBytes(std::string_view name, SourceLocation where) {
  std::string bytes;
  if (!KeySequence(name, linuxKeys_, &bytes)) Fail(where, "unknown key name: " + std::string(name));
  return bytes;
}

bool Terminal::Key(std::string_view name, SourceLocation where) {
  std::string bytes = KeyBytes(name, where);
  return !bytes.empty() && WriteKey(bytes, where);
}

bool Terminal::KeysAtOnce(std::initializer_list<std::string_view> names, int count,
                          SourceLocation where) {
  std::string burst;
  for (int i = 0; i < count; ++i) {
    for (std::string_view n : names) {
      std::string bytes = KeyBytes(n, where);
      if (bytes.empty()) return false;
      burst += bytes;
    }
  }
  return WriteKey(burst, where);
}

bool Terminal::TypeAtOnce(std::string_view text, SourceLocation where) {
  return WriteKey(text, where);
}

bool Terminal::Paste(std::string_view text, SourceLocation where) {
  return WriteKey("\x1b[200~" + std::string(text) + "\x1b[201~", where);
}

bool Terminal::Keys(std::initializer_list<std::string_view> names, SourceLocation where) {
  for (std::string_view n : names)
    if (!Key(n, where)) return false;
  return true;
}

bool Terminal::Type(std::string_view text, SourceLocation where) {
  for (size_t i = 0; i < text.size();) {
    size_t len = 1;
    unsigned char lead = static_cast<unsigned char>(text[i]);
    if (lead >= 0xF0)
      len = 4;
    else if (lead >= 0xE0)
      len = 3;
    else if (lead >= 0xC0)
      len = 2;
    len = std::min(len, text.size() - i);
    if (!WriteKey(text.substr(i, len), where)) return false;
    i += len;
  }
  return true;
}

}  // namespace e2e
