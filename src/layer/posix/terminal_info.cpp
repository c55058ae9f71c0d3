#include "layer/posix/terminal_info.h"

#include <curses.h>
#include <term.h>

namespace {
bool loaded = false;
}

bool TermInfoLoad(int fd) {
  if (loaded) return true;
  int err = 0;
  // An unknown $TERM must not end the program (setupterm would print and exit without &err).
  if (setupterm(nullptr, fd, &err) == OK || setupterm(const_cast<char*>("xterm"), fd, &err) == OK)
    loaded = true;
  return loaded;
}

const char* TermInfoString(const char* name) {
  if (!loaded) return nullptr;
  char* s = tigetstr(const_cast<char*>(name));
  if (s == nullptr || s == reinterpret_cast<char*>(-1) || s[0] == 0) return nullptr;
  return s;
}
