// Commands common to both screens: the video mode, the command shell and a new target.
#include "services/common.h"

#include <cstring>

#include "layer/errors.h"
#include "layer/platform.h"
#include "layer/screen.h"
#include "layer/system.h"
#include "layer/text.h"
#include "services/message.h"
#include "services/paths.h"
#include "services/prompt.h"
#include "state/state.h"

void (*helpPages)(HelpPage keyPage) = nullptr;
int (*targetResolver)(const char* spec) = nullptr;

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
    // The field holds 7 digits at most, so the values fit an int.
    const char* end = answer + strlen(answer);
    if (const char* comma = strchr(answer, ',')) {
      columns = int(LeadingNumber(answer, end));
      rows = int(LeadingNumber(comma + 1, end));
    } else {
      rows = int(LeadingNumber(answer, end));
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
  // Alt+O reaches the shell rather than being flushed in between. The hint only clears the
  // screen and prints a line: the shell starts without it.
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
  if (int rc = ExpandTypedPath(answer, sizeof answer)) {
    char shown[80];
    DisplayForms(answer, shown, nullptr);
    FormatText(pendingMessage, sizeof pendingMessage, "Unable to use %s, ", shown);
    ReportFailure(rc, pendingMessage, nullptr, 2);
    ShowMessage(pendingMessage, 3, kCentre | kEmpty);
    return 0;
  }
  char previous[kPathSize];
  CopyText(previous, curPath);
  int rc = targetResolver(answer);
  if (rc != 0) {
    ShowMessage(pendingMessage, 3, kCentre | kEmpty);
    if (rc == 2) targetResolver(previous);
    return 0;
  }
  char shown[80];
  DisplayForms(answer, nullptr, shown);
  FormatText(pendingMessage, sizeof pendingMessage, "Reading %s, please wait...", shown);
  ShowMessage(pendingMessage, 0, kCentre | kEmpty);
  return 0;
}
