// The message line: the framed box across the middle of the screen, the clear timer with the
// thread that takes a held message down, and the two beeps.
#include "services/message.h"

#include <atomic>
#include <cstring>
#include <string>
#include <vector>

#include "layer/screen.h"
#include "layer/system.h"
#include "layer/text.h"
#include "services/redraw.h"
#include "services/status.h"
#include "state/state.h"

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

// The clear timer is ClearMessageThread's own timed wait on messageClearEvent. Every held
// message gets a new generation, and the timer runs for one generation, so a timer that ran out
// just before a second held message was shown cannot clear that second one. The event is posted
// to make the thread take a new deadline; a post from anywhere else clears the message on screen.
std::atomic<uint64_t> lastGeneration{0};
std::atomic<uint64_t> heldGeneration{0};   // the held message now on screen (0: none)
std::atomic<uint64_t> armedGeneration{0};  // the one the timer runs for (0: stopped)
std::atomic<uint32_t> deadline{0};         // on MillisecondClock
std::atomic<bool> rearmed{false};          // the last post was for a new deadline

// Without ClearMessageThread (a pause of 0) the timer never runs out; a held message then stays
// until the next key.
void HoldMessage(uint32_t millis) {
  uint64_t generation = ++lastGeneration;
  heldGeneration = generation;
  if (millis == 0) {
    armedGeneration = 0;
    return;
  }
  deadline = MillisecondClock() + millis;
  armedGeneration = generation;
  rearmed = true;
  if (messageClearEvent) PostEvent(messageClearEvent);
}

void StopClearTimer() {
  armedGeneration = 0;
  heldGeneration = 0;
}

// Milliseconds until the timer runs out (0: it has), or kWaitForever when it is stopped.
int32_t TimeLeft() {
  if (armedGeneration.load() == 0) return kWaitForever;
  int32_t left = int32_t(deadline.load() - MillisecondClock());
  return left > 0 ? left : 0;
}

void HideCursor() {
  QueryCursorState();
  SetCursorState(-1);
}

// The caption over the box's text, empty for none. Drawn and set under the screen mutex.
char boxCaption[kMessageSize];

int BoxTop() {
  return boxCaption[0] && boxRow > 0 ? boxRow - 1 : boxRow;
}

std::string BoxLine(const char* text, size_t length, int style, int* cells);

void DrawBox(const char* line) {
  int top = BoxTop(), mid = boxRow + 1, bottom = boxRow + 2;
  const int boxCells = BoxCells(), textWidth = TextWidth();
  if (top < boxRow) {
    int cells;
    FillChar(char(0xB3), 1, boxRow, kBoxLeft);
    FillChar(char(0xB3), 1, boxRow, kBoxLeft + boxCells - 1);
    WriteTextField(BoxLine(boxCaption, strlen(boxCaption), 0, &cells).c_str(), textWidth, boxRow,
                   kTextCol);
  }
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

// The box's text line at the present width: centred and padded by cells, since a name's
// characters may take more bytes, or two cells, each.
std::string BoxLine(const char* text, size_t length, int style, int* cells) {
  const int width = TextWidth();
  *cells = ::TextWidth(text, length);
  const int fill = *cells < width ? width - *cells : 0;
  const int front = style & kCentre ? fill / 2 : 0;
  std::string line(size_t(front), ' ');
  line.append(text, length);
  line.append(size_t(fill - front), ' ');
  return line;
}

// The held message, for a redraw after a resize: laid out again at the new width.
std::string heldText;
int heldStyle = 0;
void RedrawHeldMessage() {
  int cells;
  DrawBox(BoxLine(heldText.data(), heldText.size(), heldStyle, &cells).c_str());
}

// emptied is the caller's text when style bit 4 may empty it, else null.
uint16_t Show(const char* text, char* emptied, int pause, int style) {
  HideCursor();
  if (!text || !text[0]) return 0;
  if (IsSet(Mode::MessageShown)) ClearMessage(1);

  const size_t length = strnlen(text, kMessageSize - 1);
  int cells;
  DrawBox(BoxLine(text, length, style, &cells).c_str());

  if (style & kHold) {
    heldText.assign(text, length);
    heldStyle = style;
    SetOverlayRedraw(RedrawHeldMessage);
    SetFlags(Mode::MessageShown);
    HoldMessage(messageMillis);
  }
  if ((style & kEmpty) && emptied) emptied[0] = 0;
  if (IsSet(Mode::MessageHold)) pause = 2;
  if (pause > 0) {
    ReleaseScreenOutput();  // a message that pauses is seen during its pause
    WaitMs(uint32_t(pause) * 500);
  }
  return uint16_t(cells);
}

// After a wait: the held message ClearMessageThread is to take down (the one the timer ran out
// for, or the one on screen when someone else posted the event), or 0 when there is none yet.
uint64_t TakeClearRequest() {
  uint64_t armed = armedGeneration.load();
  if (armed != 0 && TimeLeft() == 0) {
    // Lost to a new held message or a clear meanwhile: the next wait takes its deadline.
    return armedGeneration.compare_exchange_strong(armed, 0) ? armed : 0;
  }
  int posted = 0;
  // A wait that failed to query counts as a time-out: nothing to clear.
  if (QueryEvent(messageClearEvent, &posted) != 0 || !posted || rearmed.exchange(false)) return 0;
  return heldGeneration.load();
}
}  // namespace

void (*redrawBeneathMessage)() = nullptr;
uint16_t highlightCol = 0, highlightLen = 0;

uint16_t ShowMessage(char* text, int pause, int style) {
  return Show(text, text, pause, style);
}

uint16_t ShowMessage(const char* text, int pause, int style) {
  return Show(text, nullptr, pause, style);
}

void ClearMessage(int keepScreen) {
  StopClearTimer();
  ClearFlags(Mode::MessageShown);
  if (CurrentOverlayRedraw() == RedrawHeldMessage) SetOverlayRedraw(nullptr);
  if (keepScreen) return;
  if (IsSet(Mode::FileScreenActive))
    for (int row = BoxTop(); row <= boxRow + 2; ++row)
      FillAttr(textColor, BoxCells(), row, kBoxLeft);
  if (redrawBeneathMessage) redrawBeneathMessage();
}

void SetBoxCaption(const char* text) {
  CopyText(boxCaption, text ? text : "");
}

void ClearMessageThread(void*) {
  for (;;) {
    // Reset before the deadline is read: a new one set after this is posted and ends the wait.
    rearmed = false;
    ClearEvent(messageClearEvent);
    int32_t wait = TimeLeft();
    if (wait != 0 && WaitEvent(messageClearEvent, wait) != 0) {
      WaitMs(100);
      continue;
    }
    uint64_t generation = TakeClearRequest();
    if (generation == 0) continue;
    EnterMutex(screenMutex, kWaitForever);
    if (IsSet(Mode::MessageShown) && generation == heldGeneration.load()) {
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
