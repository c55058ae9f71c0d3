// The terminal's own capabilities from terminfo, kept apart because <term.h> defines macros
// (lines, columns, ...) that must not leak into other files.
#pragma once
#include <string>

struct TermCaps;

// Whether the locale the environment names for characters (LC_ALL, else LC_CTYPE, else LANG, as
// setlocale takes them) has UTF-8 for its character set.
bool LocaleNamesUtf8(const char* lcAll, const char* lcCtype, const char* lang);
// Loads the entry for $TERM; for a name of the xterm kind that has none (xterm-kitty, ...),
// xterm's. False when there is nothing to go by.
bool TermInfoLoad(int fd);
// A string capability ("kf1", "smacs", ...), or null when the entry has none.
const char* TermInfoString(const char* name);
// Fills caps (all but utf8) from the loaded entry, or with xterm's own sequences for a name of
// the xterm kind without an entry. False when the terminal cannot position the cursor.
bool TermInfoCaps(TermCaps* caps);
// The cursor address capability expanded for row and col (from 0), without its padding.
void TermInfoCursor(const char* cup, int row, int col, std::string* out);
// Any parameterized capability (csr, indn, ech, ...) expanded for up to two numbers.
void TermInfoParams(const char* capability, int a, int b, std::string* out);
