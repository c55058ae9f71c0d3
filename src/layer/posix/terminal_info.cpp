#include "layer/posix/terminal_info.h"

#include <curses.h>
#include <strings.h>
#include <term.h>

#include <cstdlib>
#include <cstring>

#include "layer/posix/terminal_encode.h"
#include "layer/text.h"

namespace {
bool loaded = false;
bool ownEntry = false;  // the entry is $TERM's, not xterm's standing in for it

bool XtermKindName() {
  const char* name = getenv("TERM");
  return name && strncmp(name, "xterm", 5) == 0;
}

// Padding ("$<5>", "$<2*/>") is for serial lines; a terminal emulator needs none.
void AppendWithoutPadding(const char* s, std::string* out) {
  while (*s) {
    if (s[0] == '$' && s[1] == '<') {
      const char* end = strchr(s + 2, '>');
      if (end && strspn(s + 2, "0123456789.*/") == size_t(end - s - 2)) {
        s = end + 1;
        continue;
      }
    }
    out->push_back(*s++);
  }
}

// The capability without padding into dest; left empty when missing or too long to keep.
void Take(char* dest, size_t size, const char* capability) {
  dest[0] = 0;
  if (!capability) return;
  std::string text;
  AppendWithoutPadding(capability, &text);
  if (text.size() < size) CopyText(dest, size, text.c_str());
}

template <size_t N>
void Take(char (&dest)[N], const char* capability) {
  Take(dest, N, capability);
}

template <size_t N>
void TakeColour(char (&dest)[N], const char* capability, int index) {
  dest[0] = 0;
  if (capability) Take(dest, tiparm(capability, index));
}
}  // namespace

// Read from the name, "language_TERRITORY.charset@modifier", without loading the locale: that
// load was a tenth of the start-up, for one answer. A locale named so but not installed counts
// too, as less counts it: the terminal is what the name speaks for. A name without a character
// set (C, POSIX, en_US) is not taken for UTF-8.
bool LocaleNamesUtf8(const char* lcAll, const char* lcCtype, const char* lang) {
  const char* name = lcAll && lcAll[0] ? lcAll : lcCtype && lcCtype[0] ? lcCtype : lang;
  const char* set = name ? strchr(name, '.') : nullptr;
  if (!set) return false;
  ++set;
  const size_t n = strcspn(set, "@");
  return (n == 5 && strncasecmp(set, "UTF-8", 5) == 0) ||
         (n == 4 && strncasecmp(set, "utf8", 4) == 0);
}

bool TermInfoLoad(int fd) {
  if (loaded) return true;
  int err = 0;
  // An unknown $TERM must not end the program (setupterm would print and exit without &err).
  if (setupterm(nullptr, fd, &err) == OK) {
    loaded = ownEntry = true;
  } else if (XtermKindName()) {
    // Its keys come from xterm's entry where there is one, its output from xterm's sequences.
    loaded = true;
    setupterm(const_cast<char*>("xterm"), fd, &err);
  }
  return loaded;
}

const char* TermInfoString(const char* name) {
  if (!loaded) return nullptr;
  char* s = tigetstr(const_cast<char*>(name));
  if (s == nullptr || s == reinterpret_cast<char*>(-1) || s[0] == 0) return nullptr;
  return s;
}

bool TermInfoCaps(TermCaps* caps) {
  bool utf8 = caps->utf8;
  memset(caps, 0, sizeof *caps);
  caps->utf8 = utf8;
  if (!loaded) return false;
  if (!ownEntry) {
    SetXtermCaps(caps);
    return true;
  }
  const char* cup = TermInfoString("cup");
  if (!cup) return false;
  Take(caps->cursorAddress, cup);
  for (size_t i = 0; i < kCapStringCount; ++i) {
    const CapString& c = kCapStrings[i];
    Take(CapField(caps, c), c.size, TermInfoString(c.name));
  }
  if (!caps->enterScreen[0] || !caps->leaveScreen[0])
    caps->enterScreen[0] = caps->leaveScreen[0] = 0;
  if (!caps->reverse[0]) Take(caps->reverse, TermInfoString("smso"));
  caps->xtermKind = tigetflag(const_cast<char*>("XT")) > 0;
  caps->mouse = caps->xtermKind || TermInfoString("kmous") != nullptr;
  caps->wrapPends = tigetflag(const_cast<char*>("xenl")) > 0;

  const char* setaf = TermInfoString("setaf");
  const char* setab = TermInfoString("setab");
  int colours = tigetnum(const_cast<char*>("colors"));
  if (setaf && setab && caps->reset[0]) caps->colours = colours >= 16 ? 16 : colours >= 8 ? 8 : 0;
  for (int i = 0; i < caps->colours; ++i) {
    TakeColour(caps->foreground[i], setaf, i);
    TakeColour(caps->background[i], setab, i);
  }

  const char* acsc = TermInfoString("acsc");
  if (acsc && caps->enterAcs[0] && caps->exitAcs[0]) {
    for (const char* p = acsc; p[0] && p[1]; p += 2)
      if (uint8_t(p[0]) < 128) caps->acs[int(uint8_t(p[0]))] = p[1];
  } else {
    caps->initAcs[0] = caps->enterAcs[0] = caps->exitAcs[0] = 0;
  }

  if (!caps->scrollUp[0] || !caps->scrollDown[0]) caps->scrollRegion[0] = 0;
  // Without back-colour erase the erased cells would show the default colours.
  if (tigetflag(const_cast<char*>("bce")) <= 0) caps->eraseChars[0] = caps->eraseToEnd[0] = 0;
  return true;
}

void TermInfoCursor(const char* cup, int row, int col, std::string* out) {
  TermInfoParams(cup, row, col, out);
}

void TermInfoParams(const char* capability, int a, int b, std::string* out) {
  const char* s = tiparm(capability, a, b);
  if (s) AppendWithoutPadding(s, out);
}
