// The File Screen as the rest of the program sees it.
#pragma once
#include <cstdint>

constexpr uint32_t kWindowBytes = 31744;
constexpr uint32_t kBufferBytes = 63490;

extern uint8_t* fileBuffer;  // allocated once at start-up

// 0 left by the user, 1 open or first read failed, kEndsProgram a later failure that ends the
// program; the report is in pendingMessage.
int ViewFile();
void DrawFileFrame();
void DrawFilePage();
