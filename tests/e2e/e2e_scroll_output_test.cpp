// The File Screen's page moved by lines goes out as the terminal's own scrolling and a few cells;
// the terminal must then show exactly what a full resend of the screen shows.
#include <gtest/gtest.h>

#include <csignal>
#include <ostream>
#include <string>
#include <vector>

#include "harness.h"

namespace {

using e2e::StartOptions;
using e2e::TempDir;
using e2e::Terminal;

// Lines unlike each other: empty ones, tabs, some longer than any row, a double-width letter.
std::string Text() {
  std::string s;
  for (int i = 1; i <= 400; ++i) {
    if (i % 9 == 4) {
      s += "\n";
      continue;
    }
    s += std::to_string(i) + "\t";
    for (int k = 0; k < (i * 37) % 230; ++k) s += char(k % 11 == 10 ? ' ' : 'a' + (i + k * k) % 26);
    if (i % 13 == 0) s += " \u6f22 end";
    s += "\n";
  }
  return s;
}

struct Snapshot {
  std::vector<std::string> text, attrs;
};

Snapshot Take(const Terminal& t) {
  Snapshot s;
  for (int r = 0; r < t.Rows(); ++r) {
    s.text.push_back(t.Row(r));
    s.attrs.push_back(t.AttrRow(r));
  }
  return s;
}

struct Size {
  int rows, cols;
};

void PrintTo(const Size& s, std::ostream* os) {
  *os << s.cols << "x" << s.rows;
}

class E2eScrollOutput : public testing::TestWithParam<Size> {};

TEST_P(E2eScrollOutput, ScreenAfterScrollingEqualsAFullResend) {
  const Size size = GetParam();
  TempDir dir({{"t.txt", Text()}});
  Terminal t;
  StartOptions o;
  o.rows = size.rows;
  o.cols = size.cols;
  o.args = {"-P0", dir.Path("t.txt")};
  ASSERT_TRUE(t.Start(o));
  ASSERT_TRUE(t.WaitForText(1, "F1=Help"));
  ASSERT_TRUE(t.WaitIdle());
  size_t before = t.Raw().size();

  // One key at a time, then bursts that the program may take together.
  for (const char* key : {"Down", "Down", "Down", "Up", "PgDn", "Down", "Up", "Up", "PgUp", "Down"})
    ASSERT_TRUE(t.Key(key));
  ASSERT_TRUE(t.KeysAtOnce({"Down"}, 17));
  ASSERT_TRUE(t.WaitIdle());
  ASSERT_TRUE(t.KeysAtOnce({"Up", "Up", "Down", "Up"}, 3));
  ASSERT_TRUE(t.WaitIdle());
  ASSERT_TRUE(t.Key("Right"));  // the page moved sideways: nothing to scroll
  ASSERT_TRUE(t.Key("Down"));
  ASSERT_TRUE(t.Key("Left"));
  ASSERT_TRUE(t.KeysAtOnce({"Down"}, 5));
  ASSERT_TRUE(t.WaitIdle());
  Snapshot scrolled = Take(t);

  // The terminal's scrolling was used: the region set over the text rows, once for the many
  // scrolls of one key at a time (it is kept from one to the next).
  std::string output = t.Raw().substr(before);
  std::string text = "\x1b[3;" + std::to_string(size.rows - 2) + "r";
  size_t first = output.find(text);
  EXPECT_NE(first, std::string::npos) << "no scrolling in the output";
  if (first != std::string::npos) {
    EXPECT_EQ(output.find(text, first + 1), std::string::npos) << "the region sent again";
  }

  // The same size again: every cell the program believes the terminal shows is sent again.
  // Idle is only known once the signal has been taken: wait for the repaint's bytes first.
  size_t mark = t.Raw().size();
  t.Signal(SIGWINCH);
  ASSERT_TRUE(t.WaitFor([&] { return t.Raw().size() > mark; }, "the repaint"));
  ASSERT_TRUE(t.WaitIdle());
  Snapshot resent = Take(t);
  for (int r = 0; r < size.rows; ++r) {
    // The last row's free space is read again with the redraw; the disk may have changed.
    if (r < size.rows - 1) {
      EXPECT_EQ(scrolled.text[r], resent.text[r]) << "row " << r << "\n" << t.Dump();
    }
    EXPECT_EQ(scrolled.attrs[r], resent.attrs[r]) << "row " << r << "\n" << t.Dump();
  }
  ASSERT_TRUE(t.Key("F10"));
  EXPECT_EQ(t.WaitExit().code, 0);
}

INSTANTIATE_TEST_SUITE_P(Sizes, E2eScrollOutput,
                         testing::Values(Size{25, 80}, Size{60, 200}, Size{43, 132}),
                         [](const testing::TestParamInfo<Size>& info) {
                           return std::to_string(info.param.cols) + "x" +
                                  std::to_string(info.param.rows);
                         });
}  // namespace
