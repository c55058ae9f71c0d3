// ListArchive: runs the archive program of the entry's extension with its listing options, its
// output in a list file of the temporary directory, and shows that file on the File Screen. The
// lister is started with an argument vector and the list file as its standard output (the layer
// creates it exclusively under a name not yet taken, private, never through a planted link): no
// shell reads the name, and no file of someone else's is ever deleted.
#include <cstring>

#include "dirscreen/dirscreen.h"
#include "filescreen/filescreen.h"
#include "layer/files.h"
#include "layer/keyboard.h"
#include "layer/system.h"
#include "layer/text.h"
#include "operations/operations.h"
#include "services/message.h"
#include "services/paths.h"
#include "state/archivers.h"
#include "state/state.h"

namespace {
// The list file's path in the program's full form ("C:\TMP\DATA.LST"), as the screens show
// it. False when the path would not fit: a cut path would name another file.
bool ListFilePath(const char* base, char* out, size_t outSize) {
  bool cut = IsSet(Mode::TempOnFat) ||
             ((strcmp(tempDir, ".\\") == 0 || strcmp(tempDir, "./") == 0) && IsSet(Mode::FatDrive));
  char listName[kNameSize];
  CopyText(listName, base);
  if (cut && strlen(listName) > 8) listName[8] = 0;
  char path[kPathSize + kNameSize + 8];
  CopyText(path, tempDir);
  AppendText(path, listName);
  AppendText(path, ".LST");
  if (strlen(path) >= kPathSize) return false;
  return FullPathName(path, out, outSize) == 0;
}

constexpr int kStopped = -2;

// Waits for the started lister; Esc (or Ctrl+C) stops it with everything it started.
bool IsStopKey(const KeyEvent& key) {
  return key.scan == Scan::Esc || key.ch == 3;
}

int WaitForLister() {
  for (;;) {
    int status;
    if (PollLister(&status) == 0) return status;
    KeyEvent key{};
    if (WaitForKeyTimed(&key, 20, IsStopKey) == 0) {
      StopLister();
      return kStopped;
    }
  }
}
}  // namespace

int ListArchive() {
  char name[kNameSize], base[kNameSize], ext[kNameSize];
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
    FormatText(question, sizeof question,
               "%sWhat is the STANDARD extension for this archive type?>",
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

  char listPath[kPathSize];
  bool created = false;
  int status = ListFilePath(base, listPath, sizeof listPath) ? 0 : 206;
  int fileCode = 0;
  if (status == 0)
    status = StartLister(program, options, name, listPath, sizeof listPath, &created, &fileCode);
  if (status == 0) status = WaitForLister();
  bool failed = status != 0;
  char shownProgram[80];
  DisplayForms(program, nullptr, shownProgram);
  if (status == kNoListFile) {
    // Nothing ran: the program is not to blame.
    char shownList[80];
    DisplayForms(listPath, shownList, nullptr);
    FormatText(pendingMessage, kMessageSize, "Unable to create archive list file %s, ", shownList);
    ReportFailure(fileCode, pendingMessage, "DosOpen", 2);
  } else if (status == kStopped) {
    FormatText(pendingMessage, kMessageSize, "Archive program %s stopped", shownProgram);
  } else if (status == 2) {
    FormatText(pendingMessage, kMessageSize, "Archive program %s not found", shownProgram);
  } else if (failed) {
    FormatText(pendingMessage, kMessageSize, "%s execute failed,", shownProgram);
    ReportFailure(status, pendingMessage, "DosExecPgm", 2);
  }
  if (failed) {
    ShowMessage(pendingMessage, 3, kCentre | kEmpty);
    pendingMessage[0] = 0;
  }
  WaitMs(100);

  char savedPath[kPathSize];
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
  if (!created) {
    // Nothing of ours to delete: a file at that name belongs to someone else.
  } else if (failed || archiveAction == 'D') {
    // Not reported: a list file that cannot be deleted only stays in the temporary directory.
    DosDelete(listPath);
  } else if (archiveAction == 'P') {
    char longForm[80];
    DisplayForms(listPath, nullptr, longForm);
    FormatText(question, sizeof question, "Delete archive list file %s? ([Y]/[n])", longForm);
    key = AskKey(question);                             // Esc counts as yes here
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
