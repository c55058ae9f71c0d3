/*
 * Turns a result code into message text: ReportFailure takes the table's wording through ErrorText
 * and, where there is none, builds a text around the number.
 */
#include "layer/errors.h"

#include <cstdio>

#include "layer/files.h"
#include "layer/text.h"

namespace {
struct ErrorRow {
  int code;
  const char* text;
};

const ErrorRow kErrorTexts[] = {
    {2, "file/dir not found"},
    {3, "directory not found"},
    {4, "too many open files"},
    {5, "access denied"},
    {8, "not enough memory"},
    {15, "drive not found"},
    {16, "directory is current in another session"},
    {17, "not same device"},
    {32, "sharing violation"},
    {87, "invalid parameter"},
    {99, "device in use"},
    {110, "open failed"},
    {111, "buffer overflow"},
    {112, "disk full"},
    {123, "invalid name"},
    {206, "name too long"},
    {251, "file/dir is in use by another process"},
    {267, "directory error"},
    {kPipeNotFile, "a pipe, not a regular file"},
    {kSocketNotFile, "a socket, not a regular file"},
    {kDeviceNotFile, "a device, not a regular file"},
};
}  // namespace

// A null result covers 0 and every unlisted code, such as 13; ReportFailure relies on it to choose
// the numeric form.
const char* ErrorText(int code) {
  for (const ErrorRow& row : kErrorTexts)
    if (row.code == code) return row.text;
  return nullptr;
}

void ReportFailure(int code, char* message, const char* operation, int mode) {
  char text[96];
  if (const char* known = ErrorText(code)) {
    CopyText(text, known);
  } else {
    // Leaves an empty string for AppendFormat when operation is null; code 13 then gives " rc=13",
    // and with operation "Copy" it gives "Copy error, rc=13".
    text[0] = 0;
    if (operation) FormatText(text, sizeof text, "%s error,", operation);
    AppendFormat(text, sizeof text, " rc=%li", long(code));
  }
  // Appending needs message to hold a terminated string already.
  if (mode & 2)
    AppendText(message, kMessageSize, text);
  else
    CopyText(message, kMessageSize, text);
}
