// The console's wide key records as the device's input records.
#pragma once
#include <windows.h>

#include "layer/device.h"

struct WideKeyState {
  WCHAR pendingHigh = 0;  // the first half of a surrogate pair, waiting for its second
};

// Fills rec from one key record; false when the record gives no key yet (the first half of a
// character beyond the Basic Multilingual Plane, which comes in two records).
bool DecodeKeyRecord(WideKeyState* state, const KEY_EVENT_RECORD& key, InputRecord* rec);
