// Turning the file specification into a directory to list, one file to view, or a wildcard
// sequence, and running that sequence.
#include <cstring>

#include "dirscreen/dirscreen.h"
#include "filescreen/filescreen.h"
#include "frame/frame.h"
#include "layer/files.h"
#include "layer/list.h"
#include "layer/system.h"
#include "layer/text.h"
#include "services/message.h"
#include "services/paths.h"
#include "state/state.h"

namespace {
struct WildcardEntry {
  char name[kNameSize];
  WildcardEntry* prev;
  WildcardEntry* next;
};
WildcardEntry* wildcardHead = nullptr;
WildcardEntry* wildcardTail = nullptr;

bool IsWildcardPattern(const char* pattern) {
  size_t n = strlen(pattern);
  return strpbrk(pattern, "*?") != nullptr || (n > 0 && pattern[n - 1] == '.');
}

// "." and ".." (alone or as the last component) name directories, not patterns ending in a dot,
// so "vantrex ." lists the current directory.
void DirectoryDotsAsDirectory(char* spec, size_t size) {
  size_t n = strlen(spec);
  auto endsWith = [&](const char* tail) {
    size_t t = strlen(tail);
    if (n < t) return false;
    if (strcmp(spec + n - t, tail) != 0) return false;
    return n == t || spec[n - t - 1] == '\\' || spec[n - t - 1] == '/' || spec[n - t - 1] == ':';
  };
  if (endsWith(".") || endsWith("..")) AppendText(spec, size, "\\");
}
}  // namespace

int ResolveTarget(const char* specIn) {
  ClearFlags(Mode::WildcardSequence | Mode::DirectoryMode);
  char spec[kPathSize + 2];
  CopyText(spec, specIn);
  DirectoryDotsAsDirectory(spec, sizeof spec);

  // A path that does not fit is refused whole: any part of it names something else.
  char drive[8], dir[kPathSize], name[kNameSize], ext[kNameSize];
  int rc = strlen(specIn) >= kPathSize ? kPathTooLong : SplitSpec(spec, drive, dir, name, ext, 1);

  char pattern[kNameSize];
  CopyText(pattern, name);
  AppendText(pattern, ext);
  bool wildcard = IsWildcardPattern(pattern);

  char check[kPathSize];
  if (rc == 0 && strlen(drive) + strlen(dir) + 1 + strlen(name) + strlen(ext) >= sizeof check)
    rc = kPathTooLong;
  if (rc != 0) {
    char shown[80];
    DisplayForms(specIn, shown, nullptr);
    FormatText(pendingMessage, sizeof pendingMessage, "Unable to use file/directory %s, ", shown);
    ReportFailure(rc, pendingMessage, nullptr, 2);
    return 2;
  }
  CopyText(check, drive);
  AppendText(check, dir);
  if (wildcard) {
    name[0] = ext[0] = 0;
  } else if (name[0] || ext[0]) {
    size_t n = strlen(check);
    if (n == 0 || check[n - 1] != '\\') AppendText(check, "\\");
    AppendText(check, name);
    AppendText(check, ext);
  }

  int status = QueryEntryStatus(check, nullptr);
  if (status == 3) {
    char shown[80];
    DisplayForms(check, nullptr, shown);
    FormatText(pendingMessage, sizeof pendingMessage, "File/directory %s not found", shown);
    return 2;
  }
  // The sequence starts only once its directory is known to exist, so an unresolved pattern
  // leaves no sequence behind for a caller that does not resolve again.
  if (wildcard) SetFlags(Mode::WildcardSequence);
  if (status == 2) SetFlags(Mode::DirectoryMode | Mode::EnterDirectory);

  if (ChangeDrive(drive) != 0 || ChangeDirectory(dir) != 0 || PinListing() != 0) return 2;
  if (HistoryPush(drive, dir) != 0) return 2;

  CopyText(curDrive, drive);
  CopyText(curDir, dir);
  CopyText(curName, name);
  CopyText(curExt, ext);
  JoinPathParts(curPath, curDrive, curDir, curName, curExt, 0);
  DisplayForms(curPath, pathShort, pathDisplay);

  if (IsSet(Mode::WildcardSequence) && BuildWildcardList(pattern) != 0) return 1;
  return 0;
}

int BuildWildcardList(const char* pattern) {
  FreeWildcardList();
  SetFlags(Mode::NewWildcardList);
  SearchHandle search = nullptr;
  FindRecord record{};
  int rc = FindFirstReported(pattern, &search, &record, kAttrHidden | kAttrSystem);
  if (rc != 0 && rc != kNoMoreFiles) {
    if (search) CloseFind(search);
    return 1;
  }
  while (rc == 0) {
    // The search returns directories too; a sequence shows files only.
    if (!(record.attributes & kAttrDirectory)) {
      auto* node = static_cast<WildcardEntry*>(AllocBlock(sizeof(WildcardEntry)));
      if (!node) {
        CloseFind(search);
        return 1;
      }
      CopyText(node->name, record.name);
      AppendNode(wildcardHead, wildcardTail, node);
    }
    rc = FindNextReported(search, &record);
  }
  if (search) CloseFind(search);
  // Nothing found, or only directories.
  if (!wildcardHead) {
    ClearFlags(Mode::WildcardSequence);
    FormatText(pendingMessage, sizeof pendingMessage, "No files found matching filespec %s",
               pattern);
    return 1;
  }
  return 0;
}

void FreeWildcardList() {
  while (wildcardTail) {
    WildcardEntry* prev = wildcardTail->prev;
    FreeBlock(wildcardTail);
    wildcardTail = prev;
  }
  wildcardHead = nullptr;
}

const char* WildcardName(int index) {
  WildcardEntry* node = wildcardHead;
  for (; node && index > 0; --index) node = node->next;
  return node ? node->name : nullptr;
}

int ShowWildcardSequence() {
  for (WildcardEntry* node = wildcardHead;
       node && IsSet(Mode::WildcardSequence) && !IsSet(Mode::Quit); node = node->next) {
    SplitExtension(node->name, curName, curExt, nullptr);
    RebuildTarget(true);
    ClearFlags(Mode::NewWildcardList);
    int viewed = ViewFile();
    if (viewed == kEndsProgram) return 1;
    if (viewed != 0) ShowMessage(pendingMessage, 2, kCentre | kEmpty);
    // A new list from the File Screen starts over from its own head.
    if (IsSet(Mode::NewWildcardList)) return 0;
  }
  // A sequence that ends for the Directory Screen leaves its directory as the target. One ended
  // by a single file named from the File Screen (or put back after a name that was not found)
  // keeps that file: emptying its name would send the File Screen to a directory.
  bool fileNamed = !IsSet(Mode::WildcardSequence) && !IsSet(Mode::DirectoryMode);
  ClearFlags(Mode::WildcardSequence);
  FreeWildcardList();
  if (fileNamed) return 0;
  // The target is the sequence's own directory, whatever is current now.
  JoinPathParts(curPath, curDrive, curDir, "", "", 0);
  curName[0] = curExt[0] = 0;
  NormalizeSpec(curPath, curDrive, curDir, curName, curExt);
  DisplayForms(curPath, pathShort, pathDisplay);
  return 0;
}
