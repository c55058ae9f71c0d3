// Whole trees: copying a directory with everything in it, counting one, and moving an entry to
// another file system by copying it and then deleting the source.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "layer/files.h"
#include "layer/posix/errno_map.h"
#include "layer/posix/files_common.h"
#include "layer/posix/names.h"
#include "layer/text.h"

namespace {
constexpr int kDirectoryError = 267;

bool Stopped(WorkHooks* hooks) {
  return hooks && hooks->poll && hooks->poll(hooks);
}

// One host path that grows by a component on the way down and shrinks on the way up, so that a
// deep walk keeps no path per level.
struct WalkPath {
  char text[kHostPathSize];
  size_t length = 0;
  void Set(const char* path) {
    CopyText(text, path);
    length = strlen(text);
  }
  // false when the name does not fit (the path is left as it was).
  bool Push(const char* name) {
    size_t n = strlen(name);
    bool slash = length > 0 && text[length - 1] != '/';
    if (length + slash + n + 1 > sizeof text) return false;
    if (slash) text[length++] = '/';
    memcpy(text + length, name, n + 1);
    length += n;
    return true;
  }
  void Pop(size_t to) {
    length = to;
    text[length] = 0;
  }
};

struct Listed {
  std::string name;
  unsigned char type;
};

// A directory's entries, "." and ".." left out, read whole before any of them is worked on, so
// that no search stays open over the walk below it. errno or 0.
int ReadNames(const char* path, std::vector<Listed>* names) {
  int fd = open(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return errno;
  DIR* dir = fdopendir(fd);
  if (!dir) {
    int failed = errno;
    close(fd);
    return failed;
  }
  errno = 0;
  while (struct dirent* entry = readdir(dir)) {
    if (strcmp(entry->d_name, ".") != 0 && strcmp(entry->d_name, "..") != 0)
      names->push_back({entry->d_name, entry->d_type});
    errno = 0;
  }
  int failed = errno;
  closedir(dir);
  return failed;
}

void CopyStoredAttributes(const char* from, const char* to) {
  char attribute[32];
  ssize_t n = lgetxattr(from, kDosAttributeName, attribute, sizeof attribute);
  if (n > 0) lsetxattr(to, kDosAttributeName, attribute, size_t(n), 0);
}

void CountInto(WalkPath* path, bool bytes, WorkHooks* hooks, int* stopped) {
  std::vector<Listed> names;
  if (ReadNames(path->text, &names) != 0) return;
  for (const Listed& entry : names) {
    if (*stopped || (*stopped = Stopped(hooks))) return;
    size_t mark = path->length;
    if (!path->Push(entry.name.c_str())) continue;
    unsigned char type = entry.type;
    struct stat st;
    bool known = false;
    if (type == DT_UNKNOWN || (bytes && type == DT_REG)) {
      known = lstat(path->text, &st) == 0;
      if (known)
        type = S_ISDIR(st.st_mode)   ? DT_DIR
               : S_ISREG(st.st_mode) ? DT_REG
               : S_ISLNK(st.st_mode) ? DT_LNK
                                     : DT_FIFO;
    }
    if (type == DT_DIR) {
      CountInto(path, bytes, hooks, stopped);
    } else if (type == DT_REG || type == DT_LNK) {
      ++hooks->progress.filesTotal;
      if (known && type == DT_REG) hooks->progress.bytesTotal += uint64_t(st.st_size);
    }
    path->Pop(mark);
  }
}

int Count(const char* hostPath, bool bytes, WorkHooks* hooks) {
  if (!hooks || hooks->progress.presized) return 0;
  hooks->progress.counting = true;
  int stopped = 0;
  struct stat st;
  if (lstat(hostPath, &st) == 0 && S_ISDIR(st.st_mode)) {
    WalkPath path;
    path.Set(hostPath);
    CountInto(&path, bytes, hooks, &stopped);
  } else if (lstat(hostPath, &st) == 0 && (S_ISREG(st.st_mode) || S_ISLNK(st.st_mode))) {
    ++hooks->progress.filesTotal;
    if (S_ISREG(st.st_mode)) hooks->progress.bytesTotal += uint64_t(st.st_size);
  }
  hooks->progress.counting = false;
  return stopped ? kWorkStopped : 0;
}

// Small files are copied several at once on helper threads, as one at a time leaves the disk
// and the processor waiting on each file's few system calls. The walk, the questions, the
// progress and every other kind of entry stay on the calling thread.
constexpr off_t kSmallFile = off_t(1) << 20;
constexpr int kHelpers = 4;
constexpr size_t kQueued = 256;

struct CopyJob {
  std::string from, to, name;
  uint64_t size;
  int code;
};

struct CopyPool {
  std::mutex lock;
  std::condition_variable work, change;
  std::deque<CopyJob> jobs;
  std::vector<CopyJob> done;
  int busy = 0, idle = 0;
  bool closing = false;
  bool waiting = false;  // the walk waits for room or for the end: wake it on a change
  std::vector<std::thread> threads;

  void Run(int index) {
    UseCopySlot(1 + index);
    std::vector<CopyJob> taken;
    std::unique_lock<std::mutex> hold(lock);
    for (;;) {
      ++idle;
      work.wait(hold, [&] { return closing || !jobs.empty(); });
      --idle;
      if (jobs.empty()) return;
      // A few at a time, so that the lock and the wake-ups stay few beside the copies.
      const size_t share = std::max<size_t>(1, std::min<size_t>(8, jobs.size() / kHelpers));
      for (size_t i = 0; i < share && !jobs.empty(); ++i) {
        taken.push_back(std::move(jobs.front()));
        jobs.pop_front();
      }
      busy += int(taken.size());
      hold.unlock();
      for (CopyJob& job : taken)
        job.code = CopyFileHost(job.from.c_str(), job.to.c_str(), 1, false, nullptr, nullptr);
      hold.lock();
      busy -= int(taken.size());
      for (CopyJob& job : taken) done.push_back(std::move(job));
      taken.clear();
      if (waiting) change.notify_one();
    }
  }
  void Start() {
    for (int i = 0; i < kHelpers; ++i) threads.emplace_back([this, i] { Run(i); });
  }
  ~CopyPool() {
    {
      std::lock_guard<std::mutex> hold(lock);
      closing = true;
      jobs.clear();
    }
    work.notify_all();
    for (std::thread& t : threads) t.join();
  }
};

struct TreeCopy : TreeFailures {
  WorkHooks* hooks = nullptr;
  WalkPath from, to;
  // Files with more than one name, by identity: where their first copy went.
  std::map<std::pair<dev_t, ino_t>, std::string> linked;
  CopyPool* pool = nullptr;
  int depth = 0;         // directories entered below the tree's own
  bool madeTop = false;  // the entry at the top (directory or link) was made by this copy
  // Directories this copy made, in the order made: their modes and times are set once
  // everything inside them is written, last made first.
  std::vector<std::pair<std::string, struct stat>> made;
};

bool Failed(TreeCopy* c, const char* name, int code, bool own = false);

// Takes in the helpers' finished copies: their progress, and their failures in turn.
void Collect(TreeCopy* c) {
  std::vector<CopyJob> finished;
  {
    std::lock_guard<std::mutex> hold(c->pool->lock);
    finished.swap(c->pool->done);
  }
  for (const CopyJob& job : finished) {
    if (job.code == 0) {
      if (c->hooks) {
        ++c->hooks->progress.filesDone;
        c->hooks->progress.bytesDone += job.size;
      }
    } else if (!c->ended) {
      char shown[kListedNameSize];
      ListedName(job.name.c_str(), shown, sizeof shown);
      Failed(c, shown, job.code);
    }
  }
}

bool StopAsked(TreeCopy* c) {
  if (!c->ended && Stopped(c->hooks)) {
    c->firstFailure = kWorkStopped;
    c->ended = true;
  }
  return c->ended;
}

// Hands a small file to the helpers, waiting (and looking for a stop) while they are behind.
void Dispatch(TreeCopy* c, const char* name, const struct stat& st) {
  CopyPool* pool = c->pool;
  for (;;) {
    Collect(c);
    if (StopAsked(c)) return;
    std::unique_lock<std::mutex> hold(pool->lock);
    if (pool->jobs.size() < kQueued) {
      pool->jobs.push_back({c->from.text, c->to.text, name, uint64_t(st.st_size), 0});
      const bool wake = pool->idle > 0;
      hold.unlock();
      if (wake) pool->work.notify_one();
      return;
    }
    pool->waiting = true;
    pool->change.wait_for(hold, std::chrono::milliseconds(10));
    pool->waiting = false;
  }
}

// Waits for every copy handed out; after a stop or an end the ones not yet begun are dropped,
// and the ones in flight finish (a small file's few milliseconds).
void Drain(TreeCopy* c) {
  CopyPool* pool = c->pool;
  for (;;) {
    Collect(c);
    StopAsked(c);
    std::unique_lock<std::mutex> hold(pool->lock);
    if (c->ended) pool->jobs.clear();
    if (pool->jobs.empty() && pool->busy == 0 && pool->done.empty()) return;
    pool->waiting = true;
    pool->change.wait_for(hold, std::chrono::milliseconds(10));
    pool->waiting = false;
  }
}

void FinishDirectories(TreeCopy* c) {
  for (auto it = c->made.rbegin(); it != c->made.rend(); ++it) {
    const char* to = it->first.c_str();
    const struct stat& st = it->second;
    chmod(to, st.st_mode & 07777);
    struct timespec times[2] = {st.st_atim, st.st_mtim};
    utimensat(AT_FDCWD, to, times, AT_SYMLINK_NOFOLLOW);
  }
  c->made.clear();
}

// The whole copy of the entry at c->from to c->to, with the helpers.
void CopyAll(TreeCopy* c, const char* name, const struct stat& st);

// A failure of one entry: whether the walk goes on.
bool Failed(TreeCopy* c, const char* name, int code, bool own) {
  return GoOnAfterFailure(c, c->hooks, name, code, own && c->depth == 0);
}

unsigned freshNames = 0;  // the next number of a name made beside its target

// An entry made by make(temp) under a fresh name beside to (make: 0, or -1 with errno set); a
// directory at to is never replaced. 0 or an errno.
template <typename Make>
int MakeBeside(const char* to, char (&temp)[kHostPathSize], Make make) {
  struct stat existing;
  if (lstat(to, &existing) == 0 && S_ISDIR(existing.st_mode)) return EISDIR;
  for (int attempt = 0;; ++attempt) {
    FormatText(temp, sizeof temp, "%s.vantrex-link-%d-%u", to, int(getpid()), freshNames++);
    if (make(temp) == 0) return 0;
    if (errno != EEXIST || attempt > 100) return errno;
  }
}

// The entry made beside to renamed over whatever file or link had that name (without replace,
// only where no name came meanwhile), so that the name never holds anything but a whole entry.
// A failure leaves nothing at temp. 0 or an errno.
int PlaceOver(const char* temp, const char* to, bool replace) {
  int placed =
      replace ? rename(temp, to) : renameat2(AT_FDCWD, temp, AT_FDCWD, to, RENAME_NOREPLACE);
  if (placed == 0) return 0;
  int failed = errno;
  unlink(temp);
  return failed;
}

// A symbolic link made again at to.
int CopyLink(const char* from, const char* to, const struct stat& st, bool replace) {
  std::string target(size_t(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
  ssize_t n = readlink(from, target.data(), target.size());
  if (n < 0) return errno;
  if (size_t(n) >= target.size()) return ENAMETOOLONG;  // it changed meanwhile
  target.resize(size_t(n));
  char temp[kHostPathSize];
  if (int rc = MakeBeside(to, temp, [&](const char* t) { return symlink(target.c_str(), t); }))
    return rc;
  struct timespec times[2] = {st.st_atim, st.st_mtim};
  utimensat(AT_FDCWD, temp, times, AT_SYMLINK_NOFOLLOW);
  // A move's own top entry never replaces a name that came meanwhile.
  return PlaceOver(temp, to, replace);
}

// A second name of a file already copied: a hard link to its copy, placed as CopyLink places.
int CopyHardLink(const char* first, const char* to) {
  char temp[kHostPathSize];
  if (int rc = MakeBeside(to, temp, [&](const char* t) { return link(first, t); })) return rc;
  return PlaceOver(temp, to, true);
}

void CopyDirectory(TreeCopy* c, const struct stat& st);

// The entry at c->from, whose status is st, to c->to.
void CopyEntry(TreeCopy* c, const char* name, const struct stat& st) {
  if (S_ISDIR(st.st_mode)) {
    CopyDirectory(c, st);
    return;
  }
  WorkHooks* hooks = c->hooks;
  int code = 0;
  // A file or link of that name at the target is replaced as the copy of one file replaces it,
  // after the question where one is asked. (A move's target is its own from the start.)
  if (!c->strict && (S_ISLNK(st.st_mode) || S_ISREG(st.st_mode)) && hooks && hooks->replacing) {
    char shown[kListedNameSize];
    ListedName(name, shown, sizeof shown);
    if (KeepExisting(hooks, shown, c->to.text, st)) return;
  }
  if (S_ISLNK(st.st_mode)) {
    int failed = CopyLink(c->from.text, c->to.text, st, !(c->strict && c->depth == 0));
    code = failed ? PathErrorCode(failed, c->to.text) : 0;
    if (!code && c->depth == 0) c->madeTop = true;
  } else if (S_ISREG(st.st_mode) && c->pool && st.st_nlink == 1 && st.st_size <= kSmallFile) {
    Dispatch(c, name, st);
    return;
  } else if (S_ISREG(st.st_mode)) {
    auto found = st.st_nlink > 1 ? c->linked.find({st.st_dev, st.st_ino}) : c->linked.end();
    if (found != c->linked.end()) {
      int failed = CopyHardLink(found->second.c_str(), c->to.text);
      code = failed ? PathErrorCode(failed, c->to.text) : 0;
      if (!code && hooks) hooks->progress.bytesDone += uint64_t(st.st_size);
    } else {
      uint64_t before = hooks ? hooks->progress.bytesDone : 0;
      code = CopyFileHost(c->from.text, c->to.text, 1, false, hooks, nullptr);
      if (code == 0 && st.st_nlink > 1) c->linked[{st.st_dev, st.st_ino}] = c->to.text;
      // Progress counts whole files: a failed one's bytes do not count as done.
      if (code && hooks) hooks->progress.bytesDone = before;
    }
  } else if (c->strict) {
    // A move deletes its source, so a FIFO, socket or device is made again at the target (never
    // opened); one that cannot be made ends the move.
    code = mknod(c->to.text, st.st_mode & (S_IFMT | 07777), st.st_rdev) == 0
               ? 0
               : PathErrorCode(errno, c->to.text);
    if (!code) {
      struct timespec times[2] = {st.st_atim, st.st_mtim};
      utimensat(AT_FDCWD, c->to.text, times, AT_SYMLINK_NOFOLLOW);
      return;
    }
  } else {
    if (hooks) ++hooks->progress.skipped;  // FIFOs, sockets, devices are never opened
    return;
  }
  if (code == 0) {
    if (hooks) ++hooks->progress.filesDone;
    return;
  }
  char shown[kListedNameSize];
  ListedName(name, shown, sizeof shown);
  Failed(c, shown, code, true);
}

// c->from is a directory with status st; c->to becomes one (or is one already: merged into).
void CopyDirectory(TreeCopy* c, const struct stat& st) {
  char shown[kListedNameSize];
  ListedName(HostBaseName(c->from.text), shown, sizeof shown);
  struct stat existing;
  bool created = false;
  if (lstat(c->to.text, &existing) != 0) {
    if (mkdir(c->to.text, 0700) != 0) {
      Failed(c, shown, PathErrorCode(errno, c->to.text), true);
      return;
    }
    created = true;
    if (c->depth == 0) c->madeTop = true;
  } else if (c->strict && c->depth == 0) {
    Failed(c, shown, 183, true);  // a move never merges into a directory that came meanwhile
    return;
  } else if (!S_ISDIR(existing.st_mode)) {
    Failed(c, shown, kDirectoryError, true);  // a file or a link of that name is never merged into
    return;
  } else if (existing.st_dev == st.st_dev && existing.st_ino == st.st_ino) {
    Failed(c, shown, kSameFile, true);
    return;
  }
  std::vector<Listed> names;
  if (int failed = ReadNames(c->from.text, &names)) {
    if (!Failed(c, shown, PathErrorCode(failed, c->from.text), true)) return;
  }
  ++c->depth;
  struct Up {
    int* depth;
    ~Up() { --*depth; }
  } up{&c->depth};
  for (const Listed& entry : names) {
    if (c->pool) Collect(c);
    if (StopAsked(c)) break;
    size_t fromMark = c->from.length, toMark = c->to.length;
    ListedName(entry.name.c_str(), shown, sizeof shown);
    if (!c->from.Push(entry.name.c_str()) || !c->to.Push(entry.name.c_str())) {
      c->from.Pop(fromMark);
      Failed(c, shown, kPathTooLong);
      continue;
    }
    struct stat child;
    if (lstat(c->from.text, &child) != 0)
      Failed(c, shown, PathErrorCode(errno, c->from.text));
    else
      CopyEntry(c, entry.name.c_str(), child);
    c->from.Pop(fromMark);
    c->to.Pop(toMark);
  }
  // Also after a stop: the directories of the files kept get their own mode and times. A
  // directory that was there keeps its own.
  if (!created) return;
  CopyStoredAttributes(c->from.text, c->to.text);
  c->made.emplace_back(c->to.text, st);
  if (!c->pool) FinishDirectories(c);
}

void CopyAll(TreeCopy* c, const char* name, const struct stat& st) {
  CopyPool pool;
  if (S_ISDIR(st.st_mode)) {
    pool.Start();
    c->pool = &pool;
  }
  CopyEntry(c, name, st);
  if (c->pool) Drain(c);
  c->pool = nullptr;
  FinishDirectories(c);
}

// Whether the directory dir is the source itself or lies below it, by identity, through every
// "..", so that no other name (a link, a mount seen twice) hides it.
bool InsideOf(const char* dir, const struct stat& source) {
  int fd = open(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat here;
  bool inside = false;
  while (fstat(fd, &here) == 0) {
    if (here.st_dev == source.st_dev && here.st_ino == source.st_ino) {
      inside = true;
      break;
    }
    int up = openat(fd, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (up < 0) break;
    struct stat above;
    bool root =
        fstat(up, &above) == 0 && above.st_dev == here.st_dev && above.st_ino == here.st_ino;
    close(fd);
    fd = up;
    if (root) break;
  }
  close(fd);
  return inside;
}

// Removes the entry name of the directory parent with all it holds, links as links: each
// directory is entered without following a link, and the directory's listing tells files from
// directories without a status call each. Goes on past failures, each reported to the hooks
// (with its errno); the first errno, or 0. With hooks, counts the files and stops between
// entries when asked to (*stopped).
int RemoveTreeAt(int parent, const char* name, unsigned char type, WorkHooks* hooks,
                 bool* stopped) {
  auto report = [&](const char* what, int failed) {
    if (hooks && hooks->failed) {
      char shown[kListedNameSize];
      ListedName(what, shown, sizeof shown);
      hooks->failed(hooks, shown, CodeFromErrno(failed));
    }
    return failed;
  };
  int fd = -1;
  if (type == DT_DIR || type == DT_UNKNOWN) {
    fd = openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0 && errno != ENOTDIR && errno != ELOOP) return report(name, errno);
  }
  if (fd < 0) {
    if (unlinkat(parent, name, 0) != 0) return report(name, errno);
    if (hooks) ++hooks->progress.filesDone;
    return 0;
  }
  struct stat st;
  // Its entries could not go from a directory without write permission.
  if (fstat(fd, &st) == 0 && (st.st_mode & 0300) != 0300) fchmod(fd, (st.st_mode & 07777) | 0700);
  int dup = fcntl(fd, F_DUPFD_CLOEXEC, 0);
  DIR* dir = dup >= 0 ? fdopendir(dup) : nullptr;
  std::vector<Listed> names;
  if (dir) {
    while (struct dirent* entry = readdir(dir))
      if (strcmp(entry->d_name, ".") != 0 && strcmp(entry->d_name, "..") != 0)
        names.push_back({entry->d_name, entry->d_type});
    closedir(dir);
  } else if (dup >= 0) {
    close(dup);
  }
  int first = 0;
  for (const Listed& child : names) {
    if (*stopped || (*stopped = Stopped(hooks))) break;
    int failed = RemoveTreeAt(fd, child.name.c_str(), child.type, hooks, stopped);
    if (!first) first = failed;
  }
  close(fd);
  if (*stopped) return first;
  if (unlinkat(parent, name, AT_REMOVEDIR) != 0) {
    int failed = errno;
    if (!first) first = failed;
    // Not again when something inside it stayed: that was reported already.
    if (failed != ENOTEMPTY && failed != EEXIST) report(name, failed);
  }
  return first;
}

int RemoveTree(const char* hostPath) {
  char parent[kHostPathSize];
  CopyText(parent, hostPath);
  char* slash = strrchr(parent, '/');
  const char* name = hostPath;
  if (slash == parent) {
    parent[1] = 0;
    name = hostPath + 1;
  } else if (slash) {
    *slash = 0;
    name = hostPath + (slash - parent) + 1;
  } else {
    CopyText(parent, ".");
  }
  int fd = open(parent, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno;
  bool stopped = false;
  int failed = RemoveTreeAt(fd, name, DT_UNKNOWN, nullptr, &stopped);
  close(fd);
  return failed;
}

// Makes what was written below path durable: the file system's own sync where there is one.
int SyncBelow(const char* path) {
  int fd = open(path, O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) fd = open(path, O_PATH | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return errno;
  int failed = syncfs(fd) == 0 ? 0 : errno;
  close(fd);
  return failed;
}

void DirectoryPart(const char* path, char* out, size_t size) {
  CopyText(out, size, path);
  char* slash = strrchr(out, '/');
  if (slash == out)
    out[1] = 0;
  else if (slash)
    *slash = 0;
  else
    CopyText(out, size, ".");
}
}  // namespace

int DosDeleteTree(const char* name, WorkHooks* hooks) {
  char host[kHostPathSize];
  int code = HostPath(name, host, sizeof host);
  if (code) return code;
  bool stopped = false;
  int failed = RemoveTreeAt(AT_FDCWD, host, DT_DIR, hooks, &stopped);
  if (stopped) return kWorkStopped;
  return failed ? PathErrorCode(failed, host) : 0;
}

int DosCountTree(const char* name, bool bytes, WorkHooks* hooks) {
  char source[kHostPathSize];
  int code = HostPath(name, source, sizeof source);
  if (code) return code;
  return Count(source, bytes, hooks);
}

int DosCopyTree(const char* name, const char* targetDir, WorkHooks* hooks) {
  char source[kHostPathSize], dest[kHostPathSize];
  int code = HostPath(name, source, sizeof source);
  if (code) return code;
  if ((code = DestinationPath(targetDir, source, dest, sizeof dest))) return code;
  struct stat st, target;
  if (lstat(source, &st) != 0) return PathErrorCode(errno, source);
  char targetHost[kHostPathSize];
  DirectoryPart(dest, targetHost, sizeof targetHost);
  if (stat(targetHost, &target) != 0 || !S_ISDIR(target.st_mode)) return 3;
  if (S_ISDIR(st.st_mode) && InsideOf(targetHost, st)) return 5;  // into itself: nothing written
  struct stat existing;
  if (lstat(dest, &existing) == 0 && existing.st_dev == st.st_dev && existing.st_ino == st.st_ino)
    return kSameFile;
  if ((code = Count(source, true, hooks))) return code;

  TreeCopy c;
  c.hooks = hooks;
  c.strict = false;
  c.from.Set(source);
  c.to.Set(dest);
  CopyAll(&c, HostBaseName(source), st);
  return c.firstFailure;
}

int DosMoveAcross(const char* oldPath, const char* newPath, WorkHooks* hooks) {
  char from[kHostPathSize], to[kHostPathSize];
  int code = HostPath(oldPath, from, sizeof from);
  if (code) return code;
  if ((code = HostPath(newPath, to, sizeof to))) return code;
  struct stat st, existing;
  if (lstat(from, &st) != 0) return PathErrorCode(errno, from);
  if (lstat(to, &existing) == 0) return S_ISDIR(existing.st_mode) ? 183 : 80;  // as a rename
  if (!S_ISDIR(st.st_mode) && !S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) return 5;
  if ((code = Count(from, true, hooks))) return code;

  if (S_ISREG(st.st_mode)) {
    // The copy is placed only whole and synced; nothing of it is left when it fails.
    code = CopyFileHost(from, to, 0, true, hooks, nullptr);
    char dir[kHostPathSize];
    DirectoryPart(to, dir, sizeof dir);
    if (!code) {
      if (int failed = SyncBelow(dir)) {
        unlink(to);
        return CodeFromErrno(failed);
      }
      if (hooks) ++hooks->progress.filesDone;
    }
    if (code) return code;
    return unlink(from) == 0 ? 0 : PathErrorCode(errno, from);
  }

  TreeCopy c;
  c.hooks = hooks;
  c.strict = true;
  c.from.Set(from);
  c.to.Set(to);
  CopyAll(&c, HostBaseName(from), st);
  code = c.firstFailure;
  if (!code) {
    char dir[kHostPathSize];
    DirectoryPart(to, dir, sizeof dir);
    if (int failed = SyncBelow(dir)) code = CodeFromErrno(failed);
  }
  if (code) {
    // What the move made, and only that: its own directory (found free, made by the move) with
    // all in it, or its link; a name that came meanwhile from elsewhere is left alone.
    if (c.madeTop) RemoveTree(to);
    return code;
  }
  int failed = S_ISDIR(st.st_mode) ? RemoveTree(from) : unlink(from) == 0 ? 0 : errno;
  return failed ? PathErrorCode(failed, from) : 0;
}
