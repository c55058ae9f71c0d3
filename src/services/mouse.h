// The mouse as the screens take it: the key bar's words and a question's answers as the keys
// they name, and how far a wheel notch goes.
#pragma once
#include "layer/keyboard.h"

// The key a typed ASCII character gives on a US keyboard (letters as their small form).
KeyEvent KeyForChar(char c);
// A left press on a command word of the key bar's first row (its capital letter, or a lone "\"
// or "/") or on an "Fn=..." or "ESC=..." word of its second row: true with that key in key.
// menuEnd: the column where the first row's command words end (the option letters follow).
bool KeyBarKey(const KeyEvent& mouse, int menuEnd, KeyEvent* key);
// A left press on "[x]" in row row before column end (a question's answers): true with the key
// of that character in key.
bool BracketedAnswer(const KeyEvent& mouse, int row, int end, KeyEvent* key);
// Entries or lines a wheel notch moves: three, or page with Shift; negative upwards, 0 for an
// event that is no wheel notch.
int WheelSteps(const KeyEvent& mouse, int page);
