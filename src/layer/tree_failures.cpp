// The one rule of both back-ends for a failure inside a tree copy or move.
#include "layer/files.h"
#include "layer/text.h"

bool GoOnAfterFailure(TreeFailures* f, WorkHooks* hooks, const char* shown, int code, bool top) {
  // The tree's own directory failing is the copy failing: nothing to skip it for.
  if (code == kWorkStopped || code == kDiskFull || code == kSameFile || f->strict || top) {
    f->firstFailure = code;
    f->ended = true;
    // The report names the entry that ended it, not the tree.
    if (hooks && code != kWorkStopped) CopyText(hooks->progress.endedAt, shown);
    return false;
  }
  int answer = f->skipAll ? 2 : hooks && hooks->failed ? hooks->failed(hooks, shown, code) : 1;
  if (hooks) ++hooks->progress.failed;
  if (answer == 2) f->skipAll = true;
  if (answer == 1) {
    f->firstFailure = code;  // a failure passed over leaves the result 0
    f->ended = true;
    if (hooks) CopyText(hooks->progress.endedAt, shown);
  }
  return answer != 1;
}
