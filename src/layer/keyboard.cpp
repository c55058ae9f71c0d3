#include "layer/keyboard.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <utility>

#include "layer/device.h"
#include "layer/screen.h"
#include "layer/system.h"

void (*screenResized)() = nullptr;
void (*keyRefused)() = nullptr;

namespace {
std::atomic<bool> resizePending{false};

// The type-ahead queue and what goes with it, all under queueLock. keyReadyEvent is posted while
// the queue holds a key (or a resize waits) and cleared only under the lock with the queue
// empty, so a key can never sit in the queue with the event clear. roomMade wakes the keyboard
// thread, which waits while the queue is full.
std::mutex queueLock;
std::condition_variable roomMade;
std::deque<KeyEvent> queue;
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

// Waits while the queue is full: no key is dropped, and the input not yet read stays in the
// terminal (or the console) meanwhile, as it does for any program that is busy.
void Enqueue(KeyEvent&& key, uint64_t* number) {
  std::unique_lock<std::mutex> hold(queueLock);
  roomMade.wait(hold, [] { return queue.size() < size_t(kKeyQueueSize); });
  lastActivity = key.time;
  // A drag not yet taken is overtaken by the next one: only where the mouse is now counts, and
  // a fast drag cannot fill the queue with steps nobody waits for.
  if (key.mouse == Mouse::Drag && !queue.empty() && queue.back().mouse == Mouse::Drag) {
    queue.back() = std::move(key);
    *number = queuedNumber;
    PostEvent(keyReadyEvent);
    return;
  }
  queue.push_back(std::move(key));
  *number = ++queuedNumber;
  PostEvent(keyReadyEvent);
}

// A paste's text as the fields take it: line ends and the other control bytes are no edits.
std::string PastedText(const std::string& raw) {
  std::string text;
  text.reserve(raw.size());
  for (char c : raw)
    if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7F) text.push_back(c);
  return text;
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

// ReadKey drops window-size records; the keyboard thread wants to know of them. *pasted is set
// for a paste (its text in key->text) and for one refused whole (*pasted set, key->paste 0).
static int ReadKeyOrResize(KeyEvent* key, bool* resized, bool* pasted) {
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
    if (rec.kind == InputRecord::Paste) {
      if (!pasted) continue;
      *key = KeyEvent{};
      key->time = MillisecondClock();
      *pasted = true;
      if (rec.paste == InputRecord::kPasteUnended) return 0;
      key->paste = 1;
      key->overlong = rec.paste == InputRecord::kPasteOverlong;
      if (!key->overlong) key->text = PastedText(rec.text);
      return 0;
    }
    if (rec.kind == InputRecord::Mouse) {
      if (!pasted || rec.mouse == Mouse::Release || rec.mouse == Mouse::None) continue;
      *key = KeyEvent{};
      key->mouse = rec.mouse;
      key->button = rec.button;
      key->clicks = 1;
      key->row = rec.row;
      key->col = rec.col;
      key->shift = rec.shift & (kShiftShift | kShiftCtrl | kShiftAlt);
      key->time = MillisecondClock();
      *pasted = false;
      return 0;
    }
    if (rec.kind != InputRecord::Key || !rec.down || IsLoneModifier(rec)) continue;
    *key = KeyEvent{};
    key->ch = rec.ch;
    key->uch = rec.uch;
    key->scan = rec.scan;
    key->shift = rec.shift & (kShiftShift | kShiftCtrl | kShiftAlt);
    key->time = MillisecondClock();
    if (pasted) *pasted = false;
    return 0;
  }
}

int ReadKey(KeyEvent* key) {
  return ReadKeyOrResize(key, nullptr, nullptr);
}

bool TakeResizeRequest() {
  return resizePending.exchange(false);
}

int FlushKeys() {
  consoleDevice->flushInput();
  std::lock_guard<std::mutex> hold(queueLock);
  queue.clear();
  roomMade.notify_all();
  return 0;
}

namespace {
// The second press of a button on the same cell within the interval is a double click; a third
// starts over, so that three quick clicks are one double click and one single.
void CountClicks(KeyEvent* key) {
  static bool armed = false;
  static uint8_t button = 0;
  static int16_t row = 0, col = 0;
  static uint32_t time = 0;
  if (key->mouse != Mouse::Press) return;
  if (armed && key->button == button && key->row == row && key->col == col &&
      key->time - time <= Mouse::kDoubleClickMs) {
    key->clicks = 2;
    armed = false;
    return;
  }
  armed = true;
  button = key->button;
  row = key->row;
  col = key->col;
  time = key->time;
}
}  // namespace

void KeyboardProcessThread(void*) {
  for (;;) {
    KeyEvent key{};
    bool resized = false, pasted = false;
    ReadKeyOrResize(&key, &resized, &pasted);
    if (resized) {
      std::lock_guard<std::mutex> hold(queueLock);
      resizePending = true;
      PostEvent(keyReadyEvent);
      continue;
    }
    if (pasted && key.paste == 0) {
      // A paste whose end never came: its text may be cut anywhere, so none of it is typed.
      Refused();
      continue;
    }
    CountClicks(&key);
    if (pasted) {
      if (++pasteNumber == 0) ++pasteNumber;
      key.paste = pasteNumber;
    }
    bool shell =
        !pasted && key.mouse == Mouse::None && key.scan == Scan::O && (key.shift & kShiftAlt);
    // The shell-done event is reset before the key is handed over, so that a shell command that
    // ends (or fails to start) at once cannot post it before this thread waits.
    if (shell) ClearEvent(shellDoneEvent);
    uint64_t number = 0;
    Enqueue(std::move(key), &number);
    if (shell) WaitForShellDone(number);
  }
}

bool KeyQueueHasRoom() {
  std::lock_guard<std::mutex> hold(queueLock);
  return queue.size() < size_t(kKeyQueueSize);
}

uint32_t LastKeyActivity(bool* queued) {
  std::lock_guard<std::mutex> hold(queueLock);
  if (queued) *queued = !queue.empty();
  return lastActivity;
}

namespace {
// Takes the first queued key; false when the queue is empty (the event is then cleared).
bool Take(KeyEvent* key) {
  std::lock_guard<std::mutex> hold(queueLock);
  if (queue.empty()) {
    if (!resizePending) ClearEvent(keyReadyEvent);
    consumerIdle = true;
    return false;
  }
  *key = std::move(queue.front());
  queue.pop_front();
  roomMade.notify_all();
  ++takenNumber;
  consumerIdle = false;
  uint32_t now = MillisecondClock();
  // A key taken late, after a busy spell, is activity of its own: locate mode counts its pause
  // from there.
  if (int32_t(now - lastActivity) > 0) lastActivity = now;
  return true;
}

// True when the key is handed out; a refused paste beeps once for the whole of it. A mouse event
// where none is wanted is no key at all: dropped without a sound.
bool Accept(const KeyEvent& key, bool takePaste, bool takeMouse) {
  if (key.mouse != Mouse::None) return takeMouse;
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

namespace {
// The wait itself, which touches no screen state: WaitForKey calls it with the screen mutex
// released, once its frame is out.
int AwaitKey(KeyEvent* key, bool takePaste, bool takeMouse) {
  for (;;) {
    // A resize comes first, and leaves the queued keys for the screen drawn at the new size.
    if (resizePending) {
      *key = KeyEvent{};
      return 1;
    }
    KeyEvent taken{};
    if (Take(&taken)) {
      if (!Accept(taken, takePaste, takeMouse)) continue;
      *key = std::move(taken);
      return 0;
    }
    WaitEvent(keyReadyEvent, kWaitForever);
  }
}
}  // namespace

int AwaitKeyEvent(KeyEvent* key, bool takePaste, bool takeMouse) {
  BeforeKeyWait();
  return AwaitKey(key, takePaste, takeMouse);
}

namespace {
std::atomic<bool> wakePending{false};
}

void WakeKeyWait() {
  wakePending = true;
  PostEvent(keyReadyEvent);
}

int WaitForKeyOrWake(KeyEvent* key, int32_t millis, bool takeMouse) {
  BeforeKeyWait();
  for (;;) {
    LeaveMutex(screenMutex);
    KeyEvent taken{};
    bool got = false;
    // Take clears the event only with the queue empty; a wake posted after that is seen below or
    // by the wait.
    while (!resizePending) {
      if (Take(&taken)) {
        if (!Accept(taken, false, takeMouse)) continue;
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
    if (got) *key = std::move(taken);
    return got ? 0 : 1;
  }
}

int WaitForKey(KeyEvent* key, bool takePaste, bool takeMouse) {
  // Before the screen is free: a thread that draws then must find the first frame sent.
  BeforeKeyWait();
  for (;;) {
    LeaveMutex(screenMutex);
    KeyEvent taken{};
    int woken = AwaitKey(&taken, takePaste, takeMouse);
    EnterMutex(screenMutex, kWaitForever);
    if (TakeResizeRequest() && screenResized) screenResized();
    if (woken != 0) continue;
    *key = std::move(taken);
    return 0;
  }
}

int WaitForKeyTimed(KeyEvent* key, int32_t millis, bool (*wanted)(const KeyEvent&)) {
  // A key taken out of turn counts as taken like any other; the keyboard thread's Alt+O wait
  // still needs an empty queue as well, so an Alt+O behind it waits its turn for the shell.
  auto takeWanted = [&](bool* empty) {
    std::lock_guard<std::mutex> hold(queueLock);
    // Left queued, mouse events would fill the queue while nothing takes them.
    size_t before = queue.size();
    std::erase_if(queue, [](const KeyEvent& k) { return k.mouse != Mouse::None; });
    if (queue.size() != before) {
      takenNumber += before - queue.size();
      roomMade.notify_all();
    }
    *empty = queue.empty();
    if (*empty && !resizePending) ClearEvent(keyReadyEvent);
    for (auto k = queue.begin(); k != queue.end(); ++k) {
      if (k->paste != 0 || !wanted(*k)) continue;
      *key = std::move(*k);
      queue.erase(k);
      roomMade.notify_all();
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
