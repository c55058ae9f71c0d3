// Standard input kept in an unnamed file (O_TMPFILE) of the temporary directory: one thread reads
// the pipe and appends; the view opens the file again through /proc, so each reader has its own
// position and the size is simply the file's. A regular file given as standard input is viewed
// in place, as it is already there to be read at any offset.
#include "layer/input.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "layer/posix/errno_map.h"
#include "layer/posix/names.h"
#include "layer/text.h"

namespace {
int storeFd = -1;
char storePath[64];
std::atomic<void (*)()> arrival{nullptr};
std::mutex mu;
std::condition_variable firstCame;
bool anyCame = false;
std::atomic<bool> ended{false};
std::atomic<int> endCode{0};
// Reads of a pipe bring at most its buffer (64 KiB by default) at a time; larger reads cost
// nothing and take more of a fast writer's output per call.
constexpr size_t kChunk = size_t(1) << 18;

void Arrived() {
  {
    std::lock_guard<std::mutex> hold(mu);
    anyCame = true;
  }
  firstCame.notify_all();
  if (void (*f)() = arrival.load()) f();
}

void* Reader(void*) {
  char* buffer = static_cast<char*>(malloc(kChunk));
  int code = buffer ? 0 : 8;
  while (code == 0) {
    ssize_t n = read(STDIN_FILENO, buffer, kChunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      code = CodeFromErrno(errno);
      break;
    }
    if (n == 0) break;
    for (ssize_t done = 0; done < n;) {
      ssize_t w = write(storeFd, buffer + done, size_t(n - done));
      if (w < 0 && errno == EINTR) continue;
      if (w < 0) {
        code = CodeFromErrno(errno);
        break;
      }
      done += w;
    }
    if (code == 0) Arrived();
  }
  free(buffer);
  endCode = code;
  ended = true;
  Arrived();
  return nullptr;
}

int OpenUnnamed(const char* dir) {
  int fd = open(dir, O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != ENOENT)) return fd;
  // A file system without unnamed files: a named one, unlinked at once.
  char temp[kHostPathSize];
  FormatText(temp, sizeof temp, "%s/vantrex-input-XXXXXX", dir);
  fd = mkostemp(temp, O_CLOEXEC);
  if (fd >= 0) unlink(temp);
  return fd;
}
}  // namespace

bool StandardInputIsData() {
  // A device (a terminal, /dev/null of a script) brings nothing to page through.
  struct stat st;
  return fstat(STDIN_FILENO, &st) == 0 &&
         (S_ISFIFO(st.st_mode) || S_ISREG(st.st_mode) || S_ISSOCK(st.st_mode));
}

int StartInputStore(const char* dir, char* out, size_t outSize) {
  struct stat st;
  if (fstat(STDIN_FILENO, &st) != 0) return CodeFromErrno(errno);
  if (S_ISREG(st.st_mode)) {
    FormatText(storePath, sizeof storePath, "/proc/self/fd/%d", STDIN_FILENO);
    ended = true;
    anyCame = true;
    CopyText(out, outSize, storePath);
    return 0;
  }
  char host[kHostPathSize];
  if (int code = HostPath(dir, host, sizeof host)) return code;
  storeFd = OpenUnnamed(host);
  if (storeFd < 0) return CodeFromErrno(errno);
  FormatText(storePath, sizeof storePath, "/proc/self/fd/%d", storeFd);
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
  pthread_t thread;
  int rc = pthread_create(&thread, &attr, Reader, nullptr);
  pthread_attr_destroy(&attr);
  if (rc != 0) return CodeFromErrno(rc);
  CopyText(out, outSize, storePath);
  return 0;
}

bool IsInputStore(const char* path) {
  return storePath[0] && strcmp(path, storePath) == 0;
}

void SetInputArrival(void (*arrived)()) {
  arrival = arrived;
}

bool InputEnded(int* code) {
  const bool done = ended.load();
  if (code) *code = done ? endCode.load() : 0;
  return done;
}

bool AwaitFirstInput(int32_t millis) {
  std::unique_lock<std::mutex> hold(mu);
  return firstCame.wait_for(hold, std::chrono::milliseconds(millis), [] { return anyCame; });
}
