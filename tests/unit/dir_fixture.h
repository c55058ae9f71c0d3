// A hand-built listing for the Directory Screen's unit tests, drawn on the in-memory console.
#pragma once
#include <cstring>
#include <string>

#include "dirscreen/dirinternal.h"
#include "frame/state.h"
#include "layer/memory_device.h"
#include "layer/system.h"
#include "layer/text.h"

namespace dirtest {

inline uint16_t PackDate(int year, int month, int day) {
  return uint16_t(((year - 1980) << 9) | (month << 5) | day);
}
inline uint16_t PackTime(int h, int m, int s) {
  return uint16_t((h << 11) | (m << 5) | (s / 2));
}

struct Spec {
  const char* name;
  uint32_t attributes;
  uint64_t size;
  uint16_t date, time;
  bool marked;
};

// Replaces the listing with these entries (a name with ":" second is a drive entry).
inline void MakeListing(const std::vector<Spec>& specs) {
  FreeListing();
  for (const Spec& s : specs) {
    auto* e = static_cast<DirEntry*>(AllocBlock(sizeof(DirEntry)));
    memset(e, 0, sizeof *e);
    CopyText(e->find.name, sizeof e->find.name, s.name);
    e->find.nameLength = uint8_t(strlen(s.name));
    e->find.attributes = s.attributes;
    e->find.size = s.size;
    e->find.writeDate = s.date;
    e->find.writeTime = s.time;
    e->name = e->find.name;
    e->marked = s.marked ? 1 : 0;
    if (s.marked) ++markedCount;
    e->index = listTail ? listTail->index + 1 : 1;
    e->prev = listTail;
    (listTail ? listTail->next : listHead) = e;
    listTail = e;
    ++entryCount;
  }
  pageTop = listHead;
  currentIndex = pagePos = prevPagePos = 1;
  pageIndex = 0;
}

// A 25-row screen on the memory device with the listing state reset.
inline void SetUpScreen(int rows = 25, int cols = 80) {
  InstallMemoryDevice(rows, cols);
  screenRows = uint16_t(rows);
  screenCols = uint16_t(cols);
  DeriveGeometry();
  borderColor = 0x30;
  textColor = 0x1F;
  markColor = 0x4F;
  CopyText(curDrive, "C:");
  CopyText(curDir, "\\fix");
  CopyText(pathDisplay, "C:\\fix");
  modeFlags.store(Mode::DirectoryMode | Mode::DirHistory);
  pendingMessage[0] = 0;
}

inline std::string Cells(int row, int col, int count) {
  return MemoryRowSlice(row, col, count);
}

}  // namespace dirtest
