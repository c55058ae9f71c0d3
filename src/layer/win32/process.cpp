// Starting other programs with CreateProcessW; the lines are built in the program's form and
// converted whole. Entry names are quoted as single arguments; only
// the user's own words (options, typed arguments, program settings) go in as they were typed.
#include <windows.h>
// After windows.h, whose types it uses.
#include <sddl.h>

#include <atomic>
#include <cstring>
#include <string>

#include "layer/device.h"
#include "layer/files.h"
#include "layer/system.h"
#include "layer/text.h"
#include "layer/win32/quoting.h"
#include "layer/win32/win32_common.h"

namespace {
constexpr size_t kLineSize =
    32768;  // CreateProcessW's limit, in units; a UTF-8 line has no fewer bytes
HANDLE sessionProcess = nullptr;

bool consoleHeld = false;      // HoldConsoleForPrograms
bool consoleHandedOn = false;  // a child program has the console

void SuspendConsole() {
  if (consoleHandedOn) return;
  consoleHandedOn = true;
  if (consoleDevice && consoleDevice->suspend) consoleDevice->suspend();
}

// Resume flushes the console input: while held, keys typed ahead stay for the next program.
void ResumeConsole() {
  if (consoleHeld || !consoleHandedOn) return;
  consoleHandedOn = false;
  if (consoleDevice && consoleDevice->resume) consoleDevice->resume();
}

// An entry's name after ".\", in full: a listed hash form is found here, where the directory is
// known, since the command line is converted without one. 0, or the code of a name that names no
// entry, no path of the system's length or nothing the calls can name.
constexpr size_t kEntrySize = kWinPathSize * 9 + 3;  // three marker forms of three bytes a unit
int DottedEntry(const char* entry, char* out) {
  WCHAR wide[kWinPathSize];
  if (int code = WideText(entry, wide, kWinPathSize)) return code;
  out[0] = '.';
  out[1] = '\\';
  ProgramText(wide, out + 2, kEntrySize - 2);
  return 0;
}

// A name starting with "-" could be taken for an option: ".\" in front keeps it a name. 0, the
// code of the entry, or 206 when the line is full.
int AppendEntry(char* line, size_t size, const char* entry, bool forCmd) {
  char dotted[kEntrySize];
  if (int code = DottedEntry(entry, dotted)) return code;
  const char* name = dotted[2] == '-' ? dotted : dotted + 2;
  bool fits = forCmd ? AppendCmdArgument(line, size, name) : AppendArgument(line, size, name);
  return fits ? 0 : ERROR_FILENAME_EXCED_RANGE;
}

bool IsWord(const char* words, const char* word) {
  size_t length = strlen(word);
  for (const char* p = words; *p;) {
    while (*p == ' ') ++p;
    const char* start = p;
    while (*p && *p != ' ') ++p;
    if (size_t(p - start) == length) {
      size_t i = 0;
      while (i < length && UpperAscii(start[i]) == UpperAscii(word[i])) ++i;
      if (i == length) return true;
    }
  }
  return false;
}

// The environment a started program gets, always as UTF-16 (CREATE_UNICODE_ENVIRONMENT), so that
// no name or value passes through the ANSI code page: the block given in the program's form (its
// texts, each ending in a zero, then an empty one), or else the program's own. 0 or 123.
int WideEnvironment(const char* environment, std::wstring* block) {
  block->clear();
  if (!environment) {
    WCHAR* own = GetEnvironmentStringsW();
    if (!own) return LastCode();
    const WCHAR* end = own;
    while (*end) end += wcslen(end) + 1;
    block->assign(own, size_t(end - own));
    FreeEnvironmentStringsW(own);
  } else {
    for (const char* p = environment; *p; p += strlen(p) + 1) {
      std::wstring entry;
      if (int code = WideString(p, &entry)) return code;
      *block += entry;
      *block += L'\0';
    }
  }
  if (block->empty()) *block += L'\0';
  *block += L'\0';
  return 0;
}

// 0 with the process, or the code of CreateProcessW.
int Create(const char* line, bool inherit, DWORD flags, const char* environment, const char* title,
           STARTUPINFOW* startup, PROCESS_INFORMATION* process) {
  STARTUPINFOW plain{};
  plain.cb = sizeof plain;
  if (!startup) startup = &plain;
  std::wstring wideLine, titleText, block;
  if (int code = WideString(line, &wideLine)) return code;
  if (int code = WideEnvironment(environment, &block)) return code;
  if (title && WideString(title, &titleText) == 0) startup->lpTitle = titleText.data();
  if (!CreateProcessW(nullptr, wideLine.data(), nullptr, nullptr, inherit ? TRUE : FALSE,
                      flags | CREATE_UNICODE_ENVIRONMENT, block.data(), nullptr, startup, process))
    return LastCode();
  CloseHandle(process->hThread);
  return 0;
}

DWORD WaitExit(HANDLE process) {
  WaitForSingleObject(process, INFINITE);
  DWORD status = DWORD(-1);
  if (!GetExitCodeProcess(process, &status)) status = DWORD(-1);
  CloseHandle(process);
  return status;
}
}  // namespace

// A batch file runs through the interpreter as `cmd /S /K ""NAME.BAT" arguments"`: with /S the
// interpreter takes off just the outer quotes, so the name stays quoted inside.
int BuildSessionLine(const StartRecord* record, char* line, size_t size) {
  line[0] = 0;
  bool fits;
  if (record->programIsEntry) {
    // Never a PATH name: the entry of the current directory.
    char entry[kEntrySize];
    if (int code = DottedEntry(record->program, entry)) return code;
    fits = AppendArgument(line, size, entry);
  } else {
    fits = AppendWords(line, size, record->program);
  }
  bool interpreter = !record->programIsEntry && IsCommandInterpreter(record->program);
  const char* options = record->options ? record->options : "";
  bool wrap = interpreter && (IsWord(options, "/K") || IsWord(options, "/C"));
  if (wrap && !IsWord(options, "/S")) fits = fits && AppendWords(line, size, "/S");
  fits = fits && AppendWords(line, size, options);
  bool hasFile = record->fileArg && record->fileArg[0];
  if (!wrap) {
    if (hasFile && fits)
      if (int code = AppendEntry(line, size, record->fileArg, interpreter)) return code;
    fits = fits && AppendWords(line, size, record->arguments);
    return fits ? 0 : ERROR_FILENAME_EXCED_RANGE;
  }
  static char inner[kLineSize];
  inner[0] = 0;
  if (hasFile && fits)
    if (int code = AppendEntry(inner, sizeof inner, record->fileArg, true)) return code;
  fits = fits && AppendWords(inner, sizeof inner, record->arguments);
  if (fits && inner[0]) {
    size_t used = strlen(line), length = strlen(inner);
    if (used + length + 4 > size) return ERROR_FILENAME_EXCED_RANGE;
    FormatText(line + used, size - used, " \"%s\"", inner);
  }
  return fits ? 0 : ERROR_FILENAME_EXCED_RANGE;
}

int DosStartSession(const StartRecord* record) {
  if (!record || !record->program || !record->program[0]) return ERROR_INVALID_PARAMETER;
  static char line[kLineSize];
  if (int code = BuildSessionLine(record, line, sizeof line)) return code;
  PROCESS_INFORMATION process{};
  int code = Create(line, record->inherit != 0, CREATE_NEW_CONSOLE, record->environment,
                    record->title, nullptr, &process);
  if (code) return code;
  if (record->related) {
    if (sessionProcess) CloseHandle(sessionProcess);
    sessionProcess = process.hProcess;
  } else {
    CloseHandle(process.hProcess);
  }
  return 0;
}

int WaitSessionEnd() {
  if (!sessionProcess) return 0;
  WaitExit(sessionProcess);
  sessionProcess = nullptr;
  return 0;
}

int HoldConsoleForPrograms(int hold) {
  consoleHeld = hold != 0;
  if (!consoleHeld) ResumeConsole();
  return 0;
}

int DosExecPgm(const char* args, int wait, const char* title) {
  if (!args || !args[0]) return ERROR_INVALID_PARAMETER;
  static char line[kLineSize];
  line[0] = 0;
  if (!AppendWords(line, sizeof line, args) ||
      !AppendWords(line, sizeof line, args + strlen(args) + 1))
    return ERROR_FILENAME_EXCED_RANGE;
  PROCESS_INFORMATION process{};
  if (int code = Create(line, true, 0, nullptr, title, nullptr, &process)) return code;
  if (wait == 0) {
    // The child writes over the user's console contents from before the program started.
    SuspendConsole();
    WaitExit(process.hProcess);
    ResumeConsole();
  } else {
    CloseHandle(process.hProcess);
  }
  return 0;
}

int RunCommandLine(const char* commandLine) {
  static char line[kLineSize];
  char comspec[kWinPathSize * 3 * 4];
  bool haveComspec = GetEnvironment("COMSPEC", comspec, sizeof comspec) == 0 && comspec[0];
  WCHAR directory[MAX_PATH];
  char system[kWinPathSize * 3 * 4];
  UINT s = GetSystemDirectoryW(directory, MAX_PATH);
  if (s == 0 || s >= MAX_PATH) {
    CopyText(system, "cmd.exe");
  } else {
    ProgramText(directory, system, sizeof system);
    AppendText(system, "\\cmd.exe");
  }
  const char* interpreters[2] = {haveComspec ? comspec : nullptr, system};
  for (const char* interpreter : interpreters) {
    if (!interpreter) continue;
    line[0] = 0;
    if (!AppendArgument(line, sizeof line, interpreter) || !AppendWords(line, sizeof line, "/c") ||
        !AppendWords(line, sizeof line, commandLine ? commandLine : ""))
      return -1;
    PROCESS_INFORMATION process{};
    if (Create(line, true, 0, nullptr, nullptr, nullptr, &process) == 0)
      return int(WaitExit(process.hProcess));
  }
  return -1;
}

namespace {
// Readable and writable by its owner only; null (the default security) when that cannot be made.
PSECURITY_DESCRIPTOR OwnerOnly() {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorA("D:P(A;;FA;;;OW)", SDDL_REVISION_1,
                                                            &descriptor, nullptr))
    return nullptr;
  return descriptor;
}

// Created here, exclusively; a file or link already at the name is left alone and a numbered name
// taken instead. INVALID_HANDLE_VALUE with the system code in *code when none could be.
HANDLE CreateListFile(char* listPath, size_t listSize, WCHAR* wide, size_t wideUnits, int* code) {
  SECURITY_ATTRIBUTES security{sizeof security, OwnerOnly(), TRUE};
  HANDLE file = INVALID_HANDLE_VALUE;
  char candidate[kWinPathSize];
  *code = ERROR_FILE_EXISTS;  // every name is taken
  for (int number = 0; number < 1000; ++number) {
    *code = ERROR_FILENAME_EXCED_RANGE;  // a numbered name too long for its buffer
    if (number == 0)
      CopyText(candidate, listPath);
    else if (!NumberedName(listPath, number, candidate, sizeof candidate))
      break;
    if (strlen(candidate) >= listSize) break;
    if ((*code = WideText(candidate, wide, wideUnits)) != 0) break;
    file = CreateFileW(wide, GENERIC_WRITE, FILE_SHARE_READ, &security, CREATE_NEW,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
      CopyText(listPath, listSize, candidate);
      *code = 0;
      break;
    }
    *code = LastCode();
    if (*code != ERROR_FILE_EXISTS && *code != ERROR_ALREADY_EXISTS) break;
    *code = ERROR_FILE_EXISTS;
  }
  if (security.lpSecurityDescriptor) LocalFree(security.lpSecurityDescriptor);
  return file;
}

// The running lister and the job that holds it with everything it starts; the job ends them all
// when this program ends, however it ends.
HANDLE listerProcess = nullptr;
HANDLE listerJob = nullptr;
WCHAR listerFile[kWinPathSize];
std::atomic<bool> listerFileOpen{false};

void CloseLister() {
  listerFileOpen.store(false);
  if (listerProcess) CloseHandle(listerProcess);
  if (listerJob) CloseHandle(listerJob);
  listerProcess = listerJob = nullptr;
}

HANDLE KillingJob() {
  HANDLE job = CreateJobObjectA(nullptr, nullptr);
  if (!job) return nullptr;
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
  limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
  SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits);
  return job;
}

void EndListerProcesses() {
  if (listerJob && TerminateJobObject(listerJob, 1)) return;
  if (listerProcess) TerminateProcess(listerProcess, 1);
}
}  // namespace

// No interpreter runs: the list file is the lister's standard output, so nothing in the
// archive's name is ever read as a redirection or a second command.
int StartLister(const char* program, const char* options, const char* archiveName, char* listPath,
                size_t listSize, bool* created, int* fileCode) {
  *created = false;
  *fileCode = 0;
  static char line[kLineSize];
  line[0] = 0;
  if (!program || !program[0] || !AppendWords(line, sizeof line, program) ||
      !AppendWords(line, sizeof line, options) ||
      AppendEntry(line, sizeof line, archiveName, false) != 0)
    return -1;
  HANDLE output = CreateListFile(listPath, listSize, listerFile, kWinPathSize, fileCode);
  if (output == INVALID_HANDLE_VALUE) return kNoListFile;
  *created = true;
  SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
  HANDLE nothing = CreateFileA("NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                               &inheritable, OPEN_EXISTING, 0, nullptr);
  std::wstring wideLine, block;
  if (WideString(line, &wideLine) != 0 || WideEnvironment(nullptr, &block) != 0) return -1;
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = nothing;
  startup.hStdOutput = output;
  startup.hStdError = output;
  PROCESS_INFORMATION process{};
  // Suspended until it is in the job, so that nothing it starts can escape the job.
  BOOL started = CreateProcessW(nullptr, wideLine.data(), nullptr, nullptr, TRUE,
                                CREATE_SUSPENDED | CREATE_UNICODE_ENVIRONMENT, block.data(),
                                nullptr, &startup, &process);
  int code = started ? 0 : LastCode();
  CloseHandle(output);
  if (nothing != INVALID_HANDLE_VALUE) CloseHandle(nothing);
  if (code) return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND ? 2 : code;
  listerJob = KillingJob();
  if (listerJob && !AssignProcessToJobObject(listerJob, process.hProcess)) {
    CloseHandle(listerJob);
    listerJob = nullptr;
  }
  ResumeThread(process.hThread);
  CloseHandle(process.hThread);
  listerProcess = process.hProcess;
  listerFileOpen.store(true);
  return 0;
}

int PollLister(int* status) {
  *status = -1;
  if (!listerProcess) return 0;
  if (WaitForSingleObject(listerProcess, 0) == WAIT_TIMEOUT) return 1;
  DWORD code;
  if (GetExitCodeProcess(listerProcess, &code)) *status = int(code);
  CloseLister();
  return 0;
}

int StopLister() {
  if (!listerProcess) return 0;
  EndListerProcesses();
  WaitForSingleObject(listerProcess, INFINITE);
  CloseLister();
  return 0;
}

void EndChildren() {
  EndListerProcesses();
  if (!listerFileOpen.exchange(false)) return;
  // The file is deleted only once the lister's handle on it is closed.
  if (listerProcess) WaitForSingleObject(listerProcess, 1000);
  SetFileAttributesW(listerFile, FILE_ATTRIBUTE_NORMAL);  // Wine shows owner-only as read-only
  DeleteFileW(listerFile);
}
