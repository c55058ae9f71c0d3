// The terminal kinds that $TERM names: what is sent to each (its own screen or a cleared one,
// colours or reverse video, xterm's private modes or none), what is given back at the end, and the
// terminals that cannot be drawn on at all.
#include <gtest/gtest.h>
#include <termios.h>

#include <chrono>
#include <ostream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "harness.h"

namespace {

using e2e::ExitStatus;
using e2e::StartOptions;
using e2e::TempDir;
using e2e::Terminal;

constexpr const char* kMarker = "MARKER written before the start";

bool Has(const std::string& raw, const std::string& bytes) {
  return raw.find(bytes) != std::string::npos;
}

void ExpectModesRestored(const Terminal& t) {
  termios before = t.InitialModes(), after = t.Modes();
  EXPECT_EQ(before.c_iflag, after.c_iflag);
  EXPECT_EQ(before.c_oflag, after.c_oflag);
  EXPECT_EQ(before.c_lflag, after.c_lflag);
  EXPECT_EQ(before.c_cflag, after.c_cflag);
}

struct KindCase {
  const char* term;
  bool ownScreen;      // smcup/rmcup: the user's screen comes back; else it is cleared at the end
  bool metaEscape;     // xterm's metaSendsEscape set and put back
  const char* bright;  // how a bright foreground is asked for, "" for none
  bool colours;        // else reverse video for the bars and the light bar
};

void PrintTo(const KindCase& c, std::ostream* os) {
  *os << "TERM=" << c.term;
}

class E2eTerminalKind : public testing::TestWithParam<KindCase> {};

TEST_P(E2eTerminalKind, DrawsByItsCapabilitiesAndGivesItBack) {
  const KindCase& c = GetParam();
  TempDir dir({{"note.txt", "hello\n"}});
  Terminal t;
  StartOptions o;
  o.env = {std::string("TERM=") + c.term};
  o.shellBefore = std::string("printf '%s\\n' '") + kMarker + "'";
  o.args = {dir.path};
  ASSERT_TRUE(t.Start(o));
  ASSERT_TRUE(t.WaitForText(1, "F1=Help F2=LocStart F10=Bye"));
  ASSERT_TRUE(t.WaitIdle());
  std::string raw = t.Raw();
  EXPECT_EQ(Has(raw, "\x1b[?1049h"), c.ownScreen) << testing::PrintToString(raw);
  EXPECT_EQ(t.AltScreen(), c.ownScreen);
  EXPECT_EQ(Has(raw, "\x1b[?1036h"), c.metaEscape);
  if (c.bright[0]) {
    EXPECT_TRUE(Has(raw, c.bright)) << testing::PrintToString(raw);
  }
  EXPECT_EQ(Has(raw, "\x1b[7m"), !c.colours);
  EXPECT_EQ(t.Text().find(kMarker), std::string::npos) << t.Dump();

  // The bars and the light bar stand out from the text, and from each other, either way: without
  // colours as reverse video and bold reverse video.
  const std::vector<std::pair<uint8_t, char>> legend =
      c.colours ? std::vector<std::pair<uint8_t, char>>{{0x30, 'b'}, {0x4F, 'l'}, {0x1F, 't'}}
                : std::vector<std::pair<uint8_t, char>>{{0x70, 'b'}, {0xF0, 'l'}, {0x07, 't'}};
  EXPECT_EQ(t.AttrLetters(0, legend), std::string(80, 'b')) << t.Dump();
  EXPECT_EQ(t.AttrLetters(2, legend), std::string(80, 'l')) << t.Dump();
  EXPECT_EQ(t.AttrLetters(10, legend), std::string(80, 't')) << t.Dump();
  EXPECT_EQ(t.AttrLetters(23, legend), std::string(80, 'b')) << t.Dump();

  size_t before = raw.size();
  ASSERT_TRUE(t.Key("F10"));
  ExitStatus exit = t.WaitExit();
  EXPECT_EQ(exit.code, 0);
  std::string leave = t.Raw().substr(before);
  EXPECT_EQ(Has(leave, "\x1b[?1049l"), c.ownScreen) << testing::PrintToString(leave);
  EXPECT_EQ(Has(leave, "\x1b[?1036r"), c.metaEscape) << testing::PrintToString(leave);
  EXPECT_FALSE(t.AltScreen());
  EXPECT_TRUE(t.CursorVisible());
  if (c.ownScreen) {
    EXPECT_TRUE(t.RowsAre(0, {kMarker, ""})) << t.Dump();
  } else {
    // No screen of its own: nothing of the program's is left, the cursor waits at the bottom.
    for (int r = 0; r < t.Rows(); ++r) EXPECT_EQ(t.Row(r), std::string(80, ' ')) << t.Dump();
    EXPECT_EQ(t.CursorPos(), std::make_pair(24, 0));
  }
  ExpectModesRestored(t);
}

INSTANTIATE_TEST_SUITE_P(
    Terms, E2eTerminalKind,
    testing::Values(KindCase{"xterm-256color", true, true, "\x1b[97;", true},
                    KindCase{"screen-256color", true, false, "\x1b[97;", true},
                    // The Linux console: no screen of its own, 8 colours, bold for bright.
                    KindCase{"linux", false, false, "\x1b[1;37;", true},
                    KindCase{"vt100", false, false, "", false},
                    // Unknown to terminfo but of the xterm kind: xterm's own sequences.
                    KindCase{"xterm-unknown-kind", true, true, "\x1b[97;", true}),
    [](const testing::TestParamInfo<KindCase>& info) {
      std::string name;
      for (const char* p = info.param.term; *p; ++p) name += isalnum(*p) ? *p : '_';
      return name;
    });

class E2eTerminalRefused : public testing::TestWithParam<const char*> {};

// A terminal without cursor addressing gets one line and status 1, and nothing else.
TEST_P(E2eTerminalRefused, SaysWhyAndLeavesTheTerminalAlone) {
  TempDir dir({{"note.txt", "hello\n"}});
  Terminal t;
  StartOptions o;
  o.env = {std::string("TERM=") + GetParam()};
  o.args = {dir.path};
  ASSERT_TRUE(t.Start(o));
  ExitStatus exit = t.WaitExit();
  EXPECT_EQ(exit.code, 1);
  std::string raw = t.Raw();
  EXPECT_EQ(raw,
            std::string("\r\n\r\nVANTREX needs a terminal that can position the cursor (TERM=") +
                GetParam() + ")\r\n\r\n\r\n");
  ExpectModesRestored(t);
}

INSTANTIATE_TEST_SUITE_P(Terms, E2eTerminalRefused, testing::Values("dumb", "no-such-terminal"),
                         [](const testing::TestParamInfo<const char*>& info) {
                           return std::string(info.param[0] == 'd' ? "Dumb" : "Unknown");
                         });

// Outside UTF-8 the lines are drawn with the terminal's line-drawing set, which the Linux console
// enters by a shift (SO) after its enacs.
TEST(E2eTerminalLineDrawing, SeparatorOfTheLinuxConsoleWithoutUtf8) {
  TempDir dir({{"a.txt", "x\n"}, {"b.txt", "y\n"}});
  Terminal t;
  StartOptions o;
  o.env = {"TERM=linux", "LANG=C"};
  o.args = {"-F", dir.path};  // the FAT view: two columns with a double line between them
  ASSERT_TRUE(t.Start(o));
  ASSERT_TRUE(t.WaitForText(1, "F1=Help F2=LocStart F10=Bye"));
  ASSERT_TRUE(t.WaitIdle());
  EXPECT_NE(t.Raw().find('\x0e'), std::string::npos) << "no line-drawing set";
  for (int r = 2; r < 23; ++r)
    EXPECT_EQ(uint32_t(t.CellAt(r, 39).ch), uint32_t(U'\u2502')) << "row " << r << "\n" << t.Dump();
  EXPECT_EQ(t.Row(2).find('x'), std::string::npos) << t.Dump();
  ASSERT_TRUE(t.Key("F10"));
  EXPECT_EQ(t.WaitExit().code, 0);
}

// ESCDELAY stretches the wait that tells a lone Esc from a key sequence, as in curses programs:
// the rest of F1 arriving a while after its Esc is still F1.
TEST(E2eTerminalEscDelay, SlowSequenceIsStillOneKey) {
  TempDir dir({{"note.txt", "hello\n"}});
  Terminal t;
  StartOptions o;
  o.env = {"ESCDELAY=3000"};
  o.args = {dir.path};
  ASSERT_TRUE(t.Start(o));
  ASSERT_TRUE(t.WaitForText(1, "F1=Help F2=LocStart F10=Bye"));
  ASSERT_TRUE(t.WaitIdle());
  t.WriteRaw("\x1b");
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // six times the usual wait
  t.WriteRaw("OP");
  ASSERT_TRUE(t.WaitForText(4, "  OPTIONS, each its own argument"));
  ASSERT_TRUE(t.Keys({"Space", "Space", "F10"}));
  EXPECT_EQ(t.WaitExit().code, 0);
}

}  // namespace
