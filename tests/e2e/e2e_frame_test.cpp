// The program frame seen from the terminal: taking the terminal over, giving it back on every way
// out, and the start-up messages.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <termios.h>

#include <cstring>
#include <ostream>
#include <regex>
#include <string>

#include "harness.h"

namespace {

using e2e::ExitStatus;
using e2e::StartOptions;
using e2e::TempDir;
using e2e::Terminal;

constexpr const char* kMarker = "MARKER written before the start";
constexpr const char* kDirKeyLine = "F1=Help F2=LocStart F10=Bye";

// The terminal modes that matter to the user's shell.
void ExpectModesRestored(const Terminal& t) {
  termios before = t.InitialModes();
  termios after = t.Modes();
  EXPECT_TRUE(after.c_lflag & ICANON);
  EXPECT_TRUE(after.c_lflag & ECHO);
  EXPECT_TRUE(after.c_lflag & ISIG);
  EXPECT_TRUE(after.c_oflag & OPOST);
  EXPECT_EQ(before.c_iflag, after.c_iflag);
  EXPECT_EQ(before.c_oflag, after.c_oflag);
  EXPECT_EQ(before.c_lflag, after.c_lflag);
  EXPECT_EQ(before.c_cflag, after.c_cflag);
}

// After the program is gone: the user's screen is back as it was, cursor shown.
void ExpectTerminalGivenBack(const Terminal& t) {
  EXPECT_FALSE(t.AltScreen()) << t.Dump();
  EXPECT_NE(t.Row(0).find(kMarker), std::string::npos) << t.Dump();
  EXPECT_TRUE(t.CursorVisible());
  ExpectModesRestored(t);
}

// The program on a directory, after a marker line written to the terminal.
bool StartOnDirectory(Terminal& t, const TempDir& dir,
                      const std::vector<std::string>& extraArgs = {}) {
  StartOptions o;
  o.shellBefore = std::string("printf '%s\\n' '") + kMarker + "'";
  o.args = {dir.path};
  o.args.insert(o.args.end(), extraArgs.begin(), extraArgs.end());
  return t.Start(o);
}

TEST(E2eFrame, TakesTheTerminalAndF10GivesItBack) {
  TempDir dir({{"note.txt", "hello\n"}});
  Terminal t;
  ASSERT_TRUE(StartOnDirectory(t, dir));
  ASSERT_TRUE(t.WaitForText(1, kDirKeyLine));
  EXPECT_TRUE(t.AltScreen());
  EXPECT_EQ(t.Text().find(kMarker), std::string::npos) << "the user's screen shows through";
  termios running = t.Modes();
  EXPECT_FALSE(running.c_lflag & ICANON);
  EXPECT_FALSE(running.c_lflag & ECHO);
  EXPECT_FALSE(running.c_lflag & ISIG) << "Ctrl+C must arrive as a key";

  ASSERT_TRUE(t.Key("F10"));
  ExitStatus exit = t.WaitExit();
  EXPECT_TRUE(exit.done);
  EXPECT_EQ(exit.code, 0);
  EXPECT_EQ(exit.signal, 0);
  ExpectTerminalGivenBack(t);
  // Nothing pending, nothing printed: the marker's row is the only text left.
  for (int r = 1; r < t.Rows(); ++r) EXPECT_EQ(t.Row(r), std::string(80, ' ')) << t.Dump();
}

TEST(E2eFrame, ExtraArgumentsWarnOnTheFirstScreen) {
  TempDir dir({{"note.txt", "hello\n"}});
  Terminal t;
  ASSERT_TRUE(StartOnDirectory(t, dir, {"extra"}));
  ASSERT_TRUE(t.WaitForScreenContains("Warning: More arguments input than expected"));
  EXPECT_TRUE(t.AltScreen());
  EXPECT_NE(t.Row(1).find(kDirKeyLine), std::string::npos) << t.Dump();
  // The program goes on in the named directory.
  std::string base = dir.path.substr(dir.path.rfind('/') + 1);
  EXPECT_NE(t.Row(23).find(base), std::string::npos) << t.Dump();

  ASSERT_TRUE(t.Key("F10"));
  EXPECT_EQ(t.WaitExit().code, 0);
  ExpectTerminalGivenBack(t);
}

// The File Screen as the first screen draws its page after the frame: the warning must still be
// on screen, held, and not printed at the exit (it was seen).
TEST(E2eFrame, ExtraArgumentsWarnOnAFirstFileScreen) {
  const std::string warning = "Warning: More arguments input than expected";  // 43 of 76
  auto rule = [] {
    std::string s;
    for (int i = 0; i < 76; ++i) s += "\u2500";
    return s;
  }();
  const std::vector<std::vector<std::string>> commands = {{"-P0", "f1.txt", "f2.txt"},
                                                          {"-P0", "f1.txt", "-W"}};
  for (const auto& args : commands) {
    SCOPED_TRACE(args[2]);
    TempDir dir({{"f1.txt", "first\n"}, {"f2.txt", "second\n"}});
    Terminal t;
    StartOptions o;
    o.args = args;
    o.cwd = dir.path;
    ASSERT_TRUE(t.Start(o));
    ASSERT_TRUE(t.WaitForText(1, "F10=Bye"));
    ASSERT_TRUE(t.WaitIdle());
    EXPECT_TRUE(t.RowsAre(2, {"first"}, {0, 79}));
    EXPECT_TRUE(
        t.RowsAre(11,
                  {" \u250C" + rule + "\u2510",
                   " \u2502" + std::string(16, ' ') + warning + std::string(17, ' ') + "\u2502",
                   " \u2514" + rule + "\u2518"},
                  {0, 79}));
    ASSERT_TRUE(t.Key("F10"));
    EXPECT_EQ(t.WaitExit().code, 0);
    EXPECT_EQ(t.Text().find("Warning"), std::string::npos) << t.Dump();
  }
}

TEST(E2eFrame, MissingSpecificationFallsBackToTheCurrentDirectory) {
  TempDir cwd({{"present.txt", "x"}});
  Terminal t;
  StartOptions o;
  o.args = {"/no/such/dir"};
  o.cwd = cwd.path;
  ASSERT_TRUE(t.Start(o));
  ASSERT_TRUE(t.WaitForScreenContains(" not found"));
  std::regex message("File/directory .*such.dir not found");
  EXPECT_TRUE(std::regex_search(t.Text(), message)) << t.Dump();
  EXPECT_TRUE(t.WaitForScreenContains("present.txt"));
  std::string base = cwd.path.substr(cwd.path.rfind('/') + 1);
  EXPECT_NE(t.Row(23).find(base), std::string::npos) << "the status line names the directory\n"
                                                     << t.Dump();
  ASSERT_TRUE(t.Key("F10"));
  EXPECT_EQ(t.WaitExit().code, 0);
}

// Being told to end from outside ends through the exit path; a crash restores the terminal
// before the signal takes the process down.
struct SignalCase {
  int sig;
  int code;        // exit status, -1 when the signal ends the process
  int killedWith;  // the signal that ends it, 0 if none
};

void PrintTo(const SignalCase& c, std::ostream* os) {
  *os << "SIG" << sigabbrev_np(c.sig);
}

class E2eFrameSignal : public testing::TestWithParam<SignalCase> {};

TEST_P(E2eFrameSignal, TerminalIsGivenBack) {
  const SignalCase& c = GetParam();
  TempDir dir({{"note.txt", "hello\n"}});
  Terminal t;
  ASSERT_TRUE(StartOnDirectory(t, dir));
  ASSERT_TRUE(t.WaitForText(1, kDirKeyLine));
  ASSERT_TRUE(t.WaitIdle());
  t.Signal(c.sig);
  ExitStatus exit = t.WaitExit();
  EXPECT_TRUE(exit.done);
  EXPECT_EQ(exit.code, c.code);
  EXPECT_EQ(exit.signal, c.killedWith);
  ExpectTerminalGivenBack(t);
}

INSTANTIATE_TEST_SUITE_P(Signals, E2eFrameSignal,
                         testing::Values(SignalCase{SIGTERM, 128 + SIGTERM, 0},
                                         SignalCase{SIGHUP, 128 + SIGHUP, 0},
                                         SignalCase{SIGINT, 128 + SIGINT, 0},
                                         SignalCase{SIGSEGV, -1, SIGSEGV},
                                         SignalCase{SIGABRT, -1, SIGABRT}),
                         [](const testing::TestParamInfo<SignalCase>& info) {
                           return std::string(sigabbrev_np(info.param.sig));
                         });

// The screen follows the terminal's size, rows and columns: the bars reach the new right edge.
TEST(E2eFrame, ResizedTerminalIsRedrawnAtTheNewSize) {
  TempDir dir({{"note.txt", "hello\n"}});
  Terminal t;
  ASSERT_TRUE(StartOnDirectory(t, dir));
  ASSERT_TRUE(t.WaitForText(23, "Page: 1 of 1"));
  ASSERT_TRUE(t.WaitIdle());
  t.Resize(30, 100);
  ASSERT_TRUE(t.WaitForText(28, "Page: 1 of 1"));
  ASSERT_TRUE(t.WaitForRows(
      0, {"Opts:B2fIlDcs                     ", "                                 \u2191"},
      {66, 34}))
      << t.Dump();
  EXPECT_EQ(t.Row(28, {80, 20}), std::string(19, ' ') + "\u2193") << t.Dump();
  for (int r = 5; r < 28; ++r)
    EXPECT_EQ(t.Row(r, {80, 20}), std::string(20, ' ')) << "row " << r << "\n" << t.Dump();
  ASSERT_TRUE(t.Key("F10"));
  EXPECT_EQ(t.WaitExit().code, 0);
  ExpectTerminalGivenBack(t);
}

TEST(E2eFrame, NarrowTerminalRefusesToStart) {
  TempDir dir;
  Terminal t;
  StartOptions o;
  o.args = {dir.path, "extra"};  // the size message wins over the warning
  o.cols = 79;
  ASSERT_TRUE(t.Start(o));
  ExitStatus exit = t.WaitExit();
  EXPECT_EQ(exit.code, 1);
  std::string raw = t.Raw();
  EXPECT_EQ(raw.find("\x1b[?1049h"), std::string::npos) << "the screen was taken over";
  // The exit's message format: two line feeds, the message, three line feeds, in cooked mode.
  std::smatch m;
  ASSERT_TRUE(std::regex_search(raw, m, std::regex("\r\n\r\n([^\r\n]+)\r\n\r\n\r\n")))
      << "raw output: " << testing::PrintToString(raw);
  EXPECT_NE(m[1].str().find("80"), std::string::npos) << m[1].str();
  EXPECT_EQ(m[1].str().find("Warning"), std::string::npos) << m[1].str();
  ExpectModesRestored(t);
}

// A message still pending at the end is printed after the terminal is given back: a file named
// on the command line that cannot be viewed (a FIFO, which must not hang the viewer either).
TEST(E2eFrame, FailureMessageIsPrintedAfterTheScreenIsRestored) {
  TempDir dir;
  std::string fifo = dir.Path("pipe.txt");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  Terminal t;
  StartOptions o;
  o.shellBefore = std::string("printf '%s\\n' '") + kMarker + "'";
  o.args = {fifo};
  ASSERT_TRUE(t.Start(o));
  ExitStatus exit = t.WaitExit();
  EXPECT_EQ(exit.code, 1);
  ExpectTerminalGivenBack(t);
  std::string raw = t.Raw();
  size_t left = raw.rfind("\x1b[?1049l");
  ASSERT_NE(left, std::string::npos) << testing::PrintToString(raw);
  std::string after = raw.substr(left);
  EXPECT_TRUE(std::regex_search(
      after, std::regex("\r\n\r\nUnable to open file [^\r\n]*pipe[^\r\n]*\r\n\r\n\r\n",
                        std::regex::icase)))
      << "output after leaving the alternate screen: " << testing::PrintToString(after);
  EXPECT_NE(t.Text().find("pipe"), std::string::npos) << t.Dump();
}

// A name of a pipe, a socket or a device is no file to view, and its message says which it is,
// also for standard input named as a file while a pipe feeds it.
TEST(E2eFrame, NameOfAPipeSocketOrDeviceSaysWhatItIs) {
  TempDir dir;
  ASSERT_EQ(mkfifo(dir.Path("fifo").c_str(), 0600), 0);
  const int listening = socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(listening, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  ASSERT_LT(dir.Path("sock").size(), sizeof address.sun_path);
  strcpy(address.sun_path, dir.Path("sock").c_str());
  ASSERT_EQ(bind(listening, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  const struct {
    std::string name;
    bool piped;  // standard input is a pipe
    const char* says;
  } cases[] = {{"/dev/stdin", true, "a pipe"},
               {dir.Path("fifo"), false, "a pipe"},
               {dir.Path("sock"), false, "a socket"},
               {"/dev/null", false, "a device"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Terminal t;
    StartOptions o;
    if (c.piped) {
      o.binary = "/bin/sh";
      o.args = {"-c", "echo hello | \"$0\" \"$1\"", VANTREX_BINARY, c.name};
    } else {
      o.args = {c.name};
    }
    ASSERT_TRUE(t.Start(o));
    EXPECT_EQ(t.WaitExit().code, 1);
    std::string raw = t.Raw();
    size_t left = raw.rfind("\x1b[?1049l");
    ASSERT_NE(left, std::string::npos) << testing::PrintToString(raw);
    EXPECT_TRUE(std::regex_search(
        raw.substr(left), std::regex("\r\n\r\nUnable to open file [^\r\n]+, " +
                                     std::string(c.says) + ", not a regular file\r\n\r\n\r\n")))
        << testing::PrintToString(raw.substr(left));
  }
  close(listening);
}

}  // namespace
