// The literal scan of the search: whole windows are scanned for one text, two of its bytes at
// a time in vector lanes, and the line ends passed are counted on the way.
#pragma once
#include <cstdint>

// The text scanned for: the whole text of a literal search, or the literal that every match of
// an expression holds (empty: none). With fold, lower-case ASCII letters of the file compare as
// upper case (the text is then given in upper case).
void PrepareLiteral(const char* text, bool fold);
uint64_t LiteralLength();
const char* LiteralText();
// The first match m in [from, end) with m + length <= end. With lines, the line ends in
// [from, m) (or [from, end) when there is none) are added to *lines; from must start a line then.
bool ScanFor(uint64_t from, uint64_t end, uint64_t* match, uint64_t* lines);
// The last match start in [begin, before) whose bytes all lie in the file.
bool LastLiteral(uint64_t begin, uint64_t before, uint64_t* at);
