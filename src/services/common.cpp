// Commands common to both screens: the video mode, the command shell and a new target.
#include "services/common.h"

#include <cstring>

#include "frame/frame.h"
#include "frame/state.h"
#include "layer/errors.h"
#include "layer/platform.h"
#include "layer/screen.h"
#include "layer/system.h"
#include "layer/text.h"
#include "services/message.h"
#include "services/paths.h"
#include "services/prompt.h"

namespace {
// Leading digits of a text; no digits give 0. Large values are capped rather than wrapped.
int LeadingNumber(const char* text) {
  long value = 0;
  for (; *text >= '0' && *text <= '9'; ++text)
    if (value < 100000) value = value * 10 + (*text - '0');
  return int(value);
}
}  // namespace

int ChangeVideoMode(int columns, int rows) {
  ModeInfo mode{};
  QueryScreenMode(&mode);
  mode.rows = screenRows;
  mode.cols = screenCols;
  if (columns == 0 && rows == 0) {
    char answer[8];
    if (PromptInput("Enter video parameters ([cols,]rows) >", answer, boxRow + 1, 7, 1) != 0 ||
        !answer[0])
      return 1;
    if (const char* comma = strchr(answer, ',')) {
      columns = LeadingNumber(answer);
      rows = LeadingNumber(comma + 1);
    } else {
      rows = LeadingNumber(answer);
    }
  }
  // A count beyond what the record holds must not wrap into a size the screen takes.
  if (columns != 0) mode.cols = uint16_t(columns > 0xFFFF ? 0xFFFF : columns);
  if (rows != 0) mode.rows = uint16_t(rows > 0xFFFF ? 0xFFFF : rows);
  int rc = VioSetMode(&mode);
  if (rc != 0) {
    CopyText(pendingMessage, "Invalid video parameters, ");
    ReportFailure(rc, pendingMessage, "VioSetMode", 2);
    return rc;
  }
  screenRows = mode.rows;
  screenCols = mode.cols;
  DeriveGeometry();
  return 0;
}

int ShellToPrompt() {
  // The hint and the shell share one hand-over of the console, so that what was typed after
  // Alt+O reaches the shell rather than being flushed in between.
  HoldConsoleForPrograms(1);
  RunCommandLine(ShellHintCommand());
  char args[sizeof shellName + 1];
  size_t n = strnlen(shellName, sizeof shellName - 1);
  memcpy(args, shellName, n);
  args[n] = 0;
  args[n + 1] = 0;
  int rc = DosExecPgm(args, 0, shellName);
  HoldConsoleForPrograms(0);
  PostEvent(shellDoneEvent);
  return rc;
}

int NewFileSpec() {
  char answer[kPathSize];
  if (PromptInput("New filespec [d:][dir][file] (wildcards ok) >", answer, boxRow + 1,
                  int(sizeof answer) - 1, 1) != 0 ||
      !answer[0])
    return 1;
  char previous[kPathSize];
  CopyText(previous, curPath);
  int rc = ResolveTarget(answer);
  if (rc != 0) {
    ShowMessage(pendingMessage, 3, kCentre | kEmpty);
    if (rc == 2) ResolveTarget(previous);
    return 0;
  }
  char shown[80];
  DisplayForms(answer, nullptr, shown);
  FormatText(pendingMessage, sizeof pendingMessage, "Reading %s, please wait...", shown);
  ShowMessage(pendingMessage, 0, kCentre | kEmpty);
  return 0;
}
