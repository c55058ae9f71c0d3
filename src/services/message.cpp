// The message line: the framed box across the middle of the screen, the clear timer with the
// thread that takes a held message down, and the two beeps.
#include "services/message.h"

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "dirscreen/dirscreen.h"
#include "filescreen/filescreen.h"
#include "frame/state.h"
#include "layer/screen.h"
#include "layer/system.h"
#include "layer/text.h"
#include "services/redraw.h"
#include "services/status.h"

namespace {
// The box spans columns 1 to screenCols - 2, its text columns 2 to screenCols - 3 (78 and 76
// cells at 80 columns).
constexpr int kBoxLeft = 1, kTextCol = 2;
int BoxCells() {
  return screenCols - 2;
}
int TextWidth() {
  return screenCols - 4;
}
constexpr uint32_t kThreadStack = 32768;

void RedrawScreens() {
  if (IsSet(Mode::FileScreenActive)) {
    DrawFilePage();
  } else {
    DrawPage();
    DrawLightBar();
  }
}

// The clear timer. Its own small thread does the timed wait and posts messageClearEvent;
// ClearMessageThread only waits on that event, as it would on any other poster. Every held
// message gets a new generation; the timer remembers the generation it fired for, so a timer that
// ran out just before a second held message was shown cannot clear that second one.
struct ClearTimer {
  std::mutex lock;
  std::condition_variable wake;
  bool armed = false;
  std::chrono::steady_clock::time_point deadline;
  uint64_t lastGeneration = 0;
  uint64_t heldGeneration = 0;   // the held message now on screen (0: none)
  uint64_t firedGeneration = 0;  // the last generation whose time ran out
  uint64_t handledGeneration = 0;  // the last fired generation ClearMessageThread dealt with
};

ClearTimer& Timer() {
  // Never destroyed: the timer thread waits on it until the process ends.
  static ClearTimer* timer = new ClearTimer;
  return *timer;
}

void ClearTimerThread(void*) {
  ClearTimer& t = Timer();
  std::unique_lock<std::mutex> hold(t.lock);
  for (;;) {
    if (!t.armed) {
      t.wake.wait(hold);
      continue;
    }
    if (t.wake.wait_until(hold, t.deadline) != std::cv_status::timeout) continue;
    if (!t.armed || std::chrono::steady_clock::now() < t.deadline) continue;
    t.armed = false;
    t.firedGeneration = t.heldGeneration;
    hold.unlock();
    if (messageClearEvent) PostEvent(messageClearEvent);
    hold.lock();
  }
}

// Every held message gets a generation, with or without a timer, so that a post of the event
// from elsewhere still names the message on screen.
void HoldMessage(uint32_t millis) {
  static std::once_flag started;
  // Without its thread the timer never runs out; a held message then stays until the next key.
  if (millis != 0)
    std::call_once(started, [] { StartThread(ClearTimerThread, kThreadStack, nullptr); });
  ClearTimer& t = Timer();
  std::lock_guard<std::mutex> hold(t.lock);
  t.heldGeneration = ++t.lastGeneration;
  t.armed = millis != 0;
  t.deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(millis);
  t.wake.notify_all();
}

void StopClearTimer() {
  ClearTimer& t = Timer();
  std::lock_guard<std::mutex> hold(t.lock);
  t.armed = false;
  t.heldGeneration = 0;
  t.wake.notify_all();
}

void HideCursor() {
  QueryCursorState();
  SetCursorState(-1);
}

void DrawBox(const char* line) {
  int top = boxRow, mid = boxRow + 1, bottom = boxRow + 2;
  const int boxCells = BoxCells(), textWidth = TextWidth();
  FillChar(char(0xDA), 1, top, kBoxLeft);
  FillChar(char(0xC4), textWidth, top, kTextCol);
  FillChar(char(0xBF), 1, top, kBoxLeft + boxCells - 1);
  FillChar(char(0xB3), 1, mid, kBoxLeft);
  FillChar(char(0xB3), 1, mid, kBoxLeft + boxCells - 1);
  FillChar(char(0xC0), 1, bottom, kBoxLeft);
  FillChar(char(0xC4), textWidth, bottom, kTextCol);
  FillChar(char(0xD9), 1, bottom, kBoxLeft + boxCells - 1);
  // The text ends where the line does: nothing is read past it on a screen wider than it.
  WriteTextField(line, textWidth, mid, kTextCol);
  for (int row = top; row <= bottom; ++row) FillAttr(borderColor, boxCells, row, kBoxLeft);
}

// The held box as it was drawn, for a redraw after a resize.
std::string heldLine;
void RedrawHeldMessage() {
  DrawBox(heldLine.c_str());
}

// emptied is the caller's text when style bit 4 may empty it, else null.
uint16_t Show(const char* text, char* emptied, int pause, int style) {
  HideCursor();
  if (!text || !text[0]) return 0;
  if (IsSet(Mode::MessageShown)) ClearMessage(1);

  const size_t length = strnlen(text, kMessageSize - 1);
  // Centred and padded by cells: a name's characters may take more bytes, or two cells, each.
  const int cells = ::TextWidth(text, length), width = TextWidth();
  const int fill = cells < width ? width - cells : 0;
  const int front = style & kCentre ? fill / 2 : 0;
  std::string line(size_t(front), ' ');
  line.append(text, length);
  line.append(size_t(fill - front), ' ');
  DrawBox(line.c_str());

  if (style & kHold) {
    heldLine = line;
    SetOverlayRedraw(RedrawHeldMessage);
    SetFlags(Mode::MessageShown);
    HoldMessage(messageMillis);
  }
  if ((style & kEmpty) && emptied) emptied[0] = 0;
  if (IsSet(Mode::MessageHold)) pause = 2;
  if (pause > 0) WaitMs(uint32_t(pause) * 500);
  return uint16_t(cells);
}

// Which held message ClearMessageThread is to take down: the one the timer ran out for, or,
// when someone else posted the event, the one on screen.
uint64_t TakeClearRequest() {
  ClearTimer& t = Timer();
  std::lock_guard<std::mutex> hold(t.lock);
  bool pending = t.firedGeneration != t.handledGeneration;
  t.handledGeneration = t.firedGeneration;
  return pending ? t.firedGeneration : t.heldGeneration;
}

bool FirePending() {
  ClearTimer& t = Timer();
  std::lock_guard<std::mutex> hold(t.lock);
  return t.firedGeneration != t.handledGeneration;
}

uint64_t HeldGeneration() {
  ClearTimer& t = Timer();
  std::lock_guard<std::mutex> hold(t.lock);
  return t.heldGeneration;
}
}  // namespace

void (*redrawBeneathMessage)() = RedrawScreens;

uint16_t ShowMessage(char* text, int pause, int style) { return Show(text, text, pause, style); }

uint16_t ShowMessage(const char* text, int pause, int style) {
  return Show(text, nullptr, pause, style);
}

void ClearMessage(int keepScreen) {
  StopClearTimer();
  ClearFlags(Mode::MessageShown);
  if (CurrentOverlayRedraw() == RedrawHeldMessage) SetOverlayRedraw(nullptr);
  if (keepScreen) return;
  if (IsSet(Mode::FileScreenActive))
    for (int row = boxRow; row <= boxRow + 2; ++row) FillAttr(textColor, BoxCells(), row, kBoxLeft);
  if (redrawBeneathMessage) redrawBeneathMessage();
}

void ClearMessageThread(void*) {
  for (;;) {
    ClearEvent(messageClearEvent);
    // A timer that ran out while the last clear was being drawn posted before the reset above;
    // its request is still pending and must not wait for another post.
    if (!FirePending() && WaitEvent(messageClearEvent, kWaitForever) != 0) {
      WaitMs(100);
      continue;
    }
    EnterMutex(screenMutex, kWaitForever);
    uint64_t generation = TakeClearRequest();
    if (IsSet(Mode::MessageShown) && generation != 0 && generation == HeldGeneration()) {
      if (IsSet(Mode::FileScreenActive) && highlightLen != 0) {
        FillAttr(textColor, highlightLen, 2, highlightCol);
        highlightLen = 0;
      }
      ClearMessage(0);
    }
    LeaveMutex(screenMutex);
  }
}

void LimitBeep() {
  if (!IsSet(Mode::Beep)) return;
  PlayTone(14000, 7);
  PlayTone(10000, 7);
}

void LimitBeepFor(uint32_t paste) {
  static uint32_t beeped = 0;  // main thread only
  if (paste != 0 && paste == beeped) return;
  beeped = paste;
  LimitBeep();
}

void InvalidKeyBeep() {
  if (!IsSet(Mode::Beep)) return;
  PlayTone(100, 2);
  PlayTone(200, 2);
}
