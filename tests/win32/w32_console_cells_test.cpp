// The screen image's cells as the console's cells, for each answer of the console at start-up.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "layer/screen.h"
#include "layer/win32/console_cells.h"

namespace {
constexpr WORD kLead = COMMON_LVB_LEADING_BYTE, kTrail = COMMON_LVB_TRAILING_BYTE;

struct Out {
  WCHAR ch;
  WORD attr;
};

std::string Show(const std::vector<Out>& cells) {
  std::string text;
  char one[24];
  for (const Out& c : cells) {
    snprintf(one, sizeof one, "%04X/%03X ", unsigned(c.ch), unsigned(c.attr));
    text += one;
  }
  return text;
}

// A row holding a letter, an emoji, a CJK character, an emoji with a skin tone (a cluster of
// two characters), a mathematical letter beyond the plane that takes one column, and an emoji
// cut by the row's end.
TEST(W32ConsoleCells, RowForEachAnswerOfTheConsole) {
  const char32_t thumb[] = {0x1F44D, 0x1F3FD};
  const char32_t toned = ClusterChar(thumb, 2);
  const std::vector<ScreenCell> row = {
      {U'A', 0x07, 0},           {0x1F600, 0x1E, kWideLead}, {0, 0x1E, kWideTail},
      {0x65E5, 0x07, kWideLead}, {0, 0x07, kWideTail},       {toned, 0x07, kWideLead},
      {0, 0x07, kWideTail},      {0x1D400, 0x07, 0},         {0x1F600, 0x07, kWideLead},
  };
  struct Case {
    const char* what;
    ConsoleCellForm form;
    std::vector<Out> cells;
  } cases[] = {
      {"pairs kept: each half in its cell",
       {false, true},
       {{L'A', 0x07},
        {0xD83D, 0x1E | kLead},
        {0xDE00, 0x1E | kTrail},
        {0x65E5, 0x07 | kLead},
        {0x65E5, 0x07 | kTrail},
        {0xD83D, 0x07 | kLead},
        {0xDC4D, 0x07 | kTrail},
        {0xFFFD, 0x07},
        {L' ', 0x07}}},
      {"pairs not kept: U+FFFD over both cells",
       {false, false},
       {{L'A', 0x07},
        {0xFFFD, 0x1E | kLead},
        {0xFFFD, 0x1E | kTrail},
        {0x65E5, 0x07 | kLead},
        {0x65E5, 0x07 | kTrail},
        {0xFFFD, 0x07 | kLead},
        {0xFFFD, 0x07 | kTrail},
        {0xFFFD, 0x07},
        {L' ', 0x07}}},
      // Each cell's character reaches the terminal alone: a half would be U+FFFD twice.
      {"drawn cell by cell, pairs kept or not",
       {true, true},
       {{L'A', 0x07},
        {0xFFFD, 0x1E | kLead},
        {L' ', 0x1E | kTrail},
        {0x65E5, 0x07 | kLead},
        {0x7F, 0x07 | kTrail},
        {0xFFFD, 0x07 | kLead},
        {L' ', 0x07 | kTrail},
        {0xFFFD, 0x07},
        {L' ', 0x07}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<CHAR_INFO> out(row.size());
    ConsoleCellsOf(row.data(), int(row.size()), c.form, out.data());
    std::vector<Out> got;
    for (const CHAR_INFO& info : out) got.push_back({info.Char.UnicodeChar, info.Attributes});
    EXPECT_EQ(Show(got), Show(c.cells));
  }
  // A part of the row that starts at an emoji's second cell has no lead for it: a blank, in any
  // form.
  for (bool pairs : {false, true}) {
    CHAR_INFO out[3];
    ConsoleCellsOf(row.data() + 2, 3, ConsoleCellForm{false, pairs}, out);
    std::vector<Out> got;
    for (const CHAR_INFO& info : out) got.push_back({info.Char.UnicodeChar, info.Attributes});
    EXPECT_EQ(Show(got), Show({{L' ', 0x1E}, {0x65E5, 0x07 | kLead}, {0x65E5, 0x07 | kTrail}}));
  }
}

// Without a console buffer to keep them, no pairs. (What Wine's console keeps is asked in the
// smoke test: the test process has no console to make a buffer in.)
TEST(W32ConsoleCells, NoConsoleBufferKeepsNoPairs) {
  HANDLE file =
      CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  EXPECT_FALSE(KeepsSurrogatePairs(file));
  CloseHandle(file);
}
}  // namespace
