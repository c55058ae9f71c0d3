// The archiver table: archive extension to lister program and its list options.
#pragma once

struct ArchiverRow {
  char extension[20];
  char program[256];
  char listOptions[32];
  ArchiverRow* prev;
  ArchiverRow* next;
};
extern ArchiverRow* archiverHead;
extern ArchiverRow* archiverTail;

int AddArchiver(const char* extension, const char* program, const char* listOptions);
const ArchiverRow* FindArchiver(const char* extension);  // null when there is none
void FreeArchivers();
