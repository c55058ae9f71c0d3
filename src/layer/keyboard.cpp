#include "layer/keyboard.h"

#include <atomic>
#include <mutex>

#include "layer/device.h"
#include "layer/system.h"

void (*screenResized)() = nullptr;

namespace {
std::atomic<bool> resizePending{false};
std::mutex slotLock;  // the shared key is written and copied as a unit
KeyEvent sharedKey;
// Each key handed over gets a number; the waiting side records the last one it took, and says
// when it is waiting, so that the keyboard thread can tell an Alt+O that was lost (pressed while
// the program was busy) from one that started a shell.
uint64_t postedNumber = 0, takenNumber = 0;
bool consumerWaiting = false;

// After handing over Alt+O: wait for the shell to end, unless nobody took the key.
void WaitForShellDone(uint64_t number) {
  for (;;) {
    WaitEvent(shellDoneEvent, 200);
    int posted = 0;
    if (QueryEvent(shellDoneEvent, &posted) != 0 || posted) return;
    std::lock_guard<std::mutex> hold(slotLock);
    if (takenNumber < number && consumerWaiting) return;
  }
}

bool IsLoneModifier(const InputRecord& rec) {
  if (rec.ch != 0) return false;
  switch (rec.scan) {
    case 0x00: case 0x1D: case 0x2A: case 0x36: case 0x38: case 0x3A:
      return true;
    default:
      return false;
  }
}
}  // namespace

// ReadKey drops window-size records; the keyboard thread wants to know of them.
static int ReadKeyOrResize(KeyEvent* key, bool* resized) {
  if (resized) *resized = false;
  for (;;) {
    InputRecord rec{};
    if (consoleDevice->readInput(&rec) != 0) {
      // No console to read: do not spin at full speed.
      WaitMs(100);
      continue;
    }
    if (rec.kind == InputRecord::Resize && resized) {
      *resized = true;
      return 0;
    }
    if (rec.kind != InputRecord::Key || !rec.down || IsLoneModifier(rec)) continue;
    key->ch = rec.ch;
    key->scan = rec.scan;
    key->shift = rec.shift & (kShiftShift | kShiftCtrl | kShiftAlt);
    key->time = MillisecondClock();
    return 0;
  }
}

int ReadKey(KeyEvent* key) { return ReadKeyOrResize(key, nullptr); }

bool TakeResizeRequest() { return resizePending.exchange(false); }

int FlushKeys() {
  consoleDevice->flushInput();
  return 0;
}

void KeyboardProcessThread(void*) {
  for (;;) {
    KeyEvent key{};
    bool resized = false;
    ReadKeyOrResize(&key, &resized);
    if (resized) {
      resizePending = true;
      PostEvent(keyReadyEvent);
      continue;
    }
    bool shell = key.scan == Scan::O && (key.shift & kShiftAlt);
    // The shell-done event is reset before the key is handed over, so that a shell command that
    // ends (or fails to start) at once cannot post it before this thread waits.
    if (shell) ClearEvent(shellDoneEvent);
    uint64_t number;
    {
      std::lock_guard<std::mutex> hold(slotLock);
      sharedKey = key;
      number = ++postedNumber;
    }
    PostEvent(keyReadyEvent);
    if (shell) WaitForShellDone(number);
  }
}

KeyEvent LastKey() {
  std::lock_guard<std::mutex> hold(slotLock);
  return sharedKey;
}

int AwaitKeyEvent(KeyEvent* key) {
  {
    std::lock_guard<std::mutex> hold(slotLock);
    consumerWaiting = true;
  }
  ClearEvent(keyReadyEvent);
  WaitEvent(keyReadyEvent, kWaitForever);
  std::lock_guard<std::mutex> hold(slotLock);
  consumerWaiting = false;
  takenNumber = postedNumber;
  *key = sharedKey;
  return 0;
}

namespace {
std::atomic<bool> wakePending{false};
}

void WakeKeyWait() {
  wakePending = true;
  PostEvent(keyReadyEvent);
}

int WaitForKeyOrWake(KeyEvent* key, int32_t millis) {
  for (;;) {
    LeaveMutex(screenMutex);
    {
      std::lock_guard<std::mutex> hold(slotLock);
      consumerWaiting = true;
    }
    ClearEvent(keyReadyEvent);
    // Posted before the reset: a key, a resize or a wake-up is still to be seen.
    bool ready;
    {
      std::lock_guard<std::mutex> hold(slotLock);
      ready = postedNumber > takenNumber || wakePending.load() || resizePending.load();
    }
    if (!ready) WaitEvent(keyReadyEvent, millis);
    EnterMutex(screenMutex, kWaitForever);
    bool taken = false;
    {
      std::lock_guard<std::mutex> hold(slotLock);
      consumerWaiting = false;
      if (postedNumber > takenNumber) {
        takenNumber = postedNumber;
        *key = sharedKey;
        taken = true;
      }
    }
    if (TakeResizeRequest()) {
      if (screenResized) screenResized();
      if (!taken) continue;
    }
    if (taken) return 0;
    wakePending = false;
    return 1;
  }
}

int WaitForKey(KeyEvent* key) {
  for (;;) {
    LeaveMutex(screenMutex);
    KeyEvent taken{};
    AwaitKeyEvent(&taken);
    EnterMutex(screenMutex, kWaitForever);
    if (TakeResizeRequest()) {
      if (screenResized) screenResized();
      continue;
    }
    *key = taken;
    return 0;
  }
}
