// Start-up configuration: defaults, environment, options, archivers, synchronisation objects.
#pragma once

int Configure();                       // 0, or not 0 with the text in pendingMessage
int ParseOptions(const char* text);    // 0 all valid, 1 with the message in pendingMessage
int ParseColor(const char* twoChars);  // the attribute, or -1 when invalid
// Whether an option (-1, -2 or -3) gave a colour since the defaults were set.
extern bool colorsByOption;
