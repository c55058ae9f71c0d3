#include "layer/keyboard.h"

#include <atomic>
#include <mutex>

#include "layer/device.h"
#include "layer/screen.h"
#include "layer/system.h"

void (*screenResized)() = nullptr;
void (*keyRefused)() = nullptr;

namespace {
std::atomic<bool> resizePending{false};

// The type-ahead queue and what goes with it, all under queueLock. keyReadyEvent is posted while
// the queue holds a key (or a resize waits) and cleared only under the lock with the queue
// empty, so a key can never sit in the queue with the event clear.
std::mutex queueLock;
KeyEvent queue[kKeyQueueSize];
int queueHead = 0, queueCount = 0;
uint32_t lastActivity = 0;
// Each key queued gets a number; the waiting side records the last one it took, and says when
// it waits with nothing queued, so that the keyboard thread can tell an Alt+O that was taken
// without starting a shell from one whose shell still runs.
uint64_t queuedNumber = 0, takenNumber = 0;
bool consumerIdle = false;
uint32_t pasteNumber = 0;   // of the latest paste begun
uint32_t refusedPaste = 0;  // the latest paste already beeped for

void Refused() {
  if (keyRefused) keyRefused();
}

// After handing over Alt+O: wait for the shell to end. A waiter that took the key and asks for
// the next one without a shell started (a prompt, a help page) lets the keyboard go as well.
void WaitForShellDone(uint64_t number) {
  for (;;) {
    WaitEvent(shellDoneEvent, 200);
    int posted = 0;
    if (QueryEvent(shellDoneEvent, &posted) != 0 || posted) return;
    std::lock_guard<std::mutex> hold(queueLock);
    if (takenNumber >= number && consumerIdle) return;
  }
}

// False when the queue is full and the key was not taken.
bool Enqueue(const KeyEvent& key, uint64_t* number) {
  std::lock_guard<std::mutex> hold(queueLock);
  if (queueCount == kKeyQueueSize) return false;
  queue[(queueHead + queueCount) % kKeyQueueSize] = key;
  ++queueCount;
  *number = ++queuedNumber;
  lastActivity = key.time;
  PostEvent(keyReadyEvent);
  return true;
}

bool IsLoneModifier(const InputRecord& rec) {
  if (rec.ch != 0) return false;
  switch (rec.scan) {
    case 0x00:
    case 0x1D:
    case 0x2A:
    case 0x36:
    case 0x38:
    case 0x3A:
      return true;
    default:
      return false;
  }
}
}  // namespace

// ReadKey drops window-size records; the keyboard thread wants to know of them. *pasteStart is
// set for the first character of a paste.
static int ReadKeyOrResize(KeyEvent* key, bool* resized, bool* pasted, bool* pasteStart) {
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
    key->uch = rec.uch;
    key->scan = rec.scan;
    key->shift = rec.shift & (kShiftShift | kShiftCtrl | kShiftAlt);
    key->time = MillisecondClock();
    key->paste = 0;
    if (pasted) *pasted = rec.paste != InputRecord::kTyped;
    if (pasteStart) *pasteStart = rec.paste == InputRecord::kPasteFirst;
    return 0;
  }
}

int ReadKey(KeyEvent* key) {
  return ReadKeyOrResize(key, nullptr, nullptr, nullptr);
}

bool TakeResizeRequest() {
  return resizePending.exchange(false);
}

int FlushKeys() {
  consoleDevice->flushInput();
  std::lock_guard<std::mutex> hold(queueLock);
  queueCount = 0;
  return 0;
}

void KeyboardProcessThread(void*) {
  for (;;) {
    KeyEvent key{};
    bool resized = false, pasted = false, pasteStart = false;
    ReadKeyOrResize(&key, &resized, &pasted, &pasteStart);
    if (resized) {
      std::lock_guard<std::mutex> hold(queueLock);
      resizePending = true;
      PostEvent(keyReadyEvent);
      continue;
    }
    if (pasted) {
      if (pasteStart) ++pasteNumber;
      key.paste = pasteNumber ? pasteNumber : 1;
    }
    bool shell = !pasted && key.scan == Scan::O && (key.shift & kShiftAlt);
    // The shell-done event is reset before the key is handed over, so that a shell command that
    // ends (or fails to start) at once cannot post it before this thread waits.
    if (shell) ClearEvent(shellDoneEvent);
    uint64_t number = 0;
    if (!Enqueue(key, &number)) {
      Refused();
      continue;
    }
    if (shell) WaitForShellDone(number);
  }
}

uint32_t LastKeyActivity(bool* queued) {
  std::lock_guard<std::mutex> hold(queueLock);
  if (queued) *queued = queueCount > 0;
  return lastActivity;
}

namespace {
// Takes the first queued key; false when the queue is empty (the event is then cleared).
bool Take(KeyEvent* key) {
  std::lock_guard<std::mutex> hold(queueLock);
  if (queueCount == 0) {
    if (!resizePending) ClearEvent(keyReadyEvent);
    consumerIdle = true;
    return false;
  }
  *key = queue[queueHead];
  queueHead = (queueHead + 1) % kKeyQueueSize;
  --queueCount;
  ++takenNumber;
  consumerIdle = false;
  uint32_t now = MillisecondClock();
  // A key taken late, after a busy spell, is activity of its own: locate mode counts its pause
  // from there.
  if (int32_t(now - lastActivity) > 0) lastActivity = now;
  return true;
}

// True when the key is handed out; a refused paste beeps once for the whole of it.
bool Accept(const KeyEvent& key, bool takePaste) {
  if (key.paste == 0 || takePaste) return true;
  RefusePaste(key);
  return false;
}
}  // namespace

void RefusePaste(const KeyEvent& key) {
  {
    std::lock_guard<std::mutex> hold(queueLock);
    if (key.paste == 0 || key.paste == refusedPaste) return;
    refusedPaste = key.paste;
  }
  Refused();
}

void (*beforeFirstKeyWait)() = nullptr;

namespace {
// The frame before a key wait is complete: it goes out, then the first wait's call is made.
void BeforeKeyWait() {
  ReleaseScreenOutput();
  if (void (*first)() = beforeFirstKeyWait) {
    beforeFirstKeyWait = nullptr;
    first();
  }
}
}  // namespace

int AwaitKeyEvent(KeyEvent* key, bool takePaste) {
  BeforeKeyWait();
  for (;;) {
    // A resize comes first, and leaves the queued keys for the screen drawn at the new size.
    if (resizePending) {
      *key = KeyEvent{};
      return 1;
    }
    KeyEvent taken{};
    if (Take(&taken)) {
      if (!Accept(taken, takePaste)) continue;
      *key = taken;
      return 0;
    }
    WaitEvent(keyReadyEvent, kWaitForever);
  }
}

namespace {
std::atomic<bool> wakePending{false};
}

void WakeKeyWait() {
  wakePending = true;
  PostEvent(keyReadyEvent);
}

int WaitForKeyOrWake(KeyEvent* key, int32_t millis) {
  BeforeKeyWait();
  for (;;) {
    LeaveMutex(screenMutex);
    KeyEvent taken{};
    bool got = false;
    // Take clears the event only with the queue empty; a wake posted after that is seen below or
    // by the wait.
    while (!resizePending) {
      if (Take(&taken)) {
        if (!Accept(taken, false)) continue;
        got = true;
        break;
      }
      if (wakePending.exchange(false)) break;
      if (WaitEvent(keyReadyEvent, millis) != 0) break;
    }
    EnterMutex(screenMutex, kWaitForever);
    if (TakeResizeRequest() && screenResized) {
      screenResized();
      if (!got) continue;
    }
    if (got) *key = taken;
    return got ? 0 : 1;
  }
}

int WaitForKey(KeyEvent* key, bool takePaste) {
  // Before the screen is free: a thread that draws then must find the first frame sent.
  BeforeKeyWait();
  for (;;) {
    LeaveMutex(screenMutex);
    KeyEvent taken{};
    int woken = AwaitKeyEvent(&taken, takePaste);
    EnterMutex(screenMutex, kWaitForever);
    if (TakeResizeRequest() && screenResized) screenResized();
    if (woken != 0) continue;
    *key = taken;
    return 0;
  }
}

int WaitForKeyTimed(KeyEvent* key, int32_t millis, bool (*wanted)(const KeyEvent&)) {
  // A key taken out of turn counts as taken like any other; the keyboard thread's Alt+O wait
  // still needs an empty queue as well, so an Alt+O behind it waits its turn for the shell.
  auto takeWanted = [&](bool* empty) {
    std::lock_guard<std::mutex> hold(queueLock);
    *empty = queueCount == 0;
    if (*empty && !resizePending) ClearEvent(keyReadyEvent);
    for (int i = 0; i < queueCount; ++i) {
      const KeyEvent& k = queue[(queueHead + i) % kKeyQueueSize];
      if (k.paste != 0 || !wanted(k)) continue;
      *key = k;
      for (int j = i; j + 1 < queueCount; ++j)
        queue[(queueHead + j) % kKeyQueueSize] = queue[(queueHead + j + 1) % kKeyQueueSize];
      --queueCount;
      ++takenNumber;
      return true;
    }
    return false;
  };
  BeforeKeyWait();
  LeaveMutex(screenMutex);
  bool empty = true;
  bool got = takeWanted(&empty);
  if (!got) {
    // With unwanted keys queued the event stays posted, so only an empty queue can wait on it.
    if (empty)
      WaitEvent(keyReadyEvent, millis);
    else
      WaitMs(millis);
    got = takeWanted(&empty);
  }
  EnterMutex(screenMutex, kWaitForever);
  if (TakeResizeRequest() && screenResized) screenResized();
  return got ? 0 : 1;
}
