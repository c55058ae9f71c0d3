// Threads, semaphores, processes, memory, tones. Every operation returns 0 or a system error
// code unless its comment says otherwise.
#pragma once
#include <cstddef>
#include <cstdint>

using EventHandle = struct EventObject*;
using MutexHandle = struct MutexObject*;

constexpr int32_t kWaitForever = -1;

// Apart from a time limit that runs out, the operations on an event or a mutex fail only for a
// handle that was never created (or a system out of resources): the five objects below exist
// from start-up on, so their callers leave those results unless a time limit is given.
int DosCreateEventSem(const char* name, EventHandle* handle);  // manual-reset, not posted
int ClearEvent(EventHandle handle);
int PostEvent(EventHandle handle);
// 0 when posted and also when the time limit passed; a code only when the wait itself failed.
int WaitEvent(EventHandle handle, int32_t millis);
// posted = 1 while the event is posted; never waits.
int QueryEvent(EventHandle handle, int* posted);
int DosCreateMutexSem(const char* name, MutexHandle* handle, int initiallyOwned);  // recursive
// 0 when taken; otherwise a code (1460, the time-out code).
int EnterMutex(MutexHandle handle, int32_t millis);
int LeaveMutex(MutexHandle handle);
// held = 1 when another thread holds the mutex; the caller never keeps it.
int ProbeMutex(MutexHandle handle, int* held);

// The stack every thread of the program is started with.
constexpr uint32_t kThreadStack = 32768;
// The handle of the new thread, or -1.
intptr_t StartThread(void (*entry)(void*), uint32_t stackSize, void* argument);
int SetOwnPriority(int change);
// The processors the program may run on at once: its affinity mask, within the CPU quota of its
// control group where one is set; at least 1. Taken once.
int ProcessorsAllowed();

struct StartRecord {
  const char* title;
  const char* program;      // program name
  const char* options;      // the user's own words, split at blanks, before the file argument
  const char* fileArg;      // an entry name handed over as one argument, never split; may be null
  const char* arguments;    // the user's own words after the file argument
  const char* environment;  // null: the program's own
  uint16_t inherit;
  uint16_t related;         // not 0: a synchronous start, waited for with WaitSessionEnd
  uint16_t programIsEntry;  // not 0: program is an entry of the current directory, not a PATH name
  const char* termQueue;
  uint16_t programType;
};
int DosStartSession(const StartRecord* record);
int WaitSessionEnd();  // always 0
// args: program name, its zero, then the arguments and their zero. Runs in the program's own
// console, waiting when wait is 0.
int DosExecPgm(const char* args, int wait, const char* title);
// With hold not 0, the console stays handed over from one program started in it to the next:
// the program's screen does not come back between them, and keys typed ahead for the second are
// not flushed. With 0 the console comes back if a program had it. Always 0.
int HoldConsoleForPrograms(int hold);
// Runs one command line through the command interpreter (COMSPEC, else the system's), waiting;
// its exit status, or -1 when no interpreter could be started.
int RunCommandLine(const char* commandLine);
// Starts an archive lister: program, the user's option words, then the archive's name as one
// argument, in a process group of its own, with standard output and errors in a new list file.
// The list file is created here, exclusively and private to its owner, at listPath or, when that
// name is taken, at a numbered form of it (NumberedName), written back into listPath; *created
// says whether a list file was made (only such a file is ever to be deleted). 0 with the lister
// running, 2 when the program cannot be found, its system code when it cannot be started otherwise,
// kNoListFile with the system code in *fileCode when the list file could not be made (nothing is
// started then), -1 when the command does not fit.
constexpr int kNoListFile = -3;
int StartLister(const char* program, const char* options, const char* archiveName, char* listPath,
                size_t listSize, bool* created, int* fileCode);
// Never waits: 1 while the started lister runs; 0 once it has ended, with its exit status in
// *status (-1 when there was none to read).
int PollLister(int* status);
// Stops the running lister with every process of its group and waits for it. Returns 0.
int StopLister();
// For the way out, on any thread: ends every child the program is waiting for (a running lister
// with its process group, whose list file is removed). Returns nothing.
void EndChildren();
int QueryProcessId(uint32_t* pid);           // always 0
int DosAllocMem(void** block, size_t size);  // always 0; the block is null when memory ran out
void* AllocBlock(size_t size);
void FreeBlock(void* block);
int PlayTone(int frequency, int millis);  // always 0
int WaitMs(uint32_t millis);              // always 0
uint32_t MillisecondClock();              // a steadily rising clock

// The five objects created at start-up, in this order.
extern EventHandle messageClearEvent;
extern EventHandle keyReadyEvent;
extern EventHandle shellDoneEvent;
extern MutexHandle fileMutex;
extern MutexHandle screenMutex;
