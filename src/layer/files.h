// File-system calls. Every operation returns 0 or a system error code (the Win32 codes; the POSIX
// back-end maps errno onto them), unless its comment says otherwise. Names and paths are CP437 byte
// strings; "C:\a\b", "\a\b", "/a/b" and relative forms are all accepted.
#pragma once
#include <cstddef>
#include <cstdint>

constexpr uint32_t kAttrReadOnly = 0x01;
constexpr uint32_t kAttrHidden = 0x02;
constexpr uint32_t kAttrSystem = 0x04;
constexpr uint32_t kAttrDirectory = 0x10;
constexpr uint32_t kAttrArchive = 0x20;
constexpr uint32_t kAttrReparse = 0x400;  // a symbolic link or junction
// With kAttrReparse: the link leads nowhere (a bit no file system gives a listed entry).
constexpr uint32_t kAttrBrokenLink = 0x40;

constexpr int kNoMoreFiles = 18;
// The program's own codes (bit 29, which the system's codes leave to applications): a name that
// names a file of another kind than a regular file, which cannot be viewed.
constexpr int kPipeNotFile = 0x20000001;
constexpr int kSocketNotFile = 0x20000002;
constexpr int kDeviceNotFile = 0x20000003;

// Every buffer of a full path holds kPathSize bytes (POSIX's PATH_MAX; the Win32 back-end refuses
// a path longer than its 260 with 206), every buffer of one name kNameSize.
constexpr size_t kPathSize = 4096;
constexpr size_t kNameSize = 256;
constexpr int kPathTooLong = 206;

// Sizes are 64-bit everywhere inside the program.
struct FindRecord {
  uint32_t nextOffset;
  uint16_t createDate, createTime;
  uint16_t accessDate, accessTime;
  uint16_t writeDate;  // day bits 0-4, month 5-8, years since 1980 9-15
  uint16_t writeTime;  // seconds/2 bits 0-4, minutes 5-10, hours 11-15
  uint64_t size;
  uint64_t allocSize;
  uint32_t attributes;
  uint8_t nameLength;
  char name[256];
};

struct PathInfo {
  uint16_t createDate, createTime;
  uint16_t accessDate, accessTime;
  uint16_t writeDate, writeTime;
  uint64_t size;
  uint64_t allocSize;
  uint32_t attributes;
};

struct DateTime {
  uint8_t hours, minutes, seconds, hundredths;
  uint8_t day, month;
  uint16_t year;  // counted from 1900
  int16_t timeZone;
  uint8_t weekday;  // 0 is Sunday
};

struct DiskSpace {
  uint32_t fileSystemId;
  uint32_t sectorsPerCluster;
  uint64_t totalClusters;
  uint64_t freeClusters;
  uint16_t bytesPerSector;
};

struct FileSystemInfo {
  uint16_t itemType;
  uint16_t deviceNameLength;
  uint16_t fileSystemNameLength;
  uint16_t fileSystemDataLength;
  char names[2 + 21];  // empty device name, then the file-system name
};

using SearchHandle = struct SearchState*;
using FileHandle = struct OpenFile*;

// 18 when nothing matches. Returns every match, "." and ".." included outside the root; the
// attribute filter is accepted and not applied.
int DosFindFirst(const char* pattern, SearchHandle* handle, FindRecord* record,
                 uint32_t filter = 0);
int DosFindNext(SearchHandle handle, FindRecord* record);
// Releases the search whatever it returns: a caller has nothing left to do about a failure.
int CloseFind(SearchHandle handle);
int DosQueryPathInfo(const char* path, PathInfo* info);
int DosSetPathInfo(const char* path, const PathInfo* info);
// Copies the regular file `name` into `targetDir` under the same name, through a private temporary
// file renamed over the destination when complete; refuses a copy onto itself and a destination
// that is read-only or not writable (5). A drive alone ("A:") is taken as its root.
int DosCopy(const char* name, const char* targetDir, int replace);

// Long work (a big file, a tree, a move by copying, a tree delete) reports how far it has got
// and may be stopped. The totals grow while counting is set (a quick walk before the work).
struct WorkProgress {
  uint64_t bytesTotal, filesTotal;
  uint64_t bytesDone, filesDone;
  uint64_t skipped, failed;  // entries left out: special files, kept files; skipped failures
  bool counting;
  bool presized;  // the totals are known already (a batch counted its entries): no count walk
  // The own name of the entry whose failure ended the work (a full disk), or empty.
  char endedAt[kNameSize];
};
struct WorkHooks {
  WorkProgress progress{};
  // Called between pieces of work, at least every few megabytes and between entries: true stops
  // the work there (the piece in flight is abandoned, its temporary file removed).
  bool (*poll)(WorkHooks* hooks) = nullptr;
  // An entry of a tree that could not be copied (name: its own name, code: why): 0 skips it and
  // goes on, 1 ends the work, 2 skips it and every later failure without asking. Null: ends.
  int (*failed)(WorkHooks* hooks, const char* name, int code) = nullptr;
  // Asked before a file or link of the same name at the target is replaced (name: its own name;
  // the size and last-write date and time of both): 0 replaces it, 1 keeps it, and the entry
  // counts as skipped. Null: replaced without asking.
  int (*replacing)(WorkHooks* hooks, const char* name, const PathInfo* existing,
                   const PathInfo* copy) = nullptr;
};
// What the layer returns for work stopped through the hooks (the Win32 code of a cancelled copy).
constexpr int kWorkStopped = 1223;
constexpr int kDiskFull = 112;
constexpr int kSameFile = 32;  // a copy onto itself, as Windows reports it (a sharing violation)
// How far a tree's walk goes after failures, the same on both back-ends.
struct TreeFailures {
  bool strict = false;  // a move: the first failure ends it
  bool skipAll = false;
  bool ended = false;
  int firstFailure = 0;
};
// One entry's failure (shown: its name as listed; top: the tree's own directory): false when the
// walk ends there. A stop, a full disk, a copy onto itself, any failure of a move and one of the
// tree's own directory end it, named in the report; others are asked about through the hooks.
bool GoOnAfterFailure(TreeFailures* f, WorkHooks* hooks, const char* shown, int code, bool top);
// DosCopy with progress and stopping; hooks may be null.
int DosCopyFile(const char* name, const char* targetDir, int replace, WorkHooks* hooks);
// Copies the directory `name` with everything in it into targetDir as targetDir\NAME, merging
// into a directory of that name: files, directories, symbolic links as links (never followed),
// hard links inside the tree as hard links, modes, times and stored attributes, sparse files
// sparse. Each file goes through the copy above, so a same-named file is replaced only whole.
// Special files are skipped and counted. A target inside the tree itself is refused (5) before
// anything is written. 0 when every entry was copied or skipped; the code of the first failure
// otherwise; kWorkStopped when stopped.
int DosCopyTree(const char* name, const char* targetDir, WorkHooks* hooks);
// Moves an entry to another file system (newPath a full destination that must not exist): copies
// it whole, makes the copy durable, and only then deletes the source. On a failure or a stop
// before that point, everything the move created is removed and the source is untouched.
int DosMoveAcross(const char* oldPath, const char* newPath, WorkHooks* hooks);
// Removes the directory name with everything in it, never following a link (a link is removed
// as a link), going on past failures, each reported through hooks' failed (its answer is not
// looked at). Counts each file removed, and stops between entries when poll says so
// (kWorkStopped). 0, or the code of the first failure.
int DosDeleteTree(const char* name, WorkHooks* hooks);
// Counts the files (and, with bytes, their sizes) of a tree into hooks' totals, calling poll as
// it goes; links are counted, never followed. 0, or kWorkStopped.
int DosCountTree(const char* name, bool bytes, WorkHooks* hooks);
// For the way out, on any thread: removes the temporary file of a copy in progress. Returns
// nothing; the copy itself then fails or the process ends.
void AbandonCopy();
int DosMove(const char* oldPath, const char* newPath);
int DosDelete(const char* path);  // removes a file, or a symbolic link as a link
int DosDeleteDir(const char* path);
int DosCreateDir(const char* path);
// Opens an existing regular file for reading; a FIFO, socket or device is refused, never waited on,
// with one of the codes above (a directory with 5).
int DosOpen(const char* path, FileHandle* handle);
int CloseFile(FileHandle handle);  // releases the handle whatever it returns, as CloseFind
int DosRead(FileHandle handle, void* buffer, uint32_t count, uint32_t* read);
// Reads at an offset without the handle's own position, so that several threads may read one
// handle at once: count bytes, fewer only at the file's end (none from there on). On Win32 the
// position still moves, so DosRead is always preceded by DosSetFilePtr.
int DosReadAt(FileHandle handle, uint64_t offset, void* buffer, uint32_t count, uint32_t* read);
// Whether the system's cache holds most of the file's bytes [from, to), by a sample of their
// pages: a file read from the disk is read best in order by one reader. True where the system
// cannot tell.
bool MostlyCached(FileHandle handle, uint64_t from, uint64_t to);
// The file is to be read in order from here on: the system reads further ahead of the reads.
void ReadInOrder(FileHandle handle);
// The size the open file has now, which a writer may have changed since it was opened.
int DosQueryFileSize(FileHandle handle, uint64_t* size);
// A read-only mapping of [offset, offset + length) of an open file: its bytes are read where the
// system's cache holds them, without a copy. A file cut under the mapping faults on the bytes it
// lost, so every touch of them runs inside RunMapped. 0, or a code (then the bytes are read).
struct MappedBytes {
  const uint8_t* bytes = nullptr;  // the byte at offset
  uint64_t offset = 0, length = 0;
  void* base = nullptr;  // the mapping as made: from a page's start
  uint64_t size = 0;
};
int MapFileBytes(FileHandle handle, uint64_t offset, uint64_t length, MappedBytes* mapped);
void UnmapFileBytes(MappedBytes* mapped);  // nothing where none was made
// Runs work(context) on this thread; false when it touched mapped bytes the file no longer has
// (a cut file), and it was stopped there, as a short read would stop a read.
bool RunMapped(void (*work)(void*), void* context);
// same = 1 when path names the file that handle has open, 0 when it names another file; a code
// (2) when it names nothing.
int SameFileAsPath(FileHandle handle, const char* path, int* same);
// The move is (high << 32) | distance; origin 0 start, 1 current, 2 end; high gets the new
// position's upper 32 bits.
int DosSetFilePtr(FileHandle handle, uint32_t distance, int origin, int32_t* high);
int DosQueryCurrentDisk(int* drive, uint32_t* driveMap);  // always 0
// The drives the listing offers, in their order: 0 with the name of drive index (from 0), or
// kNoMoreFiles after the last. A letter and ":" ("C:") where the system has drive letters; else
// the mounted file systems a user would browse, each by its mount path ("/", "/media/usb").
int QueryDriveName(int index, char* out, size_t outSize);
// How the space line names the drive that holds the current directory: the drive text itself
// ("C:"), or the mount path of the file system it lies on.
void QueryDriveLabel(const char* drive, char* out, size_t outSize);
int DosSetDefaultDisk(int drive);
int DosSetCurrentDir(const char* path);
// Changes into a directory without following a symbolic link at its last component.
int DosEnterDirNoFollow(const char* name);
// The listed directory. PinCurrentDirectory takes the current directory as the one on the screen
// (held open, with its identity); ReturnToPinnedDirectory checks that the current directory is
// still that very directory and makes it current again when it is not, so that a name taken from
// the listing names the entry shown. Both return 0 or a code; after a failure of the return the
// command is to be refused.
int PinCurrentDirectory();
int ReturnToPinnedDirectory();
// What a symbolic link of the listed directory holds, in the program's form; 0 or a code (also
// for an entry that is no link, or a platform that does not tell).
int ReadLinkTarget(const char* name, char* out, size_t outSize);
int QueryDiskSpace(int drive, DiskSpace* space);
int QueryFileSystem(const char* drive, FileSystemInfo* info);
int GetDateTime(DateTime* now);  // always 0
// The platform's full-path function: absolute "C:\..." form with "." and ".." resolved.
int FullPathName(const char* path, char* out, size_t outSize);
// An environment variable, converted to CP437 into out; 0 when set, 1 when not.
int GetEnvironment(const char* name, char* out, size_t outSize);
