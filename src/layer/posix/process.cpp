// Starting other programs: always from an argument vector, never through a shell, except for
// RunCommandLine, whose whole purpose is the command interpreter.
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "layer/device.h"
#include "layer/posix/errno_map.h"
#include "layer/posix/names.h"
#include "layer/system.h"
#include "layer/text.h"

namespace {
constexpr size_t kArgText = 16384;
constexpr int kMaxArgs = 256;
constexpr int kMaxEnv = 512;

struct ArgList {
  char text[kArgText];
  size_t used;
  char* argv[kMaxArgs + 1];
  int count;
  bool overflow;
};

pid_t sessionChild = -1;

// Host bytes of one word; a word that does not fit marks the list as overflowing.
char* AddHostArg(ArgList* list, const char* host) {
  size_t length = strlen(host);
  if (list->overflow || list->count >= kMaxArgs || list->used + length + 1 > kArgText) {
    list->overflow = true;
    return nullptr;
  }
  char* slot = list->text + list->used;
  memcpy(slot, host, length + 1);
  list->used += length + 1;
  list->argv[list->count++] = slot;
  list->argv[list->count] = nullptr;
  return slot;
}

void AddText(ArgList* list, const char* text) {
  char host[kHostPathSize];
  if (HostText(text, host, sizeof host) != 0) {
    list->overflow = true;
    return;
  }
  AddHostArg(list, host);
}

// The user's own words, split at blanks.
void AddWords(ArgList* list, const char* words) {
  if (!words) return;
  char word[kHostPathSize];
  while (*words) {
    while (*words == ' ' || *words == '\t') ++words;
    size_t length = 0;
    while (words[length] && words[length] != ' ' && words[length] != '\t') ++length;
    if (length == 0) break;
    if (length >= sizeof word) {
      list->overflow = true;
      return;
    }
    memcpy(word, words, length);
    word[length] = 0;
    AddText(list, word);
    words += length;
  }
}

// An entry's name as one argument; "./" before a leading "-" so that it is never an option.
void AddEntryArg(ArgList* list, const char* name) {
  char host[kHostPathSize];
  if (HostPath(name, host + 2, sizeof host - 2) != 0) {
    list->overflow = true;
    return;
  }
  if (host[2] == '-') {
    host[0] = '.';
    host[1] = '/';
    AddHostArg(list, host);
  } else {
    AddHostArg(list, host + 2);
  }
}

int TerminalFd() {
  static int fd = -2;
  if (fd == -2) {
    fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0 && isatty(STDIN_FILENO)) fd = STDIN_FILENO;
  }
  return fd;
}

void SetForeground(pid_t group) {
  int tty = TerminalFd();
  if (tty < 0) return;
  sigset_t block, old;
  sigemptyset(&block);
  sigaddset(&block, SIGTTOU);  // a background group may not take the terminal otherwise
  pthread_sigmask(SIG_BLOCK, &block, &old);
  tcsetpgrp(tty, group);
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

// The PATH search is done here rather than by execvp, so that a directory of PATH that this user
// may not enter does not turn "not found" into "access denied". 0 with the path in out, or errno.
int ResolveProgram(const char* name, char* out, size_t outSize) {
  if (strchr(name, '/')) {
    CopyText(out, outSize, name);
    return 0;
  }
  const char* path = getenv("PATH");
  if (!path || !*path) path = "/usr/local/bin:/usr/bin:/bin";
  int error = ENOENT;
  while (*path) {
    const char* end = strchr(path, ':');
    size_t length = end ? size_t(end - path) : strlen(path);
    char candidate[kHostPathSize];
    if (length == 0)
      FormatText(candidate, sizeof candidate, "./%s", name);
    else
      FormatText(candidate, sizeof candidate, "%.*s/%s", int(length), path, name);
    struct stat st;
    if (stat(candidate, &st) == 0 && !S_ISDIR(st.st_mode)) {
      if (access(candidate, X_OK) == 0) {
        CopyText(out, outSize, candidate);
        return 0;
      }
      error = EACCES;
    }
    path += length;
    if (*path == ':') ++path;
  }
  return error;
}

enum ChildKind { Foreground, Detached, Listing };

// In the child: the signal state of a fresh program, standard handles as the kind asks, exec.
[[noreturn]] void RunChild(ChildKind kind, const char* program, char* const* argv,
                           char* const* envp, int errorPipe, int output) {
  if (kind == Foreground) {
    setpgid(0, 0);
    SetForeground(getpid());
  } else {
    setsid();  // no controlling terminal: the program cannot read the user's keys
    int null = open("/dev/null", O_RDWR);
    if (null >= 0) {
      dup2(null, STDIN_FILENO);
      if (kind == Detached) {
        dup2(null, STDOUT_FILENO);
        dup2(null, STDERR_FILENO);
      }
      if (null > STDERR_FILENO) close(null);
    }
    if (kind == Listing) {
      dup2(output, STDOUT_FILENO);
      dup2(output, STDERR_FILENO);
      prctl(PR_SET_PDEATHSIG, SIGKILL);  // even a program killed with -9 leaves no lister behind
    }
  }
  static const int kReset[] = {SIGINT,  SIGQUIT,  SIGTSTP, SIGTTIN, SIGTTOU, SIGCHLD,
                               SIGPIPE, SIGWINCH, SIGTERM, SIGHUP,  SIGALRM};
  for (int sig : kReset) signal(sig, SIG_DFL);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  if (envp)
    execvpe(program, argv, envp);
  else
    execvp(program, argv);
  int error = errno;
  ssize_t ignored = write(errorPipe, &error, sizeof error);
  (void)ignored;
  _exit(127);
}

// Forks and execs; the errno of a failed exec, or 0 with the child's id in *child.
int Launch(ChildKind kind, ArgList* list, char* const* envp, int output, pid_t* child) {
  *child = -1;
  char program[kHostPathSize];
  if (int error = ResolveProgram(list->argv[0], program, sizeof program)) return error;
  int pipeFds[2];
  if (pipe2(pipeFds, O_CLOEXEC) != 0) return errno;
  pid_t pid = fork();
  if (pid < 0) {
    int error = errno;
    close(pipeFds[0]);
    close(pipeFds[1]);
    return error;
  }
  if (pid == 0) {
    close(pipeFds[0]);
    if (kind == Detached) {
      // A grandchild, so that nothing is left for this program to reap.
      pid_t inner = fork();
      if (inner < 0) _exit(126);
      if (inner > 0) _exit(0);
    }
    RunChild(kind, program, list->argv, envp, pipeFds[1], output);
  }
  close(pipeFds[1]);
  if (kind == Foreground) {
    setpgid(pid, pid);
    SetForeground(pid);
  }
  int error = 0;
  ssize_t n;
  while ((n = read(pipeFds[0], &error, sizeof error)) < 0 && errno == EINTR) {
  }
  close(pipeFds[0]);
  if (n != sizeof error) error = 0;  // closed by a successful exec
  if (kind == Detached || error) {
    int status;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (kind == Detached && !error && WIFEXITED(status) && WEXITSTATUS(status) == 126)
      error = EAGAIN;
  }
  *child = error ? -1 : pid;
  return error;
}

int WaitChild(pid_t pid) {
  int status = 0;
  for (;;) {
    pid_t done = waitpid(pid, &status, WUNTRACED);
    if (done < 0 && errno == EINTR) continue;
    if (done < 0) return -1;
    if (WIFSTOPPED(status)) {
      kill(-pid, SIGCONT);  // this program has no job control to offer: let it go on
      continue;
    }
    break;
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : -1;
}

bool consoleHeld = false;      // HoldConsoleForPrograms
bool consoleHandedOn = false;  // a child program has the console

void SuspendConsole() {
  if (consoleHandedOn) return;
  consoleHandedOn = true;
  if (consoleDevice && consoleDevice->suspend) consoleDevice->suspend();
}

// While held, only the foreground comes back between two children; the screen stays theirs.
void ResumeConsole() {
  SetForeground(getpgrp());
  if (consoleHeld || !consoleHandedOn) return;
  consoleHandedOn = false;
  if (consoleDevice && consoleDevice->resume) consoleDevice->resume();
}

int ExecCode(int error) {
  return error == ENOENT ? 2 : error == EACCES ? 5 : CodeFromErrno(error);
}

// Runs in the foreground with the console handed over, waiting; the exit status, or -1 with the
// exec failure's errno in *error.
int RunForeground(ArgList* list, int* error) {
  SuspendConsole();
  pid_t child;
  *error = Launch(Foreground, list, nullptr, -1, &child);
  int status = *error ? -1 : WaitChild(child);
  ResumeConsole();
  return status;
}

// A Win32 environment block: "NAME=value" texts, each with its zero, ending with an empty one.
int BuildEnvironment(const char* block, ArgList* list, char** envp) {
  int count = 0;
  for (const char* p = block; *p; p += strlen(p) + 1) {
    if (count >= kMaxEnv) return 87;
    char host[kHostPathSize];
    if (HostText(p, host, sizeof host) != 0) return 206;
    envp[count++] = AddHostArg(list, host);
    if (list->overflow) return 206;
    --list->count;  // kept in the text, not in the argument vector
    list->argv[list->count] = nullptr;
  }
  envp[count] = nullptr;
  return 0;
}
}  // namespace

int HoldConsoleForPrograms(int hold) {
  consoleHeld = hold != 0;
  if (!consoleHeld) ResumeConsole();
  return 0;
}

int DosStartSession(const StartRecord* record) {
  if (!record || !record->program || !record->program[0]) return 87;
  static ArgList list;
  static ArgList envText;
  static char* envp[kMaxEnv + 1];
  list = ArgList{};
  envText = ArgList{};
  char program[kHostPathSize];
  int code = HostPath(record->program, program, sizeof program);
  if (code) return code;
  char entryProgram[kHostPathSize + 2];
  if (record->programIsEntry && !strchr(program, '/')) {
    FormatText(entryProgram, sizeof entryProgram, "./%s", program);  // never a PATH lookup
    AddHostArg(&list, entryProgram);
  } else {
    AddHostArg(&list, program);
  }
  AddWords(&list, record->options);
  if (record->fileArg && record->fileArg[0]) AddEntryArg(&list, record->fileArg);
  AddWords(&list, record->arguments);
  if (list.overflow) return 206;
  char* const* environment = nullptr;
  if (record->environment) {
    if ((code = BuildEnvironment(record->environment, &envText, envp))) return code;
    environment = envp;
  }
  pid_t child;
  if (!record->related) {
    int error = Launch(Detached, &list, environment, -1, &child);
    return error ? ExecCode(error) : 0;
  }
  SuspendConsole();
  int error = Launch(Foreground, &list, environment, -1, &child);
  if (error) {
    ResumeConsole();
    return ExecCode(error);
  }
  sessionChild = child;
  return 0;
}

int WaitSessionEnd() {
  if (sessionChild <= 0) return 0;
  WaitChild(sessionChild);
  sessionChild = -1;
  // The child wrote into this terminal: its output stays readable until a key.
  SetForeground(getpgrp());
  if (consoleDevice && consoleDevice->awaitReturnKey) consoleDevice->awaitReturnKey();
  ResumeConsole();
  return 0;
}

int DosExecPgm(const char* args, int wait, const char* /*title*/) {
  if (!args || !args[0]) return 87;
  static ArgList list;
  list = ArgList{};
  char program[kHostPathSize];
  int code = HostPath(args, program, sizeof program);
  if (code) return code;
  AddHostArg(&list, program);
  AddWords(&list, args + strlen(args) + 1);
  if (list.overflow) return 206;
  int error = 0;
  if (wait == 0) {
    RunForeground(&list, &error);
  } else {
    pid_t child;
    error = Launch(Detached, &list, nullptr, -1, &child);
  }
  return error ? ExecCode(error) : 0;
}

int RunCommandLine(const char* commandLine) {
  static ArgList list;
  list = ArgList{};
  const char* comspec = getenv("COMSPEC");
  AddHostArg(&list, comspec && comspec[0] ? comspec : "/bin/sh");
  AddHostArg(&list, "-c");
  AddText(&list, commandLine ? commandLine : "");
  if (list.overflow) return -1;
  int error = 0;
  int status = RunForeground(&list, &error);
  return error ? -1 : status;
}

namespace {
// The running lister, read by the way out on any thread; its pidfd names that very process even
// once another thread has reaped it.
std::atomic<pid_t> listerPid{-1};
std::atomic<int> listerPidfd{-1};
char listerFile[kHostPathSize];
std::atomic<bool> listerFileOpen{false};

// From a lister's start until every process it started has ended, the program is their
// subreaper: one that leaves its parent (a daemon's double fork, setsid) comes back to the
// program as its own child instead of going to init, and is ended with the rest. All children of
// the program in that time are the lister's: every other start is waited for before it returns,
// or leaves no child of the program's.
std::atomic<bool> keepingTree{false};
std::mutex treeMutex;  // one ending at a time: only this reaps the adopted children

// The program's children: each thread's list, as an orphan is given to any thread.
int OwnChildren(pid_t* out, int max) {
  int count = 0;
  char path[64];
  FormatText(path, sizeof path, "/proc/%d/task", int(getpid()));
  DIR* tasks = opendir(path);
  if (!tasks) return 0;
  while (dirent* task = readdir(tasks)) {
    if (task->d_name[0] < '0' || task->d_name[0] > '9') continue;
    char file[96];
    FormatText(file, sizeof file, "%s/%s/children", path, task->d_name);
    int fd = open(file, O_RDONLY | O_CLOEXEC);
    if (fd < 0) continue;
    char text[4096];
    ssize_t n = read(fd, text, sizeof text - 1);
    close(fd);
    if (n <= 0) continue;
    text[n] = 0;
    for (char* at = text; *at && count < max;) {
      char* end;
      long pid = strtol(at, &end, 10);
      if (end == at) break;
      if (pid > 0) out[count++] = pid_t(pid);
      at = end;
    }
  }
  closedir(tasks);
  return count;
}

// Ends what is left of the lister's processes, all but the lister itself (skip), which its own
// waiter reaps. Each round kills and reaps the program's own children: a child not yet reaped
// keeps its number, so no other process is ever signalled. Their children then come to the
// program, and the next round ends them.
void EndTree(pid_t skip) {
  std::lock_guard<std::mutex> lock(treeMutex);
  const uint32_t start = MillisecondClock();
  for (;;) {
    pid_t children[512];
    const int count = OwnChildren(children, 512);
    int others = 0;
    for (int i = 0; i < count; ++i) {
      if (children[i] == skip) continue;
      ++others;
      kill(children[i], SIGKILL);
      int raw;
      waitpid(children[i], &raw, WNOHANG);
    }
    // A child reaped in this round may have handed its own children over meanwhile.
    if (others == 0) return;
    if (MillisecondClock() - start > 2000) return;  // one that forks faster than it dies
    WaitMs(1);
  }
}

// Once the lister is reaped and its processes are ended, the program's orphans go to init again.
void ReleaseTree() {
  EndTree(-1);
  prctl(PR_SET_CHILD_SUBREAPER, 0);
  keepingTree.store(false);
  int fd = listerPidfd.exchange(-1);
  if (fd >= 0) close(fd);
}

// The list file, exclusively: a file or link already at the name is left alone and a numbered
// name taken instead. The descriptor, or -1 with the system code in *code.
int CreateListFile(char* listPath, size_t listSize, int* code) {
  const int flags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
  char candidate[kHostPathSize];
  for (int number = 0; number < 1000; ++number) {
    *code = 206;  // a numbered name too long for its buffer
    if (number == 0)
      CopyText(candidate, listPath);
    else if (!NumberedName(listPath, number, candidate, sizeof candidate))
      return -1;
    if (strlen(candidate) >= listSize) return -1;
    char host[kHostPathSize];
    if ((*code = HostPath(candidate, host, sizeof host)) != 0) return -1;
    int fd = open(host, flags, 0600);
    if (fd < 0 && errno == EEXIST) continue;
    if (fd < 0) {
      *code = PathErrorCode(errno, host);
      return -1;
    }
    CopyText(listPath, listSize, candidate);
    CopyText(listerFile, host);
    return fd;
  }
  *code = 80;  // every name is taken
  return -1;
}

// The group is the lister's own (it starts a session). While its leader is unreaped, the group's
// number cannot have been given to another.
void SignalLister(pid_t pid, int sig) {
  if (kill(-pid, sig) != 0) kill(pid, sig);
}
}  // namespace

int StartLister(const char* program, const char* options, const char* archiveName, char* listPath,
                size_t listSize, bool* created, int* fileCode) {
  *created = false;
  *fileCode = 0;
  static ArgList list;
  list = ArgList{};
  char host[kHostPathSize];
  if (HostPath(program, host, sizeof host) != 0) return -1;
  AddHostArg(&list, host);
  AddWords(&list, options);
  AddEntryArg(&list, archiveName);
  if (list.overflow) return -1;
  int output = CreateListFile(listPath, listSize, fileCode);
  if (output < 0) return kNoListFile;
  *created = true;
  keepingTree.store(true);
  prctl(PR_SET_CHILD_SUBREAPER, 1);
  pid_t child;
  int error = Launch(Listing, &list, nullptr, output, &child);
  close(output);
  if (error) {
    ReleaseTree();
    return ExecCode(error);  // 2 when the program is not found
  }
  // Not yet reaped, so the number is still the child's.
  listerPidfd.store(int(syscall(SYS_pidfd_open, child, 0)));
  listerFileOpen.store(true);
  listerPid.store(child);
  return 0;
}

int PollLister(int* status) {
  *status = -1;
  pid_t pid = listerPid.load();
  if (pid <= 0) return 0;
  int raw = 0;
  pid_t done = waitpid(pid, &raw, WNOHANG);
  if (done == 0 || (done < 0 && errno == EINTR)) return 1;
  listerFileOpen.store(false);
  listerPid.store(-1);
  // The list is complete; a process the lister left running could still write into it.
  ReleaseTree();
  if (done > 0 && WIFEXITED(raw))
    *status = WEXITSTATUS(raw);
  else if (done > 0 && WIFSIGNALED(raw))
    *status = 128 + WTERMSIG(raw);
  return 0;
}

int StopLister() {
  pid_t pid = listerPid.load();
  if (pid <= 0) return 0;
  // A moment to end on its own terms, then no choice; the leader stays unreaped until then.
  SignalLister(pid, SIGTERM);
  for (int waited = 0; waited < 200; waited += 5) {
    siginfo_t info{};
    if (waitid(P_PID, id_t(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid)
      break;
    WaitMs(5);
  }
  SignalLister(pid, SIGKILL);
  int raw;
  while (waitpid(pid, &raw, 0) < 0 && errno == EINTR) {
  }
  listerFileOpen.store(false);
  listerPid.store(-1);
  ReleaseTree();  // what left the group, by a new session or a new parent
  return 0;
}

void EndChildren() {
  if (keepingTree.load()) {
    // The main thread may reap the lister meanwhile: it is signalled through its pidfd only.
    int fd = listerPidfd.load();
    pid_t pid = listerPid.load();
    if (fd >= 0)
      syscall(SYS_pidfd_send_signal, fd, SIGKILL, nullptr, 0);
    else if (pid > 0)
      kill(pid, SIGKILL);
    EndTree(pid);
    // The lister's own children come to the program only once it has ended.
    const uint32_t start = MillisecondClock();
    while (fd >= 0 && MillisecondClock() - start < 1000) {
      struct pollfd ended = {fd, POLLIN, 0};
      if (poll(&ended, 1, 0) == 1) break;
      WaitMs(1);
    }
    EndTree(pid);
  }
  if (listerFileOpen.exchange(false)) unlink(listerFile);
}
