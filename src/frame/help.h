// The help screens.
#pragma once

enum class HelpPage { Directory, File };
void ShowHelp(HelpPage keyPage);
void ShowDirectoryHelpPage();
void ShowFileHelpPage();
// The syntax and options, as the options page gives them, to standard output (--help).
void WriteHelpText();
