// The prompt line: a question in the message box and a small line editor after it.
#pragma once
#include <atomic>
#include <cstdint>

// Earlier answers that Up and Down bring back into the field, the newest first.
struct PromptHistory {
  const char* const* texts;
  int count;
};

// 0 when answered (answer may be empty after Enter), 1 after Esc (answer empty). answer holds at
// least maximum + 1 bytes; it is UTF-8, and maximum counts its bytes. waitForEnter 0: the answer is
// complete once maximum bytes are typed.
int PromptInput(const char* question, char* answer, int row, int maximum, int waitForEnter,
                const PromptHistory* history = nullptr);

// Keys the prompt line has finished acting on, counted over the whole run: a thread that types
// into a prompt (a test) waits for it to move before it presses the next key, since a key pressed
// while the prompt is busy is lost.
extern std::atomic<uint32_t> promptKeysTaken;
