// End-to-end harness: runs a program in a pseudo-terminal, emulates the terminal with libvterm,
// types keys into it and reads its screen back, cell by cell.
//
//   e2e::Terminal t;
//   ASSERT_TRUE(t.StartArgs({"/tmp/dir"}));   // or Start(options) with a StartOptions
//   ASSERT_TRUE(t.WaitForText(1, "F10=Bye"));
//   ASSERT_TRUE(t.Key("Down"));
//   ASSERT_TRUE(t.WaitIdle());  // the screen now shows what Down did
//   EXPECT_TRUE(t.RowsAre(2, {" 12-22-26  4:03p <dir>   \u2191..",
//                             " 12-22-26  4:03p      1   note.txt"}));
//   EXPECT_EQ(t.AttrLetters(3, {{0x4F, 'm'}, {0x1F, 't'}}), std::string(80, 'm'));
//   ASSERT_TRUE(t.Key("F10"));
//   EXPECT_EQ(t.WaitExit().code, 0);
//
// Everything that waits has a deadline. A time-out is reported here as a test failure (at the
// caller's line, with the screen dump) and the call returns false, so a test may ASSERT_TRUE on
// the result to stop early; a time-out is never silent.
//
// Key() and Type() write each key only when the program's main thread is idle, blocked in poll()
// waiting for a key (read from /proc), and has woken since the previous key, so that a test sees
// the screen between keys. After Esc the next key follows at least 60 ms later, so the program
// does not read the two as one sequence. KeysAtOnce(), TypeAtOnce() and Paste() write a whole
// burst in one write instead, as a paste, a fast typist or a slow link delivers keys.
//
// The program runs in a mount namespace of its own in which the whole file tree is read-only but
// for the test's temporary directories (every TempDir alive when it starts) and what its
// StartOptions ask for, so that a mistyped key cannot change the machine the tests run on.
#pragma once

#include <gtest/gtest.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>
#include <version>
#if defined(__cpp_lib_source_location)
#include <source_location>
#endif

struct VTerm;
struct VTermScreen;

namespace e2e {

#if defined(__cpp_lib_source_location)
using SourceLocation = std::source_location;
#else
// Compilers without std::source_location (clang before 15 on libstdc++) still fill in the
// caller's file and line through these built-ins.
struct SourceLocation {
  static constexpr SourceLocation current(const char* file = __builtin_FILE(),
                                          unsigned line = __builtin_LINE()) noexcept {
    SourceLocation where;
    where.file_ = file;
    where.line_ = line;
    return where;
  }
  constexpr const char* file_name() const noexcept { return file_; }
  constexpr unsigned line() const noexcept { return line_; }

 private:
  const char* file_ = "";
  unsigned line_ = 0;
};
#endif

// The system calls in which a thread waits for input (poll and ppoll where the system has both).
std::vector<long> PollSyscalls();

using Millis = std::chrono::milliseconds;
// Generous: the tests run in parallel on loaded machines; a passing wait returns at once.
constexpr Millis kDefaultTimeout{10000};

struct StartOptions {
  std::string binary = VANTREX_BINARY;
  std::vector<std::string> args;  // argv[1...]
  // Applied over the test's own environment after the defaults TERM=xterm-256color and
  // LANG=C.UTF-8 (VANTREXFLAGS, LC_ALL, LC_CTYPE, COLUMNS and LINES are removed first):
  // "NAME=value" sets, a bare "NAME" removes.
  std::vector<std::string> env;
  std::string cwd;  // empty: the test's own
  int rows = 25;
  int cols = 80;
  // Not empty: a shell command run in the terminal first; the program then replaces the shell
  // (exec), so it keeps the child's process id. E.g. "printf 'MARKER\\n'".
  std::string shellBefore;
  // The system calls in which the main thread waits for a key.
  std::vector<long> idleSyscalls = PollSyscalls();
  // Besides the TempDirs, directories the program may change (each must exist), and paths at
  // which it finds an empty file system of its own in memory (a tmpfs; a missing directory is
  // made for it, and removed when the Terminal ends).
  std::vector<std::string> writable;
  std::vector<std::string> tmpfs;
  size_t tmpfsBytes = 0;  // the size of each tmpfs (0: the system's default, half the memory)
  // At least 0: the child's standard input (e.g. a pipe's read end the test writes to), with the
  // pseudo-terminal still its controlling terminal; the caller keeps and closes its own copy.
  int stdinFd = -1;
};

// One cell: its character (0 where nothing was ever written) and the PC attribute byte
// (background nibble high; blue 1, green 2, red 4, intensity 8) rebuilt from the terminal's
// palette indexes: SGR 30-37/40-47 give 0-7, 90-97/100-107 add 8, bold on a 0-7 foreground adds
// 8, reverse swaps the two, the default colours count as 7 on 0.
struct Cell {
  char32_t ch = 0;
  std::u32string more;  // the characters the terminal joined to ch in the cell (marks)
  uint8_t attr = 0x07;
  std::string Utf8() const;  // a blank for an unwritten cell
};

// A range of cells in a row: count -1 runs to the end.
struct Columns {
  int first = 0;
  int count = -1;
};

struct ExitStatus {
  bool done = false;  // false: still running at the deadline
  int code = -1;      // exit status, -1 unless it exited
  int signal = 0;     // the signal that ended it, 0 if none
};

struct Terminal {
  Terminal();
  ~Terminal();  // kills the child if it still runs
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  // Starts the program in a new pseudo-terminal of the given size; false if that failed.
  bool Start(const StartOptions& options = {}, SourceLocation where = SourceLocation::current());
  // The program with these arguments and every other option at its default.
  bool StartArgs(std::vector<std::string> args, SourceLocation where = SourceLocation::current());
  pid_t Pid() const { return pid_; }

  // --- Screen (as the terminal shows it now) ---
  int Rows() const;
  int Cols() const;
  Cell CellAt(int row, int col) const;
  std::string Row(int row) const;                // UTF-8 of every cell, unwritten cells as blanks
  std::string Row(int row, Columns cols) const;  // the same for some of the cells
  std::string AttrRow(int row) const;            // one attribute byte per cell
  std::string Text() const;                      // all rows joined with "\n"
  std::string Dump() const;                      // rows with numbers, and the cursor, for messages
  bool AltScreen() const;                        // the alternate screen is shown
  bool CursorVisible() const;
  std::pair<int, int> CursorPos() const;  // row, column
  int Bells() const;                      // bells rung so far
  std::string Raw() const;                // every byte the program wrote, as received

  // --- Comparing against an expected block, one string per row ---
  // Rows from firstRow on equal the expected texts; trailing blanks do not count on either side.
  // Only the cells of cols are compared when given (e.g. {0, 79} leaves out a scroll bar). The
  // failure message shows each differing row and the whole screen.
  testing::AssertionResult RowsAre(int firstRow, const std::vector<std::string>& expected,
                                   Columns cols = {}) const;
  // The row's attributes as letters of a legend, e.g. {{0x30, 'b'}, {0x1F, 't'}}, '?' for an
  // attribute not in it: compare with a block like "bbbbbbtttt".
  std::string AttrLetters(int row, const std::vector<std::pair<uint8_t, char>>& legend) const;

  // --- Keys ---
  // Names: Esc Enter Backspace Tab Space F1..F10 Shift+F3 Up Down Left Right Home End PgUp PgDn Ins
  // Del, Alt+<letter or digit>, Alt+Left, Alt+Ins, Alt+Del, Ctrl+<letter>, Ctrl+Space; the bytes
  // are xterm's (F1-F5, Home and End as the Linux console sends them when TERM=linux). An unknown
  // name fails the test.
  bool Key(std::string_view name, SourceLocation where = SourceLocation::current());
  bool Keys(std::initializer_list<std::string_view> names,
            SourceLocation where = SourceLocation::current());
  // Each character of the UTF-8 text as one key.
  bool Type(std::string_view text, SourceLocation where = SourceLocation::current());
  // Writes the bytes as they are, at once, without waiting for idle (for decoder tests).
  void WriteRaw(std::string_view bytes);
  // The bytes of the named keys, count times over, or of the text's characters, in one write
  // after the program is idle; nothing waits between them.
  bool KeysAtOnce(std::initializer_list<std::string_view> names, int count = 1,
                  SourceLocation where = SourceLocation::current());
  bool TypeAtOnce(std::string_view text, SourceLocation where = SourceLocation::current());
  // The text as a terminal pastes it with bracketed paste on, in one write after idle.
  bool Paste(std::string_view text, SourceLocation where = SourceLocation::current());
  // The bytes of a named key (empty, and a test failure, for an unknown name).
  std::string KeyBytes(std::string_view name, SourceLocation where = SourceLocation::current());
  // Waits until the main thread is blocked in poll() on two reads a few milliseconds apart, has
  // woken since the last key written (a key the program drops lets this go after 1 s), and all
  // its output is on the screen: after it, the screen shows what the last key did.
  bool WaitIdle(Millis timeout = kDefaultTimeout, SourceLocation where = SourceLocation::current());

  // --- Waiting ---
  // Waits until pred() holds; what names the condition in the failure message.
  bool WaitFor(const std::function<bool()>& pred, std::string_view what,
               Millis timeout = kDefaultTimeout, SourceLocation where = SourceLocation::current());
  bool WaitForText(int row, std::string_view text, Millis timeout = kDefaultTimeout,
                   SourceLocation where = SourceLocation::current());
  bool WaitForScreenContains(std::string_view text, Millis timeout = kDefaultTimeout,
                             SourceLocation where = SourceLocation::current());
  // Waits until RowsAre(firstRow, expected) holds.
  bool WaitForRows(int firstRow, const std::vector<std::string>& expected, Columns cols = {},
                   Millis timeout = kDefaultTimeout,
                   SourceLocation where = SourceLocation::current());
  // Waits for the program to end and all its output to arrive.
  ExitStatus WaitExit(Millis timeout = kDefaultTimeout,
                      SourceLocation where = SourceLocation::current());

  // --- Terminal modes, size, signals ---
  termios InitialModes() const { return initialModes_; }  // before the program started
  termios Modes() const;            // the child's terminal modes now (tcgetattr on the master)
  void Resize(int rows, int cols);  // the child gets SIGWINCH
  void Signal(int sig);

 private:
  void Pump();
  bool WaitUntil(const std::function<bool()>& pred, Millis timeout);  // no failure reported
  bool WriteKey(std::string_view bytes, SourceLocation where);
  bool Drained() const;  // every byte the program wrote so far is on the emulated screen
  void Fail(SourceLocation where, std::string_view what) const;
  bool MainThreadInPoll() const;
  long MainThreadSwitches() const;

  mutable std::mutex mu_;  // guards the emulator and everything the pump writes
  std::condition_variable changed_;
  VTerm* vt_ = nullptr;
  VTermScreen* screen_ = nullptr;
  int masterFd_ = -1;
  std::string slaveName_;  // the program's terminal, to see whether typed keys wait unread
  pid_t pid_ = -1;
  bool reaped_ = false;
  int waitStatus_ = 0;
  bool eof_ = false;
  bool reading_ = false;  // the pump has read bytes not yet on the screen
  bool stop_ = false;
  bool altScreen_ = false;
  bool cursorVisible_ = true;
  int bells_ = 0;
  std::string raw_;
  std::string held_;  // received bytes not yet given to the emulator
  bool linuxKeys_ = false;
  std::vector<long> idleSyscalls_;
  std::vector<std::string> madeMountPoints_;  // removed again at the end
  termios initialModes_{};
  std::thread pump_;
  // Key pacing.
  std::chrono::steady_clock::time_point lastKeyAt_{};
  std::chrono::steady_clock::time_point lastEscAt_{};
  long switchesAtLastKey_ = -1;

  friend struct TerminalCallbacks;
};

// --- Steps many tests share ---
// Columns 0 to 78 of a row: the File Screen's page without its scroll bar, trailing blanks off.
std::string Page(const Terminal& t, int row);
// The File Screen's status line up to its count (its first 22 cells).
std::string Status(const Terminal& t);
// P on either screen: waits for the new-filespec question, types spec and Enter.
bool NewFilespec(Terminal& t, std::string_view spec,
                 SourceLocation where = SourceLocation::current());

// A temporary directory holding the given files, removed with everything in it at the end. The
// program may change it: a Terminal started while it exists makes it writable.
// A name may hold "/" (parent directories are made); a name ending in "/" makes a directory.
struct TempDir {
  TempDir(std::initializer_list<std::pair<std::string, std::string>> files = {});
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  void Add(const std::string& name, const std::string& contents);
  std::string Path(const std::string& name = "") const;  // the directory itself for ""
  std::string path;
};

// An environment entry for StartOptions::env: the program reads a mount table of the root
// alone, so that the drives that end a listing are "/" only, whatever the machine mounts.
std::string RootOnlyMounts();

}  // namespace e2e
