// Small platform facts that the program frame needs.
#pragma once
#include <cstddef>

// The character that starts an option: "-" on POSIX, "/" on Win32.
char SwitchCharacter();
// Writes a text of the program's own (CP437) to standard output, converted for the platform.
void WriteStandardOutput(const char* text);
// The command line that clears the user's screen and prints the hint before a command shell.
const char* ShellHintCommand();
// Why the console could not be taken over, for the message at exit; empty when nothing more is
// known.
const char* ConsoleRefusal();
// A command-line argument in the program's own form, as the names of a listing are (so every name
// the listing shows can be given); 0, or 206 when it does not fit out. Three bytes for each byte
// of the argument, and one, always do.
int ArgumentText(const char* argument, char* out, size_t outSize);
// Whether texts of the user's locale are UTF-8 (the File Screen's text mode starts from it).
bool LocaleTextIsUtf8();
