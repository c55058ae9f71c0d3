// Start-up configuration: defaults, environment, options, archivers, synchronisation objects.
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

int Configure();                 // 0, or not 0 with the text in pendingMessage
int ParseOptions(const char* text);  // 0 all valid, 1 with the message in pendingMessage
int AddArchiver(const char* extension, const char* program, const char* listOptions);
const ArchiverRow* FindArchiver(const char* extension);  // null when there is none
int ParseColor(const char* twoChars);  // the attribute, or -1 when invalid
