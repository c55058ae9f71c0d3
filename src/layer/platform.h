// Small platform facts that the program frame needs.
#pragma once

// The character that starts an option: "-" on POSIX, "/" on Win32.
char SwitchCharacter();
// Writes a text of the program's own (CP437) to standard output, converted for the platform.
void WriteStandardOutput(const char* text);
// The command line that clears the user's screen and prints the hint before a command shell.
const char* ShellHintCommand();
// Why the console could not be taken over, for the message at exit; empty when nothing more is
// known.
const char* ConsoleRefusal();
