// The archiver table: archive extension to lister program and its list options.
#include "state/archivers.h"

#include <cstring>

#include "layer/list.h"
#include "layer/platform.h"
#include "layer/system.h"
#include "layer/text.h"

ArchiverRow* archiverHead = nullptr;
ArchiverRow* archiverTail = nullptr;

// 0 done; 87 when a part does not fit its field (the table is unchanged: a cut program or
// extension would name another one); 8 when memory for a new row ran out (the table is unchanged).
int AddArchiver(const char* extension, const char* program, const char* listOptions) {
  if (strlen(extension) >= sizeof(ArchiverRow::extension) ||
      strlen(program) >= sizeof(ArchiverRow::program) ||
      strlen(listOptions) >= sizeof(ArchiverRow::listOptions))
    return 87;
  char ext[sizeof(ArchiverRow::extension)];
  CopyText(ext, extension);
  UpperAsciiText(ext);
  char prog[sizeof(ArchiverRow::program)];
  CopyText(prog, program);
  if (platformDefaults.upperCasePrograms) UpperAsciiText(prog);

  ArchiverRow* row = archiverHead;
  while (row && strcmp(row->extension, ext) != 0) row = row->next;
  if (!row) {
    row = static_cast<ArchiverRow*>(AllocBlock(sizeof(ArchiverRow)));
    if (!row) return 8;
    CopyText(row->extension, ext);
    AppendNode(archiverHead, archiverTail, row);
  }
  CopyText(row->program, prog);
  CopyText(row->listOptions, listOptions);
  return 0;
}

void FreeArchivers() {
  while (archiverTail) {
    ArchiverRow* prev = archiverTail->prev;
    FreeBlock(archiverTail);
    archiverTail = prev;
  }
  archiverHead = nullptr;
}

const ArchiverRow* FindArchiver(const char* extension) {
  // No row holds an extension this long, and cutting it could match another row.
  if (strlen(extension) >= sizeof(ArchiverRow::extension)) return nullptr;
  char ext[sizeof(ArchiverRow::extension)];
  CopyText(ext, extension);
  UpperAsciiText(ext);
  for (const ArchiverRow* row = archiverHead; row; row = row->next)
    if (strcmp(row->extension, ext) == 0) return row;
  return nullptr;
}
