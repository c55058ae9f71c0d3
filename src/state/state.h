// ProgramState: the program's global settings and state, and ModeFlags, the one flags word
// through which the parts of the program signal each other.
#pragma once
#include <atomic>
#include <cstdint>

#include "layer/errors.h"
#include "layer/files.h"

namespace Mode {
constexpr uint32_t Quit = 0x1;
constexpr uint32_t LineWrap = 0x2;
constexpr uint32_t HexDisplay = 0x4;
constexpr uint32_t DirectoryMode = 0x8;
constexpr uint32_t FileScreenActive = 0x10;
constexpr uint32_t EnterDirectory = 0x20;
constexpr uint32_t HistoryReread = 0x40;
constexpr uint32_t Reread = 0x80;
constexpr uint32_t Beep = 0x100;
constexpr uint32_t LoopList = 0x200;
constexpr uint32_t DirHistory = 0x400;
constexpr uint32_t SearchCase = 0x800;
constexpr uint32_t FileFirstDraw = 0x1000;
constexpr uint32_t RegexSearch = 0x2000;  // the search text is a regular expression
constexpr uint32_t Utf8Text = 0x4000;     // the File Screen reads the text as UTF-8
constexpr uint32_t Tabs = 0x8000;
constexpr uint32_t WildcardSequence = 0x10000;
constexpr uint32_t NewWildcardList = 0x20000;
constexpr uint32_t HexSwitched = 0x40000;
constexpr uint32_t HexAligned = 0x80000;
constexpr uint32_t SgrColours = 0x100000;  // SGR sequences and overstrike drawn as attributes
constexpr uint32_t MessageShown = 0x200000;
constexpr uint32_t HelpShown = 0x400000;
constexpr uint32_t MessageHold = 0x800000;
constexpr uint32_t FatDrive = 0x1000000;
constexpr uint32_t FatViewOnIfs = 0x2000000;
constexpr uint32_t TempOnFat = 0x4000000;
constexpr uint32_t LocateMode = 0x8000000;
constexpr uint32_t LocateCase = 0x10000000;
constexpr uint32_t AskReplace = 0x80000000;  // a copy asks before it replaces a file
}  // namespace Mode

// Every change is one atomic read-modify-write of the whole word.
extern std::atomic<uint32_t> modeFlags;
inline bool IsSet(uint32_t bits) {
  return (modeFlags.load() & bits) != 0;
}
inline void SetFlags(uint32_t bits) {
  modeFlags.fetch_or(bits);
}
inline void ClearFlags(uint32_t bits) {
  modeFlags.fetch_and(~bits);
}
inline void ToggleFlags(uint32_t bits) {
  modeFlags.fetch_xor(bits);
}

// Target
extern char curDrive[4];
extern char curDir[kPathSize];
extern char curName[kNameSize];
extern char curExt[kNameSize];
extern char curPath[kPathSize];
extern char pathShort[80];
extern char pathDisplay[80];
// Messages
extern char pendingMessage[kMessageSize];
// Command line
extern char optionsText[80];
// Geometry
extern uint16_t screenRows, screenCols, listRows, lastCol, statusRow, boxRow, screenBytes;
// Restore
extern uint16_t origRows, origCols;
extern int16_t savedCursorRow, savedCursorCol;
extern uint8_t* savedScreen;
extern uint32_t savedScreenLength;
// Settings
extern uint8_t borderColor, textColor, markColor;
extern uint16_t dirColumns, tabSize, execType;
// The console reports the mouse (where it can); the option's "-" leaves the terminal's own
// selection to the user.
extern bool mouseReporting;
extern uint32_t locateMillis, messageMillis;
extern char archiveAction;
extern char sortKeys[8];
// The letters a sort key string may hold: lower case sorts ascending, upper case descending.
constexpr const char* kSortLetters = "kKfFeEsSdDtTaA";
extern char editorName[kPathSize];
extern char editorOptions[256];
extern char shellName[kPathSize];
extern char tempDir[kPathSize];
extern uint32_t processId;
extern char processIdText[12];

// The result by which a failure that ends the program travels up from where it happened (a read
// of the viewed file) through the screens to the main loop, its report in pendingMessage.
// Negative, so that it never meets an operation's own result or a system error code.
constexpr int kEndsProgram = -1;

// Derives listRows, lastCol, statusRow, boxRow and screenBytes from screenRows and screenCols.
void DeriveGeometry();
