// CopyEntry: copies one entry into a target directory through the layer's DosCopy, which writes
// through a private temporary file and refuses a copy onto itself.
#include "dirscreen/dirscreen.h"
#include "layer/errors.h"
#include "layer/text.h"
#include "operations/operations.h"
#include "services/message.h"
#include "state/state.h"

int CopyEntry(const char* name, const char* target, uint32_t attributes) {
  const bool interactive = name == nullptr;
  char entryName[kNameSize], typed[kPathSize] = "";
  if (interactive) {
    DirEntry* e = GetCurrentEntry(nullptr, entryName, nullptr, nullptr);
    if (!e) return kNotDone;
    if (IsRefusedEntry(entryName)) {
      ShowMessage("Current entry cannot be copied", 0, kCentre | kHold);
      return kNotDone;
    }
    attributes = e->find.attributes;
    char shortForm[80], question[120];
    ShortName(entryName, shortForm);
    FormatText(question, sizeof question, "Copy %s to >", shortForm);
    if (!AskPath(question, typed, int(kPathSize) - 1) || !typed[0]) return kNotDone;
  } else {
    CopyText(entryName, name);
    CopyText(typed, target ? target : "");
  }
  const bool directory = (attributes & kAttrDirectory) != 0;

  char shortName[80], shortTarget[80], progress[208];
  ShortName(entryName, shortName);
  ShortName(typed, shortTarget);
  FormatText(progress, sizeof progress, "Copying %s%s to %s, please wait ...",
             directory ? "subdirectory " : "file ", shortName, shortTarget);
  // A batch's entries share its view; alone, the copy has one of its own. Once the progress line
  // shows, it stays instead of each entry's own text.
  WorkView own;
  WorkView* view = BatchWork();
  if (!view) {
    BeginWork(&own, "Copy", "copy", "DosCopy", "copied");
    view = &own;
  }
  if (!view->drawn) ShowMessage(progress, 0, kCentre);
  view->text = progress;  // back after a question, while the progress line is not up yet
  view->hooks.progress.endedAt[0] = 0;

  int rc = directory ? DosCopyTree(entryName, typed, &view->hooks)
                     : DosCopyFile(entryName, typed, 1, &view->hooks);
  view->text = nullptr;
  if (rc == kWorkStopped) {
    // What was copied before the stop stays, and the listing is read again: the summary waits
    // in pendingMessage for the redraw to show held. A batch gives the summary itself.
    SetFlags(Mode::Reread);
    if (view != &own) return kStop;
    StopSummary(view, "copied", pendingMessage, kMessageSize);
    if (!interactive) ShowFailure(false);
    return interactive ? kDone : kStop;
  }
  if (rc != 0) {
    // A tree names the entry that ended it (a full disk), where that was not the tree itself.
    const char* ended = view->hooks.progress.endedAt;
    char shortEnded[80];
    ShortName(ended[0] ? ended : entryName, shortEnded);
    FormatText(pendingMessage, kMessageSize, "Unable copy %s to %s, ", shortEnded, shortTarget);
    ReportFailure(rc, pendingMessage, "DosCopy", 2);
    if (!directory) {
      ShowFailure(interactive);
      return kNotDone;
    }
    // A subdirectory counts as done even when its copy failed: the listing is read again. The
    // redraw after that read would wipe a held report at once, so the interactive form leaves
    // it in pendingMessage for the redraw to show held; the batch form's report has its pause.
    if (!interactive) ShowFailure(false);
    SetFlags(Mode::Reread);
    return kDone;
  }
  // Entries skipped on the way (special files, failures the user passed over) are counted.
  char report[160];
  if (view == &own && WorkReport(view, report, sizeof report)) {
    if (interactive)
      CopyText(pendingMessage, kMessageSize, report);
    else
      ShowMessage(report, 3, kCentre);
  } else if (interactive) {
    ShowMessage("Copy successful", 1, kCentre);
  }
  SetFlags(Mode::Reread);
  return kDone;
}
