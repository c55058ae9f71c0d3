// The console device seam under the screen and keyboard layers: the POSIX terminal, the Win32
// console and an in-memory device for tests each fill one of these.
#pragma once
#include <cstdint>
#include <string>

#include "layer/keyboard.h"
#include "layer/screen.h"

struct InputRecord {
  enum Kind : uint8_t { None, Key, Resize, Paste, Mouse } kind;
  bool down;
  uint8_t ch;              // character in CP437, 0 for none
  uint8_t scan;            // PC scan code
  uint16_t shift;          // 0x0004 Ctrl, 0x0008 Alt
  uint8_t paste = kTyped;  // for a Paste: kPasted, kPasteUnended or kPasteOverlong
  static constexpr uint8_t kTyped = 0, kPasted = 1, kPasteUnended = 2, kPasteOverlong = 3;
  char32_t uch = 0;  // the Unicode character of a typed character, 0 when not known
  // A Paste's whole text as it came (line ends and control bytes included); empty when its end
  // never came or it was longer than kPasteKept.
  std::string text{};
  // A Mouse record: a Mouse:: action and button at the cell row, col (from 0); shift as a key's.
  uint8_t mouse = 0;
  uint8_t button = 0;
  int16_t row = 0, col = 0;
};

// The most of one paste that is kept: a longer one fits no field and is refused whole.
constexpr size_t kPasteKept = size_t(1) << 20;

struct ConsoleDevice {
  int (*open)();      // take the console over; 0 or a code
  void (*close)();    // give it back for good
  void (*suspend)();  // hand the console to a child program (cooked mode, user's screen)
  void (*resume)();   // take it back; the whole screen must be sent again
  void (*querySize)(int* rows, int* cols);
  int (*setSize)(int rows, int cols);  // 0 when the device can show that many cells, else a code
  // A rectangle of cells from an image whose rows are stride cells apart. A double-width
  // character comes whole: the rectangle never starts at its second half or ends at its first.
  void (*writeRect)(int top, int left, int width, int height, const ScreenCell* cells, int stride);
  void (*placeCursor)(int row, int col);
  void (*showCursor)(int visible);
  void (*bell)();
  int (*readInput)(InputRecord* rec);  // blocks; 0 with a record, else a code
  void (*flushInput)();
  void (*invalidate)();  // forget what the device shows (resize, child program)
  // While suspended, after a synchronous child ended: ask for one key so that the child's output
  // can be read before the screen comes back. Null where the child had a window of its own.
  void (*awaitReturnKey)();
  // Between true and false the device keeps what it is given and then sends it in one go, so
  // that a frame reaches the console whole. Null where every write goes out at once anyway.
  void (*holdOutput)(bool hold) = nullptr;
  // Draw without colours from now on (reverse video where the colours set something apart), as
  // on a terminal that has none. Null where the device has no such picture.
  void (*monochrome)() = nullptr;
  // Mouse reporting on or off from now on (on by default where the console has it), kept across
  // suspend and resume; off on every way out whatever it was. Null where there is none.
  void (*mouseReporting)(bool on) = nullptr;
};

// Called on the keyboard thread (never in a signal handler) when the user's terminal asks the
// program to end (SIGTERM, SIGHUP, SIGINT from outside); the frame ends through its exit path.
extern void (*terminateRequest)(int signal);

// The device in use; the back-end sets its own unless a test installed another first.
extern const ConsoleDevice* consoleDevice;
const ConsoleDevice* PlatformConsoleDevice();
