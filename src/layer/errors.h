// Error reporting: the error-text table and ReportFailure.
#pragma once
#include <cstddef>

constexpr size_t kMessageSize = 208;  // the size of pendingMessage

// The table's text for a code, or null.
const char* ErrorText(int code);
// Mode with the 2 bit appends the code's text to message, otherwise replaces it. The message
// buffer is kMessageSize bytes; the text is cut to fit.
void ReportFailure(int code, char* message, const char* operation, int mode);
