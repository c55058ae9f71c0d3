// The options of the command line and of VANTREXFLAGS.
//
// On Win32 options follow one another directly ("/D3/W+") and a value runs to the next "/". On
// POSIX the switch character is "-" and every option is its own blank-separated word
// ("-D3 -W+ -E/usr/bin/vim~-p~"): a value is the rest of its word and may hold "/" and "-".
// Inside its value an option's own rules are the same on both.
#include <cstring>

#include "dirscreen/dirscreen.h"
#include "frame/configure.h"
#include "layer/platform.h"
#include "layer/text.h"
#include "services/common.h"
#include "state/archivers.h"
#include "state/state.h"

int ParseOptionsSyntax(const char* text, char switchChar);

bool colorsByOption = false;

namespace {
constexpr size_t kMaxNumberText = 31;  // a longer number is refused with its option's message
constexpr size_t kMaxEditorName = 128;
constexpr size_t kMaxSortKeys = 7;

bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

// The character at p shown inside a message, whole: control bytes would reach the terminal when
// the message is printed at exit, so they show as "?".
struct Shown {
  char text[32];
  Shown(const char* p) { QuotedCharacter(p, strlen(p), text, sizeof text); }
  Shown(const char* p, const char* end) { QuotedCharacter(p, size_t(end - p), text, sizeof text); }
};

int Fail(const char* message) {
  CopyText(pendingMessage, message);
  return 1;
}

int InvalidCharacter(const char* p) {
  FormatText(pendingMessage, sizeof pendingMessage, "Invalid character '%s' in options ",
             Shown(p).text);
  return 1;
}

// A number option's value, or -1 when its text is longer than any number it takes.
long NumberValue(const char* p, const char* end) {
  if (size_t(end - p) > kMaxNumberText) return -1;
  return LeadingNumber(p, end);
}

// The pause options take 0 to 9, and 0 only when written exactly so.
long SecondsValue(const char* p, const char* end) {
  long n = NumberValue(p, end);
  if (n < 0 || n > 9) return -1;
  if (n == 0 && !(end - p == 1 && *p == '0')) return -1;
  return n;
}

void ApplySwitch(const char** q, const char* end, uint32_t bit) {
  bool on = true;
  if (*q < end && (**q == '+' || **q == '-')) {
    on = **q == '+';
    ++*q;
  }
  if (on)
    SetFlags(bit);
  else
    ClearFlags(bit);
}

const char* FindTilde(const char* p, const char* end) {
  for (; p < end; ++p)
    if (*p == '~') return p;
  return nullptr;
}

// -Cext~pgm~opt~[opt~...]. A part too long for its field is refused rather than cut, and so is
// an empty program, which could never be started.
int ArchiverOption(const char** q, const char* end) {
  const char* kInvalid = "Invalid archive utility spec ";
  const char* p = *q;
  const char* t1 = FindTilde(p, end);
  if (!t1) return Fail(kInvalid);
  char ext[sizeof(ArchiverRow::extension)];
  size_t extLen = size_t(t1 - p) + (p < t1 && *p == '.' ? 0 : 1);
  if (extLen >= sizeof ext) return Fail(kInvalid);
  ext[0] = '.';
  memcpy(ext + (extLen - size_t(t1 - p)), p, size_t(t1 - p));
  ext[extLen] = 0;

  const char* t2 = FindTilde(t1 + 1, end);
  if (!t2 || t2 == t1 + 1) return Fail(kInvalid);
  char program[sizeof(ArchiverRow::program)];
  if (size_t(t2 - t1 - 1) >= sizeof program) return Fail(kInvalid);
  memcpy(program, t1 + 1, size_t(t2 - t1 - 1));
  program[t2 - t1 - 1] = 0;

  char options[sizeof(ArchiverRow::listOptions)] = "";
  size_t used = 0;
  int words = 0;
  p = t2 + 1;
  for (const char* t; (t = FindTilde(p, end)) != nullptr; p = t + 1) {
    size_t len = size_t(t - p) + (words ? 1 : 0);
    if (used + len >= sizeof options) return Fail(kInvalid);
    if (words) options[used++] = ' ';
    memcpy(options + used, p, size_t(t - p));
    used += size_t(t - p);
    options[used] = 0;
    ++words;
  }
  if (words == 0) return Fail(kInvalid);
  *q = p;
  int rc = AddArchiver(ext, program, options);
  if (rc == 8) {
    FormatText(pendingMessage, sizeof pendingMessage,
               "Unable to add archive utility for %s, not enough memory ", ext);
    return 1;
  }
  return rc == 0 ? 0 : Fail(kInvalid);
}

int SortKeysOption(const char** q, const char* end) {
  char keys[kMaxSortKeys + 1];
  size_t n = 0;
  for (const char* p = *q; p < end && n < kMaxSortKeys; ++p) {
    keys[n++] = *p;
    keys[n] = 0;
    if (!strchr(kSortLetters, *p)) {
      // The keys before it, then the character whole.
      const Shown shown(p, end);
      keys[n - 1] = 0;
      FormatText(pendingMessage, sizeof pendingMessage,
                 "Invalid character '%s' in sort key string \"%s%s\" ", shown.text, keys,
                 shown.text);
      return 1;
    }
  }
  // The keys replace the whole string, so that fewer keys than before leave none of the old.
  if (n > 0) {
    memcpy(sortKeys, *q, n);
    sortKeys[n] = 0;
  }
  *q += n;
  return 0;
}

int EditorOption(const char** q, const char* end, bool upperCase) {
  size_t n = size_t(end - *q);
  if (n > kMaxEditorName) n = kMaxEditorName;  // a 129th character fails as an extra character
  if (n > 0) {
    memcpy(editorName, *q, n);
    editorName[n] = 0;
    if (upperCase) UpperAsciiText(editorName);
  }
  *q += n;
  return 0;
}

// -Vc,r or -Vr. With only a row count the columns stay as they are (ChangeVideoMode gets 0).
int VideoOption(const char** q, const char* end) {
  const char* kInvalid = "Invalid video mode ";
  const char* comma = nullptr;
  for (const char* p = *q; p < end; ++p)
    if (*p == ',') {
      comma = p;
      break;
    }
  long columns = 0, rows = 0;
  if (comma) {
    columns = NumberValue(*q, comma);
    rows = NumberValue(comma + 1, end);
    if (columns <= 0) return Fail(kInvalid);
  } else {
    rows = NumberValue(*q, end);
  }
  if (rows <= 0 || rows > 1000 || columns > 1000) return Fail(kInvalid);
  *q = end;
  if (ChangeVideoMode(int(columns), int(rows)) != 0) return Fail(kInvalid);
  return 0;
}

// One option at *q (its letter); end is where its value must stop. Leaves *q after its value.
int OneOption(const char** q, const char* end, bool upperCasePrograms) {
  char letter = **q;
  ++*q;
  const char* p = *q;
  long n = 0;
  switch (UpperAscii(letter)) {
    case '0':
      ApplySwitch(q, end, Mode::MessageHold);
      return 0;
    case 'B':
      ApplySwitch(q, end, Mode::Beep);
      return 0;
    case 'F':
      ApplySwitch(q, end, Mode::FatViewOnIfs);
      return 0;
    case 'G':  // Select Graphic Rendition: the File Screen's colour mode
      ApplySwitch(q, end, Mode::SgrColours);
      return 0;
    case 'I':
      ApplySwitch(q, end, Mode::DirHistory);
      return 0;
    case 'L':
      ApplySwitch(q, end, Mode::LoopList);
      return 0;
    case 'R':
      ApplySwitch(q, end, Mode::AskReplace);
      return 0;
    case 'S':
      ApplySwitch(q, end, Mode::SearchCase);
      return 0;
    case 'W':
      ApplySwitch(q, end, Mode::LineWrap);
      return 0;
    case 'Z':
      ApplySwitch(q, end, Mode::LocateCase);
      return 0;
    case '1':
    case '2':
    case '3': {
      int attr = end - p >= 2 ? ParseColor(p) : -1;
      if (attr < 0) {
        if (letter == '1') return Fail("Invalid border color attribute ");
        if (letter == '2') return Fail("Invalid text color attribute ");
        return Fail("Invalid mark color attribute ");
      }
      (letter == '1' ? borderColor : letter == '2' ? textColor : markColor) = uint8_t(attr);
      colorsByOption = true;
      *q += 2;
      return 0;
    }
    case 'A': {
      char a = p < end ? UpperAscii(*p) : 0;
      if (a != 'K' && a != 'D' && a != 'P') return Fail("Invalid archive list file action ");
      archiveAction = a;
      ++*q;
      return 0;
    }
    case 'C':
      return ArchiverOption(q, end);
    case 'D':
      n = NumberValue(p, end);
      if (n < 1 || n > 5) return Fail("Invalid directory listing column count ");
      dirColumns = uint16_t(n);
      effColumns = int32_t(n);
      *q = end;
      return 0;
    case 'E':
      return EditorOption(q, end, upperCasePrograms);
    case 'K':
      return SortKeysOption(q, end);
    case 'M':
      // "+" and "-" switch the mouse on and off; a rate is still taken, and changes nothing.
      if (p < end && (*p == '+' || *p == '-')) {
        mouseReporting = *p == '+';
        ++*q;
        return 0;
      }
      n = NumberValue(p, end);
      if (n < 1 || n > 1000) return Fail("Invalid mouse per second rate ");
      *q = end;
      return 0;
    case 'P':
      n = SecondsValue(p, end);
      if (n < 0) return Fail("Invalid message clear pause seconds ");
      messageMillis = uint32_t(n * 1000);
      *q = end;
      return 0;
    case 'T':
      n = NumberValue(p, end);
      if (n < 1 || n > 8) return Fail("Invalid tab length ");
      tabSize = uint16_t(n);
      SetFlags(Mode::Tabs);
      *q = end;
      return 0;
    case 'V':
      return VideoOption(q, end);
    case 'X':
      if (p >= end || !strchr("0128", *p)) return Fail("Invalid execute program type ");
      execType = uint16_t(*p - '0');
      ++*q;
      return 0;
    case 'Y':
      n = SecondsValue(p, end);
      if (n < 0) return Fail("Invalid file locate mode duration ");
      locateMillis = uint32_t(n * 1000);
      *q = end;
      return 0;
    default:
      FormatText(pendingMessage, sizeof pendingMessage, "Invalid option '%s' ",
                 Shown(p - 1, end).text);
      return 1;
  }
}
}  // namespace

int ParseColor(const char* twoChars) {
  int digits[2];
  for (int i = 0; i < 2; ++i) {
    char c = UpperAscii(twoChars[i]);
    if (c >= '0' && c <= '9')
      digits[i] = c - '0';
    else if (c >= 'A' && c <= 'F')
      digits[i] = c - 'A' + 10;
    else
      return -1;
  }
  return digits[0] * 16 + digits[1];
}

namespace {
// Options that run together end at the next switch character; otherwise each is a word.
int ParseForm(const char* text, char switchChar, bool runTogether, bool upperCasePrograms) {
  const char* p = text;
  for (;;) {
    if (!runTogether)
      while (IsBlank(*p)) ++p;
    if (!*p) return 0;
    if (*p != switchChar) return InvalidCharacter(p);
    ++p;
    // A switch character with no letter after it is itself the stray character.
    if (!*p || *p == switchChar || (!runTogether && IsBlank(*p))) return InvalidCharacter(p - 1);
    const char* end = p + 1;
    if (runTogether)
      while (*end && *end != switchChar) ++end;
    else
      while (*end && !IsBlank(*end)) ++end;
    const char* q = p;
    if (OneOption(&q, end, upperCasePrograms) != 0) return 1;
    if (q < end) return InvalidCharacter(q);
    p = end;
  }
}
}  // namespace

// Either platform's form on any platform, for the tests: "/" gives the Win32 form, anything else
// the POSIX words.
int ParseOptionsSyntax(const char* text, char switchChar) {
  const bool win32Form = switchChar == '/';
  return ParseForm(text, switchChar, win32Form, win32Form);
}

int ParseOptions(const char* text) {
  const PlatformDefaults& p = platformDefaults;
  return ParseForm(text, p.switchCharacter, p.optionsRunTogether, p.upperCasePrograms);
}
