#include "layer/win32/win32_common.h"

#include <cstring>

int LastCode() {
  DWORD code = GetLastError();
  return code ? int(code) : 87;
}

// Without the conversion a name that the listing showed in the OEM page could not be found again.
int AnsiName(const char* oem, char* out, size_t outSize) {
  size_t length = strlen(oem);
  if (length + 1 > outSize) return 206;
  memcpy(out, oem, length + 1);
  if (length) OemToCharBuffA(out, out, DWORD(length));
  return 0;
}

void OemName(const char* ansi, char* out, size_t outSize) {
  if (!outSize) return;
  size_t length = strlen(ansi);
  if (length + 1 > outSize) length = outSize - 1;
  memcpy(out, ansi, length);
  out[length] = 0;
  if (length) CharToOemBuffA(out, out, DWORD(length));
}

void PackFileTime(const FILETIME& utc, uint16_t* date, uint16_t* time) {
  FILETIME local;
  WORD d = 0, t = 0;
  if (FileTimeToLocalFileTime(&utc, &local) && FileTimeToDosDateTime(&local, &d, &t)) {
    *date = d;
    *time = t;
  } else {
    *date = (1 << 5) | 1;  // 1 January 1980, the earliest packed date
    *time = 0;
  }
}
