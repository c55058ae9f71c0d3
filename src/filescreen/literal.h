// The literal scan of the search: whole windows are scanned for one text, two of its bytes at
// a time in vector lanes, and the line ends passed are counted on the way.
#pragma once
#include <atomic>
#include <cstdint>

// The text scanned for: the whole text of a literal search, or the literal that every match of
// an expression holds (empty: none). With fold, lower-case ASCII letters of the file compare as
// upper case (the text is then given in upper case); with fold and utf8, every character of the
// file that folds alike with one of the text (simple case folding) matches it, whatever its
// length, and a byte outside UTF-8 only itself.
void PrepareLiteral(const char* text, bool fold, bool utf8 = false);
// Of texts compared as they stand, the one whose scan should meet the fewest candidates.
const char* RarestLiteral(const char* const* texts, int count);
uint64_t LiteralLength();  // the longest match
// The length of the match that starts at `at` (one the scans below found).
uint64_t LiteralMatchLength(uint64_t at);
// The end of that match as a file offset. In the colour mode the scans match the text shown
// (SGR sequences left out, an overstruck character as the one shown), and the end is that of
// the last match they found.
uint64_t LiteralMatchEnd(uint64_t at);
const char* LiteralText();
// The first match m in [from, end) whose bytes all lie before end (in the colour mode, end a
// line end, the file's, or far past the matches wanted: a unit cut by it is read as bytes). With
// lines, the line ends in [from, m) (or [from, end) when there is none) are added to *lines; from
// must start a line then.
bool ScanFor(uint64_t from, uint64_t end, uint64_t* match, uint64_t* lines);
// The last match start in [begin, before) whose bytes all lie in the file.
bool LastLiteral(uint64_t begin, uint64_t before, uint64_t* at);

// The mapping of the file the last long scan left, if any, unmapped: before the file is closed.
void ReleaseSearchMapping();

// What the searches have looked at, for tests that bound it by the file's size: the bytes the
// literal scan passed over (blocks read ahead included) and the bytes an expression was run over.
struct SearchWork {
  std::atomic<uint64_t> scanned{0}, matched{0};
};
extern SearchWork searchWork;
