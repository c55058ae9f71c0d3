// The first frame reaches the console once, as it ends: what it showed on the way (a blank
// layout, then the text) stays in the image until the first key wait or a message's pause.
#include <gtest/gtest.h>

#include <string>

#include "layer/keyboard.h"
#include "layer/memory_device.h"
#include "layer/screen.h"
#include "services/message.h"
#include "state/state.h"
#include "svc_harness.h"

namespace {
// A layout of blank rows shown first, then the text over part of it, as a screen draws.
void DrawTwice() {
  for (int row = 0; row < 25; ++row) DrawFill(row, 0, 80, ' ', row < 2 ? 0x30 : 0x1F);
  ShowImageRows(0, 25);
  const char* text = "first line";
  DrawCp437(4, 3, text, 10, 0x1F);
  ShowImageRect(4, 3, 10, 1);
}

TEST(ScrFirstFrame, HeldUntilTheKeyWaitThenSentOnce) {
  SvcStartServices();
  HoldScreenOutput();
  DrawTwice();
  EXPECT_EQ(MemoryGetCounts().writes, 0);
  MemoryPushKey('a', 0x1E);
  KeyEvent key{};
  ASSERT_EQ(AwaitKeyEvent(&key), 0);
  EXPECT_EQ(key.ch, 'a');
  EXPECT_EQ(MemoryGetCounts().writes, 1);
  EXPECT_EQ(MemoryRowText(4), "   first line" + std::string(67, ' '));
  EXPECT_EQ(MemoryRowAttrs(4), std::string(80, '\x1F'));
  EXPECT_EQ(MemoryRowAttrs(0), std::string(80, '\x30'));
  // Later frames go out as they are shown.
  DrawCp437(5, 0, "x", 1, 0x1F);
  ShowImageRect(5, 0, 1, 1);
  EXPECT_EQ(MemoryGetCounts().writes, 2);
  EXPECT_EQ(MemoryRowText(5), "x" + std::string(79, ' '));
}

TEST(ScrFirstFrame, AMessageThatPausesIsSeenDuringItsPause) {
  SvcStartServices();
  HoldScreenOutput();
  DrawTwice();
  {
    ScreenHold hold;
    ShowMessage("a pause", 1, kCentre);
  }
  EXPECT_EQ(MemoryGetCounts().writes, 1);
  EXPECT_NE(MemoryScreenText().find("a pause"), std::string::npos) << MemoryScreenText();
  EXPECT_EQ(MemoryRowText(4).substr(0, 13), "   first line");
}

TEST(ScrFirstFrame, ReleasedWhenTheScreenCloses) {
  SvcStartServices();
  HoldScreenOutput();
  DrawTwice();
  CloseScreen();
  EXPECT_EQ(MemoryGetCounts().writes, 1);
  EXPECT_EQ(MemoryRowText(4).substr(0, 13), "   first line");
}
}  // namespace
