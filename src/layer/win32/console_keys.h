// The console's wide key records as the device's input records.
#pragma once
#include <windows.h>

#include "layer/device.h"

struct WideKeyState {
  WCHAR pendingHigh = 0;  // the first half of a surrogate pair, waiting for its second
  DWORD buttons = 0;      // the mouse buttons held as the last mouse record gave them
};

// Fills rec from one key record; false when the record gives no key yet (the first half of a
// character beyond the Basic Multilingual Plane, which comes in two records).
bool DecodeKeyRecord(WideKeyState* state, const KEY_EVENT_RECORD& key, InputRecord* rec);

// Fills rec from one mouse record: a press, release, drag (a move with a button held) or wheel
// notch; false for a move without a button, which nothing takes.
bool DecodeMouseRecord(WideKeyState* state, const MOUSE_EVENT_RECORD& mouse, InputRecord* rec);
