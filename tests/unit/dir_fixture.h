// A hand-built listing for the Directory Screen's unit tests, drawn on the in-memory console.
#pragma once
#include <cstring>
#include <string>

#include "dirscreen/dirinternal.h"
#include "layer/memory_device.h"
#include "layer/system.h"
#include "layer/text.h"
#include "state/state.h"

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
    DirEntry* e = AppendEntry(s.name, s.size, s.attributes, s.date, s.time);
    e->marked = s.marked ? 1 : 0;
    if (s.marked) ++markedCount;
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
