// Type-ahead through the keyboard thread: keys queued while nobody waits, a full queue, pastes,
// keys taken out of turn, resizes and the hand-over to a shell after Alt+O.
#include <gtest/gtest.h>

#include "layer/keyboard.h"
#include "layer/memory_device.h"
#include "layer/system.h"
#include "svc_harness.h"

namespace {

KeyEvent Next() {
  KeyEvent key{};
  EXPECT_EQ(AwaitKeyEvent(&key), 0);
  return key;
}

TEST(KbdTypeAhead, AFullQueueLeavesTheRestInTheConsoleAndDropsNone) {
  SvcStartServices();
  int refused = svcRefusedKeys;
  const int extra = 300;
  // Nobody takes a key meanwhile: the program is busy. The thread holds the key it read last
  // while it waits for room; the rest stay unread.
  for (int i = 0; i < kKeyQueueSize + extra; ++i) MemoryPushKey(uint8_t(i), uint8_t(1 + i % 80));
  ASSERT_TRUE(Eventually([&] { return MemoryPendingInput() == extra - 1; }));
  bool queued = false;
  LastKeyActivity(&queued);
  EXPECT_TRUE(queued);
  for (int i = 0; i < kKeyQueueSize + extra; ++i) {
    KeyEvent key = Next();
    ASSERT_EQ(key.ch, uint8_t(i)) << i;
    ASSERT_EQ(key.scan, uint8_t(1 + i % 80)) << i;
    EXPECT_EQ(key.paste, 0u);
  }
  EXPECT_EQ(MemoryPendingInput(), 0);
  LastKeyActivity(&queued);
  EXPECT_FALSE(queued);
  MemoryPushKey('n', 0x31);
  EXPECT_EQ(Next().ch, 'n');
  EXPECT_EQ(svcRefusedKeys, refused);  // no refusal, no beep
}

bool IsEsc(const KeyEvent& key) {
  return key.scan == Scan::Esc;
}

// A long piece of work takes Esc out of turn; the keys around it come out in their order.
TEST(KbdTypeAhead, KeyTakenOutOfTurnLeavesTheOthersInOrder) {
  SvcStartServices();
  MemoryPushKey('1', 0x02);
  MemoryPushKey(0x1B, Scan::Esc);
  MemoryPushKey('2', 0x03);
  MemoryPushKey('3', 0x04);
  MemoryPushKey('4', 0x05);
  ASSERT_TRUE(Eventually([] { return MemoryPendingInput() == 0; }));
  KeyEvent esc{};
  {
    ScreenHold hold;
    ASSERT_EQ(WaitForKeyTimed(&esc, 1000, IsEsc), 0);
  }
  EXPECT_EQ(esc.scan, Scan::Esc);
  std::string rest;
  for (int i = 0; i < 4; ++i) rest += char(Next().ch);
  EXPECT_EQ(rest, "1234");
  bool queued = true;
  LastKeyActivity(&queued);
  EXPECT_FALSE(queued);
}

TEST(KbdTypeAhead, PasteIsOneEventRefusedOnceUnlessItsTextIsTaken) {
  SvcStartServices();
  int refused = svcRefusedKeys;
  PushPaste("abc");
  MemoryPushKey('x', 0x2D);
  PushPaste("d\r\ne\x1b[201~\tf\x7f");
  KeyEvent typed = Next();  // the first paste is passed over with one refusal
  EXPECT_EQ(typed.ch, 'x');
  EXPECT_EQ(typed.paste, 0u);
  EXPECT_EQ(svcRefusedKeys, refused + 1);
  KeyEvent d{};
  ASSERT_EQ(AwaitKeyEvent(&d, true), 0);
  EXPECT_NE(d.paste, 0u);
  EXPECT_EQ(d.ch, 0);
  EXPECT_EQ(d.scan, 0);
  // Line ends and the other control bytes are no edits: they are gone from the text.
  EXPECT_EQ(d.text, "de[201~f");
  EXPECT_FALSE(d.overlong);
  // A paste taken and then not wanted is refused once, however often asked.
  RefusePaste(d);
  RefusePaste(d);
  EXPECT_EQ(svcRefusedKeys, refused + 2);

  // One whose end never came is refused at once and queues nothing; one too long to keep comes
  // marked so, without its text.
  PushPaste("", InputRecord::kPasteUnended);
  PushPaste("", InputRecord::kPasteOverlong);
  MemoryPushKey('y', 0x15);
  ASSERT_EQ(AwaitKeyEvent(&d, true), 0);
  EXPECT_EQ(svcRefusedKeys, refused + 3);
  EXPECT_NE(d.paste, 0u);
  EXPECT_TRUE(d.overlong);
  EXPECT_EQ(d.text, "");
  EXPECT_EQ(Next().ch, 'y');
}

InputRecord MouseRecord(uint8_t action, int row, int col, uint8_t button = Mouse::Left) {
  InputRecord rec{};
  rec.kind = InputRecord::Mouse;
  rec.mouse = action;
  rec.button = button;
  rec.row = int16_t(row);
  rec.col = int16_t(col);
  return rec;
}

std::string Shown(const KeyEvent& key) {
  char text[40];
  if (key.mouse == Mouse::None)
    snprintf(text, sizeof text, "%c", key.ch);
  else
    snprintf(text, sizeof text, "M%d/%d,%d/%d", key.mouse, key.row, key.col, key.clicks);
  return text;
}

// Mouse events keep their place among the keys. Releases give nothing, a drag not yet taken
// gives way to the next, the second press on a cell soon after the first is a double click. A
// waiter that takes no mouse passes them over without a sound, and a wait for one key out of
// turn drops them rather than let them fill the queue.
TEST(KbdTypeAhead, MouseEventsInOrderAmongTheKeys) {
  SvcStartServices();
  int refused = svcRefusedKeys;
  MemoryPushKey('1', 0x02);
  MemoryPushRecord(MouseRecord(Mouse::Press, 3, 4));
  MemoryPushRecord(MouseRecord(Mouse::Release, 3, 4));
  MemoryPushRecord(MouseRecord(Mouse::Drag, 5, 6));
  MemoryPushRecord(MouseRecord(Mouse::Drag, 7, 8));
  MemoryPushKey('2', 0x03);
  MemoryPushRecord(MouseRecord(Mouse::Press, 9, 9));
  MemoryPushRecord(MouseRecord(Mouse::Press, 9, 9));
  MemoryPushRecord(MouseRecord(Mouse::Press, 9, 9));
  MemoryPushRecord(MouseRecord(Mouse::WheelDown, 1, 1));
  ASSERT_TRUE(Eventually([] { return MemoryPendingInput() == 0; }));
  std::string got;
  for (int i = 0; i < 8; ++i) {
    KeyEvent key{};
    ASSERT_EQ(AwaitKeyEvent(&key, false, true), 0);
    got += Shown(key) + " ";
  }
  EXPECT_EQ(got, "1 M1/3,4/1 M3/7,8/1 2 M1/9,9/1 M1/9,9/2 M1/9,9/1 M5/1,1/1 ");

  MemoryPushRecord(MouseRecord(Mouse::Press, 2, 2, Mouse::Right));
  MemoryPushKey('z', 0x2C);
  EXPECT_EQ(Next().ch, 'z');

  for (int i = 0; i < kKeyQueueSize + 50; ++i) MemoryPushRecord(MouseRecord(Mouse::WheelUp, 1, 1));
  MemoryPushKey(0x1B, Scan::Esc);
  KeyEvent esc{};
  {
    ScreenHold hold;
    // Each wait may end early, when a mouse event came and was dropped: asked again until Esc.
    ASSERT_TRUE(Eventually([&] { return WaitForKeyTimed(&esc, 20, IsEsc) == 0; }));
  }
  EXPECT_EQ(esc.scan, Scan::Esc);
  EXPECT_EQ(svcRefusedKeys, refused);
}

TEST(KbdTypeAhead, ResizeComesFirstAndLeavesTheQueuedKeys) {
  SvcStartServices();
  MemoryPushKey('a', 0x1E);
  InputRecord resize{};
  resize.kind = InputRecord::Resize;
  MemoryPushRecord(resize);
  MemoryPushKey('b', 0x30);
  ASSERT_TRUE(Eventually([] { return MemoryPendingInput() == 0; }));
  KeyEvent key{};
  ASSERT_TRUE(Eventually([&] { return AwaitKeyEvent(&key) == 1; }));
  EXPECT_TRUE(TakeResizeRequest());
  EXPECT_EQ(Next().ch, 'a');
  EXPECT_EQ(Next().ch, 'b');
}

TEST(KbdTypeAhead, AfterAltOTheKeyboardWaitsForTheShell) {
  SvcStartServices();
  MemoryPushKey('o', Scan::O, kShiftAlt);
  MemoryPushKey('z', 0x2C);
  KeyEvent alt = Next();
  EXPECT_EQ(alt.scan, Scan::O);
  EXPECT_EQ(alt.shift, kShiftAlt);
  // The shell runs: what follows stays in the console for it. (Nothing can show that a read
  // will never come; a while without one must do.)
  WaitMs(400);
  EXPECT_EQ(MemoryPendingInput(), 1);
  PostEvent(shellDoneEvent);
  EXPECT_EQ(Next().ch, 'z');

  // A waiter that takes Alt+O without starting a shell, and asks for the next key, gets it.
  MemoryPushKey('o', Scan::O, kShiftAlt);
  MemoryPushKey('q', 0x10);
  EXPECT_EQ(Next().scan, Scan::O);
  EXPECT_EQ(Next().ch, 'q');
}

}  // namespace
