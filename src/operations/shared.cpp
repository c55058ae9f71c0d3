// Helpers the entry operations share: short names, refusals, failure display, questions.
#include <cstring>

#include "dirscreen/dirscreen.h"
#include "layer/errors.h"
#include "layer/text.h"
#include "operations/operations.h"
#include "services/message.h"
#include "services/paths.h"
#include "services/prompt.h"
#include "state/state.h"

// These helpers sit between the operations and the message and prompt services, so that questions
// appear on the message box's text row and failures look alike. A caller writes its sentence into
// pendingMessage and then calls ShowFailure; AskPath does both itself, so its callers just return
// on false.
void ShortName(const char* name, char* shortForm) {
  DisplayForms(name, shortForm, nullptr);
}

bool IsRefusedEntry(const char* name) {
  return strcmp(name, "..") == 0 || IsDriveName(name);
}

void ShowFailure(bool interactive) {
  if (interactive)
    ShowMessage(pendingMessage, 0, kCentre | kHold | kEmpty);
  else
    ShowMessage(pendingMessage, 3, kCentre | kEmpty);
  pendingMessage[0] = 0;
}

char AskKey(const char* question, bool* escaped) {
  char answer[2] = "";
  int rc = PromptInput(question, answer, boxRow + 1, 1, 0);
  // The returned 0 is ambiguous, as Enter alone leaves the answer empty too; only this flag tells
  // Esc apart.
  if (escaped) *escaped = rc != 0;
  return rc == 0 ? answer[0] : 0;
}

bool AskLine(const char* question, char* answer, int maximum) {
  return PromptInput(question, answer, boxRow + 1, maximum, 1) == 0;
}

bool AskPath(const char* question, char* answer, int maximum) {
  if (!AskLine(question, answer, maximum)) return false;
  // The expansion works in place, so answer must have room for maximum + 1 bytes.
  int rc = ExpandTypedPath(answer, size_t(maximum) + 1);
  if (rc == 0) return true;
  char shown[80];
  ShortName(answer, shown);
  FormatText(pendingMessage, kMessageSize, "Unable to use %s, ", shown);
  ReportFailure(rc, pendingMessage, nullptr, 2);
  ShowFailure(true);
  return false;
}
