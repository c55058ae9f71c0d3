// The pure parts of the entry operations: touch answers, attribute letters, script extensions.
#include <gtest/gtest.h>

#include <cstring>

#include "operations/operations.h"

namespace {
// Checks the parsers behind the entry operations on plain strings, with no disk or screen. Tables
// pair each typed answer with the result and outputs it must give, and PackDate and PackTime build
// the expected 16-bit words so that cases read as ordinary dates. Outputs are compared in full
// only for accepted answers; a refused touch answer must leave its date and time as they were.
uint16_t PackDate(int year, int month, int day) {
  return uint16_t(((year - 1980) << 9) | (month << 5) | day);
}
// Seconds are stored halved to fit five bits: 30 is kept as 15, and an odd second is rounded down.
uint16_t PackTime(int hour, int minute, int seconds) {
  return uint16_t((hour << 11) | (minute << 5) | (seconds / 2));
}

// Result 0 is an accepted answer, 1 one of odd length, and 2 one with a field out of range.
struct TouchCase {
  const char* answer;
  int result;
  uint16_t date, time;  // expected when result is 0
};

// Answers are read in pairs as year, month, day, hour and minute, and pairs not typed keep the
// entry's values. Seconds are the exception: "98123123" keeps 20:30 after the hour, but typing the
// minute as well resets them to 0.
TEST(OpsTouchAnswer, EveryLengthReplacesItsLeadingFields) {
  // The entry was last written on 12 March 1997 at 10:20:30.
  const uint16_t date0 = PackDate(1997, 3, 12), time0 = PackTime(10, 20, 30);
  const TouchCase cases[] = {
      {"", 0, date0, time0},
      {"98", 0, PackDate(1998, 3, 12), time0},
      {"9806", 0, PackDate(1998, 6, 12), time0},
      {"981231", 0, PackDate(1998, 12, 31), time0},
      {"98123123", 0, PackDate(1998, 12, 31), PackTime(23, 20, 30)},
      {"9812312359", 0, PackDate(1998, 12, 31), PackTime(23, 59, 0)},
      {"9806011415", 0, PackDate(1998, 6, 1), PackTime(14, 15, 0)},
      // 00-79 are 2000-2079; 80-99 1980-1999.
      {"00", 0, PackDate(2000, 3, 12), time0},
      {"24", 0, PackDate(2024, 3, 12), time0},
      {"79", 0, PackDate(2079, 3, 12), time0},
      {"80", 0, PackDate(1980, 3, 12), time0},
      {"99", 0, PackDate(1999, 3, 12), time0},
      // A group stops at its first non-digit; no digit gives 0.
      {"9x06", 0, PackDate(2009, 6, 12), time0},
      // Odd lengths.
      {"9", 1, 0, 0},
      {"981", 1, 0, 0},
      {"981231235", 1, 0, 0},
      // Out of range: refused, not cut to the field's bits.
      {"9813", 2, 0, 0},
      {"9800", 2, 0, 0},
      {"980431", 2, 0, 0},
      {"970229", 2, 0, 0},
      {"98123124", 2, 0, 0},
      {"9812312360", 2, 0, 0},
      {"x", 1, 0, 0},
  };
  for (const TouchCase& c : cases) {
    // Fresh copies for each case, so that a refusal can be seen to have changed neither.
    uint16_t date = date0, time = time0;
    EXPECT_EQ(ApplyTouchAnswer(c.answer, &date, &time), c.result) << c.answer;
    if (c.result == 0) {
      EXPECT_EQ(date, c.date) << c.answer;
      EXPECT_EQ(time, c.time) << c.answer;
    } else {
      EXPECT_EQ(date, date0) << c.answer << " changed the date";
      EXPECT_EQ(time, time0) << c.answer << " changed the time";
    }
  }
  // 29 February is kept in a leap year.
  uint16_t date = PackDate(2000, 1, 1), time = 0;
  // 96 is read as 1996, a leap year; the same day in 1997 is refused with 2 in the table above.
  EXPECT_EQ(ApplyTouchAnswer("960229", &date, &time), 0);
  EXPECT_EQ(date, PackDate(1996, 2, 29));
}

struct AttributeCase {
  const char* answer;
  bool directory;
  bool valid;
  uint32_t set, clear;
};

// A capital letter sets its attribute and a small one clears it. For a directory the letters A, R
// and S are accepted but add no bits, so "ARS" is valid with both masks 0.
TEST(OpsAttributeLetters, BothCasesAndDirectories) {
  const AttributeCase cases[] = {
      {"rH", false, true, kAttrHidden, kAttrReadOnly},
      {"aA", false, true, kAttrArchive, kAttrArchive},  // both: the clear comes last
      {"ARSH", false, true, kAttrArchive | kAttrReadOnly | kAttrSystem | kAttrHidden, 0},
      {"arsh", false, true, 0, kAttrArchive | kAttrReadOnly | kAttrSystem | kAttrHidden},
      {"ARS", true, true, 0, 0},  // a directory keeps all but hidden
      {"hR", true, true, 0, kAttrHidden},
      {"X", false, false, 0, 0},
      {"Hx", false, false, 0, 0},
      {" ", false, false, 0, 0},
      {"", false, true, 0, 0},
  };
  for (const AttributeCase& c : cases) {
    // Starting from 99 shows that a valid answer writes both masks itself, even the empty one,
    // which must give 0.
    uint32_t set = 99, clear = 99;
    EXPECT_EQ(ParseAttributeLetters(c.answer, c.directory, &set, &clear), c.valid) << c.answer;
    if (c.valid) {
      EXPECT_EQ(set, c.set) << c.answer;
      EXPECT_EQ(clear, c.clear) << c.answer;
    }
  }
}

TEST(OpsShellScript, ShellScriptsArePosixDotSh) {
  // Starts non-null, so the null check below proves that the call set it.
  const char* options = "x";
  EXPECT_TRUE(IsShellScript(".SH", &options));
  EXPECT_EQ(options, nullptr);
  EXPECT_FALSE(IsShellScript(".BAT", &options));
  EXPECT_FALSE(IsShellScript(".CMD", &options));
  EXPECT_FALSE(IsShellScript("", &options));
  EXPECT_FALSE(IsShellScript(".SHX", &options));
}

TEST(OpsNames, RefusedEntriesAndShortNames) {
  EXPECT_TRUE(IsRefusedEntry(".."));
  EXPECT_TRUE(IsRefusedEntry("C:"));
  EXPECT_FALSE(IsRefusedEntry("..."));
  EXPECT_FALSE(IsRefusedEntry(".profile"));
  char shortForm[80];
  ShortName("abcdefghijklmnopqrstuvwxyz.txt", shortForm);
  // The 30-character name keeps its last 16 characters behind three dots, 19 in all, so the
  // extension stays visible; the 18-character one below is left whole.
  EXPECT_STREQ(shortForm, "...opqrstuvwxyz.txt");
  ShortName("eighteen_chars.txt", shortForm);
  EXPECT_STREQ(shortForm, "eighteen_chars.txt");
}
}  // namespace
