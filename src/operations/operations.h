// Entry operations of the Directory Screen. Each returns an OperationResult.
#pragma once
#include <cstdint>

#include "layer/files.h"

enum OperationResult : int { kDone = 0, kNotDone = 1, kStop = 2 };

enum BatchKind : int { kBatchAttributes = 1, kBatchCopy, kBatchDelete, kBatchMove, kBatchTouch };
int ProcessMarkedEntries(BatchKind kind);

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
