/*
 * Runs a program under a pseudo-terminal in a mount namespace of its own and keeps an emulated
 * copy of its screen for tests to read. Start prepares environment, arguments and sandbox in the
 * parent, forks, then starts the pump thread, which feeds the child's output to libvterm and wakes
 * waiters. mu_ guards the emulator and the pump's flags; it is not recursive, so the screen
 * readers, which lock it themselves, must not be called with it held. TempDir registers its path
 * in a process-wide set that Start copies, so a directory must exist before Start to be writable
 * for the program.
 */
#include "harness.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sched.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <utmp.h>
#include <vterm.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>

extern char** environ;

namespace e2e {

namespace {

using Clock = std::chrono::steady_clock;

// Appends one code point as one to four bytes. U+2191 takes the three-byte branch: 0xE0|2, 0x80|6,
// 0x80|0x11, that is E2 86 91.
void AppendUtf8(std::string& out, uint32_t c) {
  if (c < 0x80) {
    out += char(c);
  } else if (c < 0x800) {
    out += char(0xC0 | (c >> 6));
    out += char(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += char(0xE0 | (c >> 12));
    out += char(0x80 | ((c >> 6) & 0x3F));
    out += char(0x80 | (c & 0x3F));
  } else {
    out += char(0xF0 | (c >> 18));
    out += char(0x80 | ((c >> 12) & 0x3F));
    out += char(0x80 | ((c >> 6) & 0x3F));
    out += char(0x80 | (c & 0x3F));
  }
}

// The length of text without a UTF-8 sequence cut off at its end. libvterm 0.1.4 shows a
// character whose bytes come in two writes as U+FFFD, so such a tail waits for the next read.
size_t CompleteUtf8Prefix(const std::string& text) {
  size_t n = text.size();
  // Three bytes back are enough: a four-byte character whose lead is further back is already
  // complete. For "a" E2 86, the step to E2 finds need 3 and back 2, so the result is 1 and both
  // bytes wait.
  for (size_t back = 1; back <= 3 && back <= n; ++back) {
    unsigned char c = static_cast<unsigned char>(text[n - back]);
    if ((c & 0xC0) == 0x80) continue;  // a continuation byte: look further back
    size_t need = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    return need > back ? n - back : n;
  }
  // Reached for empty text, or when only continuation bytes were seen: the end of a whole
  // four-byte character, or malformed input, which is passed on rather than held back for a lead
  // that cannot come.
  return n;
}

// ANSI's colour bits are red 1, green 2, blue 4; the PC's blue 1, green 2, red 4.
uint8_t PcColour(int ansi) {
  // Swaps bits 0 and 2 and keeps green and the intensity bit: ANSI 1 (red) gives 4, ANSI 12
  // (bright blue) gives 9.
  int low = ansi & 7;
  int pc = ((low & 1) << 2) | (low & 2) | ((low & 4) >> 2);
  return uint8_t(pc | (ansi & 8));
}

// Palette index of a cell colour, or -1 for the default.
int PaletteIndex(const VTermColor& c, bool foreground) {
  if (foreground ? VTERM_COLOR_IS_DEFAULT_FG(&c) : VTERM_COLOR_IS_DEFAULT_BG(&c)) return -1;
  // Indexes above 15 fold onto their low four bits. An RGB colour falls through to -1 and so is
  // treated as the default.
  if (VTERM_COLOR_IS_INDEXED(&c)) return c.indexed.idx & 15;
  return -1;
}

// Every TempDir alive: the program may write in them.
std::mutex tempDirsMu;
// Guarded by tempDirsMu. TempDir inserts and erases its path; Start copies the set into the
// sandbox.
std::set<std::string> tempDirs;

// The child's confinement, prepared before fork: after it the child makes only system calls.
struct Sandbox {
  std::vector<std::string> writable;
  std::vector<std::string> tmpfs;
  std::string tmpfsData = "mode=0755";
  // Without the right to mount here (not root), a user namespace grants it, mapping the caller's
  // own ids, so that the program still runs as them.
  std::string uidMap, gidMap;
};

#ifndef MOUNT_ATTR_RDONLY
#define MOUNT_ATTR_RDONLY 0x00000001
#endif
#ifndef AT_RECURSIVE
#define AT_RECURSIVE 0x8000
#endif
// The layout the kernel expects for mount_setattr: four 64-bit fields in this order. The size
// passed with the call tells the kernel which revision of the structure it gets.
struct MountAttributes {
  uint64_t set, clear, propagation, userns;
};

// Puts the read-only flag into either the set or the clear mask and leaves the mount's other
// attributes alone. With AT_RECURSIVE in flags the change also covers the mounts below path.
int SetMountReadOnly(const char* path, bool readOnly, unsigned flags) {
  MountAttributes attributes{};
  (readOnly ? attributes.set : attributes.clear) = MOUNT_ATTR_RDONLY;
  return int(syscall(SYS_mount_setattr, AT_FDCWD, path, flags, &attributes, sizeof attributes));
}

// Uses a single write, because the kernel takes an id map only in one piece; a short write counts
// as failure.
bool WriteWhole(const char* path, const std::string& text) {
  int fd = open(path, O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = write(fd, text.data(), text.size()) == ssize_t(text.size());
  close(fd);
  return ok;
}

// In the child. The message names the step that failed; errno says why.
const char* Confine(const Sandbox& box) {
  if (unshare(CLONE_NEWNS) != 0) {
    // Only a missing privilege leads to the user namespace; another error would not be cured by
    // it.
    if (errno != EPERM) return "unshare(CLONE_NEWNS)";
    // With both flags in one call the user namespace is created first and owns the new mount
    // namespace, which gives the child the right to mount there.
    if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return "unshare(CLONE_NEWUSER | CLONE_NEWNS)";
    // The order matters: without privilege the kernel refuses gid_map until setgroups has been
    // denied.
    if (!WriteWhole("/proc/self/setgroups", "deny") ||
        !WriteWhole("/proc/self/uid_map", box.uidMap) ||
        !WriteWhole("/proc/self/gid_map", box.gidMap))
      return "the user namespace's id maps";
  }
  // Nothing done here reaches the machine's own mounts.
  if (mount(nullptr, "/", nullptr, MS_REC | MS_SLAVE, nullptr) != 0) return "mount --make-rslave /";
  // Everything becomes read-only first, and the exceptions are opened afterwards; the other way
  // round this recursive call would close them again.
  if (SetMountReadOnly("/", true, AT_RECURSIVE) != 0)
    return "mount_setattr(/, read-only) (Linux 5.12 or later)";
  for (const std::string& dir : box.writable) {
    // Read-only is a property of a mount, not of a directory. Binding the directory onto itself
    // gives it a mount of its own, so clearing the flag does not open the rest of the file system
    // it lies on.
    if (mount(dir.c_str(), dir.c_str(), nullptr, MS_BIND | MS_REC, nullptr) != 0)
      return "bind-mounting a writable directory";
    // Without AT_RECURSIVE only the directory's own mount becomes writable; mounts further down
    // stay read-only.
    if (SetMountReadOnly(dir.c_str(), false, 0) != 0) return "making a directory writable";
  }
  // Mounted last, so that the read-only pass does not touch them. The directories must exist by
  // now, since the child can no longer create them on the read-only tree; Start makes them.
  for (const std::string& dir : box.tmpfs)
    if (mount("tmpfs", dir.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, box.tmpfsData.c_str()) != 0)
      return "mounting a tmpfs";
  return nullptr;
}

}  // namespace

std::vector<long> PollSyscalls() {
  std::vector<long> calls;
#ifdef __NR_poll
  // Some architectures, 64-bit ARM among them, have no plain poll call, hence the test for each
  // number.
  calls.push_back(__NR_poll);
#endif
#ifdef __NR_ppoll
  calls.push_back(__NR_ppoll);
#endif
  return calls;
}

std::string Cell::Utf8() const {
  std::string s;
  // ch is 0 for the right half of a double-width character too, so such a character appears in a
  // row's text followed by a blank.
  AppendUtf8(s, ch ? uint32_t(ch) : uint32_t(' '));
  for (char32_t c : more) AppendUtf8(s, uint32_t(c));
  return s;
}

// libvterm calls back into C functions; these reach the Terminal through the user pointer.
// They run on the pump thread with mu_ held.
struct TerminalCallbacks {
  static void Output(const char* s, size_t len, void* user) {
    // Answers to the program's queries (cursor position, device attributes).
    auto* t = static_cast<Terminal*>(user);
    // A write may take only part of the answer. An interrupted one is repeated; after any other
    // failure the rest of the answer is dropped.
    while (len > 0) {
      ssize_t n = write(t->masterFd_, s, len);
      if (n <= 0) {
        if (n < 0 && errno == EINTR) continue;
        return;
      }
      s += n;
      len -= size_t(n);
    }
  }
  static int SetTermProp(VTermProp prop, VTermValue* val, void* user) {
    auto* t = static_cast<Terminal*>(user);
    if (prop == VTERM_PROP_ALTSCREEN) t->altScreen_ = val->boolean;
    if (prop == VTERM_PROP_CURSORVISIBLE) t->cursorVisible_ = val->boolean;
    return 1;
  }
  static int Bell(void* user) {
    ++static_cast<Terminal*>(user)->bells_;
    return 1;
  }
};

namespace {
// The entries are positional and must follow the order of libvterm's structure. Damage needs no
// callback, because CellAt asks the emulator for cells when a test wants them.
const VTermScreenCallbacks kScreenCallbacks = {
    nullptr,  // damage
    nullptr,  // moverect
    nullptr,  // movecursor
    TerminalCallbacks::SetTermProp,
    TerminalCallbacks::Bell,
    nullptr,  // resize
    nullptr,  // sb_pushline
    nullptr,  // sb_popline
};
}  // namespace

Terminal::Terminal() = default;

Terminal::~Terminal() {
  // Once the child has been reaped its process id may belong to another process, so the kill
  // depends on reaped_.
  if (pid_ > 0 && !reaped_) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  {
    // The lock is released before the join: the pump needs mu_ to see stop_, and holding it here
    // would deadlock.
    std::lock_guard<std::mutex> hold(mu_);
    stop_ = true;
  }
  // The pump uses both the master descriptor and the emulator, so it must have ended before either
  // goes.
  if (pump_.joinable()) pump_.join();
  if (masterFd_ >= 0) close(masterFd_);
  if (vt_) vterm_free(vt_);
  // Parents were recorded before their children, so going backwards empties each directory before
  // its rmdir. The tmpfs itself was mounted only in the child's namespace.
  for (auto dir = madeMountPoints_.rbegin(); dir != madeMountPoints_.rend(); ++dir)
    rmdir(dir->c_str());
}

// Dump locks mu_ through the accessors it calls, so a caller must not hold it.
void Terminal::Fail(SourceLocation where, std::string_view what) const {
  ADD_FAILURE_AT(where.file_name(), int(where.line())) << what << "\n" << Dump();
}

bool Terminal::Start(const StartOptions& options, SourceLocation where) {
  if (pid_ > 0) {
    Fail(where, "Start called twice");
    return false;
  }
  vt_ = vterm_new(options.rows, options.cols);
  vterm_set_utf8(vt_, 1);
  vterm_output_set_callback(vt_, TerminalCallbacks::Output, this);
  screen_ = vterm_obtain_screen(vt_);
  vterm_screen_set_callbacks(screen_, &kScreenCallbacks, this);
  vterm_screen_enable_altscreen(screen_, 1);  // without it ?1049h is ignored
  vterm_screen_reset(screen_, 1);

  // Everything the child needs is built before fork: only async-signal-safe calls after it.
  std::map<std::string, std::string> env;
  // The map lets later settings replace earlier ones: the inherited environment, then the removals
  // and defaults, then options.env, which has the last word.
  for (char** e = environ; *e; ++e) {
    std::string s(*e);
    size_t eq = s.find('=');
    if (eq != std::string::npos) env[s.substr(0, eq)] = s.substr(eq + 1);
  }
  for (const char* drop : {"VANTREXFLAGS", "LC_ALL", "LC_CTYPE", "COLUMNS", "LINES"})
    env.erase(drop);
  env["TERM"] = "xterm-256color";
  env["LANG"] = "C.UTF-8";
  for (const std::string& s : options.env) {
    size_t eq = s.find('=');
    if (eq == std::string::npos)
      env.erase(s);
    else
      env[s.substr(0, eq)] = s.substr(eq + 1);
  }
  idleSyscalls_ = options.idleSyscalls;
  // Asks the finished environment, so a TERM inherited from the test's own terminal has no
  // influence. count comes first because operator[] would add an empty TERM where options removed
  // it.
  linuxKeys_ = env.count("TERM") && env["TERM"] == "linux";
  std::vector<std::string> envStrings;
  envStrings.reserve(env.size());
  for (auto& [k, v] : env) envStrings.push_back((k + "=").append(v));
  std::vector<std::string> argStrings;
  if (options.shellBefore.empty()) {
    argStrings.push_back(options.binary);
  } else {
    // The word after the script becomes $0 and the rest "$@", so with the argument "a b" the shell
    // execs the binary with that one argument, blank intact. The semicolon lets the exec follow
    // whatever status the command had.
    argStrings = {"/bin/sh", "-c", options.shellBefore + "; exec \"$0\" \"$@\"", options.binary};
  }
  for (const std::string& a : options.args) argStrings.push_back(a);
  std::vector<char*> argv, envp;
  // argv and envp point into argStrings and envStrings, which must not change from here until the
  // exec.
  for (std::string& a : argStrings) argv.push_back(a.data());
  argv.push_back(nullptr);
  for (std::string& e : envStrings) envp.push_back(e.data());
  envp.push_back(nullptr);

  Sandbox box;
  {
    std::lock_guard<std::mutex> hold(tempDirsMu);
    box.writable.assign(tempDirs.begin(), tempDirs.end());
  }
  for (const std::string& dir : options.writable) box.writable.push_back(dir);
  // A sanitizer's reports go where its log_path says, and a report is never to be lost.
  for (const char* sanitizer : {"TSAN_OPTIONS", "ASAN_OPTIONS", "UBSAN_OPTIONS"}) {
    auto found = env.find(sanitizer);
    if (found == env.end()) continue;
    size_t at = found->second.find("log_path=");
    if (at == std::string::npos) continue;
    std::string logPath = found->second.substr(at + 9);
    // The value ends at the first blank, colon or comma, or at the end of the string:
    // "log_path=/tmp/r/tsan:verbosity=1" gives "/tmp/r/tsan", whose parent /tmp/r is made
    // writable.
    logPath = logPath.substr(0, logPath.find_first_of(" :,"));
    std::string dir = std::filesystem::path(logPath).parent_path().string();
    // A directory that does not exist is left out, since failing to bind it would stop the program
    // from starting.
    if (!dir.empty() && std::filesystem::is_directory(dir)) box.writable.push_back(dir);
  }
  for (const std::string& dir : options.tmpfs) {
    std::filesystem::path made;
    for (const auto& part : std::filesystem::path(dir)) {
      made /= part;
      // For "/a/b" this tries "/", "/a" and "/a/b". Only the directories mkdir really made are
      // recorded, so the destructor never removes one that was there before.
      if (mkdir(made.c_str(), 0755) == 0) madeMountPoints_.push_back(made.string());
    }
    box.tmpfs.push_back(dir);
  }
  if (options.tmpfsBytes) box.tmpfsData += ",size=" + std::to_string(options.tmpfsBytes);
  // The fields are id inside, id outside and count: "1000 1000 1" maps user 1000 to itself and
  // nobody else.
  box.uidMap = std::to_string(getuid()) + " " + std::to_string(getuid()) + " 1";
  box.gidMap = std::to_string(getgid()) + " " + std::to_string(getgid()) + " 1";

  winsize ws{};
  ws.ws_row = uint16_t(options.rows);
  ws.ws_col = uint16_t(options.cols);
  int slave = -1;
  if (openpty(&masterFd_, &slave, nullptr, nullptr, &ws) != 0) {
    Fail(where, std::string("openpty: ") + strerror(errno));
    return false;
  }
  // The program must not inherit the master side of its own terminal.
  fcntl(masterFd_, F_SETFD, FD_CLOEXEC);
  fcntl(slave, F_SETFD, FD_CLOEXEC);  // login_tty dups it onto 0, 1 and 2 without the flag
  if (const char* name = ptsname(masterFd_)) slaveName_ = name;
  // Read before fork, so the program cannot have changed the modes yet.
  tcgetattr(masterFd_, &initialModes_);

  const char* cwd = options.cwd.empty() ? nullptr : options.cwd.c_str();
  const int stdinFd = options.stdinFd;
  pid_ = fork();
  if (pid_ < 0) {
    Fail(where, std::string("fork: ") + strerror(errno));
    close(slave);
    return false;
  }
  if (pid_ == 0) {
    // A blocked signal mask and an ignored SIGPIPE both survive exec, so the program would
    // otherwise inherit the test process's settings.
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    signal(SIGPIPE, SIG_DFL);
    // Makes the slave the controlling terminal and descriptors 0 to 2. Coming before Confine, it
    // lets a confinement error be written to the terminal, where the screen dump shows it.
    if (login_tty(slave) != 0) _exit(126);
    if (const char* step = Confine(box)) {
      const char* why = strerror(errno);
      const char* parts[] = {"harness: confining the program failed: ", step, ": ", why, "\r\n"};
      for (const char* part : parts)
        if (write(2, part, strlen(part)) < 0) break;
      _exit(125);
    }
    // Must follow login_tty, which would put the terminal back on descriptor 0.
    if (stdinFd >= 0 && dup2(stdinFd, STDIN_FILENO) < 0) _exit(126);
    // Must follow Confine: a working directory entered earlier would still refer to the read-only
    // mount beneath a writable bind or a tmpfs.
    if (cwd && chdir(cwd) != 0) _exit(126);
    execve(argv[0], argv.data(), envp.data());
    // The exit codes tell the failures apart: 125 for confinement, 126 for other setup steps, 127
    // for the exec.
    _exit(127);
  }
  // While the parent held the slave open, the master would never report the end, eof_ would stay
  // false and WaitExit would time out.
  close(slave);
  pump_ = std::thread([this] { Pump(); });
  return true;
}

bool Terminal::StartArgs(std::vector<std::string> args, SourceLocation where) {
  StartOptions options;
  options.args = std::move(args);
  return Start(options, where);
}

void Terminal::Pump() {
  char buf[8192];
  for (;;) {
    {
      std::lock_guard<std::mutex> hold(mu_);
      if (stop_) return;
    }
    pollfd p{masterFd_, POLLIN, 0};
    int r = poll(&p, 1, 50);  // the slice only bounds how late a stop is seen
    if (r <= 0) continue;
    {
      std::lock_guard<std::mutex> hold(mu_);
      // Set before the read and cleared under the same lock that covers feeding the emulator. In
      // between, the bytes are neither in the terminal nor on the screen, and Drained could not
      // notice them otherwise.
      reading_ = true;
    }
    ssize_t n = read(masterFd_, buf, sizeof buf);
    std::lock_guard<std::mutex> hold(mu_);
    reading_ = false;
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) {
      // EIO: every holder of the terminal's other side has closed it.
      vterm_input_write(vt_, held_.data(), held_.size());
      held_.clear();
      eof_ = true;
      changed_.notify_all();
      return;
    }
    raw_.append(buf, size_t(n));
    held_.append(buf, size_t(n));
    // If a read ends with C3, the first byte of a two-byte character, that byte stays in held_
    // until the next read brings the second. raw_ has it at once.
    size_t feed = CompleteUtf8Prefix(held_);
    vterm_input_write(vt_, held_.data(), feed);
    held_.erase(0, feed);
    changed_.notify_all();
  }
}

bool Terminal::Drained() const {
  std::lock_guard<std::mutex> hold(mu_);
  if (eof_) return true;
  if (reading_) return false;
  pollfd p{masterFd_, POLLIN, 0};
  // Hang-up and errors count as not drained too; the pump then sees the end and sets eof_.
  if (poll(&p, 1, 0) != 0) return false;
  // Keys typed but not yet read by the program: with its queue full its keyboard thread leaves
  // them in the terminal, while the main thread may already wait for the next one. The terminal
  // is opened for a moment only, so that its last close still ends the program's side.
  int unread = 0;
  int fd = slaveName_.empty() ? -1 : open(slaveName_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  if (fd >= 0) {
    if (ioctl(fd, FIONREAD, &unread) != 0) unread = 0;
    close(fd);
  }
  return unread == 0;
}

// --- Screen ---

int Terminal::Rows() const {
  std::lock_guard<std::mutex> hold(mu_);
  int rows = 0, cols = 0;
  vterm_get_size(vt_, &rows, &cols);
  return rows;
}

int Terminal::Cols() const {
  std::lock_guard<std::mutex> hold(mu_);
  int rows = 0, cols = 0;
  vterm_get_size(vt_, &rows, &cols);
  return cols;
}

Cell Terminal::CellAt(int row, int col) const {
  std::lock_guard<std::mutex> hold(mu_);
  VTermScreenCell c{};
  VTermPos pos{row, col};
  Cell out;
  // A position off the screen gives the default Cell: ch 0 and attribute 0x07.
  if (!vterm_screen_get_cell(screen_, pos, &c)) return out;
  // libvterm marks the right half of a double-width character with -1 in chars[0].
  out.ch = c.chars[0] == uint32_t(-1) ? 0 : char32_t(c.chars[0]);
  for (int i = 1; out.ch && i < VTERM_MAX_CHARS_PER_CELL && c.chars[i]; ++i)
    out.more += char32_t(c.chars[i]);
  // The second half of a double-width character is drawn with the first half's colours; libvterm
  // keeps there whatever pen the cell had before.
  if (c.chars[0] == uint32_t(-1) && col > 0) {
    VTermScreenCell lead{};
    if (vterm_screen_get_cell(screen_, VTermPos{row, col - 1}, &lead)) {
      c.fg = lead.fg;
      c.bg = lead.bg;
      c.attrs = lead.attrs;
    }
  }
  int fg = PaletteIndex(c.fg, true);
  int bg = PaletteIndex(c.bg, false);
  // Defaults are filled in first, then bold brightens the foreground, then reverse swaps. Bold
  // ANSI 3 on 4 becomes 11 on 4 and gives 0x1E; reversed, 0xE1.
  if (fg < 0) fg = 7;
  if (bg < 0) bg = 0;
  if (c.attrs.bold && fg < 8) fg += 8;
  if (c.attrs.reverse) std::swap(fg, bg);
  out.attr = uint8_t(PcColour(bg) << 4 | PcColour(fg));
  return out;
}

std::string Terminal::Row(int row) const {
  return Row(row, Columns{});
}

std::string Terminal::Row(int row, Columns cols) const {
  std::string s;
  // {0, 79} on an 80-column screen reads cells 0 to 78; a range past the right edge is cut there.
  int end = cols.count < 0 ? Cols() : std::min(Cols(), cols.first + cols.count);
  // Each cell is read under its own lock, so output arriving midway can mix two states of the
  // screen in one row. Compare after WaitIdle or inside a wait that tries again.
  for (int c = cols.first; c < end; ++c) s += CellAt(row, c).Utf8();
  return s;
}

std::string Terminal::AttrRow(int row) const {
  std::string s;
  for (int c = 0, n = Cols(); c < n; ++c) s += char(CellAt(row, c).attr);
  return s;
}

std::string Terminal::Text() const {
  std::string s;
  for (int r = 0, n = Rows(); r < n; ++r) {
    if (r) s += '\n';
    s += Row(r);
  }
  return s;
}

std::string Terminal::Dump() const {
  // Lets Fail work before Start has created the emulator.
  if (!vt_) return "(no terminal)";
  std::string s;
  char line[32];
  for (int r = 0, n = Rows(); r < n; ++r) {
    snprintf(line, sizeof line, "%2d|", r);
    s += line + Row(r) + "|\n";
  }
  auto [row, col] = CursorPos();
  snprintf(line, sizeof line, "cursor %d,%d %s", row, col, CursorVisible() ? "shown" : "hidden");
  s += line;
  s += AltScreen() ? ", alternate screen" : ", primary screen";
  return s;
}

bool Terminal::AltScreen() const {
  std::lock_guard<std::mutex> hold(mu_);
  return altScreen_;
}

bool Terminal::CursorVisible() const {
  std::lock_guard<std::mutex> hold(mu_);
  return cursorVisible_;
}

std::pair<int, int> Terminal::CursorPos() const {
  std::lock_guard<std::mutex> hold(mu_);
  VTermPos pos{};
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
  return {pos.row, pos.col};
}

int Terminal::Bells() const {
  std::lock_guard<std::mutex> hold(mu_);
  return bells_;
}

std::string Terminal::Raw() const {
  std::lock_guard<std::mutex> hold(mu_);
  return raw_;
}

namespace {
std::string TrimRight(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}
}  // namespace

testing::AssertionResult Terminal::RowsAre(int firstRow, const std::vector<std::string>& expected,
                                           Columns cols) const {
  std::string diff;
  for (size_t i = 0; i < expected.size(); ++i) {
    int row = firstRow + int(i);
    std::string want = TrimRight(expected[i]);
    std::string got = TrimRight(Row(row, cols));
    if (want != got)
      diff.append("row ")
          .append(std::to_string(row))
          .append("\n  expected |")
          .append(want)
          .append("|\n  actual   |")
          .append(got)
          .append("|\n");
  }
  if (diff.empty()) return testing::AssertionSuccess();
  // Dump reads the screen again, so with the program still drawing it may show a later state than
  // the rows above it.
  return testing::AssertionFailure() << diff << Dump();
}

std::string Terminal::AttrLetters(int row,
                                  const std::vector<std::pair<uint8_t, char>>& legend) const {
  std::string attrs = AttrRow(row), out;
  for (char a : attrs) {
    // The legend is searched to its end, so the later of two entries for the same attribute wins.
    char letter = '?';
    for (const auto& [attr, l] : legend)
      if (attr == uint8_t(a)) letter = l;
    out += letter;
  }
  return out;
}

// --- Waiting ---

bool Terminal::WaitUntil(const std::function<bool()>& pred, Millis timeout) {
  auto deadline = Clock::now() + timeout;
  for (;;) {
    // Called without mu_, because predicates use accessors that lock it. It runs before the
    // deadline is checked, so even a zero timeout tests the condition once.
    if (pred()) return true;
    std::unique_lock<std::mutex> lock(mu_);
    // A change signalled between the predicate and this lock is missed by the wait below, which
    // costs at most one 20 ms slice.
    if (Clock::now() >= deadline) return false;
    // Woken by new output; the slice also catches conditions that are not about output.
    changed_.wait_until(lock, std::min(deadline, Clock::now() + Millis(20)));
  }
}

bool Terminal::WaitFor(const std::function<bool()>& pred, std::string_view what, Millis timeout,
                       SourceLocation where) {
  if (WaitUntil(pred, timeout)) return true;
  Fail(where, "timed out waiting for " + std::string(what));
  return false;
}

bool Terminal::WaitForText(int row, std::string_view text, Millis timeout, SourceLocation where) {
  return WaitFor([&] { return Row(row).find(text) != std::string::npos; },
                 "row " + std::to_string(row) + " to contain \"" + std::string(text) + "\"",
                 timeout, where);
}

bool Terminal::WaitForScreenContains(std::string_view text, Millis timeout, SourceLocation where) {
  return WaitFor([&] { return Text().find(text) != std::string::npos; },
                 "the screen to contain \"" + std::string(text) + "\"", timeout, where);
}

bool Terminal::WaitForRows(int firstRow, const std::vector<std::string>& expected, Columns cols,
                           Millis timeout, SourceLocation where) {
  if (WaitUntil([&] { return bool(RowsAre(firstRow, expected, cols)); }, timeout)) return true;
  // Not reported through Fail, since the message of RowsAre already ends with the screen dump.
  ADD_FAILURE_AT(where.file_name(), int(where.line()))
      << "timed out waiting for the expected rows\n"
      << RowsAre(firstRow, expected, cols).message();
  return false;
}

ExitStatus Terminal::WaitExit(Millis timeout, SourceLocation where) {
  ExitStatus out;
  bool ok = WaitFor(
      [&] {
        std::lock_guard<std::mutex> hold(mu_);
        if (!reaped_) {
          int status = 0;
          // A child can be reaped only once, so the status is stored with reaped_ for later calls
          // and for the destructor.
          if (waitpid(pid_, &status, WNOHANG) == pid_) {
            reaped_ = true;
            waitStatus_ = status;
          }
        }
        // The process may be gone while its last output is still unread, so both are required.
        // Another process that keeps the terminal open delays eof_ as well.
        return reaped_ && eof_;
      },
      "the program to end", timeout, where);
  if (!ok) return out;
  out.done = true;
  // An exit with status 3 gives code 3 and signal 0; a death by SIGKILL gives code -1 and signal
  // 9.
  if (WIFEXITED(waitStatus_)) out.code = WEXITSTATUS(waitStatus_);
  if (WIFSIGNALED(waitStatus_)) out.signal = WTERMSIG(waitStatus_);
  return out;
}

// --- Modes, size, signals ---

termios Terminal::Modes() const {
  termios t{};
  tcgetattr(masterFd_, &t);
  return t;
}

void Terminal::Resize(int rows, int cols) {
  std::lock_guard<std::mutex> hold(mu_);
  // The emulator is resized before the program can learn of it, and mu_ keeps the pump out, so
  // what the program draws for the new size meets an emulator that already has it.
  vterm_set_size(vt_, rows, cols);
  winsize ws{};
  ws.ws_row = uint16_t(rows);
  ws.ws_col = uint16_t(cols);
  ioctl(masterFd_, TIOCSWINSZ, &ws);
}

void Terminal::Signal(int sig) {
  if (pid_ > 0 && !reaped_) kill(pid_, sig);
}

// --- Shared steps ---

std::string Page(const Terminal& t, int row) {
  std::string s;
  for (int c = 0; c < 79; ++c) s += t.CellAt(row, c).Utf8();
  return TrimRight(s);
}

std::string Status(const Terminal& t) {
  // The status line is the second row from the bottom: row 23 on a 25-row screen.
  return t.Row(t.Rows() - 2).substr(0, 22);
}

bool NewFilespec(Terminal& t, std::string_view spec, SourceLocation where) {
  // Each step runs only if the one before succeeded. Waiting for the question keeps the characters
  // of spec from being taken as commands by the screen before it.
  return t.Type("p", where) &&
         t.WaitForScreenContains("New filespec [d:][dir][file] (wildcards ok) >", kDefaultTimeout,
                                 where) &&
         t.Type(spec, where) && t.Key("Enter", where);
}

// --- TempDir ---

TempDir::TempDir(std::initializer_list<std::pair<std::string, std::string>> files) {
  std::string pattern = (std::filesystem::temp_directory_path() / "vantrex-e2e-XXXXXX").string();
  // mkdtemp replaces the X's in place, so pattern holds the real name afterwards.
  if (!mkdtemp(pattern.data())) ADD_FAILURE() << "mkdtemp: " << strerror(errno);
  path = pattern;
  {
    std::lock_guard<std::mutex> hold(tempDirsMu);
    tempDirs.insert(path);
  }
  for (const auto& [name, contents] : files) Add(name, contents);
}

TempDir::~TempDir() {
  {
    std::lock_guard<std::mutex> hold(tempDirsMu);
    // Taken off the list before the files go, so that no Start picks up a directory about to
    // vanish.
    tempDirs.erase(path);
  }
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::error_code ignored;
  if (!path.empty()) std::filesystem::remove_all(path, ignored);
}

void TempDir::Add(const std::string& name, const std::string& contents) {
  std::filesystem::path p = std::filesystem::path(path) / name;
  std::error_code ec;
  // "sub/" makes only the directory and ignores contents; "sub/a.txt" makes sub and then the file.
  // Errors from creating parents are not looked at, since opening the file then fails and is
  // reported.
  if (!name.empty() && name.back() == '/') {
    std::filesystem::create_directories(p, ec);
    return;
  }
  std::filesystem::create_directories(p.parent_path(), ec);
  std::ofstream out(p, std::ios::binary);
  out.write(contents.data(), std::streamsize(contents.size()));
  if (!out) ADD_FAILURE() << "cannot write " << p;
}

std::string TempDir::Path(const std::string& name) const {
  return name.empty() ? path : (std::filesystem::path(path) / name).string();
}

std::string RootOnlyMounts() {
  // Static, so the file is made once and outlives the call; the returned entry stays valid for
  // each Terminal started later in the process.
  static TempDir table({{"mountinfo", "21 1 8:1 / / rw - ext4 /dev/sda1 rw\n"}});
  return "VANTREX_MOUNTINFO=" + table.Path("mountinfo");
}

}  // namespace e2e
