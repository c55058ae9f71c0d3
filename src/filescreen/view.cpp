// The viewed file, its two-window buffer and the byte steps across window boundaries.
#include "filescreen/view.h"

#include "layer/errors.h"
#include "layer/system.h"
#include "layer/text.h"
#include "services/paths.h"
#include "state/state.h"

uint8_t* fileBuffer = nullptr;
ViewState view;

namespace {
constexpr uint32_t kLastOfHalf0 = kWindowBytes - 1, kLastOfHalf1 = kPairBytes - 1;

// A window that cannot be read once the file is shown ends the program. Its report is kept here,
// since the drawing and the messages that go on until the File Screen's loop sees it may write
// pendingMessage.
bool readFailed = false;
char failureReport[kMessageSize];

void SetWindow(uint32_t window) {
  view.curWindow = window;
  view.windowBase = BaseOf(window);
}
}  // namespace

int CloseViewedFile() {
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
  return 0;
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
  view.halfWindow[0] = 0;
  view.halfWindow[1] = 1;
  view.curWindow = 0;
  // A count of the previous file may still run: let it finish before this one starts, and keep
  // its late status text off this file's screen.
  ++countGeneration;
  WaitForLineCount();
  view.lineCount = 0;
  countStarted = false;
  if (StartThread(CountLinesThread, kThreadStack, nullptr) == -1) {
    CopyText(pendingMessage, "_beginthread failure for CountLinesThread");
    return kEndsProgram;
  }
  // The thread must hold the file mutex before anything asks for the count; 10 ms is usually
  // enough, and the flag makes sure of it on a busy machine.
  WaitMs(10);
  while (!countStarted.load()) WaitMs(1);
  return 0;
}

void BringInWindow(uint32_t window) {
  // After a failure the bytes held stand in for every window until the File Screen ends.
  if (readFailed) return;
  SetWindow(window);
  bool sought = SeekWindow(uint64_t(window) * kWindowBytes) == 0;
  if (!sought) CloseViewedFile();
  if (!sought || ReadWindow() != 0) {
    readFailed = true;
    CopyText(failureReport, pendingMessage);
    return;
  }
  view.halfWindow[window % 2] = window;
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
