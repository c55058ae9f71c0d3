// What the file-system back-end files share: entry facts as the records carry them.
#pragma once
#include <sys/stat.h>
#include <sys/types.h>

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
