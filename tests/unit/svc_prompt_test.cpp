// The prompt line, typed into through the memory device and the keyboard thread.
#include <gtest/gtest.h>

#include <string>

#include "layer/keyboard.h"
#include "layer/memory_device.h"
#include "layer/system.h"
#include "layer/text.h"
#include "services/message.h"
#include "state/state.h"
#include "svc_harness.h"

namespace {
const std::string kQuestion45 = "New filespec [d:][dir][file] (wildcards ok) >";  // 45 characters

std::string Letters(int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += char('a' + i % 26);
  return text;
}

int Row() {
  return boxRow + 1;
}

struct SvcPrompt : ::testing::Test {
  void SetUp() override {
    SvcStartServices(25);
    borderColor = 0x30;
    markColor = 0x4E;
  }
  void TearDown() override { modeFlags.store(Mode::Beep); }
};
}  // namespace

TEST_F(SvcPrompt, TypedCellsInMarkColourAfterTheQuestion) {
  PromptRun p;
  p.Start("Copy to >", 255, 1);
  EXPECT_EQ(MemoryRowSlice(Row(), 2, 9), "Copy to >");
  EXPECT_EQ(MemoryCursorState().col, 12);  // length 9 + 3
  EXPECT_EQ(MemoryCursorState().row, Row());
  p.Type("a.b");
  EXPECT_EQ(MemoryRowSlice(Row(), 12, 3), "a.b");
  for (int col = 12; col < 15; ++col) EXPECT_EQ(MemoryCellAttr(Row(), col), 0x4E);
  EXPECT_EQ(MemoryCellAttr(Row(), 15), 0x30);
  EXPECT_EQ(MemoryCursorState().col, 15);
  EXPECT_TRUE(MemoryCursorState().visible);
  p.Press(0x0D, Scan::Enter);
  ASSERT_TRUE(p.Finish());
  EXPECT_EQ(p.result, 0);
  EXPECT_STREQ(p.answer, "a.b");
  // The box is gone: the screen beneath was drawn again, and the cursor hidden.
  EXPECT_EQ(svcRedraws, 1);
  EXPECT_EQ(MemoryRowSlice(Row(), 1, 78), std::string(78, '.'));
  EXPECT_FALSE(MemoryCursorState().visible);
}

TEST_F(SvcPrompt, LongAnswerScrollsTheFieldAndBackspaceScrollsBack) {
  PromptRun p;
  p.Start(kQuestion45.c_str(), 255, 1);
  EXPECT_EQ(MemoryCursorState().col, 48);
  std::string text = Letters(35);

  p.Type(text.substr(0, 29).c_str());
  EXPECT_EQ(MemoryRowSlice(Row(), 48, 29), text.substr(0, 29));
  EXPECT_EQ(MemoryCursorState().col, 77);

  p.Type(text.substr(29).c_str());  // six more: the field shows characters 6 to 34
  EXPECT_EQ(MemoryRowSlice(Row(), 48, 29), text.substr(6, 29));
  // The field ends before column 77; the frame stays.
  EXPECT_EQ(MemoryCellChar(Row(), 77), ' ');
  EXPECT_EQ(MemoryCellChar(Row(), 78), 0xB3);
  EXPECT_EQ(MemoryCursorState().col, 77);

  p.Press(0x08, Scan::Backspace);
  EXPECT_EQ(MemoryRowSlice(Row(), 48, 29), text.substr(5, 29));
  EXPECT_EQ(MemoryCursorState().col, 77);
  for (int i = 0; i < 5; ++i) p.Press(0, Scan::Left);  // Left erases as Backspace does
  EXPECT_EQ(MemoryRowSlice(Row(), 48, 29), text.substr(0, 29));
  EXPECT_EQ(MemoryCursorState().col, 77);

  // Unscrolled, Backspace erases from the right: a blank in the border colour.
  p.Press(0x08, Scan::Backspace);
  EXPECT_EQ(MemoryRowSlice(Row(), 48, 29), text.substr(0, 28) + " ");
  EXPECT_EQ(MemoryCellAttr(Row(), 76), 0x30);
  EXPECT_EQ(MemoryCursorState().col, 76);

  p.Press(0x0D, Scan::Enter);
  ASSERT_TRUE(p.Finish());
  EXPECT_EQ(p.result, 0);
  EXPECT_EQ(std::string(p.answer), text.substr(0, 28));
}

// Characters of two cells scroll the field by whole characters, and Backspace takes back whole
// characters; the answer is their UTF-8. (A double-width character reads back as one character.)
TEST_F(SvcPrompt, WideCharactersScrollWhole) {
  PromptRun p;
  p.Start(kQuestion45.c_str(), 255, 1);
  p.Type(std::string(28, 'x').c_str());  // one cell of the field's 29 is left
  p.PressChar(U'\u65e5');
  // It does not fit whole: the field scrolls by one character and shows it at its end.
  EXPECT_EQ(MemoryRowUtf8(Row(), 48, 29), std::string(27, 'x') + "\u65e5");
  EXPECT_EQ(MemoryCursorState().col, 77);
  p.PressChar(U'\u00e9');
  EXPECT_EQ(MemoryRowUtf8(Row(), 48, 29), std::string(26, 'x') + "\u65e5\u00e9");
  EXPECT_EQ(MemoryCursorState().col, 77);
  p.Press(0x08, Scan::Backspace);
  p.Press(0x08, Scan::Backspace);
  EXPECT_EQ(MemoryRowUtf8(Row(), 48, 29), std::string(28, 'x') + " ");
  EXPECT_EQ(MemoryCursorState().col, 76);
  p.PressChar(U'\U0001F600');
  p.Press(0x0D, Scan::Enter);
  ASSERT_TRUE(p.Finish());
  EXPECT_EQ(std::string(p.answer), std::string(28, 'x') + "\U0001F600");
}

TEST_F(SvcPrompt, SingleKeyAnswers) {
  const struct {
    uint8_t ch, scan;
    int result;
    const char* answer;
  } cases[] = {
      {'Y', 0x15, 0, "Y"},           {'n', 0x31, 0, "n"},      {0x0D, Scan::Enter, 0, ""},
      {0x0D, Scan::EnterAlt, 0, ""}, {0x1B, Scan::Esc, 1, ""},
  };
  for (const auto& c : cases) {
    PromptRun p;
    CopyText(p.answer, "old");
    p.Start("Delete? ([y]/[N])", 1, 0);
    p.Press(c.ch, c.scan);
    ASSERT_TRUE(p.Finish()) << int(c.scan);
    EXPECT_EQ(p.result, c.result) << int(c.scan);
    EXPECT_STREQ(p.answer, c.answer) << int(c.scan);
  }
}

TEST_F(SvcPrompt, EscAfterTypingGivesAnEmptyAnswer) {
  PromptRun p;
  p.Start("Rename to >", 255, 1);
  p.Type("new");
  p.Press(0x1B, Scan::Esc);
  ASSERT_TRUE(p.Finish());
  EXPECT_EQ(p.result, 1);
  EXPECT_STREQ(p.answer, "");
}

TEST_F(SvcPrompt, LimitsAndKeysWithoutCharactersBeep) {
  PromptRun p;
  p.Start("Rows >", 3, 1);
  auto pressCountingBells = [&](uint8_t ch, uint8_t scan, uint16_t shift) {
    SpaceBells();
    int before = MemoryBellCount();
    p.Press(ch, scan, shift);
    return MemoryBellCount() - before;
  };
  EXPECT_EQ(pressCountingBells(0x08, Scan::Backspace, 0), 1) << "Backspace on an empty field";
  EXPECT_EQ(pressCountingBells(0, Scan::Left, 0), 1);
  EXPECT_EQ(pressCountingBells('4', 0x05, 0), 0);
  EXPECT_EQ(pressCountingBells('3', 0x04, 0), 0);
  EXPECT_EQ(pressCountingBells('x', 0x2D, 0), 0);
  EXPECT_EQ(pressCountingBells('5', 0x06, 0), 1) << "a full field";
  const uint8_t invalid[] = {Scan::Right, Scan::Up, Scan::Home, Scan::Del, Scan::F1, Scan::F10};
  for (uint8_t scan : invalid) EXPECT_EQ(pressCountingBells(0, scan, 0), 1) << int(scan);
  // Control characters are refused the same way.
  p.Press(0x08, Scan::Backspace);
  EXPECT_EQ(pressCountingBells(0x09, Scan::Tab, 0), 1) << "Tab";
  EXPECT_EQ(pressCountingBells(0x01, Scan::A, kShiftCtrl), 1) << "Ctrl+A";
  ClearFlags(Mode::Beep);
  EXPECT_EQ(pressCountingBells(0, Scan::Right, 0), 0);
  EXPECT_EQ(pressCountingBells('9', 0x0A, 0), 0);
  EXPECT_EQ(pressCountingBells('9', 0x0A, 0), 0) << "a full field without Beep";
  p.Press(0x0D, Scan::Enter);
  ASSERT_TRUE(p.Finish());
  EXPECT_STREQ(p.answer, "439");
}

TEST_F(SvcPrompt, AltOLeavesTheKeyboardAlive) {
  PromptRun p;
  p.Start("Find >", 255, 1);
  p.Press('o', Scan::O, kShiftAlt);
  // The keyboard thread went on reading: the next keys still reach the prompt.
  p.Type("ab");
  p.Press(0x0D, Scan::Enter);
  ASSERT_TRUE(p.Finish());
  EXPECT_STREQ(p.answer, "ab");
}

TEST_F(SvcPrompt, PastedTextIsTypedAndNoneOfItIsAnEditKey) {
  PromptRun p;
  p.Start(kQuestion45.c_str(), 255, 1);
  int refused = svcRefusedKeys;
  std::string text = Letters(35);
  // Line ends, ESC and a Backspace byte inside the text end, cancel and erase nothing.
  p.PasteKeys(text.substr(0, 20) + "\r\n\x1b\x08\t" + text.substr(20));
  EXPECT_FALSE(p.done);
  EXPECT_EQ(MemoryRowSlice(Row(), 48, 29), text.substr(6, 29));  // scrolled as typing scrolls
  EXPECT_EQ(MemoryCursorState().col, 77);
  p.Press(0x0D, Scan::Enter);
  ASSERT_TRUE(p.Finish());
  EXPECT_EQ(p.result, 0);
  EXPECT_EQ(std::string(p.answer), text);
  EXPECT_EQ(svcRefusedKeys, refused);
}

// A paste goes in whole or not at all: a path cut short could name another file.
TEST_F(SvcPrompt, PasteBeyondTheMaximumIsRefusedWhole) {
  PromptRun p;
  p.Start("Rows >", 7, 1);
  p.Type("12");
  SpaceBells();
  int bells = MemoryBellCount();
  p.PasteKeys("3456789");  // one byte more than the field takes
#ifndef _WIN32             // where a beep rings the console's bell
  EXPECT_EQ(MemoryBellCount(), bells + 1);
#else
  (void)bells;
#endif
  const std::string notice = "The pasted text is too long for this field";
  EXPECT_EQ(MemoryRowSlice(Row(), 2, 76),
            std::string((76 - notice.size()) / 2, ' ') + notice +
                std::string(76 - notice.size() - (76 - notice.size()) / 2, ' '));
  // The next key takes the notice down and acts: the prompt is back with what was typed.
  p.PasteKeys("34567");
  EXPECT_EQ(MemoryRowSlice(Row(), 2, 14), "Rows > 1234567");
  EXPECT_EQ(MemoryCursorState().col, 16);
  EXPECT_TRUE(MemoryCursorState().visible);
  p.Press(0x0D, Scan::Enter);
  ASSERT_TRUE(p.Finish());
  EXPECT_STREQ(p.answer, "1234567");
}

// A single-key answer acts at once: a paste never gives it.
TEST_F(SvcPrompt, SingleKeyQuestionRefusesAPaste) {
  PromptRun p;
  p.Start("Delete a.txt ([y]/[N])?", 1, 0);
  int refused = svcRefusedKeys;
  PushPaste("yes");
  ASSERT_TRUE(Eventually([&] {
    bool queued = true;
    LastKeyActivity(&queued);
    return svcRefusedKeys == refused + 1 && MemoryPendingInput() == 0 && !queued;
  }));
  EXPECT_FALSE(p.done);
  p.Press('n', 0x31);
  ASSERT_TRUE(p.Finish());
  EXPECT_STREQ(p.answer, "n");
  EXPECT_EQ(svcRefusedKeys, refused + 1);
}

TEST_F(SvcPrompt, OverlongQuestionStillLeavesAField) {
  PromptRun p;
  std::string question = Letters(90);
  p.Start(question.c_str(), 10, 1);
  EXPECT_EQ(MemoryCursorState().col, 76);
  p.Type("xy");
  EXPECT_EQ(MemoryCellChar(Row(), 76), 'y');
  EXPECT_EQ(MemoryCellChar(Row(), 77), uint8_t(question[75]));
  p.Press(0x0D, Scan::Enter);
  ASSERT_TRUE(p.Finish());
  EXPECT_STREQ(p.answer, "xy");
}

// Up and Down step through earlier answers, newest first; past the newest Down brings back what
// was typed, and past either end the field stays and the limit beep sounds.
TEST_F(SvcPrompt, UpAndDownStepThroughEarlierAnswers) {
  const char* texts[] = {"newest", "a much longer earlier answer", "oldest"};
  PromptHistory history{texts, 3};
  PromptRun p;
  p.Start("Search>", 30, 1, &history);
  const int field = 7 + 3;  // the question's length and 3
  p.Type("dr");
  struct {
    uint8_t scan;
    const char* shown;
    bool beeps;
  } steps[] = {{Scan::Up, "newest", false},
               {Scan::Up, "a much longer earlier answer", false},
               {Scan::Down, "newest", false},
               {Scan::Up, "a much longer earlier answer", false},
               {Scan::Up, "oldest", false},
               {Scan::Up, "oldest", true},
               {Scan::Down, "a much longer earlier answer", false},
               {Scan::Down, "newest", false},
               {Scan::Down, "dr", false},
               {Scan::Down, "dr", true}};
  for (auto& s : steps) {
    SpaceBells();
    int bells = MemoryBellCount();
    p.Press(0, s.scan);
    std::string shown = s.shown;
    EXPECT_EQ(MemoryRowSlice(Row(), field, 30), shown + std::string(30 - shown.size(), ' '))
        << s.shown;
    EXPECT_EQ(MemoryCursorState().col, field + int(shown.size())) << s.shown;
    EXPECT_EQ(MemoryBellCount() > bells, s.beeps) << s.shown;
  }
  p.Press(0, Scan::Up);
  p.Press(0, Scan::Backspace);
  p.Type("r!");
  p.Press(0x0D, Scan::Enter);
  ASSERT_TRUE(p.Finish());
  EXPECT_STREQ(p.answer, "newesr!");
}
