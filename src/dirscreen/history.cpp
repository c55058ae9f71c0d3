// The directory history (a stack of the directories made current) and entering entries.
#include <cstring>

#include "dirscreen/dirinternal.h"
#include "filescreen/filescreen.h"
#include "layer/system.h"
#include "layer/text.h"
#include "services/message.h"
#include "services/paths.h"
#include "services/status.h"
#include "state/state.h"

HistoryNode* historyTop = nullptr;

namespace {
constexpr int kPauseAfterFailure = 3;  // half-seconds

void ShowReading(const char* path) {
  char display[80];
  DisplayForms(path, nullptr, display);
  FormatText(pendingMessage, sizeof pendingMessage, "Reading %s, please wait...", display);
  ShowMessage(pendingMessage, 0, kCentre | kEmpty);
}
}  // namespace

int HistoryPush(const char* drive, const char* dir) {
  if (!IsSet(Mode::DirHistory)) return 0;
  char path[kPathSize];
  CopyText(path, drive);
  AppendText(path, dir);
  if (historyTop && strcmp(historyTop->path, path) == 0) return 0;
  auto* node = static_cast<HistoryNode*>(AllocBlock(sizeof(HistoryNode)));
  if (!node) {
    CopyText(pendingMessage, "Not enough memory for the directory history");
    return 1;
  }
  CopyText(node->path, path);
  node->older = historyTop;
  node->newer = nullptr;
  if (historyTop) historyTop->newer = node;
  historyTop = node;
  return 0;
}

int HistoryPop(bool forgetLast) {
  if (!historyTop) return 1;
  char current[kPathSize];
  CopyText(current, curDrive);
  AppendText(current, curDir);
  while (historyTop->older) {
    HistoryNode* older = historyTop->older;
    FreeBlock(historyTop);
    historyTop = older;
    historyTop->newer = nullptr;
    if (strcmp(historyTop->path, current) != 0) return 0;
  }
  if (forgetLast) {
    FreeBlock(historyTop);
    historyTop = nullptr;
  }
  return 1;
}

int HistoryBack() {
  if (!IsSet(Mode::DirHistory)) {
    ShowMessage("Directory history not active", 0, kCentre | kHold);
    return 1;
  }
  bool attemptFailed = false;
  // The layer's drives keep no current directory of their own (making a drive current goes to
  // its root), so after a failed attempt the directory still listed is made current again: the
  // next command must act where the screen says. If even that is gone, the listing is read
  // again wherever the program now stands.
  bool listingLost = false;
  for (;;) {
    if (HistoryPop(false) != 0) {
      LimitBeep();
      CopyText(pendingMessage, "No more directories in history");
      if (attemptFailed) {
        if (listingLost) {
          PinCurrentDirectory();
          RebuildTarget(false);
          SetFlags(Mode::HistoryReread);
        }
        return 0;
      }
      ShowMessage(pendingMessage, 0, kCentre | kHold | kEmpty);
      return 1;
    }
    char path[kPathSize];
    CopyText(path, historyTop->path);
    ShowReading(path);
    char noted[4];
    CopyText(noted, curDrive);
    char drive[3] = {path[0], path[1], 0};
    if (ChangeDrive(drive) != 0) {
      ShowMessage(pendingMessage, kPauseAfterFailure, kCentre | kEmpty);
      attemptFailed = true;
      if (ReturnToPinnedDirectory() != 0) listingLost = true;
      continue;
    }
    if (ChangeDirectory(path) == 0 && PinListing() == 0) {
      RebuildTarget(false);
      SetFlags(Mode::HistoryReread);
      return 0;
    }
    ShowMessage(pendingMessage, kPauseAfterFailure, kCentre | kEmpty);
    attemptFailed = true;
    // Only the return to the listed directory counts: it takes the drive back as well.
    ChangeDrive(noted);
    if (ReturnToPinnedDirectory() != 0) listingLost = true;
    pendingMessage[0] = 0;
    CopyText(curDrive, noted);
  }
}

void SwitchHistory() {
  if (IsSet(Mode::DirHistory)) {
    ClearFlags(Mode::DirHistory);
    while (HistoryPop(true) == 0) {
    }
  } else {
    SetFlags(Mode::DirHistory);
    if (HistoryPush(curDrive, curDir) != 0) {
      ShowMessage(pendingMessage, 0, kCentre | kHold | kEmpty);
      ClearFlags(Mode::DirHistory);
    }
  }
  StampOptionLetters();
  DrawKeyBarRow(0);
}

int EnterEntry() {
  char name[kNameSize], base[kNameSize], ext[kNameSize];
  DirEntry* e = GetCurrentEntry(nullptr, name, base, ext);
  if (!e) return 1;
  char reading[kMessageSize];
  {
    char display[80];
    DisplayForms(name, nullptr, display);
    FormatText(reading, sizeof reading, "Reading %s, please wait...", display);
  }
  bool drive = IsDriveEntry(e);
  if (drive || (e->find.attributes & kAttrDirectory)) {
    int rc;
    if (drive && name[0] != '/') {
      char letter[3] = {UpperAscii(name[0]), ':', 0};
      rc = ChangeDrive(letter);
    } else {  // a directory, or a drive by the path of its mount
      rc = ChangeDirectory(name);
    }
    if (rc != 0) {
      // A drive that fails its check sends the program back to the previous drive's root; the
      // listing stays on screen, so its directory is made current again. Should that fail too,
      // every command on an entry returns there first and is refused.
      if (drive) ReturnToPinnedDirectory();
      ShowMessage(pendingMessage, 0, kCentre | kHold | kEmpty);
      return 1;
    }
    // A directory whose path is too long to hold cannot be listed as itself: back out of it.
    if (int tooLong = RebuildTarget(false)) {
      // Unchecked as above; the listed directory's own path fitted when it was listed.
      ReturnToPinnedDirectory();
      RebuildTarget(false);
      char display[80];
      DisplayForms(name, display, nullptr);
      FormatText(pendingMessage, sizeof pendingMessage, "Unable to change to directory %s, ",
                 display);
      ReportFailure(tooLong, pendingMessage, "DosSetCurrentDir", 2);
      ShowMessage(pendingMessage, 0, kCentre | kHold | kEmpty);
      return 1;
    }
    if (PinListing() != 0) {
      ReturnToPinnedDirectory();  // unchecked as above
      RebuildTarget(false);
      ShowMessage(pendingMessage, 0, kCentre | kHold | kEmpty);
      return 1;
    }
    SetFlags(Mode::EnterDirectory);
    CopyText(pendingMessage, reading);
    ShowMessage(pendingMessage, 0, kCentre | kEmpty);
    return 0;
  }
  CopyText(curName, base);
  CopyText(curExt, ext);
  if (int tooLong = RebuildTarget(true)) {
    RebuildTarget(false);  // without the name: the listed directory, whose path fits
    char display[80];
    DisplayForms(name, display, nullptr);
    FormatText(pendingMessage, sizeof pendingMessage, "Unable to open file %s, ", display);
    ReportFailure(tooLong, pendingMessage, "DosOpen", 2);
    ShowMessage(pendingMessage, 0, kCentre | kHold | kEmpty);
    return 1;
  }
  CopyText(pendingMessage, reading);
  ShowMessage(pendingMessage, 0, kCentre | kEmpty);
  int viewed = ViewFile();
  if (viewed == kEndsProgram) return kEndsProgram;
  if (viewed != 0) {
    ShowMessage(pendingMessage, 0, kCentre | kHold | kEmpty);
    return 1;
  }
  return 0;
}
