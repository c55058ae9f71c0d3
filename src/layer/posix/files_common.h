// What the file-system back-end files share: entry facts as the records carry them.
#pragma once
#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>

constexpr char kDosAttributeName[] = "user.DOSATTRIB";
constexpr uint32_t kStoredBits = 0x02 | 0x04 | 0x20;  // hidden, system, archive

struct EntryFacts {
  uint16_t writeDate, writeTime;
  uint64_t size;
  uint32_t attributes;
  struct stat target;  // what the entry names, links followed where they lead somewhere
};

// xattrs: whether to read the stored flags (cleared when the file system has no user xattrs).
// name is relative to dirFd; xattrPath names the same entry for the xattr calls (or null).
int ReadEntryFacts(int dirFd, const char* name, const char* xattrPath, bool hiddenByName,
                   bool* xattrs, EntryFacts* facts);
// The stored A/S/H flags, or -1 when none are stored (or unreadable).
int ReadStoredBits(const char* xattrPath, bool* xattrs);
void PackDateTime(time_t when, uint16_t* date, uint16_t* time);

struct WorkHooks;
// The one file copy, between host paths (dest: the full destination name): through an unnamed
// or private temporary file placed at dest only when whole, never writing through a link at
// dest, refusing a copy onto itself. durable: synced before it is placed. copied (may be null)
// gets the source's status. 0 or a code.
int CopyFileHost(const char* source, const char* dest, int replace, bool durable, WorkHooks* hooks,
                 struct stat* copied);
// Whether the file or link at dest is kept rather than replaced by the copy of the entry whose
// status is st: the hooks' question, where they ask one (name: the entry's listed name). A kept
// entry counts as skipped.
bool KeepExisting(WorkHooks* hooks, const char* name, const char* dest, const struct stat& st);
// The target directory plus the host source's own name, as DosCopy forms its destination.
int DestinationPath(const char* targetDir, const char* hostSource, char* out, size_t outSize);
// The copies of a helper thread keep their temporary names in slot (1 to 15; the main thread's
// is 0), so that several copies at once are all removed on the way out.
void UseCopySlot(int slot);
