#include "svc_harness.h"

#include <gtest/gtest.h>

#include <mutex>

#include "layer/keyboard.h"
#include "layer/memory_device.h"
#include "layer/screen.h"
#include "layer/system.h"
#include "services/message.h"
#include "services/prompt.h"
#include "state/state.h"

std::atomic<int> svcRedraws{0};
std::atomic<int> svcRefusedKeys{0};

namespace {
// Stands in for the screens beneath the box: a page of dots in textColor.
void StandInRedraw() {
  for (int row = 2; row < statusRow; ++row) {
    const uint8_t cell[2] = {'.', textColor};
    FillCell(cell, screenCols, row, 0);
  }
  ++svcRedraws;
}
}  // namespace

void SvcStartServices(int rows, int cols) {
  // A background thread still drawing for the test before (a message being cleared) finishes
  // before the stage is set again.
  if (screenMutex) {
    EnterMutex(screenMutex, kWaitForever);
    LeaveMutex(screenMutex);
  }
  InstallMemoryDevice(rows, cols);
  static std::once_flag once;
  std::call_once(once, [] {
    ASSERT_EQ(DosCreateEventSem("/SEM32/test", &messageClearEvent), 0);
    ASSERT_EQ(DosCreateEventSem(nullptr, &keyReadyEvent), 0);
    ASSERT_EQ(DosCreateEventSem(nullptr, &shellDoneEvent), 0);
    ASSERT_EQ(DosCreateMutexSem(nullptr, &fileMutex, 0), 0);
    ASSERT_EQ(DosCreateMutexSem(nullptr, &screenMutex, 0), 0);
    keyRefused = [] {
      ++svcRefusedKeys;
      InvalidKeyBeep();
    };
    ASSERT_NE(StartThread(KeyboardProcessThread, 32768, nullptr), -1);
    ASSERT_NE(StartThread(ClearMessageThread, 32768, nullptr), -1);
  });
  OpenScreen();
  screenRows = uint16_t(rows);
  screenCols = uint16_t(cols);
  DeriveGeometry();
  borderColor = 0x30;
  textColor = 0x1F;
  markColor = 0x4F;
  messageMillis = 3000;
  modeFlags.store(Mode::Beep);
  redrawBeneathMessage = StandInRedraw;
  svcRedraws = 0;
}

ScreenHold::ScreenHold() {
  EnterMutex(screenMutex, kWaitForever);
}
ScreenHold::~ScreenHold() {
  LeaveMutex(screenMutex);
}

bool AwaitMessageCleared(int timeoutMs) {
  if (!Eventually([] { return !IsSet(Mode::MessageShown); }, timeoutMs)) return false;
  // ClearMessageThread clears the flag first and draws after; it holds the screen until done.
  EnterMutex(screenMutex, kWaitForever);
  LeaveMutex(screenMutex);
  return true;
}

bool WaitFor(bool (*condition)(void*), void* data, int timeoutMs) {
  return MemoryWaitUntil([&] { return condition(data); }, timeoutMs);
}

namespace {
// The prompt gives up the screen mutex only inside its wait for a key: once this thread could
// take it, the prompt has finished with the last key.
void AwaitPromptIdle() {
  EnterMutex(screenMutex, kWaitForever);
  LeaveMutex(screenMutex);
}
}  // namespace

void PromptRun::Start(const char* question, int maximum, int waitForEnter,
                      const PromptHistory* history) {
  SetCursorState(-1);
  thread = std::thread([this, question, maximum, waitForEnter, history] {
    EnterMutex(screenMutex, kWaitForever);
    result = PromptInput(question, answer, boxRow + 1, maximum, waitForEnter, history);
    LeaveMutex(screenMutex);
    done = true;
  });
  ASSERT_TRUE(Eventually([] { return MemoryCursorState().visible; }));
  AwaitPromptIdle();
}

void PromptRun::Press(uint8_t ch, uint8_t scan, uint16_t shift) {
  uint32_t before = promptKeysTaken;
  MemoryPushKey(ch, scan, shift);
  ASSERT_TRUE(Eventually([&] { return promptKeysTaken != before; }, 10000))
      << "the prompt never took the key " << int(scan);
  if (!done) AwaitPromptIdle();
}

void PromptRun::PressChar(char32_t uch) {
  uint32_t before = promptKeysTaken;
  InputRecord rec{};
  rec.kind = InputRecord::Key;
  rec.down = true;
  rec.scan = 0x29;
  rec.uch = uch;
  MemoryPushRecord(rec);
  ASSERT_TRUE(Eventually([&] { return promptKeysTaken != before; }, 10000))
      << "the prompt never took U+" << std::hex << uint32_t(uch);
  if (!done) AwaitPromptIdle();
}

void PushPaste(const std::string& text, uint8_t how) {
  InputRecord rec{};
  rec.kind = InputRecord::Paste;
  rec.down = true;
  rec.paste = how;
  rec.text = text;
  MemoryPushRecord(rec);
}

void PromptRun::PasteKeys(const std::string& text) {
  uint32_t before = promptKeysTaken;
  PushPaste(text);
  ASSERT_TRUE(Eventually([&] { return promptKeysTaken != before; }, 10000))
      << "the prompt never took the paste";
  if (!done) AwaitPromptIdle();
}

void PromptRun::Type(const char* text) {
  for (; *text; ++text) Press(uint8_t(*text), 0x10);
}

bool PromptRun::Finish(int timeoutMs) {
  bool ok = Eventually([this] { return done.load(); }, timeoutMs);
  if (ok && thread.joinable()) thread.join();
  return ok;
}

PromptRun::~PromptRun() {
  // A prompt still waiting is ended with Esc so that its thread can be joined.
  if (thread.joinable()) {
    while (!done) {
      MemoryPushKey(0x1B, Scan::Esc);
      Eventually([this] { return done.load(); }, 1000);
    }
    thread.join();
  }
}

void SpaceBells() {
  int64_t since = MemoryMillisSinceBell();
  if (since < 60) WaitMs(uint32_t(60 - since));
}
