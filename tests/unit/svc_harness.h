// Shared set-up for tests of screen code: the memory console device, the five synchronisation
// objects, KeyboardProcessThread and ClearMessageThread, and a prompt run on its own thread that
// the test types into.
#pragma once
#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

#include "layer/device.h"
#include "services/prompt.h"

// Once per process: creates the events and mutexes and starts the two service threads. Every
// call: installs a fresh memory device of rows x cols, sets the geometry, the default colours and
// ModeFlags to Beep only, messageMillis to 3000, and puts the redraw beneath the message box back
// to the stand-in (each redraw counted in SvcRedraws, drawn as '.' cells in textColor).
void SvcStartServices(int rows = 25, int cols = 80);
extern std::atomic<int> svcRedraws;
// Pastes refused by the keyboard layer (where no text is taken, or whose end never came),
// counted before the invalid-key beep that follows each: the bell rings at most once in 50 ms.
extern std::atomic<int> svcRefusedKeys;

// Queues a paste as the terminal's decoder gives it: one record with the whole text.
void PushPaste(const std::string& text, uint8_t how = InputRecord::kPasted);

// The calling thread holds the screen mutex while it lives, as the main thread does while it
// draws.
struct ScreenHold {
  ScreenHold();
  ~ScreenHold();
  ScreenHold(const ScreenHold&) = delete;
  ScreenHold& operator=(const ScreenHold&) = delete;
};

// Waits for a condition with a deadline (re-checked on every device change and every 10 ms).
bool WaitFor(bool (*condition)(void*), void* data, int timeoutMs);
template <typename Fn>
bool Eventually(Fn fn, int timeoutMs = 3000) {
  return WaitFor([](void* f) { return (*static_cast<Fn*>(f))(); }, &fn, timeoutMs);
}

// Waits until no held message is shown and whoever cleared it has finished drawing.
bool AwaitMessageCleared(int timeoutMs = 3000);

// PromptInput on a thread of its own that holds the screen mutex as the main thread would.
struct PromptRun {
  std::thread thread;
  std::atomic<bool> done{false};
  int result = -1;
  char answer[256] = {};
  // Starts the prompt and returns once it waits for the first key.
  void Start(const char* question, int maximum, int waitForEnter,
             const PromptHistory* history = nullptr);
  // Presses a key and returns once the prompt has acted on it and waits for the next one (or
  // has finished).
  void Press(uint8_t ch, uint8_t scan, uint16_t shift = 0);
  void Type(const char* text);  // each character as a key
  // A key of a character beyond ASCII, as the terminal's decoder gives it.
  void PressChar(char32_t uch);
  // Queues a paste and returns once the prompt has taken it.
  void PasteKeys(const std::string& text);
  // Waits for the prompt to finish; false after the deadline.
  bool Finish(int timeoutMs = 3000);
  ~PromptRun();
};

// The layer rings the bell at most once in 50 ms, so that the two tones of one beep sound as
// one; a test that counts bells lets that much time pass after the last bell it saw.
void SpaceBells();
