// Events, mutexes, threads, priority, memory, tones and time.
#include "layer/system.h"

#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>

#include "layer/device.h"
#include "layer/posix/errno_map.h"
#include "layer/text.h"

EventHandle messageClearEvent = nullptr;
EventHandle keyReadyEvent = nullptr;
EventHandle shellDoneEvent = nullptr;
MutexHandle fileMutex = nullptr;
MutexHandle screenMutex = nullptr;

// A waiter blocks in poll() on the eventfd, which stays readable while the event is posted (so
// every waiter wakes); the flag under the lock is the truth that Post and Clear keep it in step
// with.
struct EventObject {
  pthread_mutex_t lock;
  bool posted;
  int fd;
  char name[64];
};

// The owner is kept besides the lock so that a release by a thread that does not hold it is
// refused here (288, as Win32 does) rather than left to pthread_mutex_unlock, which
// ThreadSanitizer reports as a fault even when the call only fails.
struct MutexObject {
  pthread_mutex_t lock;
  std::atomic<const void*> owner{nullptr};
  int depth = 0;  // changed only by the owner
};

namespace {
thread_local char threadTag;
const void* Self() {
  return &threadTag;
}

void TookMutex(MutexObject* mutex) {
  if (mutex->depth++ == 0) mutex->owner.store(Self());
}

constexpr int kTimeout = 1460;

int64_t MonotonicMs() {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return int64_t(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

struct ThreadStart {
  void (*entry)(void*);
  void* argument;
};

// The starts are handed over in slots of their own, not on the heap: a thread's first malloc or
// free makes it an arena of its own (a large mapping, under the lock that the main thread's page
// faults take), and the keyboard thread would do that while the first frame is being made.
constexpr int kStartSlots = 16;
ThreadStart startSlots[kStartSlots];
std::atomic<bool> startTaken[kStartSlots];

ThreadStart* NewStart(void (*entry)(void*), void* argument) {
  for (int i = 0; i < kStartSlots; ++i)
    if (!startTaken[i].exchange(true)) {
      startSlots[i] = ThreadStart{entry, argument};
      return &startSlots[i];
    }
  return new (std::nothrow) ThreadStart{entry, argument};
}

void FreeStart(ThreadStart* start) {
  if (start >= startSlots && start < startSlots + kStartSlots)
    startTaken[start - startSlots].store(false);
  else
    delete start;
}

void* RunThread(void* raw) {
  ThreadStart start = *static_cast<ThreadStart*>(raw);
  FreeStart(static_cast<ThreadStart*>(raw));
  start.entry(start.argument);
  return nullptr;
}
}  // namespace

int DosCreateEventSem(const char* name, EventHandle* handle) {
  *handle = nullptr;
  int fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (fd < 0) return CodeFromErrno(errno);
  EventObject* event = new (std::nothrow) EventObject{};
  if (!event) {
    close(fd);
    return 8;
  }
  pthread_mutex_init(&event->lock, nullptr);
  event->fd = fd;
  if (name) CopyText(event->name, name);
  *handle = event;
  return 0;
}

int ClearEvent(EventHandle event) {
  if (!event) return 6;
  pthread_mutex_lock(&event->lock);
  if (event->posted) {
    uint64_t count;
    while (read(event->fd, &count, sizeof count) < 0 && errno == EINTR) {
    }
    event->posted = false;
  }
  pthread_mutex_unlock(&event->lock);
  return 0;
}

int PostEvent(EventHandle event) {
  if (!event) return 6;
  int failed = 0;
  pthread_mutex_lock(&event->lock);
  if (!event->posted) {
    uint64_t one = 1;
    ssize_t n;
    while ((n = write(event->fd, &one, sizeof one)) < 0 && errno == EINTR) {
    }
    if (n < 0)
      failed = errno;
    else
      event->posted = true;
  }
  pthread_mutex_unlock(&event->lock);
  return failed ? CodeFromErrno(failed) : 0;
}

int WaitEvent(EventHandle event, int32_t millis) {
  if (!event) return 6;
  int64_t deadline = millis < 0 ? 0 : MonotonicMs() + millis;
  for (;;) {
    pthread_mutex_lock(&event->lock);
    bool posted = event->posted;
    pthread_mutex_unlock(&event->lock);
    if (posted) return 0;
    int timeout = -1;
    if (millis >= 0) {
      int64_t left = deadline - MonotonicMs();
      if (left <= 0) return 0;
      timeout = int(left > INT_MAX ? INT_MAX : left);
    }
    struct pollfd ready = {event->fd, POLLIN, 0};
    int n = poll(&ready, 1, timeout);
    if (n < 0 && errno != EINTR) return CodeFromErrno(errno);
  }
}

int QueryEvent(EventHandle event, int* posted) {
  if (!event) return 6;
  pthread_mutex_lock(&event->lock);
  *posted = event->posted ? 1 : 0;
  pthread_mutex_unlock(&event->lock);
  return 0;
}

int DosCreateMutexSem(const char*, MutexHandle* handle, int initiallyOwned) {
  *handle = nullptr;
  MutexObject* mutex = new (std::nothrow) MutexObject{};
  if (!mutex) return 8;
  pthread_mutexattr_t attributes;
  pthread_mutexattr_init(&attributes);
  pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
  int failed = pthread_mutex_init(&mutex->lock, &attributes);
  pthread_mutexattr_destroy(&attributes);
  if (failed) {
    delete mutex;
    *handle = nullptr;
    return CodeFromErrno(failed);
  }
  if (initiallyOwned) {
    pthread_mutex_lock(&mutex->lock);
    TookMutex(mutex);
  }
  *handle = mutex;
  return 0;
}

int EnterMutex(MutexHandle mutex, int32_t millis) {
  if (!mutex) return 6;
  int failed;
  if (millis < 0) {
    failed = pthread_mutex_lock(&mutex->lock);
  } else {
    // Tries until the deadline rather than pthread_mutex_clocklock: ThreadSanitizer does not
    // follow that call and would report every later release as one of a mutex never taken.
    // Timed waits are short and rare (a free-at-once test, the way out), so the polling is cheap.
    const int64_t deadline = MonotonicMs() + millis;
    while ((failed = pthread_mutex_trylock(&mutex->lock)) == EBUSY && MonotonicMs() < deadline) {
      struct timespec pause = {0, 1000000};
      nanosleep(&pause, nullptr);
    }
    if (failed == EBUSY) failed = ETIMEDOUT;
  }
  if (failed == ETIMEDOUT) return kTimeout;
  if (failed) return CodeFromErrno(failed);
  TookMutex(mutex);
  return 0;
}

int LeaveMutex(MutexHandle mutex) {
  if (!mutex) return 6;
  if (mutex->owner.load() != Self()) return 288;
  if (--mutex->depth == 0) mutex->owner.store(nullptr);
  int failed = pthread_mutex_unlock(&mutex->lock);
  return failed == EPERM ? 288 : failed ? CodeFromErrno(failed) : 0;  // 288: not the owner
}

// Released only when the try took it: a recursive mutex of the caller's own stays held as before.
int ProbeMutex(MutexHandle mutex, int* held) {
  if (!mutex) return 6;
  int failed = pthread_mutex_trylock(&mutex->lock);
  if (failed == 0) {
    pthread_mutex_unlock(&mutex->lock);
    *held = 0;
    return 0;
  }
  if (failed == EBUSY) {
    *held = 1;
    return 0;
  }
  return CodeFromErrno(failed);
}

intptr_t StartThread(void (*entry)(void*), uint32_t stackSize, void* argument) {
  pthread_attr_t attributes;
  if (pthread_attr_init(&attributes) != 0) return -1;
  size_t stack = stackSize;
  size_t least = size_t(PTHREAD_STACK_MIN);
  if (stack < least) stack = least;
  pthread_attr_setstacksize(&attributes, stack);
  pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
  ThreadStart* start = NewStart(entry, argument);
  if (!start) {
    pthread_attr_destroy(&attributes);
    return -1;
  }
  pthread_t thread;
  int failed = pthread_create(&thread, &attributes, RunThread, start);
  pthread_attr_destroy(&attributes);
  if (failed) {
    FreeStart(start);
    return -1;
  }
  return intptr_t(thread);
}

// A lowering asks for the lowest priority the system has; on Linux nice applies per thread.
int SetOwnPriority(int change) {
  if (change >= 0) return 0;
  return setpriority(PRIO_PROCESS, id_t(gettid()), 19) == 0 ? 0 : CodeFromErrno(errno);
}

namespace {
// The processors the cgroup's quota ("max" or "quota period" in cpu.max) buys, rounded up; 0
// when it sets none or cannot be read.
int CgroupProcessors() {
  char line[4096] = {};
  FILE* f = fopen("/proc/self/cgroup", "r");
  if (!f) return 0;
  char path[4200] = {};
  // The unified hierarchy's line is "0::/its/path".
  while (fgets(line, sizeof line, f))
    if (strncmp(line, "0::", 3) == 0) {
      line[strcspn(line, "\n")] = 0;
      snprintf(path, sizeof path, "/sys/fs/cgroup%s/cpu.max", line + 3);
    }
  fclose(f);
  if (!path[0] || !(f = fopen(path, "r"))) return 0;
  char quota[32] = {};
  long long period = 0;
  const bool read = fscanf(f, "%31s %lld", quota, &period) == 2;
  fclose(f);
  if (!read || strcmp(quota, "max") == 0 || period <= 0) return 0;
  const long long q = atoll(quota);
  return q > 0 ? int((q + period - 1) / period) : 0;
}
}  // namespace

int ProcessorsAllowed() {
  static const int processors = [] {
    cpu_set_t set;
    CPU_ZERO(&set);
    int n = sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 0;
    if (n <= 0) n = int(sysconf(_SC_NPROCESSORS_ONLN));
    const int quota = CgroupProcessors();
    if (quota > 0 && quota < n) n = quota;
    return n > 0 ? n : 1;
  }();
  return processors;
}

int QueryProcessId(uint32_t* pid) {
  *pid = uint32_t(getpid());
  return 0;
}

// A beep is two tones a few milliseconds apart: the bell rings for the first only. The terminal
// sounds its bell on its own, so nothing waits for the tone's length.
int PlayTone(int, int) {
  static std::atomic<int64_t> lastBell{-1000};
  int64_t now = MonotonicMs();
  int64_t last = lastBell.load();
  if (now - last >= 50 && lastBell.compare_exchange_strong(last, now) && consoleDevice &&
      consoleDevice->bell)
    consoleDevice->bell();
  return 0;
}

int WaitMs(uint32_t millis) {
  struct timespec wait = {time_t(millis / 1000), long(millis % 1000) * 1000000};
  while (nanosleep(&wait, &wait) != 0 && errno == EINTR) {
  }
  return 0;
}

uint32_t MillisecondClock() {
  return uint32_t(MonotonicMs());
}
