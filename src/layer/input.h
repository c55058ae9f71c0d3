// Standard input as a file to view: what a pipe brings is kept, as it arrives, in an unnamed file
// of the temporary directory, so that the view reads it at any offset while more comes; the
// system removes it when the program ends.
#pragma once
#include <cstddef>
#include <cstdint>

// True when standard input is a pipe, a socket or a file: there is something to page through.
bool StandardInputIsData();
// Starts taking standard input in, in the background, into a file under dir (the program's
// form). out gets a path in the program's form that DosOpen opens onto what has arrived so far;
// its size grows as more arrives. 0 or a system error code.
int StartInputStore(const char* dir, char* out, size_t outSize);
// True when out names the store of standard input.
bool IsInputStore(const char* path);
// Called on the reader's thread after each arrival and once at the end; null for none.
void SetInputArrival(void (*arrived)());
// False while more may come. Once true, code is 0 for the writer's end, else the code of the
// read or write that failed (what was kept before it stays viewable).
bool InputEnded(int* code = nullptr);
// Waits up to millis for the first bytes or the end; true when either came.
bool AwaitFirstInput(int32_t millis);
