// The prompt line: a question in the message box and a small line editor after it.
#pragma once

// 0 when answered (answer may be empty after Enter), 1 after Esc (answer empty). answer holds at
// least maximum + 1 bytes. waitForEnter 0: the answer is complete once maximum characters are typed.
int PromptInput(const char* question, char* answer, int row, int maximum, int waitForEnter);
