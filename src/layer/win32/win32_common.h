// Helpers shared by the Win32 back-end files: code-page conversion of names and the last error.
#pragma once
#include <windows.h>

#include <cstddef>
#include <cstdint>

constexpr size_t kWinPathSize = MAX_PATH + 8;

// The last-error value, never 0 after a call that reported failure.
int LastCode();
// A name of the program's (OEM code page) in the ANSI code page of the A functions; 0 or 206.
int AnsiName(const char* oem, char* out, size_t outSize);
// A name from the A functions in the OEM code page, cut to fit.
void OemName(const char* ansi, char* out, size_t outSize);
// Packs a UTC file time as the local date and time words of a find record.
void PackFileTime(const FILETIME& utc, uint16_t* date, uint16_t* time);
