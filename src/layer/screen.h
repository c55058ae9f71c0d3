// Screen output: the screen image and the ways to draw into it. Every operation returns 0 unless
// its comment says otherwise; rows and columns count from 0.
#pragma once
#include <cstddef>
#include <cstdint>

// One cell of the screen. A double-width cluster takes two cells: the first holds it and is
// marked kWideLead, the second holds no character and is marked kWideTail.
struct ScreenCell {
  char32_t ch;  // 0: never written, shows as a blank; else a cell character (below)
  uint8_t attr;
  uint8_t flags;
};
constexpr uint8_t kWideLead = 1, kWideTail = 2;
inline bool operator==(const ScreenCell& a, const ScreenCell& b) {
  return a.ch == b.ch && a.attr == b.attr && a.flags == b.flags;
}

// A cell character is one grapheme cluster: a cluster of one character is that character, a
// longer one kClusterBit and its number in a pool where each such cluster is kept once, so that
// equal clusters are equal cells and a cell stays eight bytes. A number is never given to
// another cluster: a cell that outlived its cluster's entry (only a device's copy can) reads as
// U+FFFD.
constexpr char32_t kClusterBit = 0x80000000u;
constexpr int kMaxClusterChars = 32;  // characters past this many are left out of a cluster
// The cell character of a cluster's characters.
char32_t ClusterChar(const char32_t* chars, int count);
// A cell character's characters, at most max of them into out; their count.
int CellChars(char32_t ch, char32_t* out, int max);
// Its UTF-8 bytes into out (size >= 4; never part of a character); the length. With headOnly,
// only the first character and the marks that ride on it: what a terminal that joins nothing
// shows in the cell's own columns.
size_t CellUtf8(char32_t ch, char* out, size_t size, bool headOnly = false);
// The one character that stands for a cell where only one can be shown: the cluster composed,
// where Unicode composes it to one character, else its first character.
char32_t CellSingle(char32_t ch);
// The columns past its own cells that a terminal which gives every character of a cluster its
// own width may cover with it (joined emoji, spacing marks): they are sent again after it.
int CellSpill(char32_t ch);
// Clusters in the pool now (for tests).
size_t ClusterPoolSize();

// The smallest screen the layouts are made for: below it the message box, the bars and one list
// row do not fit.
constexpr int kMinScreenCols = 80, kMinimumRows = 8;

struct ModeInfo {
  uint16_t cols;
  uint16_t rows;
};

int OpenScreen();    // take over the console (own buffer / alternate screen, raw input)
void CloseScreen();  // give the console back for good; safe to call more than once
int QueryScreenMode(ModeInfo* mode);
// Sets the screen's size: the columns asked (0 keeps them) and the rows, stepping down the ladder
// 43 -> 50 -> 60 -> 25; 0 or a system error code (87 for fewer than kMinScreenCols or
// kMinimumRows). The image takes the size that was set.
int VioSetMode(ModeInfo* mode);

// The image: what every cell of the program's screen was last given. It is sized to the screen
// (rows x cols); resizing keeps the cells both sizes have, new cells are blank (0).
void SizeScreenImage(int rows, int cols);
int ScreenImageRows();
int ScreenImageCols();
// The cell at a position; outside the image, a cell of zeros.
ScreenCell ReadCell(int row, int col);
// Bytes that hold a copy of the whole image, and the copy there and back (the exit's screen).
size_t ScreenImageSaveSize();
void SaveScreenImage(void* block, size_t size);
void RestoreScreenImage(const void* block, size_t size);  // and shows the whole image

// Drawing into the image only; ShowImageRect then sends a part of it to the console. A write
// stays in its row and is cut at the image's edge. attr < 0 keeps the attributes there.
// CP437 bytes through the glyph table: every byte, control bytes included, is its PC glyph.
void DrawCp437(int row, int col, const char* bytes, int count, int attr = -1);
void DrawFill(int row, int col, int count, uint8_t cp437, int attr = -1);
void DrawAttr(int row, int col, int count, uint8_t attr);
// A UTF-8 text into at most maxCells cells by display width (libutf8proc): each extended grapheme
// cluster, whole, takes one cell or two: the widths of its characters added, those after a
// zero-width joiner not counted (they join the emoji before), and at most two; clusters of no
// width are left out. A byte that is not part of valid UTF-8 is U+FFFD, a C0 control or DEL its
// CP437 glyph, a C1 control U+FFFD, each alone: nothing of the text can act on the terminal. The
// text ends at maxCells; a double-width cluster that would cross that end is a blank cell
// instead. Returns the cells written.
int DrawUtf8(int row, int col, int maxCells, const char* text, size_t length, int attr = -1);
// Display width of a UTF-8 text by the same rules.
int Utf8Width(const char* text, size_t length);
// The first cluster of a UTF-8 text by the same rules: its bytes (at least 1 for a text that is
// not empty) and its cells, 0 for one that DrawUtf8 leaves out.
int FirstUtf8Cluster(const char* text, size_t length, size_t* bytes);
// A program text: UTF-8 where its bytes are valid UTF-8 (names, typed answers), every other byte
// its CP437 glyph (the fixed texts and glyphs). Otherwise as DrawUtf8.
int DrawText(int row, int col, int maxCells, const char* text, size_t length, int attr = -1);
int TextWidth(const char* text, size_t length);
// The bytes of a program text's first clusters that fit in maxCells cells, never part of one.
size_t TextFit(const char* text, size_t length, int maxCells);
// Where the last cluster of a program text that has a width starts (length for none): a
// character added to a text joins the cluster before it when that starts before the addition.
size_t TextLastCluster(const char* text, size_t length);
// Where the longest tail of whole clusters of at most maxCells cells and maxBytes bytes starts.
size_t TextTailStart(const char* text, size_t length, int maxCells, size_t maxBytes);
void ShowImageRect(int top, int left, int width, int height);
void ShowImageRows(int top, int count);  // whole rows

// Direct writes: into the image and at once to the console. Character and attribute writes run
// on into the next rows, as the console's own do; the others stay in their row.
int WriteText(const char* text, int count, int row, int col);
int WriteTextAttr(const char* text, int count, int row, int col, uint8_t attr);
// A program text (as DrawText) in a field of cells cells, blank-filled, written out at once.
int WriteTextField(const char* text, int cells, int row, int col, int attr = -1);
int WriteCells(const uint8_t* cells, int lengthBytes, int row, int col);  // CP437 char, attr
int FillCell(const uint8_t cell[2], int count, int row, int col);
int FillChar(char ch, int count, int row, int col);
int FillAttr(uint8_t attr, int count, int row, int col);

int QueryCursorState();  // 0 shown, -1 hidden
int SetCursorState(int state);
int QueryCursorPlace(int* row, int* col);
int PlaceCursor(int row, int col);
// The terminal changed size (or came back from a child): send every cell again.
void RefreshScreen();
// The user asked for no colours: the console's picture without them, where it has one.
void UseMonochrome();
// The first frame goes out once, as it ends: from HoldScreenOutput the rectangles shown only
// mark what is to be sent, until ReleaseScreenOutput sends the image there in one write (the
// key waits and a message's pause release it). A page drawn again is held the same way, so that
// its text, scroll bar and status go out as one rectangle, colour by colour.
void HoldScreenOutput();
void ReleaseScreenOutput();
bool ScreenOutputHeld();
