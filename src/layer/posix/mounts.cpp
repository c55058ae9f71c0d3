// Drives from the mount table: the file systems a user would browse, each by its mount path.
#include "layer/posix/mounts.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <unordered_set>

#include "layer/files.h"
#include "layer/posix/names.h"
#include "layer/text.h"

namespace {
struct Mount {
  std::string path, type;
};

// mountinfo writes a blank, tab, line feed and backslash of a path as "\" and three octal digits.
std::string Unescaped(const std::string& field) {
  std::string out;
  for (size_t i = 0; i < field.size(); ++i) {
    if (field[i] == '\\' && i + 3 < field.size() && field[i + 1] >= '0' && field[i + 1] <= '3' &&
        field[i + 2] >= '0' && field[i + 2] <= '7' && field[i + 3] >= '0' && field[i + 3] <= '7') {
      out += char((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0'));
      i += 3;
    } else {
      out += field[i];
    }
  }
  return out;
}

// Lines of "id parent major:minor root mountpoint options [optional...] - type source ...".
std::vector<Mount> ParseMounts(const std::string& text) {
  std::vector<Mount> mounts;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream words(line);
    std::vector<std::string> fields;
    for (std::string w; words >> w;) fields.push_back(w);
    auto dash = std::find(fields.begin(), fields.end(), "-");
    if (fields.size() < 5 || dash == fields.end() || dash + 1 == fields.end()) continue;
    mounts.push_back({Unescaped(fields[4]), *(dash + 1)});
  }
  return mounts;
}

bool IsUnder(const std::string& path, const char* dir) {
  size_t n = strlen(dir);
  return path.compare(0, n, dir) == 0 && (path.size() == n || path[n] == '/');
}

bool IsPseudo(const std::string& type) {
  static const char* const kPseudo[] = {
      "proc",       "sysfs",      "cgroup",    "cgroup2",         "devpts",      "devtmpfs",
      "mqueue",     "securityfs", "debugfs",   "tracefs",         "pstore",      "bpf",
      "configfs",   "fusectl",    "hugetlbfs", "autofs",          "binfmt_misc", "efivarfs",
      "rpc_pipefs", "nsfs",       "selinuxfs", "fuse.gvfsd-fuse", "fuse.portal"};
  for (const char* p : kPseudo)
    if (type == p) return true;
  return false;
}
}  // namespace

std::vector<std::string> DriveMounts(const std::string& mountInfo,
                                     bool (*isDirectory)(const std::string& path)) {
  std::vector<Mount> mounts = ParseMounts(mountInfo);
  std::vector<std::string> drives;
  std::unordered_set<std::string> seen;  // from the last line up: a later mount hides the earlier
  for (size_t i = mounts.size(); i-- > 0;) {
    const Mount& m = mounts[i];
    if (!seen.insert(m.path).second || m.path.empty() || m.path[0] != '/') continue;
    if (m.path != "/") {
      if (IsPseudo(m.type) || IsUnder(m.path, "/proc") || IsUnder(m.path, "/sys") ||
          IsUnder(m.path, "/dev") || (IsUnder(m.path, "/run") && !IsUnder(m.path, "/run/media")))
        continue;
      // A backslash would be a separator to the program; such a name is not offered.
      if (m.path.find('\\') != std::string::npos || !isDirectory(m.path)) continue;
    }
    drives.push_back(m.path);
  }
  std::sort(drives.begin(), drives.end(), [](const std::string& a, const std::string& b) {
    if (a == "/" || b == "/") return a == "/" && b != "/";
    return a < b;
  });
  if (drives.empty() || drives[0] != "/") drives.insert(drives.begin(), "/");
  return drives;
}

std::string MountHolding(const std::string& mountInfo, const std::string& path) {
  std::string best = "/";
  for (const Mount& m : ParseMounts(mountInfo))
    if (m.path.size() > best.size() && (m.path == path || IsUnder(path, m.path.c_str())))
      best = m.path;
  return best;
}

namespace {
std::string mountTable = "/proc/self/mountinfo";

// VANTREX_MOUNTINFO names another table (a chroot's, or a test's).
std::string ReadMountInfo() {
  const char* named = getenv("VANTREX_MOUNTINFO");
  std::ifstream in(named && named[0] ? named : mountTable.c_str(), std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

bool IsDirectoryPath(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::vector<std::string> drives;  // as the last listing's first question read them
}  // namespace

void UseMountTable(const char* path) {
  mountTable = path;
}

int QueryDriveName(int index, char* out, size_t outSize) {
  if (index == 0) drives = DriveMounts(ReadMountInfo(), IsDirectoryPath);
  if (index < 0 || size_t(index) >= drives.size()) return kNoMoreFiles;
  ListedText(drives[size_t(index)].c_str(), out, outSize);
  return 0;
}

void QueryDriveLabel(const char*, char* out, size_t outSize) {
  // Asked at every drawing of the status line: the table is read again only when the current
  // directory has moved.
  static std::string lastDir, lastLabel = "/";
  char cwd[kHostPathSize];
  if (getcwd(cwd, sizeof cwd) && lastDir != cwd) {
    lastDir = cwd;
    lastLabel = MountHolding(ReadMountInfo(), cwd);
  }
  ListedText(lastLabel.c_str(), out, outSize);
}
