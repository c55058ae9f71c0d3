// Fuzzes the option parser in both of its forms (words with "-", run together with "/").
#include <cstdint>
#include <cstring>

#include "frame/configure.h"
#include "layer/memory_device.h"
#include "layer/system.h"
#include "state/archivers.h"
#include "state/state.h"

int ParseOptionsSyntax(const char* text, char switchChar);

namespace {
// -C adds a row for every new extension; keep the table small over a long run.
void TrimArchivers() {
  int rows = 0;
  for (ArchiverRow* r = archiverHead; r; r = r->next) ++rows;
  if (rows < 64) return;
  while (archiverHead) {
    ArchiverRow* next = archiverHead->next;
    FreeBlock(archiverHead);
    archiverHead = next;
  }
  archiverTail = nullptr;
}

void CheckTerminated(const char* text, size_t size) {
  if (memchr(text, 0, size) == nullptr) __builtin_trap();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool once = [] {
    InstallMemoryDevice(25);  // -V changes the video mode: keep it off any terminal
    screenRows = 25;
    screenCols = 80;
    DeriveGeometry();
    return true;
  }();
  (void)once;
  char text[600];
  if (size >= sizeof text) size = sizeof text - 1;
  memcpy(text, data, size);
  text[size] = 0;
  for (char sw : {'-', '/'}) {
    pendingMessage[0] = 0;
    int rc = ParseOptionsSyntax(text, sw);
    if (rc != 0 && rc != 1) __builtin_trap();
    if (rc == 1 && pendingMessage[0] == 0) __builtin_trap();
    CheckTerminated(pendingMessage, sizeof pendingMessage);
    CheckTerminated(sortKeys, sizeof sortKeys);
    CheckTerminated(editorName, sizeof editorName);
    if (strlen(editorName) > 128 && strcmp(editorName, "EDIT.COM") != 0) __builtin_trap();
    if (dirColumns < 1 || dirColumns > 5 || tabSize < 1 || tabSize > 8) __builtin_trap();
    if (messageMillis > 9000 || locateMillis > 9000) __builtin_trap();
    for (const ArchiverRow* r = archiverHead; r; r = r->next) {
      CheckTerminated(r->extension, sizeof r->extension);
      CheckTerminated(r->listOptions, sizeof r->listOptions);
      if (r->extension[0] != '.') __builtin_trap();
    }
    TrimArchivers();
  }
  return 0;
}
