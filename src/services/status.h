// Status texts and helpers shared by both screens.
#pragma once
#include <cstddef>
#include <cstdint>

// Key bar texts of each state, filled out with blanks to screenCols; the screens fill them.
// The key bar lines are laid out for 80 columns; a wider row is filled out with blanks.
constexpr int kKeyLineCols = 80;
extern char dirMenuLine[81], dirKeyLine[81];
extern char locateMenuLine[81], locateKeyLine[81];
extern char fileMenuLine[81], fileKeyLine[81];

void SpaceText(char* text);  // at least 80 bytes
// The space text of a drive with the given byte counts (SpaceText's form).
void FormatSpaceText(char* text, const char* drive, uint64_t total, uint64_t free);
int QueryDiskBytes(const char* drive, uint64_t* total, uint64_t* free);  // 0, or 1 (both 0)
// The most a 64-bit value takes: 20 digits, 6 separators and the terminating zero.
constexpr int kThousandsSize = 27;
void FormatThousands(char* text, uint64_t value);  // text holds kThousandsSize bytes
int IsNotFat(const char* drive, int answerOnFailure);
void PadRight(char* text, int width, char fill);
// Appends a field of a status line: the text, then blanks up to width cells, or one blank after a
// text that long already, so that a wide number never runs into the field after it (which moves
// right instead). size is text's buffer.
void AppendField(char* text, size_t size, const char* field, size_t width);
void PadLeft(char* text, int width, char fill);  // the buffer holds width + 2 bytes
void CenterText(char* text, int width, char fill);
void StampOptionLetters();
void DrawKeyBarRow(int row);
