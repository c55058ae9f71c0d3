// Commands common to both screens.
#pragma once

// 0 new size in force, 1 cancelled, else the code of the failed change (text in pendingMessage).
int ChangeVideoMode(int columns, int rows);
int ShellToPrompt();  // the code of starting the shell
int NewFileSpec();    // 1 when no specification was given, else 0
