// ViewFile: the File Screen's entry, and the choice between text and hex display.
#include <cstring>

#include "filescreen/filescreen.h"
#include "filescreen/view.h"
#include "layer/decoded.h"
#include "layer/input.h"
#include "layer/keyboard.h"
#include "layer/text.h"
#include "services/message.h"
#include "services/redraw.h"
#include "state/state.h"

bool viewingInput = false;

namespace {
const char* const kHexExtensions[] = {".EXE", ".COM", ".DLL", ".OBJ", ".LIB", ".DRV", ".SYS",
                                      ".BIN", ".FNT", ".BMP", ".GIF", ".ARC", ".ARJ", ".LZH",
                                      ".RAM", ".ZIP", ".ZOO", ".INI", ".IFS", ".TAR"};

void RedrawFileScreen() {
  DrawFileFrame();
  DrawFilePage();
}

void Upper(char* dest, size_t size, const char* src) {
  CopyText(dest, size, src);
  for (char* c = dest; *c; ++c)
    if (*c >= 'a' && *c <= 'z') *c = char(*c - 'a' + 'A');
}
}  // namespace

bool OpensAsHex(const char* name, const char* ext) {
  char upperName[256], upperExt[256];
  Upper(upperName, sizeof upperName, name);
  // The extension is compared with its dot, whichever form the caller keeps it in.
  upperExt[0] = '.';
  Upper(upperExt + (ext[0] == '.' ? 0 : 1), sizeof upperExt - 1, ext);
  if (ext[0] == 0) upperExt[0] = 0;
  for (const char* hexExt : kHexExtensions)
    if (strcmp(upperExt, hexExt) == 0)
      return !(strcmp(upperName, "CONFIG") == 0 && strcmp(upperExt, ".SYS") == 0);
  return false;
}

// What the first window read decides: a file of size 0 shows one NUL byte, also when it has
// content to read (files of /proc); the text mode from the window's bytes; whether more comes.
static void TakeFirstWindow() {
  if (view.fileSize == 0) fileBuffer[0] = 0;
  if (StartsAsUtf8Text())
    SetFlags(Mode::Utf8Text);
  else
    ClearFlags(Mode::Utf8Text);
  inputEndTaken = !GrowingView();
}

void ToggleRawBytes() {
  if (!viewDecoded && !rawBytesAsked) return InvalidKeyBeep();
  WaitForLineCount();
  SetDecodeArrival(nullptr);
  CloseViewedFile();
  rawBytesAsked = !rawBytesAsked;
  ClearSearchLight();
  if (OpenViewedFile() != 0 || ReadWindow() != 0) {
    KeepViewFailure();
    return;
  }
  TakeFirstWindow();
  if (viewDecoded) {
    SetDecodeArrival(WakeKeyWait);
    WakeKeyWait();
  }
  SetFlags(Mode::FileFirstDraw);
  ForgetSpaceLine();
  DrawFileFrame();
  DrawFilePage();
}

int ViewFile() {
  ClearFlags(Mode::HexDisplay | Mode::HexSwitched);
  ClearSearchLight();
  SetFlags(Mode::FileFirstDraw | Mode::FileScreenActive);
  void (*previousBeneath)() = redrawBeneathMessage;
  redrawBeneathMessage = DrawFilePage;
  if (OpensAsHex(curName, curExt)) SetFlags(Mode::HexDisplay);
  rawBytesAsked = false;
  int opened = OpenViewedFile();
  int result = opened == kEndsProgram ? kEndsProgram : 1;
  if (opened == 0 && ReadWindow() == 0) {
    TakeFirstWindow();
    if (viewingInput) SetInputArrival(WakeKeyWait);
    if (viewDecoded) SetDecodeArrival(WakeKeyWait);
    RedrawFn previous = SetScreenRedraw(RedrawFileScreen);
    DrawFileFrame();
    DrawFilePage();
    result = FileCommandLoop();
    SetScreenRedraw(previous);
    SetInputArrival(nullptr);
    SetDecodeArrival(nullptr);
    CloseViewedFile();
  }
  ClearSearchLight();
  ClearFlags(Mode::FileScreenActive);
  redrawBeneathMessage = previousBeneath;
  return result;
}
