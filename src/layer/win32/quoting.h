// Building command lines for CreateProcessA. Each Append returns false, leaving the line cut
// short, when the result would not fit; the caller then refuses to start anything.
#pragma once
#include <cstddef>

// One argument that the child's CommandLineToArgvW (or the C runtime) gives back exactly.
bool AppendArgument(char* line, size_t size, const char* argument);
// One argument for a line that cmd.exe reads: quoted, so & | < > ^ ( ) and blanks are plain
// characters, and each % broken so that no %NAME% is expanded.
bool AppendCmdArgument(char* line, size_t size, const char* argument);
// The user's own words, as they were typed, after one blank; nothing for an empty text.
bool AppendWords(char* line, size_t size, const char* words);
// Whether the program is the command interpreter (cmd.exe, COMMAND.COM or COMSPEC's program).
bool IsCommandInterpreter(const char* program);

struct StartRecord;
// The command line of DosStartSession for the record; 0, or 206 when it does not fit.
int BuildSessionLine(const StartRecord* record, char* line, size_t size);
