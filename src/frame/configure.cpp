// Start-up configuration: defaults, the environment, the archiver table, the options, and the
// synchronisation objects, file buffer and service threads the screens rely on.
#include "frame/configure.h"

#include <cstring>

#include "dirscreen/dirscreen.h"
#include "filescreen/filescreen.h"
#include "frame/frame.h"
#include "layer/errors.h"
#include "layer/files.h"
#include "layer/keyboard.h"
#include "layer/platform.h"
#include "layer/screen.h"
#include "layer/system.h"
#include "layer/text.h"
#include "services/message.h"
#include "services/status.h"
#include "state/archivers.h"
#include "state/state.h"

int ConfigureSettings();

namespace {
// Environment values are read into this much; a value that fills it may have been cut.
constexpr size_t kEnvBuffer = 2 * kPathSize;

// The variable's value when it is set, not empty and at most maxLength characters; a longer
// value is treated as not set, since any cut of a path or program name names another one.
bool ReadVariable(const char* name, char* out, size_t outSize, size_t maxLength) {
  char value[kEnvBuffer];
  if (GetEnvironment(name, value, sizeof value) != 0 || !value[0]) return false;
  size_t n = strlen(value);
  if (n >= sizeof value - 1 || n > maxLength || n >= outSize) return false;
  CopyText(out, outSize, value);
  return true;
}

void SetDefaults() {
  tabSize = 8;
  execType = 8;
  CopyText(sortKeys, "kfe");
  messageMillis = 3000;
  locateMillis = 5000;
  dirColumns = 2;
  effColumns = 2;
  borderColor = 0x30;
  markColor = 0x4F;
  textColor = 0x1F;
  colorsByOption = false;
  // VISUAL or EDITOR, where they count, are read after the options (see EditorFromEnvironment).
  CopyText(editorName, platformDefaults.editorFromEnvironment ? "" : platformDefaults.editor);
  editorOptions[0] = 0;
  archiveAction = 'D';
  FreeArchivers();
  SetFlags(Mode::Beep | Mode::DirHistory | Mode::Tabs);
}

// TMP, else the platform's second variable, else its own directory (TMPDIR, then /tmp on POSIX;
// "." on Win32); always ending in a backslash (a trailing "/" becomes one), so that list files are
// named by appending. A value too long to take the backslash is passed over.
void SetTempDir() {
  char value[kPathSize];
  const char* second = platformDefaults.tempVariable;
  bool found = ReadVariable("TMP", value, sizeof value, sizeof value - 2) ||
               (second && ReadVariable(second, value, sizeof value, sizeof value - 2));
  if (!found) CopyText(value, platformDefaults.tempDirectory);
  size_t n = strlen(value);
  if (value[n - 1] == '/') value[n - 1] = '\\';
  if (value[n - 1] != '\\') AppendText(value, "\\");
  CopyText(tempDir, value);
  if (tempDir[1] == ':') {
    char drive[3] = {tempDir[0], ':', 0};
    if (IsNotFat(drive, 0) == 0) SetFlags(Mode::TempOnFat);
  }
}

int AddDefaultArchivers() {
  for (const PlatformDefaults::Archiver& row : platformDefaults.archivers) {
    if (AddArchiver(row.extension, row.program, row.listOptions) != 0) {
      FormatText(pendingMessage, sizeof pendingMessage, "Unable to add archive utility for %s, ",
                 row.extension);
      ReportFailure(8, pendingMessage, nullptr, 2);
      return 2;
    }
  }
  return 0;
}

// On POSIX, where --help lists the options, a bad option says so on a line of its own.
void AppendHelpPointer() {
  if (const char* hint = platformDefaults.badOptionHint) AppendText(pendingMessage, hint);
}

// Win32 removes the blanks of VANTREXFLAGS, as the options there run together; on POSIX the
// blanks keep the options apart. A value that fills the read buffer is refused rather than cut.
int EnvironmentOptions() {
  char flags[kEnvBuffer];
  if (GetEnvironment("VANTREXFLAGS", flags, sizeof flags) != 0) return 0;
  const char* kSource = "in VANTREXFLAGS environment variable";
  if (strlen(flags) >= sizeof flags - 1) {
    CopyText(pendingMessage, "Options text too long ");
    AppendText(pendingMessage, kSource);
    return 2;
  }
  if (platformDefaults.optionsRunTogether) {
    char* out = flags;
    for (const char* in = flags; *in; ++in)
      if (*in != ' ') *out++ = *in;
    *out = 0;
  }
  if (ParseOptions(flags) != 0) {
    AppendText(pendingMessage, kSource);
    AppendHelpPointer();
    return 2;
  }
  return 0;
}

void SetShell() {
  char value[kEnvBuffer];
  char name[kPathSize] = "";
  if (GetEnvironment("SHELL", value, sizeof value) == 0) {
    size_t n = strcspn(value, " ");
    if (n < sizeof name && n < sizeof value - 1) {
      memcpy(name, value, n);
      name[n] = 0;
    }
  }
  // An empty or over-long SHELL could start nothing; the platform's shell is used instead.
  CopyText(shellName, name[0] ? name : platformDefaults.shell);
}

// editorName "prog~op1~op2~": the options after the first "~", each further "~" a blank.
void SplitEditorOptions() {
  char* tilde = strchr(editorName, '~');
  if (!tilde) return;
  CopyText(editorOptions, tilde + 1);
  for (char* p = editorOptions; *p; ++p)
    if (*p == '~') *p = ' ';
  *tilde = 0;
}

// Where the environment names the editor and no -E did: VISUAL, else EDITOR, else the default. Such
// a value is a command, so its first word is the program and the rest its options.
void EditorFromEnvironment() {
  if (editorName[0]) return;
  char value[kPathSize];
  if (!ReadVariable("VISUAL", value, sizeof value, sizeof value - 1) &&
      !ReadVariable("EDITOR", value, sizeof value, sizeof value - 1))
    CopyText(value, platformDefaults.editor);
  char* p = value;
  while (*p == ' ') ++p;
  size_t n = strcspn(p, " ");
  if (n == 0) {
    CopyText(editorName, platformDefaults.editor);
    return;
  }
  memcpy(editorName, p, n);
  editorName[n] = 0;
  editorOptions[0] = 0;
  for (p += n; *p;) {
    while (*p == ' ') ++p;
    size_t w = strcspn(p, " ");
    if (w == 0) break;
    char word[kPathSize];
    memcpy(word, p, w);
    word[w] = 0;
    AppendText(editorOptions, word);
    AppendText(editorOptions, " ");
    p += w;
  }
}

int CreateObjects(const char* eventName) {
  struct {
    EventHandle* handle;
    const char* name;
  } events[] = {
      {&messageClearEvent, eventName}, {&keyReadyEvent, nullptr}, {&shellDoneEvent, nullptr}};
  for (auto& e : events) {
    int rc = DosCreateEventSem(e.name, e.handle);
    if (rc != 0) {
      ReportFailure(rc, pendingMessage, "DosCreateEventSem", 1);
      return 2;
    }
  }
  for (MutexHandle* m : {&fileMutex, &screenMutex}) {
    int rc = DosCreateMutexSem(nullptr, m, 0);
    if (rc != 0) {
      ReportFailure(rc, pendingMessage, "DosCreateMutexSem", 1);
      return 2;
    }
  }
  return 0;
}
}  // namespace

// Steps that only fill settings: defaults, TMP, the archivers, the options, SHELL, the editor and
// the process id. 0, or 2 with the text in pendingMessage.
int ConfigureSettings() {
  SetDefaults();
  SetTempDir();
  if (int rc = AddDefaultArchivers(); rc != 0) return rc;
  if (int rc = EnvironmentOptions(); rc != 0) return rc;
  if (ParseOptions(optionsText) != 0) {
    AppendText(pendingMessage, "in command line input");
    AppendHelpPointer();
    return 2;
  }
  // NO_COLOR (no-color.org): set and not empty, the picture without colours, unless the user
  // chose colours by option.
  char noColor[8];
  if (!colorsByOption && GetEnvironment("NO_COLOR", noColor, sizeof noColor) == 0 && noColor[0])
    UseMonochrome();
  SetShell();
  SplitEditorOptions();
  if (platformDefaults.editorFromEnvironment) EditorFromEnvironment();
  QueryProcessId(&processId);
  FormatText(processIdText, sizeof processIdText, "%lu", static_cast<unsigned long>(processId));
  return 0;
}

namespace {
// Until the first wait for a key nothing takes keys or times a message out (a message shown
// before it times out from its own showing), and a signal's note waits in its pipe; a thread
// started meanwhile would only delay the first screen.
void StartInputThreads() {
  if (StartThread(KeyboardProcessThread, kThreadStack, nullptr) == -1) {
    CopyText(pendingMessage, "_beginthread failure for KeyboardProcessThread");
    ExitProgram(1);
  }
  if (messageMillis != 0 && StartThread(ClearMessageThread, kThreadStack, nullptr) == -1) {
    CopyText(pendingMessage, "_beginthread failure for ClearMessageThread");
    ExitProgram(1);
  }
}
}  // namespace

int Configure() {
  if (int rc = ConfigureSettings(); rc != 0) return rc;
  char eventName[32];
  FormatText(eventName, sizeof eventName, "/SEM32/%lu", static_cast<unsigned long>(processId));
  if (int rc = CreateObjects(eventName); rc != 0) return rc;

  void* block = nullptr;
  DosAllocMem(&block, kBufferBytes);
  if (!block) {
    CopyText(pendingMessage, "Unable to allocate file buffer, ");
    ReportFailure(8, pendingMessage, "DosAllocMem", 2);
    return 2;
  }
  fileBuffer = static_cast<uint8_t*>(block);

  beforeFirstKeyWait = StartInputThreads;
  return 0;
}
