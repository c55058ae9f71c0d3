// Keyboard input: KeyEvent, ReadKey, the keyboard thread and the consumer's wait.
#pragma once
#include <cstdint>
#include <string>

constexpr uint16_t kShiftShift = 0x0001;  // only where the terminal or console reports it
constexpr uint16_t kShiftCtrl = 0x0004;
constexpr uint16_t kShiftAlt = 0x0008;

// What a mouse event is. Releases are dropped by the keyboard thread: nothing acts on them.
namespace Mouse {
constexpr uint8_t None = 0, Press = 1, Release = 2, Drag = 3, WheelUp = 4, WheelDown = 5;
constexpr uint8_t Left = 0, Middle = 1, Right = 2;
constexpr uint32_t kDoubleClickMs = 400;  // as the desktops have it by default
}  // namespace Mouse

struct KeyEvent {
  uint8_t ch;      // CP437 character, 0 for keys without one
  uint8_t scan;    // low byte of the scan code
  uint16_t shift;  // kShiftShift | kShiftCtrl | kShiftAlt
  uint32_t time;   // milliseconds of a steady clock
  uint32_t paste;  // not 0: a paste (no key), the number of its paste; its text is in text
  char32_t uch;    // the Unicode character typed (also one without a CP437 form), or 0
  // A paste's whole text, its line ends and other control bytes taken out; over kPasteKept bytes
  // it is not kept, and overlong is set instead.
  std::string text;
  bool overlong;
  // Not Mouse::None: a mouse event (no key), at the cell row, col (from 0) with button; clicks
  // is 2 for the second press of a double click, else 1. The shift field holds its modifiers.
  uint8_t mouse;
  uint8_t button;
  uint8_t clicks;
  int16_t row, col;
};

// Keys wait in this queue while the program is busy (a paste is one entry); while it is full the
// keyboard thread reads no more input, which then waits in the terminal or console.
constexpr int kKeyQueueSize = 256;

// Scan codes the screens compare.
namespace Scan {
constexpr uint8_t Esc = 0x01, Backspace = 0x0E, Tab = 0x0F, Q = 0x10, W = 0x11, E = 0x12, R = 0x13,
                  T = 0x14, U = 0x16, I = 0x17, O = 0x18, P = 0x19, Enter = 0x1C, A = 0x1E,
                  S = 0x1F, D = 0x20, F = 0x21, G = 0x22, H = 0x23, K = 0x25, L = 0x26,
                  Backslash = 0x2B, Z = 0x2C, X = 0x2D, C = 0x2E, V = 0x2F, B = 0x30, M = 0x32,
                  Slash = 0x35, Space = 0x39, F1 = 0x3B, F2 = 0x3C, F3 = 0x3D, F10 = 0x44,
                  Home = 0x47, Up = 0x48, PgUp = 0x49, Left = 0x4B, Right = 0x4D, End = 0x4F,
                  Down = 0x50, PgDn = 0x51, Ins = 0x52, Del = 0x53, EnterAlt = 0xE0;
}

// Blocks until a key press that is not skipped arrives; fills the event; returns 0.
int ReadKey(KeyEvent* key);
// Discards pending console input; returns 0.
int FlushKeys();

// For the terminal's reader: whether the queue takes another key now. While it does not, the
// reader reads no input (signals only), so that the keyboard thread never waits holding a key.
bool KeyQueueHasRoom();

// Appends each key to the queue and posts keyReadyEvent; after Alt+O it reads nothing until the
// shell has ended (shellDoneEvent), so that keys typed after it are the shell's.
void KeyboardProcessThread(void*);

// Called once, by the first wait for a key, once the first frame is out (null for none): the
// program starts its keyboard thread there, so that the thread's start is not in the time to the
// first screen. Keys typed before it stay in the terminal meanwhile.
extern void (*beforeFirstKeyWait)();

// The consumer's side: release the screen mutex, take the first queued key (waiting on the
// key-ready event while there is none), take the screen mutex again. A paste is handed out only
// with takePaste; elsewhere it is refused with one keyRefused call. A mouse event is handed out
// only with takeMouse; elsewhere it is dropped without a sound. Returns 0.
int WaitForKey(KeyEvent* key, bool takePaste = false, bool takeMouse = false);
// The same without touching the screen mutex (the help pages wait so). 0 with a key; 1 when a
// resize woke it first, with no key taken (the caller asks TakeResizeRequest).
int AwaitKeyEvent(KeyEvent* key, bool takePaste = false, bool takeMouse = false);
// Refuses a paste that was taken but is not wanted after all: one keyRefused call for each paste,
// shared with the refusals of WaitForKey.
void RefusePaste(const KeyEvent& key);
// The time of the last key activity: a key pressed, or taken by the waiting side. queued (may be
// null) tells whether keys wait in the queue. Locate mode times out only while both stay still.
uint32_t LastKeyActivity(bool* queued);

// The invalid-key beep, for a refused paste (one whose end never came included); set by the
// program, null for none. Called on whichever thread refused it.
extern void (*keyRefused)();
// For a wait that has other things to watch (a running lister): takes the first queued key that
// wanted accepts (never a paste; mouse events queued before it are dropped), waiting at most millis
// for one; the other keys stay queued in their order. 0 with a key, 1 when none came.
int WaitForKeyTimed(KeyEvent* key, int32_t millis, bool (*wanted)(const KeyEvent&));
// As WaitForKey, but also ends without a key: 0 with a key, 1 when WakeKeyWait was called (from
// any thread) or millis (kWaitForever: no limit) passed. Keys queued meanwhile are taken first.
int WaitForKeyOrWake(KeyEvent* key, int32_t millis, bool takeMouse = false);
void WakeKeyWait();

// The terminal changed size. The keyboard thread wakes the waiting side; WaitForKey calls
// screenResized (with the screen mutex held) and goes on waiting for a real key. A waiter that
// does not use WaitForKey asks TakeResizeRequest when AwaitKeyEvent returns 1.
extern void (*screenResized)();
bool TakeResizeRequest();
