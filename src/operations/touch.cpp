// TouchEntry: sets a file's last-write date and time to now or to a typed yymmddhhmm.
#include <cstring>

#include "dirscreen/dirscreen.h"
#include "layer/text.h"
#include "operations/operations.h"
#include "services/message.h"
#include "services/paths.h"
#include "state/state.h"

namespace {
// Two characters read as a decimal number; reading stops at the first non-digit.
int GroupValue(const char* p) {
  int value = 0;
  for (int i = 0; i < 2 && p[i] >= '0' && p[i] <= '9'; ++i) value = value * 10 + (p[i] - '0');
  return value;
}

int DaysInMonth(int year, int month) {
  static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month == 2 && ((year % 4 == 0 && year % 100 != 0) || year % 400 == 0)) return 29;
  return kDays[month - 1];
}
}  // namespace

int ApplyTouchAnswer(const char* answer, uint16_t* date, uint16_t* time) {
  size_t length = strlen(answer);
  if (length % 2 != 0) return 1;
  int year = *date >> 9, month = (*date >> 5) & 0x0F, day = *date & 0x1F;
  int hour = *time >> 11, minute = (*time >> 5) & 0x3F, seconds2 = *time & 0x1F;
  size_t groups = length / 2;
  if (groups > 5) groups = 5;
  for (size_t g = 0; g < groups; ++g) {
    int v = GroupValue(answer + 2 * g);
    switch (g) {
      // The year field counts from 1980 and holds 1980-2107. 80-99 are 1980-1999; 00-79 are
      // taken as 2000-2079, the years a user typing two digits most likely means.
      case 0:
        year = v >= 80 ? v - 80 : v + 20;
        break;
      case 1:
        month = v;
        break;
      case 2:
        day = v;
        break;
      case 3:
        hour = v;
        break;
      case 4:
        minute = v;
        seconds2 = 0;
        break;
    }
  }
  // Values are checked rather than cut to their bit widths: a cut month 13 would silently become
  // another date, and an impossible one (hour 25, 31 April) cannot be stored as a real time.
  if (month < 1 || month > 12 || day < 1 || day > DaysInMonth(1980 + year, month) || hour > 23 ||
      minute > 59)
    return 2;
  *date = uint16_t((year << 9) | (month << 5) | day);
  *time = uint16_t((hour << 11) | (minute << 5) | seconds2);
  return 0;
}

int TouchEntry(const char* name, const char* answer, const DateTime* now, uint32_t attributes) {
  const bool interactive = name == nullptr;
  char entryName[kNameSize], typed[11] = "";
  DateTime current{};
  if (interactive) {
    DirEntry* e = GetCurrentEntry(nullptr, entryName, nullptr, nullptr);
    if (!e) return kNotDone;
    attributes = e->find.attributes;
  } else {
    CopyText(entryName, name);
  }
  if ((attributes & kAttrDirectory) || IsDriveName(entryName)) {
    ShowMessage("Current entry cannot be touched", interactive ? 0 : 3,
                interactive ? kCentre | kHold : kCentre);
    return kNotDone;
  }
  if (interactive) {
    char shortForm[80], question[160];
    ShortName(entryName, shortForm);
    FormatText(question, sizeof question, "Touch %s to (yymmddhhmm), Enter for current >",
               shortForm);
    if (!AskLine(question, typed, 10)) return kNotDone;
    if (!typed[0]) GetDateTime(&current);
  } else {
    CopyText(typed, answer ? answer : "");
    if (now) current = *now;
  }

  PathInfo info;
  if (QueryEntryStatus(entryName, &info) == 3) return kNotDone;  // the text waits for the page
  if (!typed[0]) {
    info.writeDate = uint16_t(((current.year - 80) << 9) | (current.month << 5) | current.day);
    info.writeTime = uint16_t((current.hours << 11) | (current.minutes << 5));
  } else if (ApplyTouchAnswer(typed, &info.writeDate, &info.writeTime) != 0) {
    ShowMessage("Invalid date/time info entered", 0, kCentre | kHold);
    return kStop;
  }
  if (SetEntryStatus(entryName, &info) != 0) {
    ShowFailure(interactive);
    return kNotDone;
  }
  if (interactive) ShowMessage("Touch successful", 1, kCentre);
  SetFlags(Mode::Reread);
  return kDone;
}
