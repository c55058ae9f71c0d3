// DeleteEntry: deletes a file, a symbolic link (as a link) or a directory with its whole tree,
// behind questions whose default is no.
#include <cstring>

#include "dirscreen/dirscreen.h"
#include "layer/text.h"
#include "operations/operations.h"
#include "services/message.h"
#include "services/paths.h"
#include "state/state.h"

namespace {
// 0 empty, 1 not empty, 2 the search failed (text in pendingMessage).
int DirectoryContents(const char* name) {
  char pattern[264];
  CopyText(pattern, name);
  AppendText(pattern, "\\*.*");
  SearchHandle search = nullptr;
  FindRecord record;
  int rc = FindFirstReported(pattern, &search, &record, kAttrDirectory | kAttrHidden | kAttrSystem);
  if (rc == kNoMoreFiles) return 0;
  if (rc != 0) return 2;
  // The first two records are "." and ".."; a third one means there is something inside.
  rc = FindNextReported(search, &record);
  if (rc == 0 || rc == kNoMoreFiles) rc = FindNextReported(search, &record);
  CloseFind(search);
  if (rc == 0) return 1;
  return rc == kNoMoreFiles ? 0 : 2;
}

bool Confirmed(const char* question) {
  char key = AskKey(question);
  return key == 'y' || key == 'Y';
}
}  // namespace

int DeleteEntry(const char* name, uint32_t attributes) {
  const bool interactive = name == nullptr;
  char entryName[kNameSize];
  if (interactive) {
    DirEntry* e = GetCurrentEntry(nullptr, entryName, nullptr, nullptr);
    if (!e) return kNotDone;
    if (IsRefusedEntry(entryName)) {
      ShowMessage("Current entry cannot be deleted", 0, kCentre | kHold);
      return kNotDone;
    }
    attributes = e->find.attributes;
  } else {
    CopyText(entryName, name);
  }

  // A symbolic link is removed as a link: what it points to is never entered, and its attributes
  // (those of the target, which may even be missing) are neither asked about nor cleared.
  PathInfo info{};
  bool link = (attributes & kAttrReparse) != 0;
  if (!link) {
    if (QueryEntryStatus(entryName, &info) == 3) {
      ShowFailure(interactive);
      return kNotDone;
    }
    link = (info.attributes & kAttrReparse) != 0;
  }
  const bool directory = !link && (attributes & kAttrDirectory) != 0;
  char shortForm[80], question[160];
  ShortName(entryName, shortForm);

  char words[40] = "";
  if (!link) {
    if (info.attributes & kAttrSystem) AppendText(words, " system,");
    if (info.attributes & kAttrReadOnly) AppendText(words, " read-only,");
    if (info.attributes & kAttrHidden) AppendText(words, " hidden,");
  }
  if (words[0]) {
    words[strlen(words) - 1] = '.';
    FormatText(question, sizeof question, "%s is defined as%s  Delete anyway? [y]/[N]", shortForm,
               words);
    if (!Confirmed(question)) return kNotDone;
    info.attributes &= ~(kAttrSystem | kAttrReadOnly | kAttrHidden);
    if (SetEntryStatus(entryName, &info) != 0) {
      ShowFailure(interactive);
      return kNotDone;
    }
  } else if (interactive) {
    FormatText(question, sizeof question, "Delete %s. Are you sure? ([y]/[N])", shortForm);
    if (!Confirmed(question)) return kNotDone;
  }

  if (!directory) {
    int rc = DosDelete(entryName);
    if (rc != 0) {
      FormatText(pendingMessage, kMessageSize, "Unable delete %s, ", shortForm);
      ReportFailure(rc, pendingMessage, "DosDelete", 2);
      ShowFailure(interactive);
      return kNotDone;
    }
  } else {
    int contents = DirectoryContents(entryName);
    if (contents == 2) {
      ShowFailure(interactive);
      return kNotDone;
    }
    if (contents == 1) {
      FormatText(question, sizeof question, "Directory %s is NOT empty!  Delete anyway? ([y]/[N])",
                 shortForm);
      if (!Confirmed(question)) return kNotDone;
      ShowMessage(" ", 0, 0);
      WorkView own;
      WorkView* view = BatchWork();
      if (!view) {
        BeginWork(&own, "Delete", "delete", "DosDelete", "deleted");
        view = &own;
      }
      bool stopped = DosCountTree(entryName, false, &view->hooks) == kWorkStopped ||
                     DeleteTree(entryName, view);
      // A walk stopped part way leaves the program inside the tree, where entryName may name
      // another directory.
      if (ReturnToListing() != 0) {
        ShowFailure(interactive);
        return kNotDone;
      }
      if (stopped) {
        SetFlags(Mode::Reread);
        if (view != &own) return kStop;
        StopSummary(view, "deleted", pendingMessage, kMessageSize);
        if (!interactive) ShowFailure(false);
        return interactive ? kDone : kStop;
      }
    }
    int rc = DosDeleteDir(entryName);
    if (rc != 0) {
      FormatText(pendingMessage, kMessageSize, "Unable remove %s, ", shortForm);
      ReportFailure(rc, pendingMessage, "DosDeleteDir", 2);
      ShowFailure(interactive);
      return kNotDone;
    }
  }
  if (interactive) ShowMessage("Delete successful", 1, kCentre);
  SetFlags(Mode::Reread);
  return kDone;
}
