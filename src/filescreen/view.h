// The File Screen's view of one file: the two-window buffer, positions in it and the steps that
// move the top of the display. Shared by the File Screen's own files and its tests.
#pragma once
#include <atomic>
#include <cstdint>

#include "filescreen/filescreen.h"
#include "layer/files.h"
#include "layer/keyboard.h"
#include "layer/screen.h"
#include "state/state.h"

constexpr uint32_t kPairBytes = 2 * kWindowBytes;  // both halves
constexpr uint8_t kCR = 0x0D, kLF = 0x0A, kTab = 0x09;

// Offsets, sizes, line numbers and window numbers are 64- and 32-bit so that files of 4 GiB and
// more are viewed like small ones.
struct ViewState {
  FileHandle fileHandle = nullptr;
  uint32_t halfWindow[2] = {0, 1};  // the window each half holds
  uint32_t curWindow = 0;           // the window of the current position
  uint64_t windowBase = 0;          // (curWindow / 2) * kPairBytes
  bool firstReadDone = false;
  uint64_t lastOffset = 0;  // offset of the last byte; 0 for an empty file
  uint64_t fileSize = 0;
  uint32_t topPos = 0;  // buffer position of the text top
  uint64_t topLine = 1;
  uint32_t hexTopPos = 0;  // buffer position of the top hex row
  uint64_t hexTopOffset = 0;
  // Text columns scrolled off to the left; 64-bit so a far match can never wrap it round.
  uint64_t leftCol = 0;
  // Written by CountLinesThread while the main thread reads it; final once the file mutex is free.
  std::atomic<uint64_t> lineCount{0};
};
extern ViewState view;

// What the scan-ahead rule puts back.
struct ViewPosition {
  uint32_t topPos, hexTopPos;
  uint64_t topLine;
  uint32_t curWindow;
  uint64_t windowBase;
};

// A compressed file is viewed as its text (viewDecoded) unless its bytes were asked for.
extern bool viewDecoded, rawBytesAsked;
// Said once the view opens: a compressed file this build cannot decode.
extern char decodeNote[kMessageSize];
// Opens path as the view reads it: onto its text when decoded, else its bytes.
int OpenViewSource(const char* path, bool decoded, FileHandle* handle);
// The view's file grows by itself (standard input, a text still being decoded) until
// inputEndTaken.
bool GrowingView();
// Alt+Z: a compressed file's bytes, or its text again.
void ToggleRawBytes();

// The hex extensions, with CONFIG.SYS as the one file that opens as text; ext has its dot.
bool OpensAsHex(const char* name, const char* ext);
// 0, 1 with the report in pendingMessage, or kEndsProgram when the count could not start.
int OpenViewedFile();
int SeekWindow(uint64_t offset);  // 0 means curWindow * kWindowBytes; 0 or 1
int ReadWindow();                 // 0 or 1 (the file is then closed)
int CloseViewedFile();            // always 0
// The file now under curPath in place of the viewed one (a log rotated by rename), opened and
// read as ViewFile does: 0, or 1 when it cannot be (the old one then stays unless it was closed:
// view.fileHandle tells).
int ReopenViewedFile();
// The size of the viewed file changed while it is shown: the view takes the new one. A larger
// size reads again the windows that held bytes past the old end and adds the new bytes' line
// ends to the count, so a growing log is never read again from its start; a smaller one puts
// the view at the file's start and counts its lines again. Waits for the line count first.
void TakeFileSize(uint64_t size);
// Takes the size of a file that a read found cut since it was opened: lastOffset, the count
// restarted, and the last page when the top's bytes are gone. True when there was one.
bool TakeShrunkSize();
// The same for a file cut since the last look, asked of the file itself: every move that draws
// asks first, so that no move walks over bytes that are gone. True when there was one.
bool TakeCutFile();

inline uint64_t OffsetOf(uint32_t pos) {
  return view.windowBase + pos;
}
inline uint64_t BaseOf(uint32_t window) {
  return uint64_t(window / 2) * kPairBytes;
}
void StepForward(uint32_t& pos);
void StepBack(uint32_t& pos);

ViewPosition SaveView();
void RestoreView(const ViewPosition& saved);
// Makes half (w % 2) hold window w, reading it when it does not; sets curWindow to w when it
// reads. A failed read is kept for TakeReadFailure, and the halves keep what they hold.
void BringInWindow(uint32_t window);
// Keeps the report in pendingMessage as the view's failure (the first one only).
void KeepViewFailure();
// 1 when a window could not be read (or a count could not start) since the file was opened, its
// report put back into pendingMessage: the program must end. Else 0.
int TakeReadFailure();
// The bytes of window w, brought in when needed (curWindow is left as it was).
const uint8_t* HeldWindow(uint32_t window);
uint8_t ByteAtOffset(uint64_t offset);
// curWindow (and windowBase) back to `window`, bringing it and a neighbour in again when the
// buffer no longer holds it.
void RestoreWindow(uint32_t window);
// A working position jumps to a file offset, as many StepForward or StepBack calls would take it.
void MoveToOffset(uint32_t& pos, uint64_t offset);
// The first CR or LF after offset (not at it), or lastOffset + 1.
uint64_t NextLineEndAfter(uint64_t offset);
// Puts the text top (hex: the hex top) at a file offset, with both halves holding two adjacent
// windows, one of them the top's.
void PlaceTextTop(uint64_t offset, uint64_t line);
void PlaceHexTop(uint64_t offset);
// Bytes of a hex row: 16 at 80 columns, and on a wider screen the most 16 x 2^k that fit its
// row (16 + 4 cells a byte). A power of two, so that row starts stay multiples of each smaller
// width and of 16 across a change of width.
int HexRowBytes();

// Mode 0 draws and beeps, 1 beeps, 2 neither; 0 moved, 1 stayed.
// In mode 0 a cut of the file is taken (and drawn) first.
void TakeCutBefore(int mode);
int LineDown(int mode);
int LineUp(int mode);
void GoToStart(int mode, int force);
void GoToEnd(int mode, int force);

// A search that runs longer than half a second stops at Esc. The long scans ask between windows
// and blocks; once the answer is yes it stays yes, and they end as though they had found
// nothing, for the search to put the view back. Always false while no search runs.
bool SearchStopAsked();

// Takes and releases the file mutex: the line count is final afterwards.
void WaitForLineCount();
bool LineCountRunning();  // asks without waiting

// What one count works on, copied when it starts, as the main thread may open another file or
// take a new size meanwhile; the failure report is composed here, not in pendingMessage.
struct CountJob {
  char path[sizeof curPath];
  uint64_t size;
  uint32_t generation;
  bool decoded;
  char failure[kMessageSize];
};
// The count's reads: large, so that its system calls are few; the buffer is the count's own.
constexpr uint32_t kCountReadBytes = uint32_t(1) << 18;
// The threads that read and count a large file, at most (no more than processors), and the
// reads each takes at a time. Eight: where the processors are many, the count then waits on the
// memory's bandwidth rather than on its own scans, and keeps within a few hundredths of the reads.
constexpr int kCountHelpers = 8;
constexpr uint32_t kCountBatchReads = 16;
// A job for curPath's first `size` bytes in the current generation; CountLinesThread frees it.
CountJob* NewCountJob(uint64_t size);
void CountLinesThread(void* job);
// Starts the count of curPath's first `size` bytes with lineCount 0, once any count before it has
// ended; a restart (the same file at a new size) tells that count to stop early. 0, or 1 when the
// thread cannot start: that is kept as the view's failure, and the program ends.
int StartLineCount(uint64_t size, bool restart);
// Set by CountLinesThread once it holds the file mutex.
extern std::atomic<bool> countStarted;
// Raised for every count started: a count's late texts belong to its own file and size.
extern std::atomic<uint32_t> countGeneration;
// The generation whose count is to stop at its next read.
extern std::atomic<uint32_t> countStopped;
// The count's sparse line index: ends[k] is the number of line ends before offset k * stride,
// for k below entries. Read it only while no count runs (after WaitForLineCount).
struct LineIndexView {
  const uint64_t* ends;
  uint64_t entries, stride;
};
LineIndexView LineIndex();
// The view changed the count itself (a shrunk file): the index no longer holds.
void ForgetLineIndex();
// A file that grows in view extends the index: the offset of the entry it takes next
// (UINT64_MAX when it has none), and that entry, the line ends before offset.
uint64_t NextIndexOffset();
void AppendIndexEntry(uint64_t offset, uint64_t ends);
// Line ends in bytes: a CR, or an LF that does not follow a CR. prevByte carries the byte before
// the block in and the block's last byte out, so a CR LF split between blocks counts once.
uint64_t CountLineEnds(const uint8_t* bytes, uint64_t length, uint8_t& prevByte);

// Many steps at once, with the result (view, topLine, beeps) of the same number of single steps
// in mode 1. Text and hex display as HexDisplay says.
void LinesDown(uint64_t count);
// The text steps alone, without beeps: the number of lines moved.
uint64_t TextLinesDown(uint64_t count);
uint64_t TextLinesUp(uint64_t count);
void LinesUp(uint64_t count);
// The offset of the start of the line that holds the byte at offset (CR LF kept together).
uint64_t LineStartOf(uint64_t offset);
// Line ends counted from offset `from` up to and including `last`; prev byte taken as none.
uint64_t CountRange(uint64_t from, uint64_t last);
// Line ends in [0, offset), counted on from the nearest entry of the line index below it.
uint64_t LineEndsBefore(uint64_t offset);
// The start of line `line` (from 1) found through the line index; false when the file has fewer
// line ends than the lines before it.
bool LineStartFromIndex(uint64_t line, uint64_t* start);
void AlignTextToHex();

// Rendering.
void DrawTextPage();
void DrawHexPage();
void DrawScrollBar(bool full);
// The status text of a count that has just finished (text display), written by the count under
// the screen mutex: its own field, or the whole row when a wider number moves the fields.
void WriteCountStatus();
extern int thumbRow;
// The disk-space line is built again by the next page drawing (the file's size changed).
void ForgetSpaceLine();
// Follow mode: the status row says so on every page drawing.
extern bool following;
int FollowFile(KeyEvent* key);
// What arrived on standard input since the last look: the size and the count grow and the page
// is drawn again where it is (its status row whole once the input has ended). False when
// nothing changed.
bool TakeInputArrival();
// The end of standard input has been taken into the view: nothing more will come.
extern bool inputEndTaken;
// The text top's offset when the hex display was switched on, for going back without a move.
extern uint64_t textTopOffset;

// Commands.
// Acts on a mouse event; true when it stands for a key (a command word, an arrow), given in key.
bool FileMouse(const KeyEvent& mouse, KeyEvent* key);
int FileCommandLoop();  // 0 left by the user, kEndsProgram after a failed read
void ScrollRight(int mode);
void ScrollLeft(int mode);
void ScrollToColumn1(int mode);
void PageDown(int mode);
void PageUp(int mode);
void ToggleHex();
void ToggleWrap();
void ToggleTabs();
void RedrawOptionLetters();

// The file offset of the byte each text cell shows after the last text page drawing, or
// kNoOffset (blanks after a line end, below the end, and every cell of the hex display).
constexpr uint64_t kNoOffset = UINT64_MAX;
uint64_t ShownOffset(int row, int col);  // kNoOffset outside the page

// Search and go-to.
extern char searchText[31];
extern uint16_t searchForward;  // 1 forward, 0 backward
extern uint64_t searchCol, searchLine;
int AskSearchText();
// wrap 1 (F3, Shift+F3): past the file's end (or start) the search goes on from the other end
// once, up to where it started.
int FindText(int wrap = 0);
struct MatchSpan {
  uint64_t start, end;  // file offsets, end exclusive
};
// The page lights the matches of the last search until the file is left or a new search starts.
bool SearchLit();
// The lit matches compiled again for the text mode now in force.
void RematchSearchLight();
void ClearSearchLight();
// A match of the last search on the line [ls, le) that starts in [from, to).
bool FindMatchInLine(uint64_t ls, uint64_t le, uint64_t from, uint64_t to, MatchSpan* m);
// Literal matches may overlap (the next is looked for from the byte after a match's first);
// an expression's follow each other. Reach: the longest match that is sure to be found whole.
bool SearchOverlaps();
uint64_t SearchReach();
// Marks every match of the last search on the text page drawn just now, the found one aside.
void LightPage();
// Takes the found match's highlight away; its cells keep the colour of every match.
void ClearFoundHighlight();
// The colour of every match but the found one.
uint8_t MatchColor();
void GoToLine(uint64_t line);
void GoToOffset(uint64_t offset);
// The value of a typed number: 0 valid, 1 refused. Values beyond 64 bits become the largest one.
int ParseLineNumber(const char* text, uint64_t* value);
int ParseOffset(const char* text, uint64_t* value);
