// The terminal's own capabilities from terminfo, kept apart because <term.h> defines macros
// (lines, columns, ...) that must not leak into other files.
#pragma once

// Loads the entry for $TERM, else xterm's; false when neither is there.
bool TermInfoLoad(int fd);
// A string capability ("kf1", "smacs", ...), or null when the entry has none.
const char* TermInfoString(const char* name);
