// The viewed file, its two-window buffer and the byte steps across window boundaries.
#include "filescreen/literal.h"
#include "filescreen/view.h"
#include "layer/decoded.h"
#include "layer/errors.h"
#include "layer/system.h"
#include "layer/text.h"
#include "services/paths.h"
#include "state/state.h"

uint8_t* fileBuffer = nullptr;
ViewState view;
bool viewDecoded = false, rawBytesAsked = false;
char decodeNote[kMessageSize];

int OpenViewSource(const char* path, bool decoded, FileHandle* handle) {
  return decoded ? DosOpenDecoded(path, handle) : DosOpen(path, handle);
}

bool GrowingView() {
  return viewingInput || viewDecoded;
}

namespace {
// The size that a short read found, until TakeShrunkSize takes it; UINT64_MAX for none.
uint64_t shrunkTo = UINT64_MAX;
constexpr uint32_t kLastOfHalf0 = kWindowBytes - 1, kLastOfHalf1 = kPairBytes - 1;

// A window that cannot be read once the file is shown ends the program, as does a count that
// cannot start. The report is kept here, since the drawing and the messages that go on until the
// File Screen's loop sees it may write pendingMessage.
bool readFailed = false;
char failureReport[kMessageSize];

void SetWindow(uint32_t window) {
  view.curWindow = window;
  view.windowBase = BaseOf(window);
}
}  // namespace

int CloseViewedFile() {
  ReleaseSearchMapping();
  if (view.fileHandle) CloseFile(view.fileHandle);
  view.fileHandle = nullptr;
  return 0;
}

int SeekWindow(uint64_t offset) {
  if (offset == 0) offset = uint64_t(view.curWindow) * kWindowBytes;
  int32_t high = int32_t(offset >> 32);
  int rc = DosSetFilePtr(view.fileHandle, uint32_t(offset), 0, &high);
  if (rc != 0) {
    FormatText(pendingMessage, sizeof pendingMessage, "Unable to set file pointer for %s, ",
               pathShort);
    ReportFailure(rc, pendingMessage, "DosSetFilePtr", 2);
    return 1;
  }
  return 0;
}

int ReadWindow() {
  uint32_t size = view.firstReadDone ? kWindowBytes : kPairBytes;
  view.firstReadDone = true;
  uint32_t got = 0;
  int rc = DosRead(view.fileHandle, fileBuffer + (view.curWindow % 2) * kWindowBytes, size, &got);
  if (rc != 0) {
    FormatText(pendingMessage, sizeof pendingMessage, "Unable to read %s, ", pathShort);
    ReportFailure(rc, pendingMessage, "DosRead", 2);
    CloseViewedFile();
    return 1;
  }
  // DosRead stops short only at the end of the file: fewer bytes than the size taken at open
  // leaves means the file was cut. The new size is noted here and taken by the next drawing; a
  // scan under way keeps the old end, so that it still ends.
  const uint64_t from = uint64_t(view.curWindow) * kWindowBytes;
  const uint64_t left = view.fileSize > from ? view.fileSize - from : 0;
  if (got < (left < size ? left : size) && from + got < shrunkTo) shrunkTo = from + got;
  return 0;
}

bool TakeShrunkSize() {
  if (shrunkTo >= view.fileSize) return false;
  view.fileSize = shrunkTo;
  shrunkTo = UINT64_MAX;
  view.lastOffset = view.fileSize ? view.fileSize - 1 : 0;
  StartLineCount(view.fileSize, true);  // a count that cannot start is kept as the view's failure
  const bool hex = IsSet(Mode::HexDisplay);
  // The text top kept for going back from hex may be gone too: it is taken from the hex top.
  ClearFlags(Mode::HexAligned);
  const uint64_t top = OffsetOf(hex ? view.hexTopPos : view.topPos);
  if (view.fileSize == 0) {
    GoToStart(2, 1);
    fileBuffer[0] = 0;  // an empty file shows one NUL byte
  } else if (top > view.lastOffset || (!hex && top == view.lastOffset && top > 0)) {
    // The top's bytes are gone: the last page of what is left, as End shows it.
    GoToEnd(2, 1);
    for (int i = hex ? 0 : 1; i < listRows - 1; ++i)
      if (LineUp(2) != 0) break;
  } else if (!hex) {
    // A walk up from the old end numbered lines of bytes that are not there: number the top
    // again from the start.
    PlaceTextTop(top, top ? CountRange(0, top - 1) + 1 : 1);
  }
  return true;
}

bool TakeCutFile() {
  // A cut seen by no read (the windows held cover the file) is seen by the size.
  uint64_t size = 0;
  if (view.fileHandle && DosQueryFileSize(view.fileHandle, &size) == 0 && size < view.fileSize &&
      size < shrunkTo)
    shrunkTo = size;
  if (!TakeShrunkSize()) return false;
  ForgetSpaceLine();
  return true;
}

int OpenViewedFile() {
  int rc = DosOpen(curPath, &view.fileHandle);
  if (rc != 0) {
    view.fileHandle = nullptr;
    FormatText(pendingMessage, sizeof pendingMessage, "Unable to open file %s, ", pathShort);
    ReportFailure(rc, pendingMessage, "DosOpen", 2);
    return 1;
  }
  PathInfo info{};
  if (QueryEntryStatus(curPath, &info) == 3) {
    CloseViewedFile();
    return 1;
  }
  view.fileSize = info.size;
  viewDecoded = false;
  decodeNote[0] = 0;
  uint8_t head[6];
  uint32_t got = 0;
  const char* format = nullptr;
  if (!viewingInput && DosReadAt(view.fileHandle, 0, head, sizeof head, &got) == 0)
    format = CompressedFormat(head, got);
  // On Win32 that read moved the handle's position, from which the first window is read.
  int32_t high = 0;
  DosSetFilePtr(view.fileHandle, 0, 0, &high);
  if (format && !rawBytesAsked) {
    FileHandle text = nullptr;
    const int decoded = DosOpenDecoded(curPath, &text);
    if (decoded == 0) {
      CloseViewedFile();
      view.fileHandle = text;
      viewDecoded = true;
      // The first page is there at once for all but the slowest formats.
      for (int waited = 0; waited < 500; waited += 5) {
        DecodedFacts facts{};
        if (!QueryDecoded(text, &facts) || facts.done || facts.textSize >= kPairBytes) break;
        WaitMs(5);
      }
      DosQueryFileSize(text, &view.fileSize);
    } else if (decoded == 50) {
      FormatText(decodeNote, sizeof decodeNote, "%s: not available in this build", format);
    }
  }
  if (view.fileSize == 0) {
    view.lastOffset = 0;
    fileBuffer[0] = 0;
  } else {
    view.lastOffset = view.fileSize - 1;
  }
  view.topPos = view.hexTopPos = 0;
  view.windowBase = 0;
  view.leftCol = 0;
  view.topLine = 1;
  view.hexTopOffset = 0;
  // HexAligned may carry over from the last file: its saved text top is this file's start.
  textTopOffset = 0;
  view.lineCount = 0;
  view.firstReadDone = false;
  readFailed = false;
  shrunkTo = UINT64_MAX;
  view.halfWindow[0] = 0;
  view.halfWindow[1] = 1;
  view.curWindow = 0;
  if (StartLineCount(view.fileSize, false) != 0) return kEndsProgram;
  return 0;
}

int ReopenViewedFile() {
  // The old file stays in view when the new one cannot be opened.
  FileHandle probe = nullptr;
  if (DosOpen(curPath, &probe) != 0) return 1;
  CloseFile(probe);
  CloseViewedFile();
  if (OpenViewedFile() != 0 || ReadWindow() != 0) return 1;
  if (view.fileSize == 0) fileBuffer[0] = 0;
  ForgetSpaceLine();  // the status shows the size of the file now under the name
  return 0;
}

void TakeFileSize(uint64_t size) {
  WaitForLineCount();  // the count is then this thread's to change
  const uint64_t old = view.fileSize;
  if (size == old) return;
  view.fileSize = size;
  view.lastOffset = size ? size - 1 : 0;
  ForgetSpaceLine();
  const uint32_t keep = view.curWindow;
  if (size < old) {
    // What was shown may be gone: the view starts again at the file's start.
    view.topPos = view.hexTopPos = 0;
    view.topLine = 1;
    view.hexTopOffset = textTopOffset = 0;
    BringInWindow(0);
    BringInWindow(1);
    SetWindow(0);
    if (size == 0) fileBuffer[0] = 0;
    ForgetLineIndex();
    view.lineCount = size ? CountRange(0, size - 1) : 0;
    return;
  }
  // Halves read when the file was shorter hold stale bytes from the old end on.
  for (int half = 0; half < 2; ++half) {
    const uint32_t window = view.halfWindow[half];
    if ((uint64_t(window) + 1) * kWindowBytes > old) BringInWindow(window);
  }
  // The new bytes' line ends (an LF after a CR counted once), stride by stride where the line
  // index reaches the old end, so that it covers the new bytes too. The byte before each stretch
  // is the last one of the stretch before it, taken while its window is held.
  bool afterCR = old > 0 && ByteAtOffset(old - 1) == kCR;
  auto count = [&afterCR](uint64_t from, uint64_t last) {
    uint64_t n = CountRange(from, last);
    if (afterCR && ByteAtOffset(from) == kLF) --n;
    afterCR = ByteAtOffset(last) == kCR;
    return n;
  };
  uint64_t added = 0, from = old;
  for (uint64_t next = NextIndexOffset(); next > old && next <= size; next = NextIndexOffset()) {
    added += count(from, next - 1);
    from = next;
    AppendIndexEntry(next, view.lineCount + added);
  }
  if (from < size) added += count(from, size - 1);
  view.lineCount += added;
  RestoreWindow(keep);
}

void BringInWindow(uint32_t window) {
  // After a failure the bytes held stand in for every window until the File Screen ends.
  if (readFailed) return;
  SetWindow(window);
  bool sought = SeekWindow(uint64_t(window) * kWindowBytes) == 0;
  if (!sought) CloseViewedFile();
  if (!sought || ReadWindow() != 0) {
    KeepViewFailure();
    return;
  }
  view.halfWindow[window % 2] = window;
}

void KeepViewFailure() {
  if (readFailed) return;  // the first failure is the one reported
  readFailed = true;
  CopyText(failureReport, pendingMessage);
}

int TakeReadFailure() {
  if (!readFailed) return 0;
  CopyText(pendingMessage, failureReport);
  return 1;
}

const uint8_t* HeldWindow(uint32_t window) {
  if (view.halfWindow[window % 2] != window) {
    uint32_t keep = view.curWindow;
    BringInWindow(window);
    SetWindow(keep);
  }
  return fileBuffer + (window % 2) * kWindowBytes;
}

uint8_t ByteAtOffset(uint64_t offset) {
  return HeldWindow(uint32_t(offset / kWindowBytes))[offset % kWindowBytes];
}

void StepForward(uint32_t& pos) {
  if (pos != kLastOfHalf0 && pos != kLastOfHalf1) {
    ++pos;
    return;
  }
  uint32_t next = view.curWindow + 1;
  if (view.halfWindow[next % 2] == next)
    SetWindow(next);
  else
    BringInWindow(next);
  pos = pos == kLastOfHalf0 ? kWindowBytes : 0;
}

void StepBack(uint32_t& pos) {
  if (pos != 0 && pos != kWindowBytes) {
    --pos;
    return;
  }
  uint32_t prev = view.curWindow - 1;
  if (view.halfWindow[prev % 2] == prev)
    SetWindow(prev);
  else
    BringInWindow(prev);
  pos = pos == 0 ? kLastOfHalf1 : kLastOfHalf0;
}

ViewPosition SaveView() {
  return {view.topPos, view.hexTopPos, view.topLine, view.curWindow, view.windowBase};
}

namespace {
// Both halves again hold two adjacent windows, one of them `window`.
void HoldPairAround(uint32_t window) {
  uint32_t other = view.halfWindow[(window + 1) % 2];
  bool held = view.halfWindow[window % 2] == window;
  if (held && (other == window + 1 || other + 1 == window)) return;
  if (!held) BringInWindow(window);
  other = view.halfWindow[(window + 1) % 2];
  if (other != window + 1 && other + 1 != window) {
    bool nextExists = uint64_t(window + 1) * kWindowBytes <= view.lastOffset;
    BringInWindow(nextExists || window == 0 ? window + 1 : window - 1);
  }
}
}  // namespace

void RestoreView(const ViewPosition& saved) {
  HoldPairAround(saved.curWindow);
  view.topPos = saved.topPos;
  view.hexTopPos = saved.hexTopPos;
  view.topLine = saved.topLine;
  view.curWindow = saved.curWindow;
  view.windowBase = saved.windowBase;
}

void RestoreWindow(uint32_t window) {
  HoldPairAround(window);
  SetWindow(window);
}

void MoveToOffset(uint32_t& pos, uint64_t offset) {
  RestoreWindow(uint32_t(offset / kWindowBytes));
  pos = uint32_t(offset - view.windowBase);
}

void PlaceTextTop(uint64_t offset, uint64_t line) {
  uint32_t window = uint32_t(offset / kWindowBytes);
  HoldPairAround(window);
  SetWindow(window);
  view.topPos = uint32_t(offset - view.windowBase);
  view.topLine = line;
}

void PlaceHexTop(uint64_t offset) {
  uint32_t window = uint32_t(offset / kWindowBytes);
  HoldPairAround(window);
  SetWindow(window);
  view.hexTopPos = uint32_t(offset - view.windowBase);
}

void WaitForLineCount() {
  EnterMutex(fileMutex, kWaitForever);
  LeaveMutex(fileMutex);
}

bool LineCountRunning() {
  int held = 0;
  ProbeMutex(fileMutex, &held);
  return held != 0;
}
