// The failure report: the table's texts, and the number form for codes without one.
#include <gtest/gtest.h>

#include <cstring>

#include "layer/errors.h"

namespace {
struct TextCase {
  int code;
  const char* text;
};

TEST(W32Errors, TableTexts) {
  const TextCase cases[] = {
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
      {123, "invalid name"},  // a name that the calls cannot name
      {206, "name too long"},
      {251, "file/dir is in use by another process"},
      {267, "directory error"},
  };
  for (const TextCase& c : cases) {
    SCOPED_TRACE(c.code);
    ASSERT_NE(ErrorText(c.code), nullptr);
    EXPECT_STREQ(ErrorText(c.code), c.text);
    // The buffer already holds the start of the sentence, and mode 2 appends to it. For a code in
    // the table only the text is added, so 5 gives "Unable copy A to B, access denied" and the
    // call's name does not appear.
    char message[kMessageSize] = "Unable copy A to B, ";
    ReportFailure(c.code, message, "DosCopy", 2);
    EXPECT_EQ(std::string(message), std::string("Unable copy A to B, ") + c.text);
  }
  // A code without a text gives null, which is what selects the number form: 80 comes out below as
  // "DosCopy error, rc=80".
  EXPECT_EQ(ErrorText(18), nullptr);
  EXPECT_EQ(ErrorText(80), nullptr);
}

TEST(W32Errors, NumberFormAndModes) {
  char message[kMessageSize] = "Unable copy REPORT.TXT to D:\\BACKUP, ";
  ReportFailure(80, message, "DosCopy", 2);
  EXPECT_STREQ(message, "Unable copy REPORT.TXT to D:\\BACKUP, DosCopy error, rc=80");
  // With a null call name only " rc=64" is appended, so the message has to bring the word "error"
  // itself.
  char find[kMessageSize] = "DosFindNext error";
  ReportFailure(64, find, nullptr, 2);
  EXPECT_STREQ(find, "DosFindNext error rc=64");
  // Mode 1 drops what the buffer held, and a negative code keeps its sign.
  char replaced[kMessageSize] = "lost";
  ReportFailure(-5, replaced, "DosCreateEventSem", 1);
  EXPECT_STREQ(replaced, "DosCreateEventSem error, rc=-5");
  char full[kMessageSize];
  // Filled to the last byte before the zero, the buffer leaves no room for the appended text.
  memset(full, 'x', sizeof full - 1);
  full[sizeof full - 1] = 0;
  ReportFailure(2, full, nullptr, 2);
  EXPECT_EQ(strlen(full), kMessageSize - 1);  // cut, never overflowed
}
}  // namespace
