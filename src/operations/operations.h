// Entry operations of the Directory Screen. Each returns an OperationResult; ListArchive also
// kEndsProgram when the File Screen of the list failed.
#pragma once
#include <cstddef>
#include <cstdint>

#include "dirscreen/dirscreen.h"
#include "layer/files.h"

enum OperationResult : int { kDone = 0, kNotDone = 1, kStop = 2 };

enum BatchKind : int { kBatchAttributes = 1, kBatchCopy, kBatchDelete, kBatchMove, kBatchTouch };
int ProcessMarkedEntries(BatchKind kind);
// What the Directory Screen's keys run, each batch form for the marked entries when there are any.
extern const EntryOperations kEntryOperations;

// Batch forms take the entry's name; a null name is the interactive form for the current entry.
int TouchEntry(const char* name, const char* answer, const DateTime* now, uint32_t attributes);
int ChangeAttributes(const char* name, const char* answer, uint32_t attributes);
int CopyEntry(const char* name, const char* target, uint32_t attributes);
int DeleteEntry(const char* name, uint32_t attributes);
int MoveEntry(const char* name, const char* target);
int MakeDirectory();
int RenameEntry();
int EditEntry();
int ExecuteEntry();
int ListArchive();

// Helpers shared by the operations.
// The short display form of a name (at most 19 characters) into an 80-byte buffer.
void ShortName(const char* name, char* shortForm);
// ".." and drive entries are refused by most operations.
bool IsRefusedEntry(const char* name);
// Shows pendingMessage centred and empties it: held without a pause in the interactive form,
// 1.5 s and not held in a batch.
void ShowFailure(bool interactive);
// A single-key question; the key typed, or 0 after Enter alone or Esc (escaped tells which).
char AskKey(const char* question, bool* escaped = nullptr);
// The text typed at a question of up to maximum characters ended by Enter; false after Esc.
bool AskLine(const char* question, char* answer, int maximum);
// AskLine for a path: the answer as the user means it ("~/x" is in $HOME); false after Esc, or
// with the failure shown when the meant path does not fit.
bool AskPath(const char* question, char* answer, int maximum);

// Touch: applies an answer of two-character groups (yymmddhhmm or a leading part of it) to a
// packed last-write date and time. 0 done, 1 odd length, 2 a value out of range.
int ApplyTouchAnswer(const char* answer, uint16_t* date, uint16_t* time);
// Attributes: reads up to four letters into the masks to set and to clear; false at any other
// character.
bool ParseAttributeLetters(const char* answer, bool directory, uint32_t* setMask,
                           uint32_t* clearMask);
// Move and make directory: drive and directory completion of a typed target into out (kPathSize
// bytes).
void CompleteTarget(const char* typed, char* out);
// Execute: whether the upper-case extension names a script that runs through shellName, and the
// options that come before the script's name.
bool IsShellScript(const char* extUpper, const char** shellOptions);
// The walk under DeleteEntry: empties a directory, never entering a symbolic link. With a view,
// counts each file deleted and stops between entries when asked to: true when it was stopped.
struct WorkView;
bool DeleteTree(const char* name, WorkView* view = nullptr);

// Long work shown on the message line (copy, move, tree delete, a batch of them).
struct WorkView {
  WorkHooks hooks;        // first: the layer's calls hand back the hooks, which lead here
  const char* verb;       // "Copy": the summaries' first word
  const char* word;       // "copy": the failure sentence's
  const char* operation;  // the layer operation named in failure texts
  const char* doneWord;   // "copied": the report's
  const char* text;       // the operation's own text, shown until the progress line is
  uint32_t started, workStart, lastDraw, lastKeys;
  bool counted;              // the count walk is over (the rate counts from then)
  bool stopped;              // Esc or Ctrl+C came
  bool drawn;                // the progress line has replaced the operation's own text
  bool replaceAll, keepAll;  // the answers a and N to the question before replacing
  // Files and bytes of the totals that a batch counted as done for its entries that ended short
  // of them (a kept or failed file): the bar moves on, the reports leave them out.
  uint64_t filesPassed, bytesPassed;
  char shown[160];
};
// Starts the clock: the operation's own text stays for the first half second.
void BeginWork(WorkView* view, const char* verb, const char* word, const char* operation,
               const char* doneWord);
// The view of the batch of marked entries that runs, or null: its entries share one line.
WorkView* BatchWork();
void SetBatchWork(WorkView* view);
// "Copy stopped: 1,204 of 3,000 files (2.1 GB of 5.6 GB) copied" with done as the last words.
void StopSummary(const WorkView* view, const char* done, char* out, size_t size);
// The report of a tree that skipped or failed entries (false when none did).
bool WorkReport(const WorkView* view, char* out, size_t size);
// The question before replacing: "Replace X (12,345 bytes, 1-04-27 1:28a) with the copy
// (...)? ([y]/[n]/[a]ll/[N]one)" in one row where the screen has room for it, else split
// after the existing file's facts into a caption and the question. caption may come back empty.
void ReplaceQuestion(const char* name, const PathInfo* existing, const PathInfo* copy,
                     char* caption, char* question, size_t size);
// 1,234,567 and 2.1 GB forms.
void FormatCount(uint64_t value, char* out, size_t size);
void FormatBytes(uint64_t value, char* out, size_t size);
