// MakeDirectory, MoveEntry and RenameEntry: create or rearrange names.
#include <cstring>

#include "dirscreen/dirscreen.h"
#include "layer/text.h"
#include "operations/operations.h"
#include "services/message.h"
#include "services/paths.h"
#include "state/state.h"

// Each operation here asks for a name, turns it into a full path where another directory may be
// meant, calls the layer, and on failure builds its sentence in the shared pendingMessage, which
// ShowFailure displays and empties. Mode::Reread is set only once a change has succeeded.
// CompleteTarget serves both directory creation and moves, so the two read a typed target alike,
// while a rename passes its name on uncompleted.
void CompleteTarget(const char* typed, char* out) {
  char drive[4] = "", dir[kPathSize];
  const char* rest = typed;
  // The drive is split off because CompleteDirectory takes drive and directory apart: "d:sub"
  // gives drive "d:" and rest "sub", while "sub" leaves the drive empty for the call.
  if (typed[0] && typed[1] == ':') {
    drive[0] = typed[0];
    drive[1] = ':';
    drive[2] = 0;
    rest = typed + 2;
  }
  CopyText(dir, rest);
  CompleteDirectory(drive, dir);
  // The 8 spare bytes hold the drive in front of a directory of full length, so the length test
  // below sees the true length and not a cut one.
  char joined[kPathSize + 8];
  CopyText(joined, drive);
  AppendText(joined, dir);
  // A completed path that does not fit names some other place: the typed text is used instead.
  if (strlen(joined) >= kPathSize) CopyText(joined, typed);
  CopyText(out, kPathSize, joined);
}

int MakeDirectory() {
  char typed[kPathSize] = "", path[kPathSize], shortForm[80];
  // Esc and an empty answer both end here without a message of their own; the limit leaves one
  // byte for the terminator.
  if (!AskPath("Create directory name>", typed, int(kPathSize) - 1) || !typed[0]) return kNotDone;
  CompleteTarget(typed, path);
  int rc = DosCreateDir(path);
  if (rc != 0) {
    ShortName(path, shortForm);
    FormatText(pendingMessage, kMessageSize, "Unable to create %s, ", shortForm);
    ReportFailure(rc, pendingMessage, "DosCreateDir", 2);
    ShowFailure(true);
    return kNotDone;
  }
  ShowMessage("Create directory successful", 1, kCentre);
  SetFlags(Mode::Reread);
  return kDone;
}

namespace {
constexpr int kNotSameDevice = 17;
}

int MoveEntry(const char* name, const char* target) {
  // A null name selects the interactive form, which asks for the target and holds its messages; a
  // batch passes both strings and gets timed messages.
  const bool interactive = name == nullptr;
  char entryName[kNameSize], typed[kPathSize] = "", shortName[80];
  if (interactive) {
    if (!GetCurrentEntry(nullptr, entryName, nullptr, nullptr)) return kNotDone;
    if (IsRefusedEntry(entryName)) {
      ShowMessage("Current entry cannot be moved", 0, kCentre | kHold);
      return kNotDone;
    }
    char question[120];
    ShortName(entryName, shortName);
    FormatText(question, sizeof question, "Move %s to target dir >", shortName);
    if (!AskPath(question, typed, int(kPathSize) - 1) || !typed[0]) return kNotDone;
  } else {
    CopyText(entryName, name);
    CopyText(typed, target ? target : "");
    ShortName(entryName, shortName);
  }

  char path[kPathSize], shortTarget[80];
  CompleteTarget(typed, path);
  ShortName(path, shortTarget);
  // Status 1 (a file) ends the move and 3 (nothing there) offers to create the directory; any
  // other value goes on to the move itself.
  int status = QueryEntryStatus(path, nullptr);
  if (status == 1) {
    ShowMessage("Move target is a file, not a directory.  Cannot move.", interactive ? 0 : 3,
                interactive ? kCentre | kHold : kCentre);
    return kStop;
  }
  if (status == 3) {
    pendingMessage[0] = 0;
    char question[160];
    FormatText(question, sizeof question, "Target directory %s does not exist. Create? ([y]/[N])",
               shortTarget);
    char key = AskKey(question);
    // Only y or Y creates the directory: Enter and Esc make AskKey return 0, which declines like
    // any other key. This question also appears in a batch.
    if (key != 'y' && key != 'Y') return kStop;
    int rc = DosCreateDir(path);
    if (rc != 0) {
      FormatText(pendingMessage, kMessageSize, "Unable to create %s, ", shortTarget);
      ReportFailure(rc, pendingMessage, "DosCreateDir", 2);
      ShowFailure(true);
      return kStop;
    }
  }

  char destination[kPathSize + kNameSize + 2];
  CopyText(destination, path);
  size_t n = strlen(destination);
  // A root such as "C:\" already ends in a backslash, so "a.txt" gives "C:\a.txt"; "C:\sub" needs
  // one added first.
  if (n == 0 || destination[n - 1] != '\\') AppendText(destination, "\\");
  AppendText(destination, entryName);
  // The buffer holds path, separator and name together, so an overlong result is measured here and
  // reported as a failure instead of being cut to another name.
  int rc = strlen(destination) >= kPathSize ? kPathTooLong : DosMove(entryName, destination);
  WorkView own;
  WorkView* view = nullptr;
  if (rc == kNotSameDevice) {
    // Another file system: the entry is copied whole and synced before its source goes.
    view = BatchWork();
    // Entries of a running batch share its view, so clock, totals and replace answers carry on
    // from entry to entry; without a batch, a local view is started just for this move.
    if (!view) {
      BeginWork(&own, "Move", "move", "DosMove", "moved");
      view = &own;
    }
    rc = DosMoveAcross(entryName, destination, &view->hooks);
  }
  if (rc == kWorkStopped) {
    // With the batch's view nothing is shown here and kStop alone passes the stop on. With its own
    // view the summary reads, for example, "Move stopped: 2 of 5 files copied; nothing moved".
    if (view != &own) return kStop;
    StopSummary(view, "copied; nothing moved", pendingMessage, kMessageSize);
    ShowFailure(interactive);
    return interactive ? kNotDone : kStop;
  }
  if (rc != 0) {
    FormatText(pendingMessage, kMessageSize, "Unable move %s to %s, ", shortName, shortTarget);
    ReportFailure(rc, pendingMessage, "DosMove", 2);
    ShowFailure(interactive);
    // A failed move returns kNotDone, whereas a target that is a file, is declined or cannot be
    // created returns kStop.
    return kNotDone;
  }
  if (interactive) ShowMessage("Move successful", 1, kCentre);
  SetFlags(Mode::Reread);
  return kDone;
}

int RenameEntry() {
  char entryName[kNameSize], typed[kNameSize] = "", shortName[80];
  if (!GetCurrentEntry(nullptr, entryName, nullptr, nullptr)) return kNotDone;
  if (IsRefusedEntry(entryName)) {
    ShowMessage("Current entry cannot be renamed", 0, kCentre | kHold);
    return kNotDone;
  }
  char question[120];
  ShortName(entryName, shortName);
  FormatText(question, sizeof question, "Rename %s to >", shortName);
  if (!AskLine(question, typed, int(kNameSize) - 1) || !typed[0]) return kNotDone;
  // The first offending character decides the message: "a?b\c" is refused for its wildcard, "a\b?"
  // for its separator.
  for (const char* p = typed; *p; ++p) {
    if (*p == '*' || *p == '?') {
      ShowMessage("New name may not contain wildcards", 0, kCentre | kHold);
      return kNotDone;
    }
    // "/" separates directories on POSIX as "\" does; a rename stays in its directory.
    if (*p == ':' || *p == '\\' || *p == '/') {
      ShowMessage("Use Move to move to different directory", 0, kCentre | kHold);
      return kNotDone;
    }
  }
  // The layer's DosMove never replaces an existing name, so a rename onto one fails.
  int rc = DosMove(entryName, typed);
  if (rc != 0) {
    char shortNew[80];
    ShortName(typed, shortNew);
    FormatText(pendingMessage, kMessageSize, "Unable rename %s to %s, ", shortName, shortNew);
    ReportFailure(rc, pendingMessage, "DosMove", 2);
    ShowFailure(true);
    return kNotDone;
  }
  ShowMessage("Rename successful", 1, kCentre);
  SetFlags(Mode::Reread);
  return kDone;
}
