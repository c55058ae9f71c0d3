// The message line: a framed box of three rows across the middle of the screen, its clearing
// thread, and the two beeps.
#pragma once
#include <cstdint>

// Style bits: 1 centre, 2 hold (MessageShown and the clear timer), 4 empty the caller's text.
constexpr int kCentre = 1, kHold = 2, kEmpty = 4;

// Returns the text's width in cells before padding. The char* form empties the text with style
// bit 4; the const form never does.
uint16_t ShowMessage(char* text, int pause, int style);
uint16_t ShowMessage(const char* text, int pause, int style);
void ClearMessage(int keepScreen);
// A line the box shows above its own text, for a question too long for one row (null or empty:
// none): the box then starts a row higher. Set around the question by its caller.
void SetBoxCaption(const char* text);
void LimitBeep();
void InvalidKeyBeep();
// LimitBeep for a key; for the characters of one paste (paste, its number, not 0) only once.
void LimitBeepFor(uint32_t paste);
void ClearMessageThread(void*);

// What ClearMessage(0) draws beneath the box: the File Screen's page while it is active, else the
// Directory Screen's page and light bar. Each screen sets its own while it runs and puts the one
// before back when it ends; tests may point it at a stand-in.
extern void (*redrawBeneathMessage)();

// The File Screen's search highlight on the first text row: its column and length (0 when none).
// ClearMessageThread takes it down with the held message that reported the find.
extern uint16_t highlightCol, highlightLen;
