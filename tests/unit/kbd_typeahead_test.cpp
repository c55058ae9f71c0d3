// Type-ahead through the keyboard thread: keys queued while nobody waits, a full queue, pastes,
// resizes and the hand-over to a shell after Alt+O.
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

TEST(KbdTypeAhead, KeysWaitInOrderAndAFullQueueRefusesTheRest) {
  SvcStartServices();
  int refused = svcRefusedKeys;
  const int extra = 10;
  // Nobody takes a key meanwhile: the program is busy.
  for (int i = 0; i < kKeyQueueSize + extra; ++i) MemoryPushKey(uint8_t(i), uint8_t(1 + i % 80));
  ASSERT_TRUE(Eventually([&] { return svcRefusedKeys == refused + extra; }));
  EXPECT_EQ(MemoryPendingInput(), 0);
  for (int i = 0; i < kKeyQueueSize; ++i) {
    KeyEvent key = Next();
    ASSERT_EQ(key.ch, uint8_t(i)) << i;
    ASSERT_EQ(key.scan, uint8_t(1 + i % 80)) << i;
    EXPECT_EQ(key.paste, 0u);
  }
  bool queued = true;
  LastKeyActivity(&queued);
  EXPECT_FALSE(queued);
  // Room again: the next key is taken.
  MemoryPushKey('n', 0x31);
  EXPECT_EQ(Next().ch, 'n');
  EXPECT_EQ(svcRefusedKeys, refused + extra);
}

TEST(KbdTypeAhead, PasteIsRefusedOnceUnlessTextIsTaken) {
  SvcStartServices();
  int refused = svcRefusedKeys;
  PushPaste("abc");
  MemoryPushKey('x', 0x2D);
  PushPaste("de");
  KeyEvent typed = Next();  // the first paste is passed over with one refusal
  EXPECT_EQ(typed.ch, 'x');
  EXPECT_EQ(typed.paste, 0u);
  EXPECT_EQ(svcRefusedKeys, refused + 1);
  KeyEvent d{}, e{};
  ASSERT_EQ(AwaitKeyEvent(&d, true), 0);
  ASSERT_EQ(AwaitKeyEvent(&e, true), 0);
  EXPECT_EQ(d.ch, 'd');
  EXPECT_EQ(e.ch, 'e');
  EXPECT_NE(d.paste, 0u);
  EXPECT_EQ(e.paste, d.paste);  // one paste, one number
  // A paste taken and then not wanted is refused once for the whole of it, however often asked.
  RefusePaste(d);
  RefusePaste(e);
  EXPECT_EQ(svcRefusedKeys, refused + 2);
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
