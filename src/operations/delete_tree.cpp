// DeleteTree: empties a directory tree depth first. The walk keeps its levels on the heap and
// reads each directory whole before working on it, so neither the stack nor the open searches
// grow with the depth: a tree as deep as the file system allows is deleted, through relative
// names only. Each directory is entered without following a link, so a directory swapped for a
// symbolic link is refused, and a link met inside the tree is removed as a link.
#include <algorithm>
#include <cstring>

#include "layer/screen.h"
#include "layer/system.h"
#include "layer/text.h"
#include "operations/operations.h"
#include "services/message.h"
#include "services/paths.h"
#include "state/state.h"

namespace {
struct TreeItem {
  char name[256];
  uint32_t attributes;
  TreeItem* next;
};

struct TreeLevel {
  char name[256];  // the directory, relative to the level above
  uint32_t attributes;
  char line[120];  // its directory line
  TreeItem* items;
  TreeLevel* up;
};

// The view of a long delete: once its progress line has replaced the walk's own lines, those
// stay off the box.
WorkView* work = nullptr;

bool OwnLines() {
  return !work || !work->drawn;
}

void WriteDirectoryLine(const TreeLevel* level) {
  if (OwnLines()) WriteTextField(level->line, 40, boxRow + 1, 8);
}

void ShowAndRestore(const TreeLevel* level, int pause) {
  ShowMessage(pendingMessage, pause, kCentre | kEmpty);
  pendingMessage[0] = 0;
  if (level) WriteDirectoryLine(level);
}

void FreeItems(TreeItem* item) {
  while (item) {
    TreeItem* next = item->next;
    FreeBlock(item);
    item = next;
  }
}

// Enters name and reads its entries; null when it cannot be entered (the failure was shown).
TreeLevel* EnterLevel(const char* name, uint32_t attributes, TreeLevel* up) {
  auto* level = static_cast<TreeLevel*>(AllocBlock(sizeof(TreeLevel)));
  if (!level) return nullptr;
  CopyText(level->name, name);
  level->attributes = attributes;
  level->items = nullptr;
  level->up = up;
  char shortForm[80];
  ShortName(name, shortForm);
  FormatText(level->line, sizeof level->line, "Processing directory %s", shortForm);
  WriteDirectoryLine(level);

  int rc = DosEnterDirNoFollow(name);
  if (rc != 0) {
    // The text of a failed change of directory, which names it in its long form.
    char longForm[80];
    DisplayForms(name, nullptr, longForm);
    FormatText(pendingMessage, kMessageSize, "Unable to change to directory %s, ", longForm);
    ReportFailure(rc, pendingMessage, "DosSetCurrentDir", 2);
    ShowAndRestore(nullptr, 3);
    FreeBlock(level);
    return nullptr;
  }
  SearchHandle search = nullptr;
  FindRecord record;
  TreeItem** tail = &level->items;
  rc = FindFirstReported("*.*", &search, &record, kAttrDirectory | kAttrHidden | kAttrSystem);
  if (rc != 0 && rc != kNoMoreFiles) ShowAndRestore(level, 3);
  while (rc == 0) {
    if (strcmp(record.name, ".") != 0 && strcmp(record.name, "..") != 0) {
      auto* item = static_cast<TreeItem*>(AllocBlock(sizeof(TreeItem)));
      if (!item) break;  // what is left stays; the directory's removal then reports it
      CopyText(item->name, record.name);
      item->attributes = record.attributes;
      item->next = nullptr;
      *tail = item;
      tail = &item->next;
    }
    rc = FindNextReported(search, &record);
    if (rc != 0 && rc != kNoMoreFiles) ShowAndRestore(level, 3);
  }
  if (search) CloseFind(search);
  return level;
}

void ReportRemoval(int rc, const char* name, const char* sentence, const char* operation,
                   const TreeLevel* level) {
  char shortForm[80];
  ShortName(name, shortForm);
  FormatText(pendingMessage, kMessageSize, sentence, shortForm);
  ReportFailure(rc, pendingMessage, operation, 2);
  ShowAndRestore(level, 2);
}

// After a subdirectory was emptied (or could not be entered): clear its hidden bit, remove it.
// The bit is cleared only when set, so a file system without stored attributes reports nothing.
void RemoveEmptied(const char* name, uint32_t attributes, const TreeLevel* level) {
  WriteDirectoryLine(level);
  if ((attributes & kAttrHidden) && SetAttributeBits(name, kAttrHidden, 0) != 0)
    ShowAndRestore(level, 2);
  int rc = DosDeleteDir(name);
  if (rc != 0) ReportRemoval(rc, name, "Unable remove %s, ", "DosDeleteDir", level);
}

void DeleteFile(const TreeItem* item, const TreeLevel* level) {
  char shortForm[80], line[120];
  ShortName(item->name, shortForm);
  // At most 14 + 19 cells: from column 45 it ends inside the box's text columns.
  FormatText(line, sizeof line, "Deleting file %s", shortForm);
  if (OwnLines()) WriteTextField(line, std::max(27, TextWidth(line, strlen(line))), boxRow + 1, 45);
  // A link is removed as a link; its attribute bits are those of what it points to.
  if (!(item->attributes & kAttrReparse) &&
      (item->attributes & (kAttrReadOnly | kAttrHidden | kAttrSystem)) &&
      SetAttributeBits(item->name, kAttrReadOnly | kAttrHidden | kAttrSystem, 0) != 0)
    ShowAndRestore(level, 2);
  int rc = DosDelete(item->name);
  if (rc != 0) ReportRemoval(rc, item->name, "Unable delete %s, ", "DosDelete", level);
  if (rc == 0 && work) ++work->hooks.progress.filesDone;
}

// A tree this large is long work from the start: its subdirectories go through the layer's walk.
constexpr uint64_t kManyFiles = 1000;

// A failure inside the layer's walk, shown as a failed delete of the walk here is.
int ReportFromLayer(WorkHooks*, const char* name, int code) {
  char shortForm[80];
  ShortName(name, shortForm);
  FormatText(pendingMessage, kMessageSize, "Unable delete %s, ", shortForm);
  ReportFailure(code, pendingMessage, "DosDelete", 2);
  ShowMessage(pendingMessage, 2, kCentre | kEmpty);
  pendingMessage[0] = 0;
  return 0;
}

void FreeLevels(TreeLevel* level) {
  while (level) {
    TreeLevel* up = level->up;
    FreeItems(level->items);
    FreeBlock(level);
    level = up;
  }
}
}  // namespace

bool DeleteTree(const char* name, WorkView* view) {
  work = view;
  int (*asked)(WorkHooks*, const char*, int) = nullptr;
  if (view) {
    asked = view->hooks.failed;
    view->hooks.failed = ReportFromLayer;
  }
  struct Restore {
    WorkView* view;
    int (*asked)(WorkHooks*, const char*, int);
    ~Restore() {
      if (view) view->hooks.failed = asked;
    }
  } restore{view, asked};
  TreeLevel* level = EnterLevel(name, 0, nullptr);
  while (level) {
    // Between entries only: the caller goes back to the listing from wherever this stops.
    if (view && view->hooks.poll(&view->hooks)) {
      FreeLevels(level);
      work = nullptr;
      return true;
    }
    TreeItem* item = level->items;
    if (!item) {
      TreeLevel* done = level;
      level = level->up;
      int rc = DosSetCurrentDir("..");
      if (rc != 0) {
        // Every name after this would be taken in the wrong directory: stop the whole walk.
        FormatText(pendingMessage, kMessageSize, "Unable to change to directory %s, ", "..");
        ReportFailure(rc, pendingMessage, "DosSetCurrentDir", 2);
        ShowAndRestore(nullptr, 3);
        FreeBlock(done);
        FreeLevels(level);
        work = nullptr;
        return false;
      }
      if (level) RemoveEmptied(done->name, done->attributes, level);
      FreeBlock(done);
      continue;
    }
    level->items = item->next;
    const bool directory =
        (item->attributes & kAttrDirectory) && !(item->attributes & kAttrReparse);
    if (directory && work && (work->drawn || work->hooks.progress.filesTotal >= kManyFiles)) {
      // Long work: the directory goes in one walk of the layer, which needs no status of each
      // entry and reports each failure as this walk would.
      pendingMessage[0] = 0;
      if (DosDeleteTree(item->name, &work->hooks) == kWorkStopped) {
        FreeBlock(item);
        FreeLevels(level);
        work = nullptr;
        return true;
      }
    } else if (directory) {
      // A read-only directory's entries could not be removed on a POSIX file system; the user
      // agreed to delete the whole tree, so the bit goes before the directory is entered. Its
      // failure is not shown: each entry that then cannot be removed reports itself.
      if (item->attributes & kAttrReadOnly) SetAttributeBits(item->name, kAttrReadOnly, 0);
      pendingMessage[0] = 0;
      TreeLevel* child = EnterLevel(item->name, item->attributes, level);
      if (child)
        level = child;
      else
        RemoveEmptied(item->name, item->attributes, level);
    } else {
      DeleteFile(item, level);
    }
    FreeBlock(item);
  }
  work = nullptr;
  return false;
}
