// Long work on the message line: after half a second without an end, a bar, the share done,
// bytes and files of the total, the rate and the time left, redrawn at most ten times a second
// (the screen sends only the cells that changed); Esc or Ctrl+C stops it, other keys stay
// queued.
#include <cstdio>
#include <cstring>

#include "layer/errors.h"
#include "layer/keyboard.h"
#include "layer/screen.h"
#include "layer/system.h"
#include "layer/text.h"
#include "operations/operations.h"
#include "services/message.h"
#include "state/state.h"

namespace {
constexpr uint32_t kQuietMillis = 500;  // the operation's own text shows until then
constexpr uint32_t kDrawMillis = 100;   // at most ten lines a second
constexpr uint32_t kKeyMillis = 10;     // how often the queue is looked at for a stop key
constexpr int kBarCells = 10;

WorkView* batchView = nullptr;

bool IsStopKey(const KeyEvent& key) {
  return key.scan == Scan::Esc || key.ch == 3;
}

// Full and light shade blocks, in UTF-8 as message texts are.
void Bar(uint64_t done, uint64_t total, char* out, size_t size) {
  int filled = total ? int(done >= total ? kBarCells : done * kBarCells / total) : 0;
  out[0] = 0;
  for (int i = 0; i < kBarCells; ++i) AppendText(out, size, i < filled ? "\u2588" : "\u2591");
}

void ProgressLine(const WorkView* view, uint32_t now, char* out, size_t size) {
  const WorkProgress& p = view->hooks.progress;
  char files[40], filesTotal[40], bytes[24], bytesTotal[24];
  FormatCount(p.filesDone, files, sizeof files);
  FormatCount(p.filesTotal, filesTotal, sizeof filesTotal);
  FormatBytes(p.bytesDone, bytes, sizeof bytes);
  FormatBytes(p.bytesTotal, bytesTotal, sizeof bytesTotal);
  if (p.counting) {
    if (p.bytesTotal > 0)
      FormatText(out, size, "%s: counting, %s files (%s) so far ...", view->verb, filesTotal,
                 bytesTotal);
    else
      FormatText(out, size, "%s: counting, %s files so far ...", view->verb, filesTotal);
    return;
  }
  const bool byBytes = p.bytesTotal > 0;
  const uint64_t done = byBytes ? p.bytesDone : p.filesDone;
  const uint64_t total = byBytes ? p.bytesTotal : p.filesTotal;
  char bar[kBarCells * 3 + 1];
  Bar(done, total, bar, sizeof bar);
  unsigned percent = total ? unsigned(done >= total ? 100 : done * 100 / total) : 0;
  if (byBytes)
    FormatText(out, size, "%s %3u%%  %s of %s  %s of %s files", bar, percent, bytes, bytesTotal,
               files, filesTotal);
  else
    FormatText(out, size, "%s %3u%%  %s of %s files", bar, percent, files, filesTotal);
  // The rate from the start of the real work, the time left at that rate.
  const uint32_t elapsed = now - view->workStart;
  if (elapsed < 300 || done == 0) return;
  char rate[40], left[24];
  const uint64_t perSecond = done * 1000 / elapsed;
  if (byBytes) {
    FormatBytes(perSecond, rate, sizeof rate);
    AppendText(rate, sizeof rate, "/s");
  } else {
    FormatCount(perSecond, rate, sizeof rate);
    AppendText(rate, sizeof rate, "/s");
  }
  uint64_t seconds = done < total && perSecond ? (total - done + perSecond - 1) / perSecond : 0;
  if (seconds >= 3600)
    FormatText(left, sizeof left, "%u:%02u:%02u", unsigned(seconds / 3600),
               unsigned(seconds / 60 % 60), unsigned(seconds % 60));
  else
    FormatText(left, sizeof left, "%u:%02u", unsigned(seconds / 60), unsigned(seconds % 60));
  char tail[80];
  FormatText(tail, sizeof tail, "  %s  %s left", rate, left);
  const size_t width = strlen(out) - 2 * kBarCells;  // each block is three bytes, one cell
  if (width + strlen(tail) <= 76) AppendText(out, size, tail);
}

bool Poll(WorkHooks* hooks) {
  auto* view = reinterpret_cast<WorkView*>(hooks);
  if (view->stopped) return true;
  const uint32_t now = MillisecondClock();
  if (!hooks->progress.counting && !view->counted) {
    view->counted = true;
    view->workStart = now;
  }
  // A key already queued is looked at at once (a cheap look at the queue), so quick work typed
  // over stops at its next entry; otherwise the queue's own wait only every few milliseconds.
  bool queued = false;
  LastKeyActivity(&queued);
  if (queued || now - view->lastKeys >= kKeyMillis) {
    view->lastKeys = now;
    KeyEvent key{};
    if (WaitForKeyTimed(&key, 0, IsStopKey) == 0) {
      view->stopped = true;
      return true;
    }
  }
  if (now - view->started >= kQuietMillis && now - view->lastDraw >= kDrawMillis) {
    view->lastDraw = now;
    char line[160];
    ProgressLine(view, now, line, sizeof line);
    // Drawn again even when unchanged, as a failure text may have covered it: the screen
    // sends only the cells that changed.
    CopyText(view->shown, line);
    view->drawn = true;
    ShowMessage(line, 0, kCentre);
  }
  return false;
}

// After a question in the middle of the work: the time it waited for the user counts neither
// in the rate nor in the first half second, and what the box showed comes back.
void AfterQuestion(WorkView* view, uint32_t asked) {
  const uint32_t waited = MillisecondClock() - asked;
  view->started += waited;
  view->workStart += waited;
  view->lastDraw = 0;  // the progress line comes back at the next step
  if (!view->drawn && view->text) ShowMessage(view->text, 0, kCentre);
}

int AskSkip(WorkHooks* hooks, const char* name, int code) {
  auto* view = reinterpret_cast<WorkView*>(hooks);
  const uint32_t asked = MillisecondClock();
  char shortForm[80];
  ShortName(name, shortForm);
  FormatText(pendingMessage, kMessageSize, "Unable %s %s, ", view->word, shortForm);
  ReportFailure(code, pendingMessage, view->operation, 2);
  ShowMessage(pendingMessage, 2, kCentre | kEmpty);
  pendingMessage[0] = 0;
  bool escaped = false;
  char key = AskKey("Skip it and go on? ([Y]/[n]/[a]ll)", &escaped);
  AfterQuestion(view, asked);
  if (key == 'n' || key == 'N' || (key == 0 && escaped)) return 1;
  if (key == 'a' || key == 'A') return 2;
  return 0;
}

// "12,345 bytes, 1-04-27 1:28a": the size and the listing's date and time without their
// padding.
void Stamp(const PathInfo* info, char* out, size_t size) {
  char bytes[40];
  FormatCount(info->size, bytes, sizeof bytes);
  const unsigned date = info->writeDate, time = info->writeTime;
  const unsigned hours = time >> 11;
  FormatText(out, size, "%s bytes, %u-%02u-%02u %u:%02u%c", bytes, (date >> 5) & 0x0F, date & 0x1F,
             (1980 + (date >> 9)) % 100, hours % 12 == 0 ? 12 : hours % 12, (time >> 5) & 0x3F,
             hours < 12 ? 'a' : 'p');
}

// y replaces, n keeps; a replaces this and every later one, N keeps them all. N is the default:
// Enter, Esc and any other key keep too.
int AskReplace(WorkHooks* hooks, const char* name, const PathInfo* existing, const PathInfo* copy) {
  auto* view = reinterpret_cast<WorkView*>(hooks);
  if (view->replaceAll) return 0;
  if (view->keepAll) return 1;
  const uint32_t asked = MillisecondClock();
  char caption[kMessageSize], question[kMessageSize];
  ReplaceQuestion(name, existing, copy, caption, question, sizeof question);
  SetBoxCaption(caption);
  char key = AskKey(question);
  SetBoxCaption(nullptr);
  AfterQuestion(view, asked);
  if (key == 'y' || key == 'Y') return 0;
  if (key == 'n') return 1;
  if (key == 'a' || key == 'A') {
    view->replaceAll = true;
    return 0;
  }
  view->keepAll = true;
  return 1;
}
}  // namespace

void FormatCount(uint64_t value, char* out, size_t size) {
  char digits[32];
  snprintf(digits, sizeof digits, "%llu", static_cast<unsigned long long>(value));
  const size_t n = strlen(digits);
  char grouped[48];
  size_t at = 0;
  for (size_t i = 0; i < n; ++i) {
    if (i > 0 && (n - i) % 3 == 0) grouped[at++] = ',';
    grouped[at++] = digits[i];
  }
  grouped[at] = 0;
  CopyText(out, size, grouped);
}

void FormatBytes(uint64_t value, char* out, size_t size) {
  static const char* const kUnits[] = {"KB", "MB", "GB", "TB", "PB"};
  if (value < 1024) {
    FormatText(out, size, "%u B", unsigned(value));
    return;
  }
  double scaled = double(value) / 1024;
  int unit = 0;
  while (scaled >= 1024 && unit < 4) {
    scaled /= 1024;
    ++unit;
  }
  char number[32];
  snprintf(number, sizeof number, scaled < 100 ? "%.1f" : "%.0f", scaled);
  FormatText(out, size, "%s %s", number, kUnits[unit]);
}

void BeginWork(WorkView* view, const char* verb, const char* word, const char* operation,
               const char* doneWord) {
  *view = WorkView{};
  view->hooks.poll = Poll;
  view->hooks.failed = AskSkip;
  if (IsSet(Mode::AskReplace)) view->hooks.replacing = AskReplace;
  view->verb = verb;
  view->word = word;
  view->operation = operation;
  view->doneWord = doneWord;
  view->started = view->workStart = view->lastKeys = MillisecondClock();
}

WorkView* BatchWork() {
  return batchView;
}

void SetBatchWork(WorkView* view) {
  batchView = view;
}

void StopSummary(const WorkView* view, const char* done, char* out, size_t size) {
  const WorkProgress& p = view->hooks.progress;
  char files[40], filesTotal[40], bytes[24], bytesTotal[24];
  FormatCount(p.filesDone - view->filesPassed, files, sizeof files);
  FormatCount(p.filesTotal, filesTotal, sizeof filesTotal);
  FormatBytes(p.bytesDone - view->bytesPassed, bytes, sizeof bytes);
  FormatBytes(p.bytesTotal, bytesTotal, sizeof bytesTotal);
  if (p.bytesTotal > 0)
    FormatText(out, size, "%s stopped: %s of %s files (%s of %s) %s", view->verb, files, filesTotal,
               bytes, bytesTotal, done);
  else
    FormatText(out, size, "%s stopped: %s of %s files %s", view->verb, files, filesTotal, done);
}

bool WorkReport(const WorkView* view, char* out, size_t size) {
  const WorkProgress& p = view->hooks.progress;
  if (p.skipped == 0 && p.failed == 0) return false;
  char files[40], skipped[40], failed[40];
  FormatCount(p.filesDone - view->filesPassed, files, sizeof files);
  FormatCount(p.skipped, skipped, sizeof skipped);
  FormatCount(p.failed, failed, sizeof failed);
  FormatText(out, size, "%s: %s files %s, %s skipped, %s failed", view->verb, files, view->doneWord,
             skipped, failed);
  return true;
}

void ReplaceQuestion(const char* name, const PathInfo* existing, const PathInfo* copy,
                     char* caption, char* question, size_t size) {
  char shortForm[80], was[64], will[64];
  ShortName(name, shortForm);
  Stamp(existing, was, sizeof was);
  Stamp(copy, will, sizeof will);
  FormatText(question, size, "Replace %s (%s) with the copy (%s)? ([y]/[n]/[a]ll/[N]one)",
             shortForm, was, will);
  caption[0] = 0;
  // The box's text columns, less the blank and the one column typed in after the question.
  if (TextWidth(question, strlen(question)) <= int(screenCols) - 7) return;
  FormatText(caption, size, "Replace %s (%s)", shortForm, was);
  FormatText(question, size, "with the copy (%s)? ([y]/[n]/[a]ll/[N]one)", will);
}
