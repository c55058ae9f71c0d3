// ChangeAttributes: sets and clears archive, hidden, system and read-only, one letter each.
#include <cstring>

#include "dirscreen/dirscreen.h"
#include "layer/text.h"
#include "operations/operations.h"
#include "services/message.h"
#include "services/paths.h"
#include "state/state.h"

bool ParseAttributeLetters(const char* answer, bool directory, uint32_t* setMask,
                           uint32_t* clearMask) {
  *setMask = *clearMask = 0;
  for (int i = 0; i < 4 && answer[i]; ++i) {
    char c = answer[i];
    uint32_t bit;
    switch (UpperAscii(c)) {
      case 'A':
        bit = kAttrArchive;
        break;
      case 'H':
        bit = kAttrHidden;
        break;
      case 'S':
        bit = kAttrSystem;
        break;
      case 'R':
        bit = kAttrReadOnly;
        break;
      default:
        return false;
    }
    // Of a directory's attributes only hidden is changed here.
    if (directory && bit != kAttrHidden) continue;
    if (c >= 'a' && c <= 'z')
      *clearMask |= bit;
    else
      *setMask |= bit;
  }
  return true;
}

int ChangeAttributes(const char* name, const char* answer, uint32_t attributes) {
  const bool interactive = name == nullptr;
  char entryName[kNameSize], typed[5] = "";
  if (interactive) {
    DirEntry* e = GetCurrentEntry(nullptr, entryName, nullptr, nullptr);
    if (!e) return kNotDone;
    if (IsRefusedEntry(entryName)) {
      ShowMessage("Current entry's attributes cannot be changed", 0, kCentre | kHold);
      return kNotDone;
    }
    attributes = e->find.attributes;
    char shortForm[80], question[160];
    ShortName(entryName, shortForm);
    FormatText(question, sizeof question,
               "Change %s attributes (Arch Hid Sys Read lowcase=off,upcase=on)>", shortForm);
    if (!AskLine(question, typed, 4) || !typed[0]) return kNotDone;
  } else {
    CopyText(entryName, name);
    CopyText(typed, answer ? answer : "");
  }

  uint32_t setMask, clearMask;
  if (!ParseAttributeLetters(typed, (attributes & kAttrDirectory) != 0, &setMask, &clearMask)) {
    // In a batch the text is shown for each entry; a held text without a pause would be gone
    // before it could be read, so there it stays 1.5 s like the other per-entry failures.
    ShowMessage("Invalid attribute entered", interactive ? 0 : 3,
                interactive ? kCentre | kHold : kCentre);
    return kNotDone;
  }
  if ((setMask && SetAttributeBits(entryName, setMask, 1) != 0) ||
      (clearMask && SetAttributeBits(entryName, clearMask, 0) != 0)) {
    ShowFailure(interactive);
    return kNotDone;
  }
  if (interactive) ShowMessage("Attribute change successful", 1, kCentre);
  SetFlags(Mode::Reread);
  return kDone;
}
