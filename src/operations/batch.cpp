// ProcessMarkedEntries: one question for all marked entries, the operation for each of them in
// listing order, and one summary.
#include <utility>
#include <vector>

#include "dirscreen/dirscreen.h"
#include "layer/text.h"
#include "operations/operations.h"
#include "services/message.h"
#include "services/paths.h"
#include "state/state.h"

namespace {
int MarkedOr(BatchKind kind, int (*single)()) {
  return markedCount > 0 ? ProcessMarkedEntries(kind) : single();
}
}  // namespace

const EntryOperations kEntryOperations = {
    .listArchive = ListArchive,
    .copy = [] { return MarkedOr(kBatchCopy, [] { return CopyEntry(nullptr, nullptr, 0); }); },
    .remove = [] { return MarkedOr(kBatchDelete, [] { return DeleteEntry(nullptr, 0); }); },
    .edit = EditEntry,
    .makeDirectory = MakeDirectory,
    .move = [] { return MarkedOr(kBatchMove, [] { return MoveEntry(nullptr, nullptr); }); },
    .touch =
        [] {
          return MarkedOr(kBatchTouch, [] { return TouchEntry(nullptr, nullptr, nullptr, 0); });
        },
    .rename = RenameEntry,
    .attributes =
        [] {
          return MarkedOr(kBatchAttributes, [] { return ChangeAttributes(nullptr, nullptr, 0); });
        },
    .execute = ExecuteEntry,
};

int ProcessMarkedEntries(BatchKind kind) {
  static const char* const kPrefix[] = {"",      "Change attributes ", "Copy ", "Delete ", "Move ",
                                        "Touch "};
  if (kind < kBatchAttributes || kind > kBatchTouch) return kNotDone;
  const char* prefix = kPrefix[kind];
  const unsigned count = unsigned(markedCount);
  char question[120], answer[kPathSize] = "";
  DateTime now{};
  switch (kind) {
    case kBatchAttributes:
      FormatText(question, sizeof question, "%sof %u entries to (Arch Hid Sys Read up=on,low=off)>",
                 prefix, count);
      if (!AskLine(question, answer, 4) || !answer[0]) return kNotDone;
      break;
    case kBatchCopy:
    case kBatchMove:
      FormatText(question, sizeof question, "%s%u entries to >", prefix, count);
      if (!AskPath(question, answer, int(kPathSize) - 1) || !answer[0]) return kNotDone;
      break;
    case kBatchDelete: {
      FormatText(question, sizeof question, "%s%u entries. Are you sure? ([y]/[N])", prefix, count);
      char key = AskKey(question);
      if (key != 'y' && key != 'Y') return kNotDone;
      break;
    }
    case kBatchTouch:
      FormatText(question, sizeof question, "%s%u entries to (yymmddhhmm), Enter for current  >",
                 prefix, count);
      if (!AskLine(question, answer, 10)) return kNotDone;
      if (!answer[0]) GetDateTime(&now);  // once, so every entry gets the same time
      break;
  }
  ShowMessage("Processing marked entries, please wait...", 0, kCentre);

  // Copy, move and delete share one progress line over all the marked entries, whose totals
  // are counted first; each entry's own work then moves it on.
  WorkView view;
  std::vector<std::pair<uint64_t, uint64_t>> shares;  // the totals before each entry
  const bool longWork = kind == kBatchCopy || kind == kBatchMove || kind == kBatchDelete;
  if (longWork) {
    static const char* const kWords[][3] = {{"copy", "DosCopy", "copied"},
                                            {"delete", "DosDelete", "deleted"},
                                            {"move", "DosMove", "moved"}};
    const char* const* w = kWords[kind - kBatchCopy];
    shares.reserve(count);
    BeginWork(&view, prefix, w[0], w[1], w[2]);
    view.verb = kind == kBatchCopy ? "Copy" : kind == kBatchMove ? "Move" : "Delete";
    for (DirEntry* e = listHead; e; e = e->next) {
      if (!(e->marked & 1)) continue;
      shares.push_back({view.hooks.progress.filesTotal, view.hooks.progress.bytesTotal});
      if (DosCountTree(e->name, kind != kBatchDelete, &view.hooks) == kWorkStopped) {
        FormatText(pendingMessage, kMessageSize, "%s stopped: nothing %s", view.verb, w[2]);
        ShowFailure(true);
        return kNotDone;
      }
    }
    view.hooks.progress.presized = true;
    SetBatchWork(&view);
  }
  uint64_t filesThrough = 0, bytesThrough = 0;
  size_t entryNumber = 0;
  // A copy counts every file it copied, skipped or failed; for the others the layer counts
  // nothing (a rename, a single delete) and an entry's share is done once it is over.
  const bool layerCounts = kind == kBatchCopy;
  uint64_t entriesFailed = 0;  // copies of single files that failed

  int largest = kDone;
  for (DirEntry* e = listHead; e; e = e->next) {
    if (!(e->marked & 1)) continue;
    if (longWork) {
      // The entry's share of the totals counts as done once it is over, however it went (a
      // rename moves no bytes).
      // The totals up to and with this entry: the next entry's share starts there.
      ++entryNumber;
      filesThrough =
          entryNumber < shares.size() ? shares[entryNumber].first : view.hooks.progress.filesTotal;
      bytesThrough =
          entryNumber < shares.size() ? shares[entryNumber].second : view.hooks.progress.bytesTotal;
    }
    const uint32_t attributes = e->find.attributes;
    // An entry's operation (a tree delete) may leave the program elsewhere: each name is taken
    // in the listed directory, and the batch stops when that is gone.
    if (ReturnToListing() != 0) {
      SetBatchWork(nullptr);
      ShowFailure(false);
      if (IsSet(Mode::Reread)) KeepMarksForReread();
      return kNotDone;
    }
    int result = kNotDone;
    switch (kind) {
      case kBatchAttributes:
        result = ChangeAttributes(e->name, answer, attributes);
        break;
      case kBatchCopy:
        result = CopyEntry(e->name, answer, attributes);
        break;
      case kBatchDelete:
        result = DeleteEntry(e->name, attributes);
        break;
      case kBatchMove:
        result = MoveEntry(e->name, answer);
        break;
      case kBatchTouch:
        result = TouchEntry(e->name, answer, &now, attributes);
        break;
    }
    if (longWork) {
      WorkProgress& p = view.hooks.progress;
      if (layerCounts && p.filesDone < filesThrough) view.filesPassed += filesThrough - p.filesDone;
      if (layerCounts && p.bytesDone < bytesThrough) view.bytesPassed += bytesThrough - p.bytesDone;
      if (p.filesDone < filesThrough) p.filesDone = filesThrough;
      if (p.bytesDone < bytesThrough) p.bytesDone = bytesThrough;
    }
    if (kind == kBatchCopy && result == kNotDone) ++entriesFailed;
    if (result > largest) largest = result;
    if (result == kDone) MarkCurrent(0, false, e);
    if (longWork && view.stopped) {
      SetBatchWork(nullptr);
      if (IsSet(Mode::Reread)) KeepMarksForReread();
      StopSummary(&view, view.doneWord, pendingMessage, kMessageSize);
      if (!IsSet(Mode::Reread)) ShowFailure(true);
      return kNotDone;
    }
    if (largest == kStop) {
      SetBatchWork(nullptr);
      // The entries done so far are gone or changed: the listing is read again, and the
      // entries not yet handled keep their marks through that.
      if (IsSet(Mode::Reread)) KeepMarksForReread();
      return kNotDone;
    }
  }
  SetBatchWork(nullptr);
  if (IsSet(Mode::Reread)) KeepMarksForReread();
  // Entries skipped or failed inside the trees (or files kept) are counted as a tree's copy
  // counts them, the failed single files with them.
  WorkProgress& p = view.hooks.progress;
  char report[160];
  if (kind == kBatchCopy && (p.skipped || p.failed)) {
    p.failed += entriesFailed;
    WorkReport(&view, report, sizeof report);
    ShowMessage(report, 3, kCentre);
    return kDone;
  }
  char summary[80];
  FormatText(summary, sizeof summary, "%s%s", prefix,
             largest == kDone ? "successful" : "of at least one entry failed");
  ShowMessage(summary, 3, kCentre);
  return kDone;
}
