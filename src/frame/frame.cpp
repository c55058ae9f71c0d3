// Start-up, the main loop and the exit.
#include "frame/frame.h"

#include <cstdlib>
#include <cstring>

#include "dirscreen/dirscreen.h"
#include "filescreen/filescreen.h"
#include "frame/configure.h"
#include "frame/help.h"
#include "layer/device.h"
#include "layer/errors.h"
#include "layer/files.h"
#include "layer/input.h"
#include "layer/keyboard.h"
#include "layer/platform.h"
#include "layer/screen.h"
#include "layer/system.h"
#include "layer/text.h"
#include "operations/operations.h"
#include "services/common.h"
#include "services/message.h"
#include "services/redraw.h"
#include "state/state.h"

namespace {
bool screenOpen = false;

// On POSIX every option is its own argument and they are kept apart by a blank, so a value may
// hold "/" and "-"; on Win32 the options are joined with nothing between them.
const char* OptionSeparator() {
  return platformDefaults.optionsRunTogether ? "" : " ";
}

void TerminateFromTerminal(int signal) {
  // Ask the main thread's drawing to finish first, but never hang the way out on it. The status
  // tells a script that the program was ended from outside, as a shell reports a signal.
  EnterMutex(screenMutex, 500);
  ExitProgram(128 + signal);
}

// The File Screen of what arrives on standard input. Leaving it ends the program, as there is no
// directory it was entered from; another file named from it is viewed as usual.
void PageStandardInput() {
  char store[kPathSize];
  int rc = StartInputStore(tempDir, store, sizeof store);
  if (rc != 0) {
    CopyText(pendingMessage, "Unable to read standard input, ");
    ReportFailure(rc, pendingMessage, "StartInputStore", 2);
    ExitProgram(1);
  }
  // The first screen shows the first lines when they come soon, as they mostly do.
  AwaitFirstInput(500);
  CopyText(curPath, store);
  curName[0] = curExt[0] = 0;
  CopyText(pathShort, "standard input");
  CopyText(pathDisplay, "standard input");
  ClearFlags(Mode::DirectoryMode | Mode::WildcardSequence);
  viewingInput = true;
  rc = ViewFile();
  viewingInput = false;
  if (rc != 0) ExitProgram(1);
  if (IsInputStore(curPath)) SetFlags(Mode::Quit);
}

bool PrintVersion() {
  return WriteStandardOutput("VANTREX v1.00\n");
}

// The status of --help and --version: a text that did not reach its reader is a failure.
int PrintedStatus(bool written) {
  if (written) return 0;
  WriteDiagnostic("VANTREX: unable to write to standard output\n");
  return 1;
}
}  // namespace

// Returns 1 when arguments were left over, 2 when one did not fit its buffer (it is then cut
// to nothing, so a cut path can never name another file), else 0.
int CollectArguments(int argc, char** argv, int outputs, char** buffers, const int* sizes) {
  for (int i = 0; i < outputs; ++i) buffers[i][0] = 0;
  int arg = 1;
  int result = 0;
  const char sw = SwitchCharacter();
  if (outputs > 0 && arg < argc && argv[arg][0] == sw) {
    // A "-" alone names standard input, as it does for other programs.
    for (; arg < argc && argv[arg][0] == sw && strcmp(argv[arg], "-") != 0; ++arg) {
      if (strcmp(argv[arg], "--") == 0) {
        ++arg;
        break;
      }
      size_t used = strlen(buffers[0]);
      size_t need = used + (used ? strlen(OptionSeparator()) : 0) + strlen(argv[arg]);
      if (need >= size_t(sizes[0])) {
        result = 2;
        continue;
      }
      if (used) AppendText(buffers[0], size_t(sizes[0]), OptionSeparator());
      AppendText(buffers[0], size_t(sizes[0]), argv[arg]);
    }
  }
  for (int out = 1; out < outputs && arg < argc; ++out, ++arg) {
    if (strlen(argv[arg]) >= size_t(sizes[out])) {
      result = 2;
      continue;
    }
    CopyText(buffers[out], size_t(sizes[out]), argv[arg]);
  }
  if (arg < argc && result == 0) result = 1;
  return result;
}

void ExitProgram(int status) {
  // Whatever the way out, nothing half-made stays behind and no child lives on.
  AbandonCopy();
  EndChildren();
  if (screenOpen) {
    if (screenRows != origRows || screenCols != origCols) ChangeVideoMode(origCols, origRows);
    if (savedScreen) {
      PlaceCursor(savedCursorRow, savedCursorCol);
      RestoreScreenImage(savedScreen, savedScreenLength);
    }
    CloseScreen();
  }
  if (pendingMessage[0]) {
    char text[kMessageSize + 8];
    FormatText(text, sizeof text, "\n\n%s\n\n\n", pendingMessage);
    WriteDiagnostic(text);
  }
  // Service threads are never stopped; leave without running destructors under them.
  _Exit(status);
}

int ProgramMain(int argc, char** argv) {
  // Before anything touches the console, which may not even be there. On Win32 "--help" and
  // "--version" are not options of the "/" kind, and "/?" is that console's own way to ask.
  const char* question = platformDefaults.helpQuestion;
  for (int i = 1; i < argc && (argv[i][0] == SwitchCharacter() || strncmp(argv[i], "--", 2) == 0);
       ++i) {
    if (strcmp(argv[i], "--help") == 0 || (question && strcmp(argv[i], question) == 0)) {
      return PrintedStatus(WriteHelpText());
    }
    if (strcmp(argv[i], "--version") == 0) return PrintedStatus(PrintVersion());
    if (strcmp(argv[i], "--") == 0) break;
  }

  // The arguments come in the system's encoding; names typed at a prompt and those of a listing
  // are in the program's own form, and so the command line is taken in it too.
  char** args = static_cast<char**>(AllocBlock(sizeof(char*) * size_t(argc + 1)));
  if (!args) ExitProgram(1);
  for (int i = 0; i < argc; ++i) {
    size_t size = 3 * strlen(argv[i]) + 1;
    args[i] = static_cast<char*>(AllocBlock(size));
    if (!args[i] || ArgumentText(argv[i], args[i], size) != 0) ExitProgram(1);
  }
  args[argc] = nullptr;

  char spec[kPathSize];
  char* outputs[2] = {optionsText, spec};
  const int sizes[2] = {int(sizeof optionsText), int(sizeof spec)};
  int collected = CollectArguments(argc, args, 2, outputs, sizes);
  if (collected == 2) {
    CopyText(pendingMessage, "Command line options or file specification too long");
    ExitProgram(1);
  }
  if (collected == 1) CopyText(pendingMessage, "Warning: More arguments input than expected");

  ModeInfo mode{};
  QueryScreenMode(&mode);
  if (mode.cols < kMinScreenCols || mode.rows < kMinimumRows) {
    FormatText(pendingMessage, sizeof pendingMessage,
               "VANTREX needs a screen of at least %d columns and %d rows", kMinScreenCols,
               kMinimumRows);
    ExitProgram(1);
  }
  screenRows = origRows = mode.rows;
  screenCols = origCols = mode.cols;
  DeriveGeometry();
  int row = 0, col = 0;
  QueryCursorPlace(&row, &col);
  savedCursorRow = int16_t(row);
  savedCursorCol = int16_t(col);

  savedScreenLength = uint32_t(ScreenImageSaveSize());
  savedScreen = static_cast<uint8_t*>(AllocBlock(savedScreenLength));
  if (!savedScreen) ExitProgram(0);
  SaveScreenImage(savedScreen, savedScreenLength);
  // The terminal taken over and the first frame go out together, once that is complete.
  HoldScreenOutput();
  if (OpenScreen() != 0) {
    const char* why = ConsoleRefusal();
    CopyText(pendingMessage, why[0] ? why : "VANTREX needs a terminal to run in");
    ExitProgram(1);
  }
  screenOpen = true;
  terminateRequest = TerminateFromTerminal;
  keyRefused = InvalidKeyBeep;  // read by the keyboard thread, so set before it starts
  helpPages = ShowHelp;
  entryOperations = kEntryOperations;
  targetResolver = ResolveTarget;

  if (Configure() != 0) ExitProgram(1);
  if (consoleDevice->mouseReporting) consoleDevice->mouseReporting(mouseReporting);
  screenResized = HandleResize;
  // The main thread holds the screen mutex except while it waits for a key or an answer.
  EnterMutex(screenMutex, kWaitForever);

  // Standard input a pipe (or a file) and no file named: the program is a pager.
  const bool pager = (spec[0] == 0 || strcmp(spec, "-") == 0) && StandardInputIsData();
  if (ResolveTarget(pager ? "" : spec) == 2) {
    char message[kMessageSize];
    CopyText(message, pendingMessage);
    ResolveTarget("");
    CopyText(pendingMessage, message);
  }
  if (pager) PageStandardInput();

  while (!IsSet(Mode::Quit)) {
    int rc;
    if (IsSet(Mode::WildcardSequence))
      rc = ShowWildcardSequence();
    else if (!IsSet(Mode::DirectoryMode))
      rc = ViewFile();
    else
      rc = DirectoryScreen();
    if (rc != 0) ExitProgram(1);
  }
  ExitProgram(0);
}
