// The search's regular expressions: compiled once for each search, matched on the bytes of one
// line. Built over RE2 where the build has it; otherwise every expression is refused.
#pragma once
#include <cstddef>
#include <cstdint>

struct Regex;

// False in a build without a regular-expression engine.
bool RegexAvailable();
// The compiled expression, or null with the reason (the engine's own text) in error. Bytes are
// matched as bytes (Latin-1 letters folding), or with utf8 the text is UTF-8 and every letter
// folds; without caseSensitive letters match either case.
Regex* CompileRegex(const char* pattern, bool caseSensitive, char* error, size_t errorSize,
                    bool utf8 = false);
void FreeRegex(Regex* re);
// The leftmost match that lies in text[from, to); the rest of text[0, length) is context, so ^, $
// and \b see a line's true start and end. True with the match in [*start, *end).
bool RegexFind(const Regex* re, const uint8_t* text, size_t length, size_t from, size_t to,
               size_t* start, size_t* end);
// A text of ASCII that every match holds, in upper case, to be looked for without regard to
// case (with utf8, of every letter that folds alike with an ASCII one); empty when the
// expression has none (every line is then a candidate).
const char* RegexLiteral(const Regex* re);
// Texts of ASCII that every match holds byte for byte, as the expression spells them: only of a
// case-sensitive expression, and none where its reading is in doubt. Up to `most` of them in
// texts; returns how many.
int RegexExactTexts(const Regex* re, const char** texts, int most);
