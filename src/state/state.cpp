/*
 * Holds the program-wide settings with their start-up values, and derives the layout from the
 * screen size; code that changes screenRows or screenCols must call DeriveGeometry afterwards, as
 * HandleResize does.
 */
#include "state/state.h"

#include "layer/screen.h"

std::atomic<uint32_t> modeFlags{0};

char curDrive[4];
char curDir[kPathSize];
char curName[kNameSize];
char curExt[kNameSize];
char curPath[kPathSize];
char pathShort[80];
char pathDisplay[80];
char pendingMessage[kMessageSize];
char optionsText[80];
uint16_t screenRows, screenCols, listRows, lastCol, statusRow, boxRow, screenBytes;
uint16_t origRows, origCols;
int16_t savedCursorRow, savedCursorCol;
uint8_t* savedScreen;
uint32_t savedScreenLength;
uint8_t borderColor = 0x30, textColor = 0x1F, markColor = 0x4F;
uint16_t dirColumns = 2, tabSize = 8, execType = 8;
bool mouseReporting = true;
uint32_t locateMillis = 5000, messageMillis = 3000;
char archiveAction = 'D';
char sortKeys[8] = "kfe";
char editorName[kPathSize] = "EDIT.COM";
char editorOptions[256];
char shellName[kPathSize] = "COMMAND.COM";
char tempDir[kPathSize] = ".\\";
uint32_t processId;
char processIdText[12];

void DeriveGeometry() {
  // Needs at least 4 rows: 3 would give -1, stored as 65535.
  listRows = uint16_t(screenRows - 4);
  lastCol = uint16_t(screenCols - 1);
  statusRow = uint16_t(screenRows - 2);
  // Integer division: 25 rows give 12 - 1 = 11, the row above the middle one.
  boxRow = uint16_t(screenRows / 2 - 1);
  // Two bytes a cell, so 25 x 80 gives 4000; a product above 65535 would wrap.
  screenBytes = uint16_t(screenRows * screenCols * 2);
  SizeScreenImage(screenRows, screenCols);
}
