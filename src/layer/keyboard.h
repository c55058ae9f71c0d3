// Keyboard input: KeyEvent, ReadKey, the keyboard thread and the consumer's wait.
#pragma once
#include <cstdint>

constexpr uint16_t kShiftShift = 0x0001;  // only where the terminal or console reports it
constexpr uint16_t kShiftCtrl = 0x0004;
constexpr uint16_t kShiftAlt = 0x0008;

struct KeyEvent {
  uint8_t ch;      // CP437 character, 0 for keys without one
  uint8_t scan;    // low byte of the scan code
  uint16_t shift;  // kShiftShift | kShiftCtrl | kShiftAlt
  uint32_t time;   // milliseconds of a steady clock
};

// Scan codes the screens compare.
namespace Scan {
constexpr uint8_t Esc = 0x01, Backspace = 0x0E, Tab = 0x0F, Q = 0x10, W = 0x11, E = 0x12, R = 0x13,
                  T = 0x14, I = 0x17, O = 0x18, P = 0x19, Enter = 0x1C, A = 0x1E, S = 0x1F,
                  D = 0x20, F = 0x21, G = 0x22, H = 0x23, K = 0x25, L = 0x26, Backslash = 0x2B,
                  X = 0x2D, C = 0x2E, V = 0x2F, B = 0x30, M = 0x32, Slash = 0x35, Space = 0x39,
                  F1 = 0x3B, F2 = 0x3C, F3 = 0x3D, F10 = 0x44, Home = 0x47, Up = 0x48, PgUp = 0x49,
                  Left = 0x4B, Right = 0x4D, End = 0x4F, Down = 0x50, PgDn = 0x51, Ins = 0x52,
                  Del = 0x53, EnterAlt = 0xE0;
}

// Blocks until a key press that is not skipped arrives; fills the event; returns 0.
int ReadKey(KeyEvent* key);
// Discards pending console input; returns 0.
int FlushKeys();

// Reads keys into the shared slot and posts keyReadyEvent; after Alt+O waits on shellDoneEvent.
void KeyboardProcessThread(void*);

// The consumer's side: release the screen mutex, reset and wait for the key-ready event, take the
// screen mutex again, and copy the shared key. Returns 0.
int WaitForKey(KeyEvent* key);
// Resets and waits for the key-ready event and copies the key, without touching the screen mutex
// (the help pages wait so). Returns 0.
int AwaitKeyEvent(KeyEvent* key);
// As WaitForKey, but also ends without a key: 0 with a key, 1 when WakeKeyWait was called (from
// any thread) or millis (kWaitForever: no limit) passed. A key pressed while the caller was busy
// since its last key is taken at once rather than lost.
int WaitForKeyOrWake(KeyEvent* key, int32_t millis);
void WakeKeyWait();
// A copy of the last key delivered (read as a unit).
KeyEvent LastKey();

// The terminal changed size. The keyboard thread wakes the waiting side; WaitForKey calls
// screenResized (with the screen mutex held) and goes on waiting for a real key. A waiter that
// does not use WaitForKey asks TakeResizeRequest after each wake-up.
extern void (*screenResized)();
bool TakeResizeRequest();
