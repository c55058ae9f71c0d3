// The program frame: start-up, the target, the wildcard sequence, the main loop and the exit.
#pragma once

int CollectArguments(int argc, char** argv, int outputs, char** buffers, const int* sizes);
int ResolveTarget(const char* spec);         // 0 resolved, 1 wildcard without a list, 2 unresolved
int BuildWildcardList(const char* pattern);  // 0 list built, 1 no match or failure
void FreeWildcardList();
// The name of the index-th node of the match list (from 0), or null past its end.
const char* WildcardName(int index);
int ShowWildcardSequence();  // 0, or 1 for a failure that ends the program
[[noreturn]] void ExitProgram(int status);
int ProgramMain(int argc, char** argv);
