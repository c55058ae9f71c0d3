// The help screens.
#pragma once

enum class HelpPage { Directory, File };
void ShowHelp(HelpPage keyPage);
void ShowDirectoryHelpPage();
void ShowFileHelpPage();
