// Commands common to both screens.
#pragma once

// 0 new size in force, 1 cancelled, else the code of the failed change (text in pendingMessage).
int ChangeVideoMode(int columns, int rows);
int ShellToPrompt();  // the code of starting the shell
int NewFileSpec();    // 1 when no specification was given, else 0

// The help pages and the resolving of a specification belong to the frame above the screens,
// which hands them in at start-up; the screens reach them only here.
enum class HelpPage { Directory, File };
extern void (*helpPages)(HelpPage keyPage);
// As ResolveTarget: 0 resolved, 1 wildcard without a list, 2 unresolved (text in pendingMessage).
extern int (*targetResolver)(const char* spec);
