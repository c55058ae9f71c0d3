// The field formats of the listing: date, time, attributes and size.
#include "dirscreen/dirinternal.h"
#include "layer/files.h"
#include "layer/text.h"

int DisplayYear(uint16_t packedDate) {
  return (1980 + (packedDate >> 9)) % 100;
}

void FormatDate(char* out, uint16_t packedDate, bool separators) {
  int month = (packedDate >> 5) & 0x0F;
  int day = packedDate & 0x1F;
  FormatText(out, 16, separators ? "%2d-%02d-%02d" : "%2d%02d%02d", month, day,
             DisplayYear(packedDate));
}

void FormatTime(char* out, uint16_t packedTime) {
  int hours = packedTime >> 11;
  int minutes = (packedTime >> 5) & 0x3F;
  int shown = hours % 12 == 0 ? 12 : hours % 12;
  FormatText(out, 16, "%2d:%02d%c", shown, minutes, hours < 12 ? 'a' : 'p');
}

void FormatAttributes(char* out, uint32_t attributes) {
  out[0] = attributes & kAttrArchive ? 'A' : '_';
  out[1] = attributes & kAttrSystem ? 'S' : '_';
  out[2] = attributes & kAttrHidden ? 'H' : '_';
  out[3] = attributes & kAttrReadOnly ? 'R' : '_';
  out[4] = 0;
}

// Eight or more digits do not fit the field: the size is shown in the largest unit that keeps
// it within six digits and its letter, so the fields after it stay in place.
void FormatSize(char* out, uint64_t size) {
  if (size <= 9999999u) {
    FormatText(out, 16, "%7llu", static_cast<unsigned long long>(size));
    return;
  }
  static const char kUnits[] = "KMGTPE";
  int unit = 0;
  uint64_t value = size / 1024;
  while (value > 999999u && kUnits[unit + 1]) {
    value /= 1024;
    ++unit;
  }
  FormatText(out, 16, "%6llu%c", static_cast<unsigned long long>(value), kUnits[unit]);
}
