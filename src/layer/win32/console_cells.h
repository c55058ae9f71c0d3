// The screen image's cells as the console's CHAR_INFO cells.
#pragma once
#include <windows.h>

#include "layer/screen.h"

// What the console in use does with a cell pair, as found when the device opens.
struct ConsoleCellForm {
  // Wine's console drawn onto a Unix terminal: each cell's character is sent there alone and
  // counted as one column, whatever its width.
  bool cellByCell = false;
  // A character beyond the Basic Multilingual Plane is kept as its surrogate pair, the first
  // half in the leading cell and the second in the trailing one.
  bool surrogatePairs = false;
};

// One row of width cells into out (width entries). A double-width cluster whose lead or tail
// lies outside the row is a blank there.
void ConsoleCellsOf(const ScreenCell* cells, int width, const ConsoleCellForm& form,
                    CHAR_INFO* out);

// Whether the screen buffer keeps a surrogate pair written as a double-width pair: the pair is
// written at its top left corner and read back. The buffer should not be showing yet; the cells
// are blank again afterwards.
bool KeepsSurrogatePairs(HANDLE buffer);
