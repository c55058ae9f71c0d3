// Paths and file specifications: splitting, joining, display forms and the reporting wrappers
// of the layer's search, drive, directory and path-information calls. The spec and directory
// buffers are kPathSize bytes, the name and extension kNameSize, the drive at least 3, display
// forms 80. A path or part that does not fit is refused (kPathTooLong), never cut.
#pragma once
#include <cstddef>
#include <cstdint>

#include "layer/files.h"

// NormalizeSpec, SplitSpec and CompleteDirectory return 0, or kPathTooLong with the parts left
// empty or incomplete; CompleteDirectory also the code of another failure, leaving the parts.
int NormalizeSpec(char* spec, char* drive, char* dir, char* name, char* ext);
int SplitSpec(const char* spec, char* drive, char* dir, char* name, char* ext, int resolve);
void JoinPathParts(char* spec, char* drive, char* dir, const char* name, const char* ext,
                   int resolve);
int CompleteDirectory(char* drive, char* dir);
// What a leading "." of a name is: the start of its extension (the target's parts: ".profile" is
// all extension), part of a base whose extension follows a later "." (the listing: ".a.txt" is
// ".a" and ".txt"), or part of a base without extension (the short-name view: ".a.txt" is all
// base).
enum class LeadingDot { Extension, Base, WholeBase };
// Where the extension of name starts, at its last "."; the name's end when it has none.
const char* ExtensionStart(const char* name, LeadingDot rule);
// Any output may be null; base may be name's own buffer.
void SplitExtension(const char* name, char* base, char* extWithDot, char* extWithoutDot,
                    LeadingDot rule = LeadingDot::Extension);
// Every path the user reads passes here: the program's form ("C:\\a\\b") becomes the platform's
// shown form ("/a/b" on POSIX, unchanged on Win32). out holds kPathSize bytes or more.
void ShownPath(const char* path, char* out, size_t outSize);
// The two display forms of the shown path.
void DisplayForms(const char* path, char* shortForm, char* longForm);
// A path as the user typed it, in place: a leading "~" or "~/" becomes $HOME where the platform
// has that convention. 0, or kPathTooLong (typed left as it was) when the result does not fit.
int ExpandTypedPath(char* typed, size_t size);

int FindFirstReported(const char* pattern, SearchHandle* handle, FindRecord* record,
                      uint32_t filter);
int FindNextReported(SearchHandle handle, FindRecord* record);
int QueryDiskReported(int* drive, uint32_t* driveMap);
int ChangeDrive(const char* text);     // 0 done or nothing to do, 1 failed
int ChangeDirectory(const char* dir);  // 0 done or nothing to do, 1 failed
// 1 a file, 2 a directory, 3 the status cannot be read (report in pendingMessage).
int QueryEntryStatus(const char* path, PathInfo* info);
int SetEntryStatus(const char* path, const PathInfo* info);      // 0 or the layer's code
int SetAttributeBits(const char* path, uint32_t mask, int set);  // 0, or not 0 after a failure

// The listed directory (the layer pins it): PinListing takes the current directory as the one
// listed, ReturnToListing makes it current again before a command acts on its entries. 0, or 1
// with the report in pendingMessage (the command is then refused).
int PinListing();
int ReturnToListing();

// Empties the five target parts, rebuilds them from the current drive and directory (keeping
// curName and curExt when keepName is set) and derives pathShort and pathDisplay. 0, or a code
// when the current directory's path (with the name) is too long to hold.
int RebuildTarget(bool keepName);
