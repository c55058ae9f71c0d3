// spawn OUT COMMAND [ARG ...]: runs COMMAND as its own child, waits for it, writes the child's
// peak resident KiB to the file OUT and exits with the child's status.
//
// The kernel's peak of a process counts the memory of the process it was forked from until it
// calls exec, so a command forked straight from the Python driver would report the driver's
// dozen MiB as its own. Forked from this small program, it reports its own.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: spawn OUT COMMAND [ARG ...]\n");
    return 2;
  }
  pid_t pid = fork();
  if (pid < 0) return 127;
  if (pid == 0) {
    execvp(argv[2], argv + 2);
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) < 0) return 127;
  if (FILE* out = std::fopen(argv[1], "w")) {
    std::fprintf(out, "%ld\n", usage.ru_maxrss);
    std::fclose(out);
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
