// Directory searches: "." and ".." first outside the root, then the directory's own order.
#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#include "layer/files.h"
#include "layer/posix/errno_map.h"
#include "layer/posix/files_common.h"
#include "layer/posix/names.h"
#include "layer/text.h"

// The matching entries are read at the start of a search, and their facts are gathered then, on
// several threads for a large directory: two system calls an entry (stat and the stored flags)
// are the whole cost of a listing.
// A directory of a million entries holds a million items at once, beside the listing made of
// them: kept small, and a listed name that is the host name is stored once.
struct SearchItem {
  uint64_t size;
  uint32_t listed;  // offsets into the name pool
  uint32_t host;
  uint16_t writeDate, writeTime;
  uint16_t attributes;
  bool present;  // false when the entry went away before its facts were read
};

struct SearchState {
  int dirFd;
  int phase;  // 0 ".", 1 "..", 2 the directory's entries, 3 done
  char pattern[kListedNameSize];
  char prefix[kHostPathSize];  // the directory's path and a "/", for the xattr calls
  size_t prefixLength;
  char* pool;
  size_t poolUsed, poolSize;
  SearchItem* items;
  size_t count, capacity, next;
  // A small directory's entries are examined one by one as they are handed out, so that a
  // search that takes only the first (a drive's check) examines only that.
  bool lazy;
  bool xattrs;  // the directory's file system answers the xattr calls
};

namespace {
bool IsSeparator(char c) {
  return c == '\\' || c == '/';
}

bool GlobMatch(const char* pattern, const char* name) {
  const char* star = nullptr;
  const char* resume = nullptr;
  while (*name) {
    if (*pattern == '*') {
      star = pattern++;
      resume = name;
    } else if (*pattern == '?' || *pattern == *name) {
      ++pattern;
      ++name;
    } else if (star) {
      pattern = star + 1;
      name = ++resume;
    } else {
      return false;
    }
  }
  while (*pattern == '*') ++pattern;
  return *pattern == 0;
}

bool IsDotEntry(const char* name) {
  return name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0));
}

// The Win32 forms: "*.*" matches every name, a trailing ".*" also matches no extension at all,
// and a trailing "." matches only names without one.
bool WildcardMatch(const char* pattern, const char* name) {
  size_t length = strlen(pattern);
  if (strcmp(pattern, "*") == 0 || strcmp(pattern, "*.*") == 0) return true;
  char stem[kListedNameSize];
  if (length >= 2 && pattern[length - 2] == '.' && pattern[length - 1] == '*') {
    CopyText(stem, pattern);
    stem[length - 2] = 0;
    if (GlobMatch(stem, name)) return true;
  } else if (length >= 1 && pattern[length - 1] == '.') {
    CopyText(stem, pattern);
    while (length > 0 && stem[length - 1] == '.') stem[--length] = 0;
    return GlobMatch(stem, name) && (IsDotEntry(name) || !strchr(name, '.'));
  }
  return GlobMatch(pattern, name);
}

void FillRecord(const EntryFacts& facts, const char* listedName, FindRecord* record) {
  record->writeDate = facts.writeDate;
  record->writeTime = facts.writeTime;
  record->size = facts.size;
  record->attributes = facts.attributes & 0xFFFF;
  CopyText(record->name, listedName);
}

// A trailing "." is a pattern too: it matches the names without an extension.
bool HasWildcard(const char* text) {
  size_t n = strlen(text);
  return strpbrk(text, "*?") != nullptr ||
         (n > 0 && text[n - 1] == '.' && strcmp(text, ".") != 0 && strcmp(text, "..") != 0);
}

// A search whose last part names one entry: found by name, so the hash form works as well.
int FindLiteral(const char* pattern, SearchHandle* handle, FindRecord* record) {
  char host[kHostPathSize];
  int code = HostPath(pattern, host, sizeof host);
  if (code) return code == 2 ? kNoMoreFiles : code;
  size_t length = strlen(host);
  while (length > 1 && host[length - 1] == '/') host[--length] = 0;
  if (strcmp(host, "/") == 0) return kNoMoreFiles;  // the root is no entry of a directory
  const char* base = HostBaseName(host);
  bool xattrs = true;
  EntryFacts facts;
  code = ReadEntryFacts(AT_FDCWD, host, host, base[0] == '.' && !IsDotEntry(base), &xattrs, &facts);
  if (code) {
    code = PathErrorCode(errno, host);
    return code == 2 ? kNoMoreFiles : code;
  }
  char listed[kListedNameSize];
  ListedName(base, listed, sizeof listed);
  FillRecord(facts, listed, record);
  SearchState* state = new (std::nothrow) SearchState{};
  if (!state) return 8;
  state->dirFd = -1;
  state->phase = 3;
  *handle = state;
  return 0;
}
}  // namespace

namespace {
constexpr size_t kParallelFrom = 2048;
// The facts of a large directory are gathered by as many threads as there are processors, up to
// this many: the cost is the kernel's lookups for each entry, and they spread over processors.
constexpr int kMaxWorkers = 16;

bool AddItem(SearchState* state, const char* host, const char* listed) {
  bool same = strcmp(host, listed) == 0;
  size_t hostLength = strlen(host) + 1, listedLength = same ? 0 : strlen(listed) + 1;
  // The offsets are 32-bit: a pool past that is refused as memory run out.
  if (state->poolUsed + hostLength + listedLength > UINT32_MAX) return false;
  if (state->poolUsed + hostLength + listedLength > state->poolSize) {
    size_t size = state->poolSize ? state->poolSize * 2 : 65536;
    while (size < state->poolUsed + hostLength + listedLength) size *= 2;
    char* pool = static_cast<char*>(realloc(state->pool, size));
    if (!pool) return false;
    state->pool = pool;
    state->poolSize = size;
  }
  if (state->count == state->capacity) {
    size_t capacity = state->capacity ? state->capacity * 2 : 256;
    SearchItem* items = static_cast<SearchItem*>(realloc(state->items, capacity * sizeof *items));
    if (!items) return false;
    state->items = items;
    state->capacity = capacity;
  }
  SearchItem& item = state->items[state->count++];
  item = SearchItem{};
  item.host = uint32_t(state->poolUsed);
  memcpy(state->pool + state->poolUsed, host, hostLength);
  state->poolUsed += hostLength;
  item.listed = same ? item.host : uint32_t(state->poolUsed);
  memcpy(state->pool + state->poolUsed, listed, listedLength);
  state->poolUsed += listedLength;
  return true;
}

struct FactsJob {
  SearchState* state;
  size_t from, to;
  size_t prefixLength;  // of the state's prefix, or 0 for the names alone
};

// path holds the first prefixLength bytes of the directory's prefix; the entry's name is put
// after them.
void GatherItem(SearchState* state, size_t i, char* path, size_t prefixLength, bool* xattrs) {
  SearchItem& item = state->items[i];
  const char* name = state->pool + item.host;
  CopyText(path + prefixLength, kHostPathSize - prefixLength, name);
  EntryFacts facts;
  int code = ReadEntryFacts(state->dirFd, name, path, name[0] == '.', xattrs, &facts);
  // Gone since it was read: left out. Not to be examined (a directory without search
  // permission): still listed, with nothing known about it.
  item.present = code != 2;
  if (code) {
    facts.writeDate = (1 << 5) | 1;
    facts.writeTime = 0;
    facts.size = 0;
    facts.attributes = name[0] == '.' ? kAttrHidden : 0;
  }
  item.writeDate = facts.writeDate;
  item.writeTime = facts.writeTime;
  item.size = facts.size;
  item.attributes = uint16_t(facts.attributes);
}

void* GatherFacts(void* raw) {
  FactsJob* job = static_cast<FactsJob*>(raw);
  SearchState* state = job->state;
  char path[kHostPathSize];
  memcpy(path, state->prefix, job->prefixLength);
  bool xattrs = true;
  for (size_t i = job->from; i < job->to; ++i)
    GatherItem(state, i, path, job->prefixLength, &xattrs);
  return nullptr;
}

// Only the main thread changes the current directory, and it waits here until every fact is
// in: where the current directory is the listed one, the xattr calls take the names alone, a
// lookup of one step instead of one for each component of the directory's path.
bool ListedIsCurrent(const SearchState* state) {
  struct stat listed, here;
  return fstat(state->dirFd, &listed) == 0 && stat(".", &here) == 0 &&
         listed.st_dev == here.st_dev && listed.st_ino == here.st_ino;
}

void GatherAllFacts(SearchState* state) {
  int workers = 1;
  if (state->count >= kParallelFrom) {
    long cpus = sysconf(_SC_NPROCESSORS_ONLN);
    workers = int(cpus < 1 ? 1 : cpus > kMaxWorkers ? kMaxWorkers : cpus);
  }
  const size_t prefixLength = ListedIsCurrent(state) ? 0 : state->prefixLength;
  FactsJob jobs[kMaxWorkers];
  pthread_t threads[kMaxWorkers];
  bool started[kMaxWorkers] = {};
  size_t share = (state->count + size_t(workers) - 1) / size_t(workers);
  for (int w = 0; w < workers; ++w) {
    size_t from = size_t(w) * share, to = from + share;
    jobs[w] = {state, from < state->count ? from : state->count,
               to < state->count ? to : state->count, prefixLength};
    if (w > 0) started[w] = pthread_create(&threads[w], nullptr, GatherFacts, &jobs[w]) == 0;
  }
  GatherFacts(&jobs[0]);
  for (int w = 1; w < workers; ++w) {
    if (started[w])
      pthread_join(threads[w], nullptr);
    else
      GatherFacts(&jobs[w]);  // no thread to be had: the work is done here instead
  }
}

// Reads the names that match; the code of a failure, else 0.
int ReadMatches(SearchState* state, DIR* stream) {
  char listed[kListedNameSize];
  for (;;) {
    errno = 0;
    dirent* entry = readdir(stream);
    if (!entry) return errno ? CodeFromErrno(errno) : 0;
    if (IsDotEntry(entry->d_name)) continue;
    ListedName(entry->d_name, listed, sizeof listed);
    if (WildcardMatch(state->pattern, listed) && !AddItem(state, entry->d_name, listed)) return 8;
  }
}
}  // namespace

int DosFindFirst(const char* pattern, SearchHandle* handle, FindRecord* record, uint32_t) {
  *handle = nullptr;
  const char* last = pattern;
  for (const char* p = pattern; *p; ++p)
    if (IsSeparator(*p)) last = p + 1;
  if (last == pattern && pattern[0] && pattern[1] == ':') last = pattern + 2;
  if (!HasWildcard(last)) return FindLiteral(pattern, handle, record);
  if (strlen(last) >= kListedNameSize) return 206;

  char dirPart[kHostPathSize];
  size_t dirLength = size_t(last - pattern);
  if (dirLength >= sizeof dirPart) return 206;
  memcpy(dirPart, pattern, dirLength);
  dirPart[dirLength] = 0;
  char hostDir[kHostPathSize] = ".";
  if (dirLength > 0) {
    int code = HostPath(dirPart, hostDir, sizeof hostDir);
    if (code) return code == 2 ? 3 : code;
  }
  int dirFd = open(hostDir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd < 0) return errno == ENOENT ? 3 : CodeFromErrno(errno);
  // The stream reads through its own descriptor, so dirFd stays for the stat calls.
  int streamFd = dup(dirFd);
  DIR* stream = streamFd >= 0 ? fdopendir(streamFd) : nullptr;
  if (!stream) {
    int code = CodeFromErrno(errno);
    if (streamFd >= 0) close(streamFd);
    close(dirFd);
    return code;
  }
  SearchState* state = new (std::nothrow) SearchState{};
  if (!state) {
    closedir(stream);
    close(dirFd);
    return 8;
  }
  state->dirFd = dirFd;
  CopyText(state->pattern, last);
  struct stat dirStat, rootStat;
  bool root = fstat(dirFd, &dirStat) == 0 && stat("/", &rootStat) == 0 &&
              dirStat.st_dev == rootStat.st_dev && dirStat.st_ino == rootStat.st_ino;
  state->phase = root ? 2 : 0;
  // The xattr calls take a path: the directory's absolute path, so that a change of the current
  // directory while the search is open does not matter.
  char* prefix = state->prefix;
  prefix[0] = 0;
  if (hostDir[0] != '/') {
    if (!getcwd(prefix, kHostPathSize)) prefix[0] = 0;
    if (prefix[0] && strcmp(prefix, "/") != 0) AppendText(prefix, kHostPathSize, "/");
  }
  if (prefix[0] || hostDir[0] == '/') {
    AppendText(prefix, kHostPathSize, hostDir);
    AppendText(prefix, kHostPathSize, "/");
  }
  if (!prefix[0] || strlen(prefix) + kListedNameSize >= kHostPathSize)
    FormatText(prefix, kHostPathSize, "/proc/self/fd/%d/", dirFd);
  state->prefixLength = strlen(prefix);
  int code = ReadMatches(state, stream);
  closedir(stream);
  state->lazy = state->count < kParallelFrom;
  state->xattrs = true;
  if (!code && !state->lazy) GatherAllFacts(state);
  *handle = state;
  if (!code) code = DosFindNext(state, record);
  if (code) {
    CloseFind(state);
    *handle = nullptr;
  }
  return code;
}

int DosFindNext(SearchHandle state, FindRecord* record) {
  if (!state) return kNoMoreFiles;
  while (state->phase < 2) {
    const char* name = state->phase == 0 ? "." : "..";
    ++state->phase;
    if (!WildcardMatch(state->pattern, name)) continue;
    char path[kHostPathSize];
    CopyText(path, state->prefix);
    AppendText(path, name);
    bool xattrs = true;
    EntryFacts facts;
    if (ReadEntryFacts(state->dirFd, name, path, false, &xattrs, &facts) != 0) continue;
    FillRecord(facts, name, record);
    return 0;
  }
  while (state->phase == 2 && state->next < state->count) {
    if (state->lazy) {
      char path[kHostPathSize];
      memcpy(path, state->prefix, state->prefixLength);
      GatherItem(state, state->next, path, state->prefixLength, &state->xattrs);
    }
    const SearchItem& item = state->items[state->next++];
    if (!item.present) continue;
    record->writeDate = item.writeDate;
    record->writeTime = item.writeTime;
    record->size = item.size;
    record->attributes = item.attributes & 0xFFFF;
    CopyText(record->name, state->pool + item.listed);
    return 0;
  }
  state->phase = 3;
  return kNoMoreFiles;
}

int CloseFind(SearchHandle state) {
  if (!state) return 6;
  if (state->dirFd >= 0) close(state->dirFd);
  free(state->pool);
  free(state->items);
  delete state;
  return 0;
}
