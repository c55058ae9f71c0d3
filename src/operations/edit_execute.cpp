// EditEntry and ExecuteEntry: start an outside program for the current entry. The entry's name
// always travels as one argument of its own (StartRecord.fileArg), never through a shell's
// parsing; only the user's own words (editor options, typed arguments) are split.
#include <cstring>

#include "dirscreen/dirscreen.h"
#include "layer/platform.h"
#include "layer/system.h"
#include "layer/text.h"
#include "operations/operations.h"
#include "services/message.h"
#include "services/paths.h"
#include "state/state.h"

namespace {
// Starts the record, waits for a synchronous start, draws the screen again. 0 when started.
int StartAndWait(StartRecord* record, const char* programForText) {
  char queue[24];
  FormatText(queue, sizeof queue, "\\QUEUES\\%u", unsigned(processId));
  record->inherit = 1;
  record->termQueue = record->related ? queue : nullptr;
  int rc = DosStartSession(record);
  if (rc != 0 && rc != 1) {
    char shown[80];
    DisplayForms(programForText, nullptr, shown);
    FormatText(pendingMessage, kMessageSize, "%s execute failed, ", shown);
    ReportFailure(rc, pendingMessage, "DosStartSession", 2);
    ShowFailure(true);
    return 1;
  }
  if (record->related) WaitSessionEnd();
  DrawKeyBar();
  DrawPage();
  DrawLightBar();
  SetFlags(Mode::Reread);
  return 0;
}
}  // namespace

// Scripts run through the command interpreter: ".SH" on POSIX; on Win32 ".CMD" and ".BAT",
// given to the interpreter after "/K".
bool IsShellScript(const char* extUpper, const char** shellOptions) {
  *shellOptions = nullptr;
  for (const char* const* ext = platformDefaults.scriptExtensions; *ext; ++ext)
    if (strcmp(extUpper, *ext) == 0) {
      *shellOptions = platformDefaults.scriptOptions;
      return true;
    }
  return false;
}

int EditEntry() {
  char name[kNameSize];
  DirEntry* e = GetCurrentEntry(nullptr, name, nullptr, nullptr);
  if (!e) return kNotDone;
  if (IsDriveName(name) || (e->find.attributes & kAttrDirectory)) {
    ShowMessage("Current entry cannot be editted", 0, kCentre | kHold);
    return kNotDone;
  }
  char shortForm[80], question[120];
  ShortName(name, shortForm);
  FormatText(question, sizeof question, "Edit %s? ([Y]/[n])", shortForm);
  bool escaped = false;
  char key = AskKey(question, &escaped);
  if (escaped || key == 'n' || key == 'N') return kNotDone;

  char title[300];
  FormatText(title, sizeof title, "VANTREX Edit Session %s", editorName);
  StartRecord record{};
  record.title = title;
  record.program = editorName;
  record.options = editorOptions;
  record.fileArg = name;  // the layer puts "./" before a leading "-"
  record.arguments = "";
  record.related = 1;
  return StartAndWait(&record, editorName) == 0 ? kDone : kNotDone;
}

int ExecuteEntry() {
  char name[kNameSize], ext[kNameSize];
  DirEntry* e = GetCurrentEntry(nullptr, name, nullptr, ext);
  if (!e) return kNotDone;
  if (IsRefusedEntry(name) || (e->find.attributes & kAttrDirectory)) {
    ShowMessage("Current entry cannot be executed", 0, kCentre | kHold);
    return kNotDone;
  }
  char shortForm[80], question[120], arguments[kPathSize] = "";
  ShortName(name, shortForm);
  FormatText(question, sizeof question, "Enter arguments to %s >", shortForm);
  if (!AskLine(question, arguments, int(kPathSize) - 1)) return kNotDone;
  bool escaped = false;
  char key = AskKey("Execute asynchronously? ([y]/[N]/[a]bort)", &escaped);
  if (escaped || key == 'a' || key == 'A') return kNotDone;
  const bool async = key == 'y' || key == 'Y';

  UpperAsciiText(ext);
  char title[300];
  FormatText(title, sizeof title, "VANTREX Exec Session %s", name);
  // execType is not passed: the program runs in the user's terminal whatever its type.
  StartRecord record{};
  record.title = title;
  record.arguments = arguments;
  record.related = async ? 0 : 1;
  const char* shellOptions = nullptr;
  const char* program;
  if (IsShellScript(ext, &shellOptions)) {
    record.program = program = shellName;
    record.options = shellOptions;
    record.fileArg = name;
  } else {
    record.program = program = name;
    record.programIsEntry = 1;
  }
  return StartAndWait(&record, program) == 0 ? kDone : kNotDone;
}
