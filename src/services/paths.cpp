// Paths and file specifications: the four target parts, their joins, the display forms and the
// reporting wrappers of the layer's search, drive, directory and path-information calls.
#include "services/paths.h"

#include <cstring>

#include "layer/errors.h"
#include "layer/platform.h"
#include "layer/screen.h"
#include "layer/text.h"
#include "state/state.h"

namespace {
constexpr size_t kDrive = 3;  // a letter, a colon and the zero

bool EndsWith(const char* text, char c) {
  size_t n = strlen(text);
  return n > 0 && text[n - 1] == c;
}

// The program writes backslashes; a typed "/" is the same separator to the layer.
bool IsSeparator(char c) {
  return c == '\\' || c == '/';
}
bool IsDriveLetter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
bool EndsWithSeparator(const char* text) {
  size_t n = strlen(text);
  return n > 0 && IsSeparator(text[n - 1]);
}

// Joins drive + directory + "\" + name + extension into spec. A path too long for its buffer
// cannot be held, and cutting it would leave a shorter path that names another file or
// directory; so such a join leaves spec empty, which every layer call refuses as not found, and
// reports false.
bool JoinInto(char* spec, const char* drive, const char* dir, const char* name, const char* ext) {
  char joined[kPathSize + 2 * kNameSize + 8];
  CopyText(joined, drive);
  AppendText(joined, dir);
  if (!EndsWithSeparator(joined)) AppendText(joined, "\\");
  AppendText(joined, name);
  AppendText(joined, ext);
  size_t n = strlen(joined);
  if (n >= 4 && IsSeparator(joined[n - 1])) joined[--n] = 0;
  if (n >= kPathSize) {
    spec[0] = 0;
    return false;
  }
  CopyText(spec, kPathSize, joined);
  return true;
}

// The split proper: drive, directory up to its last separator, name and extension. False, with
// the parts empty, when the directory or the name is too long for its buffer: a cut part would
// name another file.
bool SplitParts(const char* spec, char* drive, char* dir, char* name, char* ext) {
  drive[0] = dir[0] = name[0] = ext[0] = 0;
  const char* rest = spec;
  if (spec[0] && spec[1] == ':') {
    drive[0] = spec[0];
    drive[1] = ':';
    drive[2] = 0;
    rest = spec + 2;
  }
  const char* lastSep = nullptr;
  for (const char* p = rest; *p; ++p)
    if (IsSeparator(*p)) lastSep = p;
  const char* file = rest;
  if (lastSep) {
    size_t n = size_t(lastSep - rest) + 1;
    file = lastSep + 1;
    if (n > kPathSize - 1) {
      drive[0] = 0;
      return false;
    }
    memcpy(dir, rest, n);
    dir[n] = 0;
  }
  if (strlen(file) >= kNameSize) {
    drive[0] = dir[0] = 0;
    return false;
  }
  SplitExtension(file, name, ext, nullptr);
  return true;
}

void CopyOut(char* dest, size_t size, const char* src) {
  if (dest) CopyText(dest, size, src);
}
}  // namespace

int NormalizeSpec(char* spec, char* drive, char* dir, char* name, char* ext) {
  char s[kPathSize] = "", d[8] = "", di[kPathSize] = "", n[kNameSize] = "", e[kNameSize] = "";
  int rc = 0;
  if (spec) CopyText(s, spec);
  if (s[0]) {
    rc = SplitSpec(s, d, di, n, e, 1);
    // When the absolute form does not fit, the typed spec stays: it still names the same file.
    char joined[kPathSize];
    if (rc == 0 && JoinInto(joined, d, di, n, e)) CopyText(s, joined);
  } else {
    if (drive) CopyText(d, drive);
    if (dir) CopyText(di, dir);
    if (name) CopyText(n, name);
    if (ext) CopyText(e, ext);
    if (CompleteDirectory(d, di) == kPathTooLong) rc = kPathTooLong;
    // A join too long to hold keeps the completed parts and leaves spec empty (see JoinInto).
    if (rc == 0 && !JoinInto(s, d, di, n, e)) rc = kPathTooLong;
    if (rc == 0) rc = SplitSpec(s, d, di, n, e, 0);
  }
  CopyOut(spec, kPathSize, s);
  CopyOut(drive, kDrive, d);
  CopyOut(dir, kPathSize, di);
  CopyOut(name, kNameSize, n);
  CopyOut(ext, kNameSize, e);
  return rc;
}

int SplitSpec(const char* spec, char* drive, char* dir, char* name, char* ext, int resolve) {
  char s[kPathSize];
  if (strlen(spec) >= sizeof s) {
    drive[0] = dir[0] = name[0] = ext[0] = 0;
    return kPathTooLong;
  }
  CopyText(s, spec);  // spec may be one of the part buffers
  if (!SplitParts(s, drive, dir, name, ext)) return kPathTooLong;
  size_t len = strlen(s);
  if (len > 0 && !strpbrk(s, "*?") && s[len - 1] != '.') {
    int status = QueryEntryStatus(s, nullptr);
    if (status == 2) {
      if (strlen(dir) + strlen(name) + strlen(ext) >= kPathSize) {
        drive[0] = dir[0] = name[0] = ext[0] = 0;
        return kPathTooLong;
      }
      AppendText(dir, kPathSize, name);
      AppendText(dir, kPathSize, ext);
      name[0] = ext[0] = 0;
    } else if (status == 3) {
      pendingMessage[0] = 0;
    }
  }
  // Only a path too long to hold refuses the spec; other failures leave the typed directory for
  // the layer to report when it is used.
  int rc = resolve ? CompleteDirectory(drive, dir) : 0;
  size_t n = strlen(dir);
  if (n > 1 && IsSeparator(dir[n - 1])) dir[n - 1] = 0;
  return rc == kPathTooLong ? rc : 0;
}

void JoinPathParts(char* spec, char* drive, char* dir, const char* name, const char* ext,
                   int resolve) {
  if (resolve) CompleteDirectory(drive, dir);
  JoinInto(spec, drive, dir, name, ext);
}

int CompleteDirectory(char* drive, char* dir) {
  char path[kPathSize + 8];
  CopyText(path, drive);
  AppendText(path, dir);
  if (path[0] && !EndsWithSeparator(path) && !EndsWith(path, ':')) AppendText(path, "\\");
  AppendText(path, ".");
  char full[kPathSize];
  int rc = strlen(path) + 1 >= sizeof path ? kPathTooLong : FullPathName(path, full, sizeof full);
  if (rc != 0) return rc;
  if (strlen(full) < 2) return 0;
  drive[0] = full[0];
  drive[1] = full[1];
  drive[2] = 0;
  CopyText(dir, kPathSize, full[2] ? full + 2 : "\\");
  return 0;
}

const char* ExtensionStart(const char* name, LeadingDot rule) {
  const char* end = name + strlen(name);
  if (rule == LeadingDot::WholeBase && name[0] == '.') return end;
  const char* dot = strrchr(name, '.');
  if (!dot || (dot == name && rule != LeadingDot::Extension)) return end;
  return dot;
}

void SplitExtension(const char* name, char* base, char* extWithDot, char* extWithoutDot,
                    LeadingDot rule) {
  const char* dot = ExtensionStart(name, rule);
  if (!*dot) {
    CopyOut(base, kNameSize, name);
    CopyOut(extWithDot, kNameSize, "");
    CopyOut(extWithoutDot, kNameSize, "");
    return;
  }
  if (base) {
    size_t n = size_t(dot - name);
    if (n > kNameSize - 1) n = kNameSize - 1;
    memmove(base, name, n);
    base[n] = 0;
  }
  // Written after base: name may share its buffer with base only.
  CopyOut(extWithDot, kNameSize, dot);
  CopyOut(extWithoutDot, kNameSize, dot + 1);
}

namespace {
// The path when it takes at most whole cells, else "..." and the tail of tail cells, cut by
// characters and kept within the 80-byte buffers the forms live in.
void DisplayForm(const char* path, size_t n, int whole, int tail, char* out) {
  constexpr size_t kFormSize = 80;
  if (n < kFormSize && TextWidth(path, n) <= whole) {
    CopyText(out, kFormSize, path);
    return;
  }
  size_t from = TextTailStart(path, n, tail, kFormSize - 4);
  FormatText(out, kFormSize, "...%s", path + from);
}
}  // namespace

void ShownPath(const char* path, char* out, size_t outSize) {
  if (!platformDefaults.posixPaths) {
    CopyText(out, outSize, path);
    return;
  }
  const char* p = path;
  // The one drive stands for the root; a bare "C:" is shown as the root it names.
  if (IsDriveLetter(p[0]) && p[1] == ':') {
    p += 2;
    if (!*p) p = "\\";
  }
  size_t n = 0;
  for (; *p && n + 1 < outSize; ++p) out[n++] = *p == '\\' ? '/' : *p;
  out[n] = 0;
}

void DisplayForms(const char* path, char* shortForm, char* longForm) {
  char shown[kPathSize];
  ShownPath(path, shown, sizeof shown);
  size_t n = strlen(shown);
  if (shortForm) DisplayForm(shown, n, 18, 16, shortForm);
  if (longForm) DisplayForm(shown, n, 50, 48, longForm);
}

int ExpandTypedPath(char* typed, size_t size) {
  if (!platformDefaults.posixPaths || typed[0] != '~' || (typed[1] && !IsSeparator(typed[1])))
    return 0;
  char home[kPathSize];
  if (GetEnvironment("HOME", home, sizeof home) != 0 || !home[0]) return 0;
  size_t h = strlen(home);
  if (typed[1] && IsSeparator(home[h - 1])) home[--h] = 0;  // "/" as HOME: no "//x"
  if (h + strlen(typed + 1) >= size) return kPathTooLong;
  memmove(typed + h, typed + 1, strlen(typed + 1) + 1);
  memcpy(typed, home, h);  // NOLINT(bugprone-not-null-terminated-result): the rest follows
  return 0;
}

int FindFirstReported(const char* pattern, SearchHandle* handle, FindRecord* record,
                      uint32_t filter) {
  int rc = DosFindFirst(pattern, handle, record, filter);
  if (rc != 0 && rc != kNoMoreFiles) {
    char shown[80];
    DisplayForms(pattern, shown, nullptr);
    FormatText(pendingMessage, sizeof pendingMessage, "DosFindFirst error on filespec %s, ", shown);
    ReportFailure(rc, pendingMessage, nullptr, 2);
  }
  return rc;
}

int FindNextReported(SearchHandle handle, FindRecord* record) {
  int rc = DosFindNext(handle, record);
  if (rc != 0 && rc != kNoMoreFiles) {
    CopyText(pendingMessage, "DosFindNext error");
    ReportFailure(rc, pendingMessage, nullptr, 2);
  }
  return rc;
}

int QueryDiskReported(int* drive, uint32_t* driveMap) {
  int rc = DosQueryCurrentDisk(drive, driveMap);
  if (rc != 0) {
    CopyText(pendingMessage, "Unable to get current disk info, ");
    ReportFailure(rc, pendingMessage, "DosQueryCurrentDisk", 2);
  }
  return rc;
}

int ChangeDrive(const char* text) {
  if (!text[0]) return 0;
  int noted = 0;
  uint32_t map = 0;
  QueryDiskReported(&noted, &map);
  int rc = DosSetDefaultDisk(UpperAscii(text[0]) - 'A' + 1);
  if (rc != 0) {
    FormatText(pendingMessage, sizeof pendingMessage, "Unable to change to drive %s, ", text);
    ReportFailure(rc, pendingMessage, "DosSetDefaultDisk", 2);
    return 1;
  }
  SearchHandle handle = nullptr;
  FindRecord record;
  rc = FindFirstReported("*.*", &handle, &record, kAttrDirectory);
  if (rc == 0 && handle) CloseFind(handle);
  if (rc != 0 && rc != kNoMoreFiles) {
    // As well as it goes: every caller makes a directory of its own current after a failure.
    if (noted > 0) {
      DosSetDefaultDisk(noted);
      char root[4] = {char('A' + noted - 1), ':', '\\', 0};
      DosSetCurrentDir(root);
    }
    return 1;
  }
  return 0;
}

int ChangeDirectory(const char* dir) {
  if (!dir[0]) return 0;
  int rc = DosSetCurrentDir(dir);
  if (rc != 0) {
    char shown[80];
    DisplayForms(dir, nullptr, shown);
    FormatText(pendingMessage, sizeof pendingMessage, "Unable to change to directory %s, ", shown);
    ReportFailure(rc, pendingMessage, "DosSetCurrentDir", 2);
    return 1;
  }
  return 0;
}

int QueryEntryStatus(const char* path, PathInfo* info) {
  // Only a bare drive is copied; any other path goes to the layer whole, never cut.
  char driveDot[8];
  const char* query = path;
  if (EndsWith(path, ':') && strlen(path) < sizeof driveDot - 1) {
    CopyText(driveDot, path);
    AppendText(driveDot, ".");
    query = driveDot;
  }
  PathInfo record{};
  int rc = DosQueryPathInfo(query, &record);
  if (rc != 0) {
    char shown[80];
    DisplayForms(path, shown, nullptr);
    FormatText(pendingMessage, sizeof pendingMessage, "Unable to get info for %s, ", shown);
    ReportFailure(rc, pendingMessage, "DosQueryPathInfo", 2);
    return 3;
  }
  if (info) *info = record;
  return (record.attributes & kAttrDirectory) ? 2 : 1;
}

int SetEntryStatus(const char* path, const PathInfo* info) {
  int rc = DosSetPathInfo(path, info);
  if (rc != 0) {
    char shown[80];
    DisplayForms(path, shown, nullptr);
    FormatText(pendingMessage, sizeof pendingMessage, "Unable to set file attributes for %s, ",
               shown);
    ReportFailure(rc, pendingMessage, "DosSetPathInfo", 2);
  }
  return rc;
}

int SetAttributeBits(const char* path, uint32_t mask, int set) {
  PathInfo info{};
  if (QueryEntryStatus(path, &info) == 3) return 1;
  if (set)
    info.attributes |= mask;
  else
    info.attributes &= ~mask;
  info.attributes &= ~kAttrDirectory;
  return SetEntryStatus(path, &info);
}

int PinListing() {
  int rc = PinCurrentDirectory();
  if (rc == 0) return 0;
  FormatText(pendingMessage, sizeof pendingMessage, "Unable to hold directory %s, ", pathShort);
  ReportFailure(rc, pendingMessage, nullptr, 2);
  return 1;
}

int ReturnToListing() {
  int rc = ReturnToPinnedDirectory();
  if (rc == 0) return 0;
  FormatText(pendingMessage, sizeof pendingMessage, "Unable to return to directory %s, ",
             pathShort);
  ReportFailure(rc, pendingMessage, "DosSetCurrentDir", 2);
  return 1;
}

int RebuildTarget(bool keepName) {
  curPath[0] = curDrive[0] = curDir[0] = 0;
  if (!keepName) curName[0] = curExt[0] = 0;
  int rc = NormalizeSpec(curPath, curDrive, curDir, curName, curExt);
  DisplayForms(curPath, pathShort, pathDisplay);
  return rc;
}
