// ProcessMarkedEntries: one question for all marked entries, the operation for each of them in
// listing order, and one summary.
#include "dirscreen/dirscreen.h"
#include "layer/text.h"
#include "operations/operations.h"
#include "services/message.h"
#include "services/paths.h"
#include "state/state.h"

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

  int largest = kDone;
  for (DirEntry* e = listHead; e; e = e->next) {
    if (!(e->marked & 1)) continue;
    const uint32_t attributes = e->find.attributes;
    // An entry's operation (a tree delete) may leave the program elsewhere: each name is taken
    // in the listed directory, and the batch stops when that is gone.
    if (ReturnToListing() != 0) {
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
    if (result > largest) largest = result;
    if (result == kDone) MarkCurrent(0, false, e);
    if (largest == kStop) {
      // The entries done so far are gone or changed: the listing is read again, and the
      // entries not yet handled keep their marks through that.
      if (IsSet(Mode::Reread)) KeepMarksForReread();
      return kNotDone;
    }
  }
  if (IsSet(Mode::Reread)) KeepMarksForReread();
  char summary[80];
  FormatText(summary, sizeof summary, "%s%s", prefix,
             largest == kDone ? "successful" : "of at least one entry failed");
  ShowMessage(summary, 3, kCentre);
  return kDone;
}
