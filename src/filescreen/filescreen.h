// The File Screen as the rest of the program sees it.
#pragma once
#include <cstdint>

constexpr uint32_t kWindowBytes = 31744;
constexpr uint32_t kBufferBytes = 63490;

extern uint8_t* fileBuffer;  // allocated once at start-up

// 0 left by the user, 1 open or first read failed, kEndsProgram a later failure that ends the
// program; the report is in pendingMessage.
int ViewFile();
// The viewed file is what arrives on standard input: it grows while the writer writes, and the
// view takes each arrival as follow mode takes a growing file's.
extern bool viewingInput;
void DrawFileFrame();
void DrawFilePage();
// The text page's rows in the UTF-8 text mode or the colour mode; each cell's file offset goes to
// NoteShownOffset.
void DrawUtf8TextRows();
void NoteShownOffset(int row, int col, uint64_t offset);
// Whether a file just opened starts in the UTF-8 text mode: a UTF-8 locale and a first window
// of valid UTF-8.
bool StartsAsUtf8Text();
void ToggleUtf8Text();
// Cells the UTF-8 text mode gives the bytes from a line's start to an offset in it (tabs count).
uint64_t Utf8TextCells(uint64_t lineStart, uint64_t at);
// The colour mode: SGR sequences take no cells and colour the text after them; overstrike is
// bold or underlined. The attribute a text cell has when no match is lit on it.
uint8_t PageCellAttr(int row, int col);
void ToggleSgrColours();
