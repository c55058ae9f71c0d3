// Screen output: the screen image and the direct writes. Every operation returns 0 unless its
// comment says otherwise; rows and columns count from 0.
#pragma once
#include <cstdint>

constexpr int kImageRows = 60;
constexpr int kImageCols = 80;
constexpr int kImageRowBytes = kImageCols * 2;
constexpr int kImageBytes = kImageRows * kImageRowBytes;
// Below this the message box, the bars and one list row do not fit.
constexpr int kMinimumRows = 8;

// 60 rows of 80 cells, character byte then attribute byte; what every cell was last given.
extern uint8_t screenImage[kImageBytes];

struct ModeInfo {
  uint16_t cols;
  uint16_t rows;
};

int OpenScreen();   // take over the console (own buffer / alternate screen, raw input)
void CloseScreen(); // give the console back for good; safe to call more than once
int QueryScreenMode(ModeInfo* mode);
// Sets the row count, stepping down the ladder 43 -> 50 -> 60 -> 25; 0 or a system error code
// (87 for fewer than kMinimumRows or more than kImageRows).
int VioSetMode(ModeInfo* mode);
int GetScreenImage(uint8_t** image, uint16_t* length);
int ShowScreenImage(uint16_t offset, uint16_t length);
int WriteText(const char* text, int count, int row, int col);
int WriteTextAttr(const char* text, int count, int row, int col, uint8_t attr);
int WriteCells(const uint8_t* cells, int lengthBytes, int row, int col);
int FillCell(const uint8_t cell[2], int count, int row, int col);
int FillChar(char ch, int count, int row, int col);
int FillAttr(uint8_t attr, int count, int row, int col);
int QueryCursorState();  // 0 shown, -1 hidden
int SetCursorState(int state);
int QueryCursorPlace(int* row, int* col);
int PlaceCursor(int row, int col);
// The terminal changed size (or came back from a child): send every cell again.
void RefreshScreen();
