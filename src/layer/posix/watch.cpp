// File watches through inotify: a thread blocks on the inotify descriptor and a stop event, so
// an unchanged file costs nothing. The file's directory is watched as well, for the name: a log
// rotated by rename is seen when a new file appears under its name, which is then watched too.
#include "layer/watch.h"

#include <limits.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>

#include "layer/posix/errno_map.h"
#include "layer/posix/names.h"
#include "layer/text.h"

struct FileWatch {
  int inotify = -1, stop = -1;
  int fileWatch = -1, dirWatch = -1;
  char path[kHostPathSize];
  char name[NAME_MAX + 1];
  void (*changed)() = nullptr;
  pthread_t thread;
};

namespace {
constexpr uint32_t kFileEvents =
    IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE | IN_MOVE_SELF | IN_DELETE_SELF;
constexpr uint32_t kDirEvents = IN_CREATE | IN_MOVED_TO | IN_MOVED_FROM | IN_DELETE;

// The file now under the name, which may be a new one after a rotation.
void WatchName(FileWatch* w) {
  int wd = inotify_add_watch(w->inotify, w->path, kFileEvents);
  if (wd >= 0 && wd != w->fileWatch) {
    if (w->fileWatch >= 0) inotify_rm_watch(w->inotify, w->fileWatch);
    w->fileWatch = wd;
  }
}

void* Run(void* raw) {
  FileWatch* w = static_cast<FileWatch*>(raw);
  alignas(struct inotify_event) char buffer[16 * (sizeof(struct inotify_event) + NAME_MAX + 1)];
  for (;;) {
    struct pollfd ready[2] = {{w->inotify, POLLIN, 0}, {w->stop, POLLIN, 0}};
    if (poll(ready, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return nullptr;
    }
    if (ready[1].revents) return nullptr;
    ssize_t n = read(w->inotify, buffer, sizeof buffer);
    if (n <= 0) continue;
    bool relevant = false;
    for (char* at = buffer; at < buffer + n;) {
      auto* event = reinterpret_cast<struct inotify_event*>(at);
      if (event->mask & IN_Q_OVERFLOW) {
        // Events were lost: the file may have grown, or another one come under the name.
        relevant = true;
        WatchName(w);
      } else if (event->wd == w->dirWatch) {
        if (event->len && strcmp(event->name, w->name) == 0) {
          relevant = true;
          if (event->mask & (IN_CREATE | IN_MOVED_TO)) WatchName(w);
        }
      } else if (event->wd == w->fileWatch) {
        relevant = true;
      }
      at += sizeof(struct inotify_event) + event->len;
    }
    if (relevant) w->changed();
  }
}
}  // namespace

int StartFileWatch(const char* path, void (*changed)(), WatchHandle* handle) {
  *handle = nullptr;
  FileWatch* w = new (std::nothrow) FileWatch;
  if (!w) return 8;
  w->changed = changed;
  int code = HostPath(path, w->path, sizeof w->path);
  if (code) {
    delete w;
    return code;
  }
  char dir[kHostPathSize];
  CopyText(dir, w->path);
  char* slash = strrchr(dir, '/');
  CopyText(w->name, slash ? slash + 1 : dir);
  if (slash == dir)
    dir[1] = 0;
  else if (slash)
    *slash = 0;
  else
    CopyText(dir, ".");
  w->inotify = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
  w->stop = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (w->inotify < 0 || w->stop < 0) code = CodeFromErrno(errno);
  if (!code) {
    w->fileWatch = inotify_add_watch(w->inotify, w->path, kFileEvents);
    if (w->fileWatch < 0) code = PathErrorCode(errno, w->path);
  }
  // Without the directory's watch a rotation by rename is missed, but growth is still seen.
  if (!code) w->dirWatch = inotify_add_watch(w->inotify, dir, kDirEvents);
  if (!code && pthread_create(&w->thread, nullptr, Run, w) != 0) code = 8;
  if (code) {
    if (w->inotify >= 0) close(w->inotify);
    if (w->stop >= 0) close(w->stop);
    delete w;
    return code;
  }
  *handle = w;
  return 0;
}

int StopFileWatch(WatchHandle w) {
  if (!w) return 0;
  uint64_t one = 1;
  while (write(w->stop, &one, sizeof one) < 0 && errno == EINTR) {
  }
  pthread_join(w->thread, nullptr);
  close(w->inotify);
  close(w->stop);
  delete w;
  return 0;
}
