// The message box and the prompt line as a user meets them: frame, place, colours, the clear
// pause, and the line editor's typing, scrolling and erasing.
#include <gtest/gtest.h>

#include <string>

#include "harness.h"

namespace {
constexpr uint8_t kBorder = 0x30, kText = 0x1F, kMark = 0x4F;

std::string Repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// A listing with ".." first, in a 25-row terminal: the box takes rows 11 to 13.
struct Listing {
  e2e::TempDir dir{{"sub/", ""}, {"sub/a.txt", "a"}};
  e2e::Terminal t;
  explicit Listing(const std::string& pause) {
    e2e::StartOptions o;
    o.args = {pause, dir.Path("sub")};
    EXPECT_TRUE(t.Start(o));
    EXPECT_TRUE(t.WaitForText(1, "F10=Bye"));
  }
};

// The box's cells are checked without a clear pause, so a loaded machine cannot clear it first.
TEST(E2eServices, HeldMessageBoxIsFramedCentredAndEscOnlyRemovesIt) {
  Listing l("-P0");
  e2e::Terminal& t = l.t;
  ASSERT_TRUE(t.Key("Space"));  // ".." cannot be marked
  ASSERT_TRUE(t.WaitForText(12, "Current entry cannot be marked"));
  const std::string text = "Current entry cannot be marked";  // 30 of 76: 23 blanks each side
  EXPECT_TRUE(t.RowsAre(11,
                        {" \u250C" + Repeat("\u2500", 76) + "\u2510",
                         " \u2502" + std::string(23, ' ') + text + std::string(23, ' ') + "\u2502",
                         " \u2514" + Repeat("\u2500", 76) + "\u2518"},
                        {0, 79}));
  // The colours may reach the terminal just after the text.
  auto boxColoured = [&] {
    for (int row = 11; row <= 13; ++row)
      if (t.AttrLetters(row, {{kBorder, 'b'}, {kText, 't'}, {kMark, 'm'}}).substr(1, 78) !=
          std::string(78, 'b'))
        return false;
    return true;
  };
  EXPECT_TRUE(t.WaitFor(boxColoured, "the box in the border colour"));
  ASSERT_TRUE(t.Key("Esc"));  // takes the box away and does nothing else (no history step)
  ASSERT_TRUE(t.WaitIdle());
  EXPECT_EQ(t.Row(12).find("cannot be marked"), std::string::npos);
  EXPECT_EQ(t.CellAt(12, 1).attr & 0x0F, kText & 0x0F);
  EXPECT_NE(t.Row(t.Rows() - 2).find("sub"), std::string::npos) << t.Dump();
  ASSERT_TRUE(t.Key("F10"));
  EXPECT_EQ(t.WaitExit().code, 0);
}

TEST(E2eServices, HeldMessageIsClearedByItsPause) {
  Listing l("-P2");
  e2e::Terminal& t = l.t;
  ASSERT_TRUE(t.Key("Space"));
  ASSERT_TRUE(t.WaitForText(12, "Current entry cannot be marked"));
  ASSERT_TRUE(t.WaitFor([&] { return t.Row(12).find("cannot be marked") == std::string::npos; },
                        "the message cleared by its pause"));
  ASSERT_TRUE(t.Key("F10"));
  EXPECT_EQ(t.WaitExit().code, 0);
}

TEST(E2eServices, PromptLineTypesScrollsAndErases) {
  Listing l("-P0");
  e2e::Terminal& t = l.t;
  ASSERT_TRUE(t.Type("p"));
  const std::string question = "New filespec [d:][dir][file] (wildcards ok) >";  // 45 characters
  ASSERT_TRUE(t.WaitForText(12, question));
  EXPECT_EQ(t.Row(12, {2, 45}), question);
  // The field runs from column 48 up to, not including, 77: 29 cells.
  ASSERT_TRUE(t.Type("ab"));
  ASSERT_TRUE(t.WaitIdle());
  EXPECT_EQ(t.Row(12, {48, 2}), "ab");
  EXPECT_EQ(t.CellAt(12, 48).attr, kMark);
  EXPECT_EQ(t.CursorPos(), std::make_pair(12, 50));
  ASSERT_TRUE(t.Key("Left"));  // Left erases like Backspace: a blank in the border colour
  ASSERT_TRUE(t.WaitIdle());
  EXPECT_EQ(t.Row(12, {48, 2}), "a ");
  EXPECT_EQ(t.CellAt(12, 49).attr, kBorder);
  ASSERT_TRUE(t.Key("Backspace"));
  ASSERT_TRUE(t.Key("Backspace"));  // nothing left to erase: a beep, nothing changes
  ASSERT_TRUE(t.WaitIdle());
  EXPECT_EQ(t.Row(12, {48, 2}), "  ");
  const std::string typed = "abcdefghijklmnopqrstuvwxyz0123";  // 30: one more than the field
  ASSERT_TRUE(t.Type(typed));
  ASSERT_TRUE(t.WaitIdle());
  EXPECT_EQ(t.Row(12, {48, 29}), typed.substr(1, 29));
  EXPECT_EQ(t.CursorPos(), std::make_pair(12, 77));
  ASSERT_TRUE(t.Key("Backspace"));  // scrolls back by one; the cursor stays
  ASSERT_TRUE(t.WaitIdle());
  EXPECT_EQ(t.Row(12, {48, 29}), typed.substr(0, 29));
  EXPECT_EQ(t.CursorPos(), std::make_pair(12, 77));
  ASSERT_TRUE(t.Key("Esc"));  // the box goes and the screen beneath is drawn again
  ASSERT_TRUE(t.WaitIdle());
  EXPECT_EQ(t.Row(12).find("New filespec"), std::string::npos) << t.Dump();
  ASSERT_TRUE(t.Key("F10"));
  EXPECT_EQ(t.WaitExit().code, 0);
}
}  // namespace
