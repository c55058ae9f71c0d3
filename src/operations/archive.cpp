// ListArchive: runs the archive program of the entry's extension with its listing options, its
// output in a list file of the temporary directory, and shows that file on the File Screen. The
// lister is started with an argument vector and the list file as its standard output (the layer
// creates it exclusively, private, never through a planted link): no shell reads the name.
#include <cstring>

#include "dirscreen/dirscreen.h"
#include "filescreen/filescreen.h"
#include "layer/system.h"
#include "layer/text.h"
#include "operations/operations.h"
#include "services/message.h"
#include "services/paths.h"
#include "state/archivers.h"
#include "state/state.h"

namespace {
// False when the path would not fit: a cut path would name another file.
bool ListFilePath(const char* base, char* out) {
  bool cut = IsSet(Mode::TempOnFat) ||
             ((strcmp(tempDir, ".\\") == 0 || strcmp(tempDir, "./") == 0) && IsSet(Mode::FatDrive));
  char listName[256];
  CopyText(listName, base);
  if (cut && strlen(listName) > 8) listName[8] = 0;
  char path[528];
  CopyText(path, tempDir);
  AppendText(path, listName);
  AppendText(path, ".LST");
  if (strlen(path) > 255) return false;
  CopyText(out, 256, path);
  return true;
}
}  // namespace

int ListArchive() {
  char name[256], base[256], ext[256];
  DirEntry* e = GetCurrentEntry(nullptr, name, base, ext);
  if (!e) return kNotDone;
  if (IsRefusedEntry(name) || (e->find.attributes & kAttrDirectory)) {
    ShowMessage("Current entry cannot be a archive file", 0, kCentre | kHold);
    return kNotDone;
  }
  char shortForm[80], question[160];
  ShortName(name, shortForm);
  FormatText(question, sizeof question, "List archive file %s? ([Y]/[n]/[c]hange options)",
             shortForm);
  bool escaped = false;
  char key = AskKey(question, &escaped);
  if (escaped || key == 'n' || key == 'N') return kNotDone;
  const bool change = key == 'c' || key == 'C';

  char ownExt[256], lookup[256];
  CopyText(ownExt, ext);
  UpperAsciiText(ownExt);
  CopyText(lookup, ownExt);
  const ArchiverRow* row = FindArchiver(lookup);
  for (bool first = true; !row; first = false) {
    char typed[4] = "";
    FormatText(question, sizeof question, "%sWhat is the STANDARD extension for this archive type?>",
               first ? "" : "Bad type. ");
    if (!AskLine(question, typed, 3)) return kNotDone;
    UpperAsciiText(typed);
    FormatText(lookup, sizeof lookup, ".%s", typed);
    row = FindArchiver(lookup);
  }
  // The row may change under AddArchiver: keep copies.
  char program[256], options[32];
  CopyText(program, row->program);
  CopyText(options, row->listOptions);
  if (change) {
    char typed[20] = "";
    if (!AskLine("Enter new archive utility options >", typed, 19)) return kNotDone;
    CopyText(options, typed);
    key = AskKey("Keep these after this execution? ([y]/[N])", &escaped);
    if (escaped) return kNotDone;
    if (key == 'y' || key == 'Y') AddArchiver(ownExt, program, options);
  }

  char listPath[256];
  const bool fits = ListFilePath(base, listPath);
  int status = fits ? RunListerToFile(program, options, name, listPath) : 206;
  bool failed = status != 0;
  if (status == 2) {
    FormatText(pendingMessage, kMessageSize, "Archive program %s not found", program);
  } else if (failed) {
    FormatText(pendingMessage, kMessageSize, "%s execute failed,", program);
    ReportFailure(status, pendingMessage, "DosExecPgm", 2);
  }
  if (failed) {
    ShowMessage(pendingMessage, 3, kCentre | kEmpty);
    pendingMessage[0] = 0;
  }
  WaitMs(100);

  char savedPath[256];
  CopyText(savedPath, curPath);
  if (!failed) {
    CopyText(curPath, listPath);
    DisplayForms(curPath, pathShort, pathDisplay);
    int viewed = ViewFile();
    // The program ends at once: the list file stays, as it does after any fatal failure.
    if (viewed == kEndsProgram) return kEndsProgram;
    if (viewed != 0) {
      ShowMessage(pendingMessage, 3, kCentre | kEmpty);
      pendingMessage[0] = 0;
      failed = true;
    }
  }
  if (!fits) {
    // no list file was made
  } else if (failed || archiveAction == 'D') {
    // Not reported: a list file that cannot be deleted only stays in the temporary directory.
    DosDelete(listPath);
  } else if (archiveAction == 'P') {
    char longForm[80];
    DisplayForms(listPath, nullptr, longForm);
    FormatText(question, sizeof question, "Delete archive list file %s? ([Y]/[n])", longForm);
    key = AskKey(question);  // Esc counts as yes here
    if (key != 'n' && key != 'N') DosDelete(listPath);  // not reported, as above
  }
  CopyText(curPath, savedPath);
  SplitSpec(curPath, curDrive, curDir, curName, curExt, 0);
  DisplayForms(curPath, pathShort, pathDisplay);
  pendingMessage[0] = 0;  // a directory query of the split is no failure to show
  if (!failed) SetFlags(Mode::Reread);
  SetFlags(Mode::DirectoryMode);
  return kDone;
}
