// The help screens.
#pragma once
#include "services/common.h"

void ShowHelp(HelpPage keyPage);
void ShowDirectoryHelpPage();
void ShowFileHelpPage();
// The syntax and options, as the options page gives them, to standard output (--help).
bool WriteHelpText();  // false when standard output could not take it all
