// The message line: the box, its clearing by the timer and ClearMessageThread, and the beeps.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>

#include "filescreen/filescreen.h"
#include "layer/memory_device.h"
#include "layer/screen.h"
#include "layer/system.h"
#include "layer/text.h"
#include "services/message.h"
#include "state/state.h"
#include "svc_harness.h"

namespace {
using Clock = std::chrono::steady_clock;

// The three rows of the box, columns 1 to 78, as text.
std::string BoxRow(int i) {
  // Row 0 is the top border, 1 the text and 2 the bottom border. The slice runs from border to
  // border, so the text has the 76 cells between them.
  return MemoryRowSlice(boxRow + i, 1, 78);
}

// The 76 line cells and the two corners make 78, the length BoxRow returns, so the two compare
// directly.
std::string Frame(char left, char line, char right) {
  return std::string(1, left) + std::string(76, line) + std::string(1, right);
}

long long MillisSince(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// The services live for the whole process, so a test's flags would reach the next one. TearDown
// drops a message still held, passing 1 so that nothing is redrawn, and leaves only Beep set.
struct SvcMessage : ::testing::Test {
  void SetUp() override { SvcStartServices(25); }
  void TearDown() override {
    ClearMessage(1);
    modeFlags.store(Mode::Beep);
  }
};
}  // namespace

TEST_F(SvcMessage, CentredBoxOnRows11To13) {
  ScreenHold hold;
  // Differs from the harness default 0x30, so the attribute checks below show that the box takes
  // the colour current when it is drawn.
  borderColor = 0x3E;
  EXPECT_EQ(boxRow, 11);
  EXPECT_EQ(ShowMessage("Copy successful", 0, kCentre), 15);

  EXPECT_EQ(BoxRow(0), Frame(char(0xDA), char(0xC4), char(0xBF)));
  // 76 - 15 = 61 blanks: 30 before, 31 after.
  EXPECT_EQ(BoxRow(1),
            "\xB3" + std::string(30, ' ') + "Copy successful" + std::string(31, ' ') + "\xB3");
  EXPECT_EQ(BoxRow(2), Frame(char(0xC0), char(0xC4), char(0xD9)));
  for (int row = 11; row <= 13; ++row) {
    for (int col = 1; col <= 78; ++col)
      EXPECT_EQ(MemoryCellAttr(row, col), 0x3E) << row << "," << col;
    // Columns 0 and 79 are not the box's.
    EXPECT_EQ(MemoryCellChar(row, 0), 0);
    EXPECT_EQ(MemoryCellChar(row, 79), 0);
  }
  EXPECT_EQ(MemoryCellChar(10, 1), 0);
  EXPECT_EQ(MemoryCellChar(14, 1), 0);
  // Without kHold the flag stays clear, so the box is left standing and no timed clearing is due.
  EXPECT_FALSE(IsSet(Mode::MessageShown));
}

// Centred by cells, not bytes: "Copy été" takes 8 cells and 10 bytes, so 68 blanks, 34 a side.
TEST_F(SvcMessage, TextOfWiderCharactersIsCentredByItsCells) {
  ScreenHold hold;
  EXPECT_EQ(ShowMessage("Copy \u00e9t\u00e9", 0, kCentre), 8);
  EXPECT_EQ(
      MemoryRowUtf8(boxRow + 1, 1, 78),
      "\u2502" + std::string(34, ' ') + "Copy \u00e9t\u00e9" + std::string(34, ' ') + "\u2502");
}

TEST_F(SvcMessage, LeftAlignedAndOverlongTexts) {
  ScreenHold hold;
  EXPECT_EQ(ShowMessage("Delete (y/N)?", 0, 0), 13);
  EXPECT_EQ(BoxRow(1),
            "\xB3"
            "Delete (y/N)?" +
                std::string(63, ' ') + "\xB3");

  std::string longText;
  for (int i = 0; i < 100; ++i) longText += char('a' + i % 26);
  // The result is the width of the whole text, 100, although only its first 76 cells fit between
  // the borders.
  EXPECT_EQ(ShowMessage(longText.c_str(), 0, kCentre), 100);
  EXPECT_EQ(BoxRow(1), "\xB3" + longText.substr(0, 76) + "\xB3");
}

TEST_F(SvcMessage, EmptyTextDrawsNothingButHidesTheCursor) {
  ScreenHold hold;
  SetCursorState(0);
  uint64_t writes = MemoryGetCounts().writes;
  // Even with kHold an empty text holds nothing: no cell is written and MessageShown stays clear.
  EXPECT_EQ(ShowMessage("", 0, kCentre | kHold), 0);
  EXPECT_FALSE(MemoryCursorState().visible);
  EXPECT_EQ(MemoryGetCounts().writes, writes);
  EXPECT_FALSE(IsSet(Mode::MessageShown));
}

TEST_F(SvcMessage, OnlyTheWritableTextIsEmptied) {
  ScreenHold hold;
  CopyText(pendingMessage, "Unable copy a to b, access denied");
  // kEmpty empties the caller's buffer once the text is drawn; the result still counts the 33
  // cells shown.
  EXPECT_EQ(ShowMessage(pendingMessage, 0, kCentre | kEmpty), 33);
  EXPECT_EQ(pendingMessage[0], 0);
  EXPECT_NE(BoxRow(1).find("Unable copy a to b, access denied"), std::string::npos);

  CopyText(pendingMessage, "Kept");
  // The cast changes only the type: the same buffer passed as const char* is left alone despite
  // kEmpty.
  ShowMessage(static_cast<const char*>(pendingMessage), 0, kCentre | kEmpty);
  EXPECT_STREQ(pendingMessage, "Kept");
  CopyText(pendingMessage, "Kept too");
  ShowMessage(pendingMessage, 0, kCentre);
  EXPECT_STREQ(pendingMessage, "Kept too");
  pendingMessage[0] = 0;
}

TEST_F(SvcMessage, HeldMessageIsClearedByTheThreadAfterThePause) {
  messageMillis = 200;
  Clock::time_point shown;
  {
    ScreenHold hold;
    shown = Clock::now();
    ShowMessage("Held", 0, kCentre | kHold | kEmpty);
    EXPECT_TRUE(IsSet(Mode::MessageShown));
    // The clearing thread needs the screen mutex, which hold keeps until the end of this block, so
    // no redraw can have happened yet.
    EXPECT_EQ(svcRedraws, 0);
  }
  ASSERT_TRUE(AwaitMessageCleared()) << MemoryScreenText();
  EXPECT_EQ(svcRedraws, 1);
  // Ten milliseconds under the 200 ms pause, as a margin for timing.
  EXPECT_GE(MillisSince(shown), 190);
  // The stand-in screen was drawn over the box.
  EXPECT_EQ(BoxRow(1), std::string(78, '.'));
}

TEST_F(SvcMessage, SecondHeldMessageRestartsTheTimer) {
  Clock::time_point second;
  {
    ScreenHold hold;
    messageMillis = 200;
    ShowMessage("First", 0, kCentre | kHold);
    // The two pauses differ widely so that the elapsed time tells which timer cleared the box:
    // about 200 ms for the first, at least 1450 ms for the second.
    messageMillis = 1500;
    second = Clock::now();
    ShowMessage("Second", 0, kCentre | kHold);
  }
  ASSERT_TRUE(AwaitMessageCleared(5000));
  EXPECT_GE(MillisSince(second), 1450) << "the first message's timer cleared the second";
  EXPECT_EQ(svcRedraws, 1);
}

TEST_F(SvcMessage, TimerThatRanOutBeforeASecondMessageDoesNotClearIt) {
  Clock::time_point second;
  {
    // While this thread draws, ClearMessageThread cannot take the screen: the first message's
    // timer runs out and its request waits behind the second message.
    ScreenHold hold;
    messageMillis = 50;
    ShowMessage("First", 0, kCentre | kHold);
    WaitMs(250);
    EXPECT_TRUE(IsSet(Mode::MessageShown)) << "cleared without the screen mutex";
    EXPECT_EQ(svcRedraws, 0);
    messageMillis = 1500;
    second = Clock::now();
    ShowMessage("Second", 0, kCentre | kHold);
  }
  ASSERT_TRUE(AwaitMessageCleared(5000));
  EXPECT_GE(MillisSince(second), 1450) << "the first message's timer cleared the second";
}

TEST_F(SvcMessage, FileScreenClearGivesTheBoxTextColourAndRemovesTheHighlight) {
  messageMillis = 100;
  textColor = 0x17;
  redrawBeneathMessage = [] { ++svcRedraws; };
  {
    ScreenHold hold;
    SetFlags(Mode::FileScreenActive);
    // Marks six cells of row 2, columns 10 to 15, matching highlightCol and highlightLen below;
    // the last loop checks the same six.
    FillAttr(markColor, 6, 2, 10);
    highlightCol = 10;
    highlightLen = 6;
    ShowMessage("Text not found", 0, kCentre | kHold);
  }
  ASSERT_TRUE(AwaitMessageCleared());
  EXPECT_EQ(svcRedraws, 1);
  for (int row = boxRow; row <= boxRow + 2; ++row)
    for (int col = 1; col <= 78; ++col)
      EXPECT_EQ(MemoryCellAttr(row, col), 0x17) << row << "," << col;
  EXPECT_EQ(highlightLen, 0);
  for (int col = 10; col < 16; ++col) EXPECT_EQ(MemoryCellAttr(2, col), 0x17) << col;
}

TEST_F(SvcMessage, DirectoryScreenClearRedrawsOnlyWhenAsked) {
  ScreenHold hold;
  ShowMessage("Held", 0, kCentre | kHold);
  // The argument 1 clears without a redraw, 0 with one. Holding the screen keeps
  // ClearMessageThread from adding a redraw to the count.
  ClearMessage(1);
  EXPECT_EQ(svcRedraws, 0);
  ClearMessage(0);
  EXPECT_EQ(svcRedraws, 1);
  EXPECT_EQ(BoxRow(1), std::string(78, '.'));
}

TEST_F(SvcMessage, MessageHoldPausesEveryMessageOneSecond) {
  ScreenHold hold;
  SetFlags(Mode::MessageHold);
  Clock::time_point start = Clock::now();
  // Neither a pause nor kHold is asked for, so the second measured here comes from the MessageHold
  // flag alone, spent inside the call.
  ShowMessage("Prompt >", 0, 0);
  EXPECT_GE(MillisSince(start), 990);
}

TEST_F(SvcMessage, BeepsSoundOnlyWithBeepSet) {
  for (void (*beep)() : {LimitBeep, InvalidKeyBeep}) {
    SpaceBells();
    int before = MemoryBellCount();
    beep();
    EXPECT_EQ(MemoryBellCount(), before + 1);
    // Without this wait the 50 ms bell limit could swallow a wrongly sounded beep, and the check
    // with Beep off would pass for the wrong reason.
    SpaceBells();
    ClearFlags(Mode::Beep);
    beep();
    EXPECT_EQ(MemoryBellCount(), before + 1);
    // The next beep in the loop starts by expecting a bell, so the flag must be back on.
    SetFlags(Mode::Beep);
  }
}
